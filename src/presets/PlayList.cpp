#include "PlayList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace Playlists {

namespace {

// A playlist larger than this is not a playlist anyone made by hand or by a player; refusing it
// keeps a hostile file from filling the memory.
constexpr qint64 kMaxPlaylistBytes = qint64(256) << 20;

// Text playlists are read a line at a time through a buffer of this size: a longer line arrives
// in pieces, each read as a line of its own, so no file can make one line fill the memory.
constexpr qint64 kLineBufferBytes = 4096;

// Bounds of an XML playlist, far above what any player writes. The stream reader compares each
// attribute of an element with every one before it, so their number must stay small; the
// elements we keep while reading are bounded by the depth.
constexpr int kMaxXmlDepth = 256;
constexpr int kMaxXmlAttributes = 256;

const QString kCrLf = QStringLiteral("\r\n");

// Windows-1252 where it differs from Latin-1 (0x80..0x9F); the five bytes it leaves undefined
// keep their C1 control code, as Windows' own conversion does.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString fromCp1252(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (char byte : bytes) {
        const auto b = uchar(byte);
        *out++ = QChar(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char16_t(b));
    }
    return text;
}

// Checks UTF-8 a piece at a time (a sequence may straddle two pieces): the shortest form only,
// no surrogates, nothing above U+10FFFF.
class Utf8Check {
public:
    void feed(QByteArrayView bytes)
    {
        for (char byte : bytes) {
            const auto b = uchar(byte);
            if (m_pending == 0) {
                if (b < 0x80)
                    continue;
                if (b >= 0xC2 && b <= 0xDF) {
                    m_pending = 1;
                } else if (b >= 0xE0 && b <= 0xEF) {
                    m_pending = 2;
                    m_low = b == 0xE0 ? 0xA0 : 0x80;
                    m_high = b == 0xED ? 0x9F : 0xBF;
                    continue;
                } else if (b >= 0xF0 && b <= 0xF4) {
                    m_pending = 3;
                    m_low = b == 0xF0 ? 0x90 : 0x80;
                    m_high = b == 0xF4 ? 0x8F : 0xBF;
                    continue;
                } else {
                    m_valid = false;
                }
                m_low = 0x80;
                m_high = 0xBF;
                continue;
            }
            if (b < m_low || b > m_high)
                m_valid = false;
            --m_pending;
            m_low = 0x80;
            m_high = 0xBF;
        }
    }
    bool valid() const { return m_valid && m_pending == 0; }

private:
    int m_pending = 0;
    uchar m_low = 0x80;
    uchar m_high = 0xBF;
    bool m_valid = true;
};

bool startsWithUtf8Bom(QByteArrayView bytes)
{
    return bytes.startsWith("\xEF\xBB\xBF");
}

// The lines of a text playlist, read twice through the fixed buffer: once to learn the encoding
// (UTF-8, with or without a byte-order mark, or else Windows-1252 as older Windows players
// wrote), how many lines there are and whether it is text at all, then once to hand them out.
class TextLines {
public:
    // False, with the reason, when the file cannot be read or holds a NUL byte.
    bool open(const QString &path, QString &why)
    {
        m_file.setFileName(path);
        if (!m_file.open(QIODevice::ReadOnly)) {
            why = QStringLiteral("cannot open %1: %2").arg(path, m_file.errorString());
            return false;
        }
        if (m_file.size() > kMaxPlaylistBytes) {
            why = QStringLiteral("%1 is too large for a playlist").arg(path);
            return false;
        }
        Utf8Check utf8;
        QByteArrayView piece;
        while (readPiece(piece)) {
            if (piece.contains('\0')) {
                why = QStringLiteral("%1 is no text file").arg(path);
                return false;
            }
            utf8.feed(piece);
            ++m_count;
        }
        rewind();
        if (m_file.error() != QFileDevice::NoError || !m_file.seek(0)) {
            why = QStringLiteral("cannot read %1: %2").arg(path, m_file.errorString());
            return false;
        }
        m_utf8 = utf8.valid();
        m_first = true;
        return true;
    }

