#include "expressions/ExpressionPaths.h"

#include "fields/Fields.h"
#include "expressions/ExpressionText.h"
#include "media/MediaFile.h"
#include "media/MediaServices.h"
#include "media/MediaSettings.h"
#include "fields/TextUtils.h"
#include "platform/files/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

using ExpressionPaths::ValueMask;

constexpr QChar kSlash = u'/';
constexpr QChar kBlank = u' ';

constexpr QStringView kReservedDeviceNames[] = {
    u"CON",  u"PRN",  u"AUX",  u"NUL",  u"COM1", u"COM2", u"COM3", u"COM4", u"COM5", u"COM6", u"COM7",
    u"COM8", u"COM9", u"LPT1", u"LPT2", u"LPT3", u"LPT4", u"LPT5", u"LPT6", u"LPT7", u"LPT8", u"LPT9",
};

bool isSeparator(QChar c)
{
    return c == kSlash || c == QLatin1Char('\\');
}

bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

// The folders of an absolute, clean path: "/" gives none.
QStringList folderList(const QString &absolute)
{
    return absolute.split(kSlash, Qt::SkipEmptyParts);
}

QString absoluteOrEmpty(const QString &folder)
{
    return QDir::isAbsolutePath(folder) ? QDir::cleanPath(folder) : QString();
}

// The rendered text with its value mask, cut and trimmed together.
struct MaskedText {
    QString text;
    ValueMask mask;

    void append(const QString &more, uint8_t fromValue)
    {
        text += more;
        mask.resize(size_t(text.size()), fromValue);
    }
    void chopBlanks()
    {
        while (!text.isEmpty() && text.back() == kBlank)
            text.chop(1);
        mask.resize(size_t(text.size()));
    }
};

// Half of a surrogate pair (from a damaged value) is no character a file name can hold; the
// file system would get "?" in its place. It becomes "_", as other unusable characters do.
void replaceLoneSurrogates(QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (Misc::CharacterSize(text, i) == 2)
            ++i;
        else if (text[i].isSurrogate())
            text[i] = QLatin1Char('_');
    }
}

// Where the rendered text puts its base: the position where the part relative to it begins.
qsizetype splitBase(const CMediaFile *file, const QString &text, QString &base)
{
    if (text.startsWith(QLatin1String("DEF:"), Qt::CaseInsensitive)) {
        base = ExpressionPaths::DefaultFolder();
        return 4;
    }
    // There are no drive letters here: a stored preset's drive ("D:\Music\...") stands for the
    // default folder.
    if (text.size() > 2 && isAsciiLetter(text[0]) && text[1] == QLatin1Char(':') && isSeparator(text[2])) {
        base = ExpressionPaths::DefaultFolder();
        return 2;
    }
    // So does a network share ("\\server\share\...").
    if (text.startsWith(QLatin1String("\\\\"))) {
        qsizetype server = 2;
        while (server < text.size() && !isSeparator(text[server]))
            ++server;
        if (server >= 3 && server < text.size()) {
            qsizetype share = server + 1;
            while (share < text.size() && !isSeparator(text[share]))
                ++share;
            base = ExpressionPaths::DefaultFolder();
            return share;
        }
    }
    if (text.startsWith(kSlash)) {
        base = QStringLiteral("/");
        return 0;
    }
    // Relative to the file's folder; a single leading "\" is relative too, as stored presets have it.
    QString location;
    if (file && !file->HasFlag(CMediaFile::FlagCdTrack)) {
        location = file->GetField(FieldLocation);
        if (location.isEmpty()) // a file in the root folder
            location = QStringLiteral("/");
    }
    base = absoluteOrEmpty(location);
    if (base.isEmpty())
        base = ExpressionPaths::DefaultFolder();
    return 0;
}

bool isDotStep(const QString &component)
{
    return component == QLatin1String(".") || component == QLatin1String("..");
}

// Maps the characters a name may not hold, without the dot-name mending, which would turn a
// legitimate stem such as the "." of "..mp3" into "_".
QString validCharacters(const QString &text)
{
    if (isDotStep(text))
        return text;
    QString out = text;
    return Misc::MakeValidFileName(out, Misc::FolderSeparators::Replace);
}

// One component the expression produced, made a valid name. The last one keeps the file's
// extension when it is cut to the length a name may have; `cut` is set when the name was cut.
QString validName(const QString &component, const QString &extension, bool last, bool &cut)
{
    QString name;
    const qsizetype tail = extension.size() + 1;
    if (last && !extension.isEmpty() && component.size() > tail &&
        component.endsWith(QLatin1Char('.') + extension, Qt::CaseInsensitive)) {
        const QString kept = validCharacters(component.right(tail));
        const QString stem = validCharacters(component.left(component.size() - tail));
        const QString fitted = Misc::LeftWithinBytes(stem, Misc::kMaxFileNameBytes - Misc::Utf8Size(kept));
        cut = fitted.size() < stem.size();
        name = fitted + kept;
    } else {
        name = component;
        Misc::MakeValidFileName(name, Misc::FolderSeparators::Replace);
        // Mending a character keeps the count ("." becomes "_"): only a cut makes it shorter.
        cut = name.size() < component.size();
    }
    MakeSafeDeviceName(name);
    return name;
}

