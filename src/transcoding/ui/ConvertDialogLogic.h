#pragma once

#include "settings/SettingIds.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <vector>

class CMediaFile;

namespace Settings {
class CVarMap;
}

namespace Transcoding {

class CConverter;

// The converter's and the ripper's last settings texts, and the last text of each encoder.
constexpr uint32_t kConverterTextSetting = SettingIds::ConverterText.id;
constexpr uint32_t kRipperTextSetting = SettingIds::RipperText.id;
constexpr uint32_t kEncoderTextSetting = SettingIds::EncoderTextBase.id; // + encoder type 0..2

// What the converter and ripper dialog shows besides the encoder pages. The ripper shows only
// the naming expression and the overwrite box; the rest keeps what its settings text says.
struct ConvertForm {
    bool replace = false; // replace the originals rather than create new files
    bool openNew = true;  // list the new files
    bool removeFromList = false;
    bool deleteOriginals = false;
    bool appendNumber = true; // do not overwrite a file of the new name
    QString expression;

    static ConvertForm fromRequest(const CConverter &request);
    void toRequest(CConverter &request, bool ripper) const;
};

// Browse: puts `folder` in place of the location part of `expression`. An absolute expression
// ("/..." or a stored drive or share) loses everything before its last separator; otherwise a
// leading "DEF:" goes; leading blanks and separators go. The folder is literal text, so a "<"
// or "{" in its name never becomes an element.
QString RewriteExpressionLocation(const QString &expression, const QString &folder);

// The ripper's naming expression as a request renders it: a relative one is taken under the
// default folder ("DEF:"), since the tracks' own folder is the disc.
QString RipperOutputExpression(const QString &expression);

// The files OK hands to the request: the selection in its order up to the first empty entry;
// the ripper takes only the audio-CD tracks.
std::vector<CMediaFile *> FilesToConvert(const QList<CMediaFile *> &selection, bool ripper);

// What an accepted OK remembers: the dialog's text as the converter's or ripper's last settings
// and as the encoder's last text. `clearEncoderTexts` (the dialog was opened on an empty text)
// first empties the other encoders' texts, so their pages start from the defaults next time.
void RememberAcceptedSettings(Settings::CVarMap &settings, bool ripper, const QString &text, int encoderType,
                              bool clearEncoderTexts);

} // namespace Transcoding
