/*
 * Holds the fixed choice lists of the encoder settings pages and the formatters that turn a row's
 * integer value into its display text. Every formatter ignores its id argument and depends only on
 * the value.
 */
#include "transcoding/EncoderTables.h"

namespace Transcoding {

const int LameBitrates[14] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
const char *const LameChannelNames[7] = {"Stereo",  "Joint Stereo",  "Dual Channels",      "Mono",
                                         "not-set", "Same as input", "Forced Joint Stereo"};
const int WmaVbrQualities[7] = {10, 25, 50, 75, 90, 98, 100};

QString FormatKbps(int, int value)
{
    // 0 shows "Off", e.g. 128 shows "128 Kbps".
    return value == 0 ? QStringLiteral("Off") : QStringLiteral("%1 Kbps").arg(value);
}

QString FormatVbrQuality(int, int value)
{
    // Values 0 to 9 show as "1 / 10" to "10 / 10"; 10 or more gives an empty text.
    return value >= 10 ? QString() : QStringLiteral("%1 / 10").arg(value + 1);
}

QString FormatEncodingQuality(int, int value)
{
    static const char *const texts[10] = {
        " 1/10 - Worst quality / Fastest encoding ", " 2/10 - Poor quality / Very fast ",
        " 3/10 - So-So quality / Really fast ",      " 4/10 - Ok quality / Fast ",
        " 5/10 - Nice quality / Good Speed ",        " 6/10 - Really nice quality  / Ok Speed ",
        " 7/10 - Good quality / Not too slow ",      " 8/10 - Very good quality / Almost slow ",
        " 9/10 - Near-best quality / Very slow ",    "10/10 - Best quality / Slowest encoding ",
    };
    // Index 0 is the worst and fastest, 9 the best; any value outside 0 to 9 gives an empty text.
    return value >= 0 && value < 10 ? QString::fromLatin1(texts[value]) : QString();
}

QString FormatPercentLossless(int, int value)
{
    // e.g. 95 shows "95%", 100 shows "100% Lossless".
    return QStringLiteral("%1%").arg(value) + (value == 100 ? QStringLiteral(" Lossless") : QString());
}

QString FormatScale(int, int value)
{
    // The value counts hundredths: 150 shows "X 1.50".
    return QString::asprintf("X %.2f", value / 100.0);
}

} // namespace Transcoding