    // How many lines (pieces of a long line counted apart) the file holds.
    qint64 count() const { return m_count; }

    // The next line without its line break; false at the end. A read that fails part way
    // sets the reason.
    bool next(QString &line, QString &why)
    {
        QByteArrayView piece;
        if (!readPiece(piece)) {
            if (m_file.error() != QFileDevice::NoError)
                why = QStringLiteral("cannot read %1: %2").arg(m_file.fileName(), m_file.errorString());
            return false;
        }
        while (piece.endsWith('\n') || piece.endsWith('\r'))
            piece.chop(1);
        if (m_first && startsWithUtf8Bom(piece))
            piece = piece.sliced(3);
        m_first = false;
        line = m_utf8 ? QString::fromUtf8(piece) : fromCp1252(piece);
        // Only the file's first bytes may be a byte-order mark. Further on, U+FEFF belongs to
        // its line (a name may begin with it), but the decoding drops it from the start of
        // every line it is handed.
        if (m_utf8 && startsWithUtf8Bom(piece) && !line.startsWith(QChar(0xFEFF)))
            line.prepend(QChar(0xFEFF));
        return true;
    }

private:
    // The next line, or its next piece of at most kLineBufferBytes - 1 bytes, with its line
    // break; the file is read in blocks of a fixed size, one call per block rather than per line.
    bool readPiece(QByteArrayView &piece)
    {
        if (m_end - m_begin < kLineBufferBytes && !m_atEnd) {
            std::memmove(m_block.data(), m_block.data() + m_begin, size_t(m_end - m_begin));
            m_end -= m_begin;
            m_begin = 0;
            const qint64 n = m_file.read(m_block.data() + m_end, qint64(m_block.size()) - m_end);
            if (n <= 0)
                m_atEnd = true;
            else
                m_end += n;
        }
        if (m_begin == m_end)
            return false;
        const qint64 most = std::min(m_end - m_begin, kLineBufferBytes - 1);
        const char *start = m_block.data() + m_begin;
        const auto *lineEnd = static_cast<const char *>(std::memchr(start, '\n', size_t(most)));
        const qint64 n = lineEnd ? lineEnd - start + 1 : most;
        piece = QByteArrayView(start, n);
        m_begin += n;
        return true;
    }

    void rewind()
    {
        m_begin = m_end = 0;
        m_atEnd = false;
    }

    QFile m_file;
    std::vector<char> m_block = std::vector<char>(16 * kLineBufferBytes);
    qint64 m_begin = 0;
    qint64 m_end = 0;
    bool m_atEnd = false;
    qint64 m_count = 0;
    bool m_utf8 = true;
    bool m_first = true;
};

// An XML playlist's whole text: UTF-16 or UTF-32 by their byte-order marks, else UTF-8 when it
// is valid, else Windows-1252 (older programs wrote their code page, whatever the declaration
// said).
QString decodeXml(QByteArray bytes)
{
    if (const std::optional<QStringConverter::Encoding> bom = QStringConverter::encodingForData(bytes);
        bom && *bom != QStringConverter::Utf8) {
        QStringDecoder decoder(*bom);
        return decoder.decode(bytes);
    }
    if (startsWithUtf8Bom(bytes))
        bytes.remove(0, 3);
    Utf8Check utf8;
    utf8.feed(bytes);
    return utf8.valid() ? QString::fromUtf8(bytes) : fromCp1252(bytes);
}