// One component of the part the expression produced: its blanks at both ends gone (blanks
// around separators), and whether any of its characters came from a value.
struct Component {
    QString text;
    bool fromValue = false;
};

Component trimmedComponent(const QString &part, ValueMask::const_iterator mask)
{
    qsizetype first = 0;
    qsizetype end = part.size();
    while (first < end && part[first] == kBlank)
        ++first;
    while (end > first && part[end - 1] == kBlank)
        --end;
    return {part.mid(first, end - first),
            std::any_of(mask + first, mask + end, [](uint8_t v) { return v != 0; })};
}

// A text that names only a folder keeps the file's name. So does one whose last step the
// expression wrote as "." or "..": no file can have such a name.
void keepName(MaskedText &rest, const QString &name)
{
    const qsizetype lastStart = rest.text.lastIndexOf(kSlash) + 1;
    const Component last = trimmedComponent(rest.text.mid(lastStart), rest.mask.cbegin() + lastStart);
    if (last.text.isEmpty()) {
        rest.append(name, 1);
    } else if (!last.fromValue && isDotStep(last.text)) {
        rest.append(QString(kSlash), 0);
        rest.append(name, 1);
    }
}

} // namespace

namespace ExpressionPaths {

QString DefaultFolder()
{
    const QString setting = MediaSettings::defaultFolder(); // a copy: the Options page may change it
    QString folder = absoluteOrEmpty(setting);
    if (folder.isEmpty())
        folder = absoluteOrEmpty(platform::musicFolder());
    if (folder.isEmpty())
        folder = QDir::cleanPath(QDir::homePath());
    return folder;
}

bool IsReservedDeviceName(QStringView segment)
{
    if (segment.size() != 3 && !(segment.size() == 4 && segment[3].isDigit()))
        return false;
    return std::any_of(
        std::begin(kReservedDeviceNames), std::end(kReservedDeviceNames),
        [segment](QStringView name) { return segment.compare(name, Qt::CaseInsensitive) == 0; });
}

void FixPath(const CMediaFile *file, QString &path, const ValueMask *valueMask, bool *nameCut)
{
    QString name;
    QString extension;
    if (file) {
        name = file->GetField(FieldFileName);
        extension = file->GetField(FieldExtension);
    }
    // The file's own name is a value too: on Linux it may hold a "\".
    Misc::MakeValidFileName(name, Misc::FolderSeparators::Replace);

    QString base;
    const qsizetype restStart = splitBase(file, path, base);
    MaskedText rest{path.mid(restStart), ValueMask(size_t(path.size() - restStart), 0)};
    if (valueMask && valueMask->size() == size_t(path.size()))
        rest.mask.assign(valueMask->begin() + restStart, valueMask->end());
    rest.text.replace(QLatin1Char('\\'), kSlash);
    keepName(rest, name);
    if (extension.isEmpty() || !rest.text.endsWith(QLatin1Char('.') + extension, Qt::CaseInsensitive)) {
        rest.chopBlanks();
        if (!extension.isEmpty())
            rest.append(QLatin1Char('.') + extension, 1);
    }
    replaceLoneSurrogates(rest.text);

    QStringList folders = folderList(base);
    QStringList names;
    const QStringList parts = rest.text.split(kSlash);
    qsizetype at = 0;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const Component component = trimmedComponent(parts[i], rest.mask.begin() + at);
        at += parts[i].size() + 1;
        if (component.text.isEmpty()) // doubled separators
            continue;
        if (!component.fromValue && component.text == QLatin1String("."))
            continue;
        if (!component.fromValue && component.text == QLatin1String("..")) {
            // Up one folder, never above the root.
            if (!names.isEmpty())
                names.removeLast();
            else if (!folders.isEmpty())
                folders.removeLast();
            continue;
        }
        bool cut = false;
        names.append(validName(component.text, extension, i == parts.size() - 1, cut));
        if (cut && nameCut)
            *nameCut = true;
    }
    path = QLatin1Char('/') + (folders + names).join(kSlash);
}

bool MoveToEvaluatedPath(CMediaFile *file, const QString &target, bool nameCut, bool now)
{
    const QString before = file->GetFilePath();
    if (!file->MoveOrCopy(target, now))
        return false;
    // A queued move has not taken the file there yet: its name is the target's.
    const QString after = now ? file->GetFilePath() : target;
    if (nameCut && after != before) {
        if (MediaServices::Errors *errors = MediaServices::errors())
            errors->report(MediaServices::kNameCutMessage, QFileInfo(after).fileName());
    }
    return true;
}

} // namespace ExpressionPaths

void MakeSafeDeviceName(QString &path)
{
    qsizetype start = 0;
    while (start <= path.size()) {
        qsizetype end = start;
        while (end < path.size() && !isSeparator(path[end]))
            ++end;
        qsizetype stem = start;
        while (stem < end && path[stem] != QLatin1Char('.'))
            ++stem;
        if (ExpressionPaths::IsReservedDeviceName(QStringView(path).mid(start, stem - start)))
            path[stem - 1] = QLatin1Char('_');
        start = end + 1;
    }
}
