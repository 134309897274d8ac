#include "transcoding/Converter.h"
#include "transcoding/SettingsText.h"

#include <iterator>

namespace Transcoding {

namespace {

struct BuiltIn {
    const char *converterName;
    const char *ripperName; // nullptr: the ripper's list has ended
    const char *settings;   // what the preset changes from the defaults
};

// The names are shown in the presets tree and stored with user copies of the presets: keep them.
// "VBR n/10" stores the quality n - 1.
constexpr BuiltIn kBuiltIns[] = {
    {"Encode a copy in MP3", "Rip to MP3", "enc:mp3"},
    {"Encode a copy in WMA", "Rip to WMA", "enc:wma"},
    {"Export to WAV", "Rip to WAV", "enc:wav"},
    {"Convert to WMA - VBR 90%", "Rip to WMA - Lossless", "enc:wma\r\nvbr:1\r\nvqul:90"},
    {"Convert to WMA - VBR 75%", nullptr, "enc:wma\r\nvbr:1\r\nvqul:75"},
    {"Convert to WMA - VBR 50%", nullptr, "enc:wma\r\nvbr:1\r\nvqul:50"},
    {"Convert to WMA - CBR 160 kbps", nullptr, "enc:wma\r\nvbr:0\r\ncbtr:160"},
    {"Convert to WMA - CBR 128 kbps", nullptr, "enc:wma\r\nvbr:0\r\ncbtr:128"},
    {"Convert to WMA - CBR 96 kbps", nullptr, "enc:wma\r\nvbr:0\r\ncbtr:96"},
    {"Convert to MP3 - CBR 160 kbps", nullptr, "enc:mp3\r\nmode:47\r\nbitr:160"},
    {"Convert to MP3 - CBR 128 kbps", nullptr, "enc:mp3\r\nmode:47\r\nbitr:128"},
    {"Convert to MP3 - CBR 96 kbps", nullptr, "enc:mp3\r\nmode:47\r\nbitr:96"},
    {"Convert to MP3 - ABR ~160 kbps", nullptr, "enc:mp3\r\nmode:49\r\nabrm:160"},
    {"Convert to MP3 - ABR ~128 kbps", nullptr, "enc:mp3\r\nmode:49\r\nabrm:128"},
    {"Convert to MP3 - ABR ~96 kbps", nullptr, "enc:mp3\r\nmode:49\r\nabrm:96"},
    {"Convert to MP3 - VBR 8/10", nullptr, "enc:mp3\r\nmode:48\r\nvbrq:7"},
    {"Convert to MP3 - VBR 7/10", nullptr, "enc:mp3\r\nmode:48\r\nvbrq:6"},
    {"Convert to MP3 - VBR 6/10", nullptr, "enc:mp3\r\nmode:48\r\nvbrq:5"},
    {"Convert to MP3 - VBR 5/10", nullptr, "enc:mp3\r\nmode:48\r\nvbrq:4"},
    {"Convert to MP3 - VBR 4/10", nullptr, "enc:mp3\r\nmode:48\r\nvbrq:3"},
};

// The ripper's lossless preset keeps the default naming and only raises the quality.
constexpr const char *kRipperLossless = "enc:wma\r\nvbr:1\r\nvqul:100";

} // namespace

bool CConverter::GetBuiltInPreset(int n, QString *text, QString *name)
{
    constexpr int count = int(std::size(kBuiltIns));
    if (n < 0 || n >= count)
        return false;
    const BuiltIn &preset = kBuiltIns[n];
    const bool ripper = m_mode != 0;
    if (ripper && !preset.ripperName)
        return false;
    QString settings = QLatin1String(ripper && n == 3 ? kRipperLossless : preset.settings);
    // Converter presets past the plain copies replace their sources in place.
    if (!ripper && n >= 3)
        settings += QStringLiteral("\r\nmov:1209\r\nexp:");
    {
        SettingsText load(settings, false);
        SerializeSettings(&load);
    }
    // Stored back through the request, so the text holds the full option set as saved.
    SettingsText store(QString(), true);
    SerializeSettings(&store);
    *text = store.text();
    *name = QLatin1String(ripper ? preset.ripperName : preset.converterName);
    return true;
}

} // namespace Transcoding
