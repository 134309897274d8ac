/*
 * Ties the encoder types to their plugins and display texts. CreateEncoderPlugin maps a type
 * number to a new plugin, and GetEncoderInfo fills the name and about text shown for it. The base
 * BeginFile keeps the worker's output file and path for subclasses that write directly.
 */
#include "transcoding/EncoderPlugin.h"

#include "transcoding/EncoderPluginLame.h"
#include "transcoding/EncoderPluginWM.h"
#include "transcoding/EncoderPluginWav.h"

namespace Transcoding {

// Records the output and never fails; subclasses call it first and add their own checks.
bool CEncoderPlugin::BeginFile(QFile *file, const QString &path)
{
    m_output = file;
    m_outputPath = path;
    return true;
}

SmPtr<CEncoderPlugin> CreateEncoderPlugin(int type)
{
    switch (type) {
    case 0:
        return SmPtr<CEncoderPlugin>(new CEncoderPlugin_Lame);
    case 1:
        return SmPtr<CEncoderPlugin>(new CEncoderPlugin_WM);
    // Types 2 and 4 both give the WAV plugin.
    case 2:
    case 4:
        return SmPtr<CEncoderPlugin>(new CEncoderPlugin_Wav);
    default:
        return {};
    }
}

void GetEncoderInfo(int type, QString *name, QString *about)
{
    switch (type) {
    // The about text embeds the version string of the linked LAME library.
    case 0:
        *name = QStringLiteral("Mp3 Lame Encoder");
        *about = QStringLiteral("This plugin uses LAME v") + CEncoderPlugin_Lame::LameVersion() +
                 QStringLiteral(". LAME is developed by the LAME project, https://lame.sourceforge.io/."
                                "\nAll rights reserved.");
        break;
    case 1:
        *name = QStringLiteral("WMA Encoder");
        // Names what really encodes: FFmpeg's WMA v2 encoder, not a Windows runtime.
        *about = QStringLiteral("This plugin uses FFmpeg's Windows Media Audio 9 (WMA v2) encoder."
                                "\nWindows Media is a trademark of Microsoft Corporation.");
        break;
    case 2:
        *name = QStringLiteral("Wav Encoder");
        *about = QStringLiteral("This plugin outputs uncompressed PCM data");
        break;
    // Type 4 lands here, so its texts are left untouched even though it creates a WAV plugin.
    default:
        break;
    }
}

} // namespace Transcoding
