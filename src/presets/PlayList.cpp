#include "PlayList.h"

#include "expressions/MediaDynamicString.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>

#include <tinyxml.h>

#include <limits>
#include <map>

namespace Playlists {

namespace {

// A playlist larger than this is not a playlist anyone made by hand or by a player; refusing it
// keeps a hostile file from filling the memory.
constexpr qint64 kMaxPlaylistBytes = qint64(256) << 20;

const QString kCrLf = QStringLiteral("\r\n");

// Playlists come from many programs: UTF-8 (with or without a byte-order mark) or, from older
// Windows players, an 8-bit code page, of which Latin-1 is the best guess.
QString decodeText(QByteArray bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

QStringList splitLines(const QString &text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines)
        while (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return lines;
}

// Integer reading as C's atoi does (blanks, a sign, digits up to the first other character), but
// clamped rather than overflowing.
int64_t leadingInteger(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        negative = text[i++] == QLatin1Char('-');
    int64_t value = 0;
    for (; i < text.size() && text[i].isDigit() && text[i].unicode() < 128; ++i)
        value =
            std::min<int64_t>(value * 10 + (text[i].unicode() - '0'), std::numeric_limits<int32_t>::max());
    return negative ? -value : value;
}

int32_t secondsToMs(int64_t seconds)
{
    const int64_t ms = seconds * 1000;
    return int32_t(
        std::clamp<int64_t>(ms, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Network streams are no files to tag: entries such as "http://host/stream" are left out.
bool isUrl(const QString &entry)
{
    static const QRegularExpression url(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+://"));
    return url.match(entry).hasMatch();
}

QString fileNamePart(const QString &path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

QString folderOf(const QString &playlistPath)
{
    return QFileInfo(playlistPath).absolutePath();
}

// A tag may hold line breaks; in a line-based playlist they would start lines of their own (a
// title could add an entry), so they become blanks.
QString oneLine(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

QByteArray joinLines(const QStringList &lines)
{
    return (lines.join(kCrLf) + kCrLf).toUtf8();
}

bool parseXml(const QByteArray &bytes, TiXmlDocument &doc, QString &why)
{
    doc.Parse(bytes.constData(), nullptr, TIXML_ENCODING_UTF8);
    if (doc.Error()) {
        why = QStringLiteral("not well-formed XML (%1)").arg(QString::fromUtf8(doc.ErrorDesc()));
        return false;
    }
    if (!doc.RootElement()) {
        why = QStringLiteral("no root element");
        return false;
    }
    return true;
}

QString attribute(const TiXmlElement *element, const char *name)
{
    const char *value = element->Attribute(name);
    return value ? QString::fromUtf8(value) : QString();
}

QString elementText(const TiXmlElement *element)
{
    const char *text = element ? element->GetText() : nullptr;
    return text ? QString::fromUtf8(text) : QString();
}

} // namespace

// --- the base class

bool CPlayList::Load(const QString &)
{
    Clear();
    return fail(QStringLiteral("unknown playlist format"));
}

bool CPlayList::Save(const QString &)
{
    return fail(QStringLiteral("unknown playlist format"));
}

void CPlayList::Clear()
{
    m_Entries.clear();
    m_Name.clear();
}

bool CPlayList::fail(const QString &why)
{
    m_error = why;
    return false;
}

bool CPlayList::writeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot create %1: %2").arg(path, file.errorString()));
    if (file.write(bytes) != bytes.size() || !file.commit())
        return fail(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    m_error.clear();
    return true;
}

bool CPlayList::readXml(const QString &path, TiXmlDocument &doc)
{
    QByteArray bytes;
    if (!readFile(path, bytes))
        return false;
    QString why;
    if (!parseXml(bytes, doc, why))
        return fail(QStringLiteral("%1: %2").arg(path, why));
    return true;
}

bool CPlayList::readFile(const QString &path, QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
    if (file.size() > kMaxPlaylistBytes)
        return fail(QStringLiteral("%1 is too large for a playlist").arg(path));
    bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    m_error.clear();
    return true;
}

QString CPlayList::entryPathForFile(const QString &entry, const QString &playlistPath) const
{
    return m_AbsolutePaths ? entry : MakeRelativeEntryPath(entry, playlistPath);
}

// --- M3U

bool CPlayListM3U::Save(const QString &path)
{
    if (m_Entries.empty())
        return fail(QStringLiteral("the playlist is empty"));
    QStringList lines{QStringLiteral("#EXTM3U")};
    for (const CPlayListItem &item : m_Entries) {
        lines << QStringLiteral("#EXTINF:%1,%2").arg(item.length / 1000).arg(oneLine(item.title));
        lines << oneLine(entryPathForFile(item.path, path));
    }
    return writeFile(path, joinLines(lines));
}

bool CPlayListM3U::Load(const QString &path)
{
    Clear();
    QByteArray bytes;
    if (!readFile(path, bytes))
        return false;
    if (bytes.contains('\0'))
        return fail(QStringLiteral("%1 is no text file").arg(path));
    m_Name = QFileInfo(path).fileName();
    const QString folder = folderOf(path);
    QString pendingTitle;
    int32_t pendingLength = 0;
    for (const QString &line : splitLines(decodeText(bytes))) {
        if (line.startsWith(QLatin1String("#EXTINF"))) {
            const qsizetype colon = line.indexOf(QLatin1Char(':'));
            const qsizetype comma = colon < 0 ? -1 : line.indexOf(QLatin1Char(','), colon + 1);
            if (comma >= 0) {
                pendingLength =
                    secondsToMs(leadingInteger(QStringView(line).mid(colon + 1, comma - colon - 1)));
                pendingTitle = line.mid(comma + 1);
            }
            continue;
        }
        if (line == QLatin1String("#EXTM3U") || line.startsWith(QLatin1String("#EXTART")) ||
            line.startsWith(QLatin1String("#EXTALB")) || line.trimmed().isEmpty())
            continue;
        if (!isUrl(line)) {
            const QString title = pendingTitle.isEmpty() ? fileNamePart(line) : pendingTitle;
            m_Entries.emplace_back(title, ResolveEntryPath(folder, line), pendingLength);
        }
        pendingTitle.clear();
        pendingLength = 0;
    }
    return true;
}

// --- PLS

bool CPlayListPLS::Save(const QString &path)
{
    if (m_Entries.empty())
        return fail(QStringLiteral("the playlist is empty"));
    QStringList lines{QStringLiteral("[playlist]"), QStringLiteral("PlaylistName=") + oneLine(m_Name)};
    int i = 0;
    for (const CPlayListItem &item : m_Entries) {
        ++i;
        lines << QStringLiteral("File%1=%2").arg(i).arg(oneLine(entryPathForFile(item.path, path)));
        lines << QStringLiteral("Title%1=%2").arg(i).arg(oneLine(item.title));
        lines << QStringLiteral("Length%1=%2").arg(i).arg(item.length / 1000);
    }
    lines << QStringLiteral("NumberOfEntries=%1").arg(m_Entries.size()) << QStringLiteral("Version=2");
    return writeFile(path, joinLines(lines));
}

bool CPlayListPLS::Load(const QString &path)
{
    Clear();
    QByteArray bytes;
    if (!readFile(path, bytes))
        return false;
    if (bytes.isEmpty())
        return fail(QStringLiteral("%1 is empty").arg(path));
    if (bytes.contains('\0'))
        return fail(QStringLiteral("%1 is no text file").arg(path));
    m_Name = QFileInfo(path).fileName();
    const QString folder = folderOf(path);
    const QStringList lines = splitLines(decodeText(bytes));
    // An entry's number can be no larger than the file has lines: a crafted "File2000000000"
    // must not make room for billions of entries.
    const int64_t maxIndex = lines.size();
    struct Entry {
        CPlayListItem item;
        bool hasPath = false;
        bool hasTitle = false;
    };
    std::map<int64_t, Entry> entries;
    const auto index = [&](const QString &key, qsizetype prefix) -> int64_t {
        const QStringView digits = QStringView(key).mid(prefix);
        if (digits.isEmpty())
            return 0;
        for (QChar c : digits)
            if (c.unicode() < '0' || c.unicode() > '9')
                return 0;
        const int64_t n = leadingInteger(digits);
        return n >= 1 && n <= maxIndex ? n : 0;
    };
    for (qsizetype l = 1; l < lines.size(); ++l) {
        const QString &line = lines[l];
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        QString key = line.left(equals).toLower();
        qsizetype blanks = 0;
        while (blanks < key.size() && (key[blanks] == QLatin1Char(' ') || key[blanks] == QLatin1Char('\t')))
            ++blanks;
        key.remove(0, blanks);
        const QString value = line.mid(equals + 1);
        if (key == QLatin1String("playlistname")) {
            m_Name = value;
        } else if (key.startsWith(QLatin1String("file"))) {
            if (const int64_t n = index(key, 4); n && !value.isEmpty() && !isUrl(value)) {
                Entry &e = entries[n];
                e.item.path = ResolveEntryPath(folder, value);
                e.hasPath = true;
                if (!e.hasTitle)
                    e.item.title = fileNamePart(value);
            }
        } else if (key.startsWith(QLatin1String("title"))) {
            if (const int64_t n = index(key, 5)) {
                entries[n].item.title = value;
                entries[n].hasTitle = true;
            }
        } else if (key.startsWith(QLatin1String("length"))) {
            if (const int64_t n = index(key, 6))
                entries[n].item.length = secondsToMs(leadingInteger(value));
        }
    }
    for (auto &[n, e] : entries)
        if (e.hasPath)
            m_Entries.push_back(std::move(e.item));
    return true;
}

// --- WPL

bool CPlayListWPL::Save(const QString &path)
{
    if (m_Entries.empty())
        return fail(QStringLiteral("the playlist is empty"));
    QStringList lines{
        QStringLiteral("<?wpl version=\"1.0\"?>"),
        QStringLiteral("<smil>"),
        QStringLiteral("    <head>"),
        QStringLiteral("        <meta name=\"Generator\" content=\"Plintor 2.3.001\"/>"),
        QStringLiteral("        <meta name=\"ItemCount\" content=\"%1\"/>").arg(m_Entries.size()),
        QStringLiteral("        <title>%1</title>").arg(EscapeXml(m_Name)),
        QStringLiteral("    </head>"),
        QStringLiteral("    <body>"),
        QStringLiteral("        <seq>"),
    };
    for (const CPlayListItem &item : m_Entries)
        lines << QStringLiteral("            <media src=\"%1\"/>")
                     .arg(EscapeXml(entryPathForFile(item.path, path)));
    lines << QStringLiteral("        </seq>") << QStringLiteral("    </body>") << QStringLiteral("</smil>");
    return writeFile(path, joinLines(lines));
}

bool CPlayListWPL::Load(const QString &path)
{
    Clear();
    TiXmlDocument doc;
    if (!readXml(path, doc))
        return false;
    const TiXmlElement *root = doc.RootElement();
    if (const TiXmlElement *head = root->FirstChildElement("head"))
        m_Name = elementText(head->FirstChildElement("title"));
    const TiXmlElement *body = root->FirstChildElement("body");
    const TiXmlElement *seq = body ? body->FirstChildElement("seq") : nullptr;
    const TiXmlElement *media = seq ? seq->FirstChildElement("media") : nullptr;
    if (!media) {
        m_Name.clear();
        return fail(QStringLiteral("%1: no media entries").arg(path));
    }
    const QString folder = folderOf(path);
    // The parser has decoded the entities already; decoding again would turn an escaped
    // "&amp;lt;" into "<".
    for (const TiXmlElement *e = media; e; e = e->NextSiblingElement()) {
        const QString src = attribute(e, "src");
        if (src.isEmpty() || isUrl(src))
            continue;
        const QString resolved = ResolveEntryPath(folder, src);
        m_Entries.emplace_back(fileNamePart(resolved), resolved, 0);
    }
    return true;
}

// --- B4S

bool CPlayListB4S::Save(const QString &path)
{
    if (m_Entries.empty())
        return fail(QStringLiteral("the playlist is empty"));
    QStringList lines{
        QStringLiteral("<?xml version=\"1.0\" encoding='UTF-8' standalone=\"yes\"?>"),
        QStringLiteral("<WinampXML>"),
        QStringLiteral("<!-- Generated by: Plintor 2.3.001  -->"),
        QStringLiteral("  <playlist num_entries=\"%1\" label=\"%2\">")
            .arg(m_Entries.size())
            .arg(EscapeXml(m_Name)),
    };
    // Winamp reads only absolute paths here.
    for (const CPlayListItem &item : m_Entries) {
        lines << QStringLiteral("    <entry Playstring=\"file:%1\">").arg(EscapeXml(item.path));
        lines << QStringLiteral("      <Name>%1</Name>").arg(EscapeXml(item.title));
        lines << QStringLiteral("      <Length>%1</Length>").arg(item.length);
        lines << QStringLiteral("    </entry>");
    }
    lines << QStringLiteral("  </playlist>") << QStringLiteral("</WinampXML>");
    return writeFile(path, joinLines(lines));
}

bool CPlayListB4S::Load(const QString &path)
{
    Clear();
    TiXmlDocument doc;
    if (!readXml(path, doc))
        return false;
    const TiXmlElement *playlist = doc.RootElement()->FirstChildElement("playlist");
    if (!playlist)
        return fail(QStringLiteral("%1: no playlist element").arg(path));
    const TiXmlElement *first = playlist->FirstChildElement("entry");
    if (!first)
        return fail(QStringLiteral("%1: no entries").arg(path));
    m_Name = attribute(playlist, "label");
    const QString folder = folderOf(path);
    for (const TiXmlElement *e = first; e; e = e->NextSiblingElement()) {
        QString play = attribute(e, "Playstring");
        if (isUrl(play))
            continue;
        if (const qsizetype colon = play.indexOf(QLatin1Char(':')); colon > 0)
            play = play.mid(colon + 1);
        if (play.isEmpty())
            continue;
        const TiXmlElement *name = e->FirstChildElement("Name");
        if (!name)
            continue;
        const TiXmlElement *length = e->FirstChildElement("Length");
        const int32_t ms = length ? int32_t(leadingInteger(elementText(length))) : 0;
        m_Entries.emplace_back(elementText(name), ResolveEntryPath(folder, play), ms);
    }
    return true;
}

// --- free functions

std::unique_ptr<CPlayList> CreatePlaylist(const QString &path)
{
    const QString name = fileNamePart(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    if (extension == QLatin1String("m3u"))
        return std::make_unique<CPlayListM3U>();
    if (extension == QLatin1String("pls"))
        return std::make_unique<CPlayListPLS>();
    if (extension == QLatin1String("wpl"))
        return std::make_unique<CPlayListWPL>();
    if (extension == QLatin1String("b4s"))
        return std::make_unique<CPlayListB4S>();
    return nullptr;
}

bool IsPlaylistFile(const QString &path)
{
    return CreatePlaylist(path) != nullptr;
}

QString MakeRelativeEntryPath(const QString &entryPath, const QString &playlistPath)
{
    const QString folder = QDir::cleanPath(folderOf(playlistPath));
    const QString entry = QDir::cleanPath(entryPath);
    if (!entry.startsWith(QLatin1Char('/')))
        return entryPath;
    // Only files below a folder the playlist shares with them move along with it; a path that
    // would climb up to the root is clearer (and as portable) written absolute.
    const QString common = folder + QLatin1Char('/');
    const qsizetype firstSlash = entry.indexOf(QLatin1Char('/'), 1);
    if (firstSlash < 0 || !common.startsWith(entry.left(firstSlash + 1)))
        return entryPath;
    QString relative = QDir(folder).relativeFilePath(entry);
    if (relative.size() > 2 && relative.startsWith(QLatin1String("./")))
        relative.remove(0, 2);
    return relative;
}

QString ResolveEntryPath(const QString &playlistFolder, const QString &entryPath)
{
    if (IsAbsolutePath(entryPath))
        return entryPath.startsWith(QLatin1Char('/')) ? QDir::cleanPath(entryPath) : entryPath;
    QString entry = entryPath;
    entry.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString joined = playlistFolder;
    if (!joined.isEmpty() && !joined.endsWith(QLatin1Char('/')) && !entry.isEmpty() &&
        !entry.startsWith(QLatin1Char('/')))
        joined += QLatin1Char('/');
    joined += entry;
    return QDir::cleanPath(joined);
}

bool IsAbsolutePath(const QString &path)
{
    if (path.startsWith(QLatin1Char('/')))
        return true;
    if (path.size() < 3)
        return false;
    const auto isSep = [](QChar c) { return c == QLatin1Char('\\'); };
    if (path[0].isLetter() && path[0].unicode() < 128 && path[1] == QLatin1Char(':') && isSep(path[2]))
        return true;
    return isSep(path[0]) && isSep(path[1]) && path.indexOf(QLatin1Char('\\'), 3) > 2;
}

QString EscapeXml(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&apos;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool SaveListAsPlaylist(const QString &path, const QList<CMediaFile *> &files, QString *error)
{
    std::unique_ptr<CPlayList> playlist = CreatePlaylist(path);
    if (!playlist) {
        if (error)
            *error = QStringLiteral("%1 is no playlist type (m3u, pls, wpl or b4s)").arg(path);
        return false;
    }
    const CMediaDynamicString title(QStringLiteral("{{<artist> - }<title>|<fn>}"), FieldTitle, true);
    for (CMediaFile *file : files) {
        if (!file)
            continue;
        playlist->m_Entries.emplace_back(title.Evaluate(file), file->GetFilePath(),
                                         secondsToMs(file->m_Length.load()));
    }
    const QString name = fileNamePart(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    playlist->m_Name = dot < 0 ? name : name.left(dot);
    const bool saved = playlist->Save(path);
    if (!saved && error)
        *error = playlist->lastError();
    return saved;
}

bool OpenPlaylistIntoList(const QString &path, const std::function<void(const QString &)> &addFile,
                          QString *error)
{
    std::unique_ptr<CPlayList> playlist = CreatePlaylist(path);
    if (!playlist) {
        if (error)
            *error = QStringLiteral("%1 is no playlist type (m3u, pls, wpl or b4s)").arg(path);
        return false;
    }
    if (!playlist->Load(path)) {
        if (error)
            *error = playlist->lastError();
        return false;
    }
    for (const CPlayList::CPlayListItem &item : playlist->m_Entries)
        addFile(item.path);
    return true;
}

} // namespace Playlists
