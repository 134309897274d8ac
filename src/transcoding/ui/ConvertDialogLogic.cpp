/*
 * Widget-free helpers behind the converter and ripper dialog. ConvertForm copies request fields to
 * and from the dialog's values. The expression helpers replace or complete the naming expression's
 * location part. The rest picks the files OK hands on and writes the texts an accepted OK
 * remembers.
 */
#include "transcoding/ui/ConvertDialogLogic.h"

#include "expressions/ExpressionText.h"
#include "media/MediaFile.h"
#include "settings/VarMap.h"
#include "transcoding/Converter.h"

namespace Transcoding {

namespace {

bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

// "/...", or what presets from other systems hold: a drive ("D:\") or a share ("\\server\").
bool isAbsolute(const QString &text)
{
    if (text.startsWith(QLatin1Char('/')))
        return true;
    // A drive needs a letter, a colon and a separator: "D:\x" and "d:/x" count, "D:x" does not.
    if (text.size() > 2 && isAsciiLetter(text[0]) && text[1] == QLatin1Char(':') && isSeparator(text[2]))
        return true;
    // A share needs two separators, then a non-separator, then another separator later on:
    // "\\server\share" counts, "\\server" alone does not.
    if (text.size() > 3 && isSeparator(text[0]) && isSeparator(text[1]) && !isSeparator(text[2])) {
        for (qsizetype i = 3; i < text.size(); ++i)
            if (isSeparator(text[i]))
                return true;
    }
    return false;
}

} // namespace

ConvertForm ConvertForm::fromRequest(const CConverter &request)
{
    ConvertForm form;
    form.replace = request.m_mov == CConverter::MoveReplace;
    form.openNew = request.m_opn != 0;
    form.removeFromList = request.m_rfl != 0;
    form.deleteOriginals = request.m_del != 0;
    // m_ovw of 0 means never overwrite, which the dialog shows as the append-a-number box checked.
    form.appendNumber = request.m_ovw == 0;
    form.expression = request.m_exp;
    return form;
}

void ConvertForm::toRequest(CConverter &request, bool ripper) const
{
    // The ripper's dialog has no replace, open, remove or delete controls, so those request values
    // stay as loaded.
    if (!ripper) {
        request.m_mov = replace ? CConverter::MoveReplace : CConverter::MoveNew;
        request.m_opn = openNew;
        request.m_rfl = removeFromList;
        request.m_del = deleteOriginals;
    }
    request.m_ovw = appendNumber ? 0 : 1;
    request.m_exp = expression;
}

QString RewriteExpressionLocation(const QString &expression, const QString &folder)
{
    if (folder.isEmpty())
        return expression;
    QString rest = expression;
    if (isAbsolute(rest)) {
        // Keeps the last separator, which the loop below strips with the other leading separators.
        // "D:\Music\<artist>" with folder "/out" becomes "<artist>" and then "/out/<artist>".
        qsizetype last = rest.size() - 1;
        while (last >= 0 && !isSeparator(rest[last]))
            --last;
        rest = rest.mid(last);
    } else if (rest.startsWith(QLatin1String("DEF:"), Qt::CaseInsensitive)) {
        rest = rest.mid(4);
    }
    qsizetype start = 0;
    while (start < rest.size() && (rest[start] == QLatin1Char(' ') || isSeparator(rest[start])))
        ++start;
    rest = rest.mid(start);
    QString base = folder;
    // Escapes each listed character in the folder with '~', the '~' itself included, so it reads
    // as literal text; the folder is non-empty here, so back() is valid.
    EscapeChars(base, u"~<>{}|#*", QLatin1Char('~'));
    if (!isSeparator(base.back()))
        base += QLatin1Char('/');
    return base + rest;
}

QString RipperOutputExpression(const QString &expression)
{
    if (isAbsolute(expression) || expression.startsWith(QLatin1String("DEF:"), Qt::CaseInsensitive))
        return expression;
    return QStringLiteral("DEF:") + expression;
}

std::vector<CMediaFile *> FilesToConvert(const QList<CMediaFile *> &selection, bool ripper)
{
    std::vector<CMediaFile *> files;
    for (CMediaFile *file : selection) {
        // A null entry ends the list; entries after it are ignored even when non-null.
        if (!file)
            break;
        if (!ripper || file->HasFlag(CMediaFile::FlagCdTrack))
            files.push_back(file);
    }
    return files;
}

void RememberAcceptedSettings(Settings::CVarMap &settings, bool ripper, const QString &text, int encoderType,
                              bool clearEncoderTexts)
{
    *settings.GetStringById(ripper ? kRipperTextSetting : kConverterTextSetting) = text;
    // Types run 0..2. An out-of-range encoderType stores no encoder text, but the clearing still
    // happens.
    if (clearEncoderTexts)
        for (uint32_t type = 0; type < 3; ++type)
            settings.GetStringById(kEncoderTextSetting + type)->clear();
    if (encoderType >= 0 && encoderType < 3)
        *settings.GetStringById(kEncoderTextSetting + uint32_t(encoderType)) = text;
}

} // namespace Transcoding