// Looks over the text before the XML reader does: no element may carry more attributes than
// the bound (the reader's own check of them is quadratic), and no document type declaration is
// accepted (playlists have none; its attribute defaults and entities are a way around both
// bounds). Comments, CDATA sections and processing instructions are skipped; a quote inside a
// tag hides the rest of its value. Only well-formed tags matter: the reader stops at any other.
bool xmlWithinBounds(QStringView text, QString &why)
{
    const qsizetype n = text.size();
    const auto skipPast = [&](qsizetype from, QStringView end) {
        const qsizetype at = text.indexOf(end, from);
        return at < 0 ? n : at + end.size();
    };
    for (qsizetype i = text.indexOf(QLatin1Char('<')); i >= 0 && i < n;
         i = text.indexOf(QLatin1Char('<'), i)) {
        const QStringView rest = text.sliced(i);
        if (rest.startsWith(QLatin1String("<!--"))) {
            i = skipPast(i + 4, u"-->");
        } else if (rest.startsWith(QLatin1String("<![CDATA["))) {
            i = skipPast(i + 9, u"]]>");
        } else if (rest.startsWith(QLatin1String("<?"))) {
            i = skipPast(i + 2, u"?>");
        } else if (rest.startsWith(QLatin1String("<!"))) {
            why = QStringLiteral("a document type declaration, which playlists never hold");
            return false;
        } else {
            int attributes = 0;
            QChar quote;
            for (++i; i < n; ++i) {
                const QChar c = text[i];
                if (!quote.isNull()) {
                    if (c == quote)
                        quote = QChar();
                } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                    quote = c;
                } else if (c == QLatin1Char('=')) {
                    if (++attributes > kMaxXmlAttributes) {
                        why =
                            QStringLiteral("an element with more than %1 attributes").arg(kMaxXmlAttributes);
                        return false;
                    }
                } else if (c == QLatin1Char('>') || c == QLatin1Char('<')) {
                    break;
                }
            }
        }
    }
    return true;
}

} // namespace

// What a reader of an XML playlist takes from the document, handed to it element by element as
// the stream reader meets them: a tree of every element with its attributes took sixty times
// the file's size, where the readers keep a few texts of a few elements.
class XmlWalker {
public:
    // The root element's parent; and the role of an element the reader ignores, with all it holds.
    static constexpr int kDocument = -1;
    static constexpr int kSkip = 0;

    virtual ~XmlWalker() = default;
    // The role of the element the reader stands on, inside one of role `parent` (never kSkip):
    // kSkip or one of the walker's own.
    virtual int enter(int parent, const QXmlStreamReader &reader) = 0;
    // Text of an element of `role` before its first child element, in one or more pieces.
    virtual void text(int role, QStringView piece) = 0;
    // The element of `role` ends.
    virtual void leave(int role) = 0;
};

