#pragma once

#include "transcoding/EncoderSettings.h"

#include <QString>

namespace Transcoding {

class CConverter;

// A request's options and encoder settings as the key:value text that settings and presets keep.
// Loading: absent keys take their defaults.
void LoadConverterText(CConverter &request, QString text);
QString StoreConverterText(CConverter &request);

// An encoder's last-used text (setting 20020 + type): the record of `type` it holds, every key
// at its default when the text is empty.
EncoderSettings LoadEncoderText(int type, QString text);

} // namespace Transcoding
