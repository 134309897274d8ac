#pragma once

#include <QString>

// The value tables and value texts of the encoder settings pages.
namespace Transcoding {

extern const int LameBitrates[14];
extern const char *const LameChannelNames[7];
extern const int WmaVbrQualities[7];

QString FormatKbps(int id, int value);
QString FormatVbrQuality(int id, int value);
QString FormatEncodingQuality(int id, int value);
QString FormatPercentLossless(int id, int value);
QString FormatScale(int id, int value);

} // namespace Transcoding