namespace {

// The decoded text goes to the stream reader in pieces of this many characters: handed over
// whole, the reader kept its own copies of all of it beside ours.
constexpr qsizetype kXmlPieceChars = 64 * 1024;

// False, with the reason, when the text is not well-formed XML, holds a document type
// declaration, nests too deeply or carries too many attributes, or has no root element.
bool walkXml(const QString &text, XmlWalker &walker, QString &why)
{
    if (!xmlWithinBounds(text, why))
        return false;
    QXmlStreamReader reader;
    reader.setNamespaceProcessing(false);
    qsizetype fed = 0;
    const auto feed = [&] {
        if (fed >= text.size())
            return false;
        qsizetype n = std::min(kXmlPieceChars, text.size() - fed);
        // A surrogate pair stays in one piece: each piece is converted on its own.
        if (fed + n < text.size() && text[fed + n - 1].isHighSurrogate())
            --n;
        reader.addData(text.mid(fed, n));
        fed += n;
        return true;
    };
    feed();
    struct Open {
        int role;
        bool hasChild;
    };
    std::vector<Open> open;
    bool root = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (reader.error() == QXmlStreamReader::PrematureEndOfDocumentError) {
            if (!feed())
                break;
            continue;
        }
        switch (token) {
        case QXmlStreamReader::StartElement: {
            if (open.size() >= size_t(kMaxXmlDepth)) {
                why = QStringLiteral("elements nested more than %1 levels deep").arg(kMaxXmlDepth);
                return false;
            }
            int role = XmlWalker::kSkip;
            if (open.empty()) {
                root = true;
                role = walker.enter(XmlWalker::kDocument, reader);
            } else {
                open.back().hasChild = true;
                if (open.back().role != XmlWalker::kSkip)
                    role = walker.enter(open.back().role, reader);
            }
            open.push_back({role, false});
            break;
        }
        case QXmlStreamReader::EndElement:
            if (!open.empty()) {
                if (open.back().role != XmlWalker::kSkip)
                    walker.leave(open.back().role);
                open.pop_back();
            }
            break;
        case QXmlStreamReader::Characters:
            if (!open.empty() && !open.back().hasChild && open.back().role != XmlWalker::kSkip)
                walker.text(open.back().role, reader.text());
            break;
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            why = QStringLiteral("a document type declaration, which playlists never hold");
            return false;
        default:
            break;
        }
    }
    if (reader.hasError()) {
        why = QStringLiteral("not well-formed XML (line %1: %2)")
                  .arg(reader.lineNumber())
                  .arg(reader.errorString());
        return false;
    }
    if (!root) {
        why = QStringLiteral("no root element");
        return false;
    }
    return true;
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

// A Windows drive or network path ("C:\Music\a.mp3", "C:/Music/a.mp3", "\\server\share\a.mp3"):
// it names nothing on this system, and taken as a relative name it would name some other file
// below the playlist's folder or the program's current one.
bool isWindowsPath(QStringView entry)
{
    if (entry.startsWith(QLatin1String("\\\\")))
        return true;
    return entry.size() >= 3 && entry[0].unicode() < 128 && entry[0].isLetter() &&
           entry[1] == QLatin1Char(':') && (entry[2] == QLatin1Char('\\') || entry[2] == QLatin1Char('/'));
}

// A file URL names a local file ("file:///music/a.mp3", "file://localhost/..."); any other URL
// is a network stream, no file to tag. Neither is a Windows path, as such or as a file URL
// ("file:///C:/Music/a.mp3"): playlists made on Windows name files that are not here.
std::optional<QString> localEntry(const QString &entry)
{
    if (isWindowsPath(entry))
        return std::nullopt;
    if (entry.startsWith(QLatin1String("file://"), Qt::CaseInsensitive)) {
        QUrl url(entry);
        if (!url.isValid() || !(url.host().isEmpty() || url.host() == QLatin1String("localhost")))
            return std::nullopt;
        url.setHost(QString());
        const QString local = url.toLocalFile();
        if (local.isEmpty() || isWindowsPath(QStringView(local).mid(1)))
            return std::nullopt;
        return local;
    }
    if (isUrl(entry))
        return std::nullopt;
    return entry;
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

bool CPlayList::readXml(const QString &path, XmlWalker &walker)
{
    QByteArray bytes;
    if (!readFile(path, bytes))
        return false;
    QString why;
    if (!walkXml(decodeXml(std::move(bytes)), walker, why))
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
    if (m_AbsolutePaths)
        return entry;
    QString relative = MakeRelativeEntryPath(entry, playlistPath);
    // A file below a folder named like a drive ("C:/a.mp3") would read back as a Windows path and
    // be left out: it is written from the playlist's folder.
    if (isWindowsPath(relative))
        relative.prepend(QLatin1String("./"));
    return relative;
}

// --- M3U

bool CPlayListM3U::Save(const QString &path)
{
    if (m_Entries.empty())
        return fail(QStringLiteral("the playlist is empty"));
    QStringList lines{QStringLiteral("#EXTM3U")};
    for (const CPlayListItem &item : m_Entries) {
        lines << QStringLiteral("#EXTINF:%1,%2").arg(item.length / 1000).arg(oneLine(item.title));
        // Every reader takes a line starting with "#" for a comment or a directive, and many
        // trim blanks or skip blank lines: such names are written from the playlist's folder.
        QString entry = oneLine(entryPathForFile(item.path, path));
        if (entry.startsWith(QLatin1Char('#')) || (!entry.isEmpty() && entry.front().isSpace()))
            entry.prepend(QLatin1String("./"));
        lines << entry;
    }
    return writeFile(path, joinLines(lines));
}

bool CPlayListM3U::Load(const QString &path)
{
    Clear();
    TextLines lines;
    QString why;
    if (!lines.open(path, why))
        return fail(why);
    const QString folder = folderOf(path);
    QString pendingTitle;
    int32_t pendingLength = 0;
    QString line;
    while (lines.next(line, why)) {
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
        if (const std::optional<QString> local = localEntry(line)) {
            const QString title = pendingTitle.isEmpty() ? fileNamePart(*local) : pendingTitle;
            m_Entries.emplace_back(title, ResolveEntryPath(folder, *local), pendingLength);
        }
        pendingTitle.clear();
        pendingLength = 0;
    }
    if (!why.isEmpty()) {
        m_Entries.clear();
        return fail(why);
    }
    m_Name = QFileInfo(path).fileName();
    m_error.clear();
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
    TextLines lines;
    QString why;
    if (!lines.open(path, why))
        return fail(why);
    // The "[playlist]" line is read as any other (it holds no "="): a file written without it
    // keeps its first entry.
    QString line;
    if (lines.count() == 0)
        return fail(QStringLiteral("%1 is empty").arg(path));
    const QString folder = folderOf(path);
    QString name = QFileInfo(path).fileName();
    // An entry's number can be no larger than the file has lines: a crafted "File2000000000"
    // must not make room for billions of entries.
    const int64_t maxIndex = lines.count();
    struct Entry {
        CPlayListItem item;
        bool hasPath = false;
        bool hasTitle = false;
    };
    std::map<int64_t, Entry> entries;
    // The number after the key's name, read as every number of the format is ("File 2" and
    // "File+3" are entries 2 and 3); none, 0 or one beyond the bound names no entry.
    const auto index = [&](const QString &key, qsizetype prefix) -> int64_t {
        const int64_t n = leadingInteger(QStringView(key).mid(prefix));
        return n >= 1 && n <= maxIndex ? n : 0;
    };
    while (lines.next(line, why)) {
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
            name = value;
        } else if (key.startsWith(QLatin1String("file"))) {
            const int64_t n = index(key, 4);
            const std::optional<QString> local = n && !value.isEmpty() ? localEntry(value) : std::nullopt;
            if (local) {
                Entry &e = entries[n];
                e.item.path = ResolveEntryPath(folder, *local);
                e.hasPath = true;
                if (!e.hasTitle)
                    e.item.title = fileNamePart(*local);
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
    if (!why.isEmpty())
        return fail(why);
    for (auto &[n, e] : entries)
        if (e.hasPath)
            m_Entries.push_back(std::move(e.item));
    m_Name = name;
    m_error.clear();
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
    // The name is the root's first "head" child's first "title"; the entries are, in the root's
    // first "body" child's first "seq", the first "media" element and every element after it.
    class Walker final : public XmlWalker {
    public:
        explicit Walker(const QString &folder)
            : folder(folder)
        {}
        enum Role { Root = 1, Head, Title, Body, Seq };
        int enter(int parent, const QXmlStreamReader &reader) override
        {
            const QStringView name = reader.qualifiedName();
            switch (parent) {
            case kDocument:
                return Root;
            case Root:
                if (name == QLatin1String("head") && !std::exchange(head, true))
                    return Head;
                if (name == QLatin1String("body") && !std::exchange(body, true))
                    return Body;
                return kSkip;
            case Head:
                return name == QLatin1String("title") && !std::exchange(title, true) ? Title : kSkip;
            case Body:
                return name == QLatin1String("seq") && !std::exchange(seq, true) ? Seq : kSkip;
            case Seq:
                media = media || name == QLatin1String("media");
                if (media)
                    add(reader.attributes().value(QLatin1String("src")).toString());
                return kSkip;
            default:
                return kSkip;
            }
        }
        void text(int role, QStringView piece) override
        {
            if (role == Title)
                name += piece;
        }
        void leave(int) override {}

        // The parser has decoded the entities already; decoding again would turn an escaped
        // "&amp;lt;" into "<".
        void add(const QString &src)
        {
            const std::optional<QString> local = src.isEmpty() ? std::nullopt : localEntry(src);
            if (!local)
                return;
            QString resolved = ResolveEntryPath(folder, *local);
            entries.emplace_back(fileNamePart(resolved), resolved, 0);
        }

        const QString folder;
        bool head = false, title = false, body = false, seq = false, media = false;
        QString name;
        std::vector<CPlayListItem> entries;
    } walker(folderOf(path));
    if (!readXml(path, walker))
        return false;
    if (!walker.media)
        return fail(QStringLiteral("%1: no media entries").arg(path));
    m_Name = walker.name;
    m_Entries = std::move(walker.entries);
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
    // The root's first "playlist" child names the list; its first "entry" child and every
    // element after it are entries, each with its first "Name" and "Length" children.
    class Walker final : public XmlWalker {
    public:
        explicit Walker(const QString &folder)
            : folder(folder)
        {}
        enum Role { Root = 1, Playlist, Entry, Name, Length };
        int enter(int parent, const QXmlStreamReader &reader) override
        {
            const QStringView name = reader.qualifiedName();
            switch (parent) {
            case kDocument:
                return Root;
            case Root:
                if (name != QLatin1String("playlist") || std::exchange(playlist, true))
                    return kSkip;
                label = reader.attributes().value(QLatin1String("label")).toString();
                return Playlist;
            case Playlist:
                entry = entry || name == QLatin1String("entry");
                if (!entry)
                    return kSkip;
                current = Pending{};
                current.play = reader.attributes().value(QLatin1String("Playstring")).toString();
                return Entry;
            case Entry:
                if (name == QLatin1String("Name") && !std::exchange(current.hasName, true))
                    return Name;
                if (name == QLatin1String("Length") && !std::exchange(current.hasLength, true))
                    return Length;
                return kSkip;
            default:
                return kSkip;
            }
        }
        void text(int role, QStringView piece) override
        {
            if (role == Name)
                current.name += piece;
            else if (role == Length)
                current.length += piece;
        }
        void leave(int role) override
        {
            if (role != Entry)
                return;
            std::optional<QString> play = localEntry(current.play);
            if (!play)
                return;
            // Winamp's own prefix ("file:" and the path) goes.
            if (const qsizetype colon = play->indexOf(QLatin1Char(':'));
                colon > 0 && !play->startsWith(QLatin1Char('/')))
                play = play->mid(colon + 1);
            if (play->isEmpty() || isWindowsPath(*play) || !current.hasName)
                return;
            const int32_t ms = current.hasLength ? int32_t(leadingInteger(current.length)) : 0;
            entries.emplace_back(current.name, ResolveEntryPath(folder, *play), ms);
        }

        struct Pending {
            QString play, name, length;
            bool hasName = false, hasLength = false;
        };
        const QString folder;
        bool playlist = false, entry = false;
        QString label;
        Pending current;
        std::vector<CPlayListItem> entries;
    } walker(folderOf(path));
    if (!readXml(path, walker))
        return false;
    if (!walker.playlist)
        return fail(QStringLiteral("%1: no playlist element").arg(path));
    if (!walker.entry)
        return fail(QStringLiteral("%1: no entries").arg(path));
    m_Name = walker.label;
    m_Entries = std::move(walker.entries);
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
    QString resolved;
    if (IsAbsolutePath(entryPath)) {
        if (!entryPath.startsWith(QLatin1Char('/')))
            return entryPath;
        resolved = QDir::cleanPath(entryPath);
    } else {
        QString entry = entryPath;
        entry.replace(QLatin1Char('\\'), QLatin1Char('/'));
        QString joined = playlistFolder;
        if (!joined.isEmpty() && !joined.endsWith(QLatin1Char('/')) && !entry.isEmpty() &&
            !entry.startsWith(QLatin1Char('/')))
            joined += QLatin1Char('/');
        joined += entry;
        resolved = QDir::cleanPath(joined);
    }
    // There is nothing above the root: cleanPath keeps "/../x", the canonical path is "/x".
    while (resolved == QLatin1String("/..") || resolved.startsWith(QLatin1String("/../")))
        resolved.remove(0, 3);
    return resolved.isEmpty() ? QStringLiteral("/") : resolved;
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
