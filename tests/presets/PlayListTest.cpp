#include "ChildRun.h"
#include "OperationFakes.h"
#include "ProgramRun.h"
#include "TempDir.h"
#include "ToolSlowdown.h"

#include "presets/PlayList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace Playlists;

namespace {

using Item = CPlayList::CPlayListItem;

// The three titles that catch escaping and encoding faults: XML's reserved characters, Latin-1
// beyond ASCII and text beyond Latin-1.
std::vector<Item> sampleEntries(const QString &music)
{
    return {
        {QStringLiteral("AC/DC & Friends <Live>"), music + QStringLiteral("/AC & DC/live <1>.mp3"), 241000},
        {QStringLiteral("Motörhead"), music + QStringLiteral("/Motörhead/ace.flac"), 169999},
        {QStringLiteral("東京"), music + QStringLiteral("/東京.ogg"), 0},
    };
}

// What a golden file holds for a list in `music` below the temporary folder: B4S keeps absolute
// paths, so the folder is written as a placeholder there.
QByteArray golden(const QString &name, const QString &folder)
{
    QFile file(fixturePath(QStringLiteral("playlists/") + name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().replace("@DIR@", folder.toUtf8());
}

std::vector<QString> paths(const CPlayList &list)
{
    std::vector<QString> out;
    for (const Item &item : list.m_Entries)
        out.push_back(item.path);
    return out;
}

// Entries as Debian's own Python libraries read them, one path per line.
QStringList readByPython(const QString &playlist)
{
    static const char *script = R"(
import sys, configparser, xml.etree.ElementTree as ET
p = sys.argv[1]
ext = p.rsplit('.', 1)[1].lower()
out = []
if ext == 'm3u':
    for line in open(p, encoding='utf-8', newline='').read().split('\r\n'):
        if line and not line.startswith('#'):
            out.append(line)
elif ext == 'pls':
    c = configparser.ConfigParser(interpolation=None)
    c.read(p, encoding='utf-8')
    s = c['playlist']
    for i in range(1, int(s['numberofentries']) + 1):
        out.append(s['file%d' % i] + '|' + s['title%d' % i])
elif ext == 'wpl':
    r = ET.parse(p).getroot()
    out.append('name|' + r.find('head/title').text)
    for m in r.findall('body/seq/media'):
        out.append(m.get('src'))
elif ext == 'b4s':
    r = ET.parse(p).getroot()
    pl = r.find('playlist')
    out.append('name|' + pl.get('label'))
    for e in pl.findall('entry'):
        out.append(e.get('Playstring') + '|' + e.find('Name').text + '|' + e.find('Length').text)
sys.stdout.buffer.write('\n'.join(out).encode('utf-8'))
)";
    ProgramOptions options;
    options.limitMs = 20000;
    const ProgramResult python =
        runProgram(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral("-c"), QString::fromLatin1(script), playlist}, options);
    if (!python.succeeded())
        return {QStringLiteral("<python failed: ") + QString::fromUtf8(python.err) + python.whyNotStarted +
                QLatin1Char('>')};
    return QString::fromUtf8(python.out).split(QLatin1Char('\n'));
}

struct FormatCase {
    const char *file;
    // What the independent reader finds, with @DIR@ for the music folder.
    std::vector<const char *> independent;
};

class Writers : public ::testing::TestWithParam<FormatCase> {};

TEST_P(Writers, MatchGoldenAndReadBack)
{
    const FormatCase &c = GetParam();
    TempDir dir;
    const QString music = dir.path(QStringLiteral("music"));
    const QString path = music + QStringLiteral("/") + QLatin1String(c.file);
    QDir().mkpath(music);
    std::unique_ptr<CPlayList> list = CreatePlaylist(path);
    ASSERT_TRUE(list);
    list->m_Name = QStringLiteral("Rock & Roll");
    list->m_Entries = sampleEntries(music);
    ASSERT_TRUE(list->Save(path)) << qPrintable(list->lastError());

    const QByteArray expected = golden(QLatin1String(c.file), music);
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(dir.read(QStringLiteral("music/") + QLatin1String(c.file)), expected);

    std::unique_ptr<CPlayList> back = CreatePlaylist(path);
    ASSERT_TRUE(back->Load(path)) << qPrintable(back->lastError());
    std::vector<QString> want;
    for (const Item &item : sampleEntries(music))
        want.push_back(item.path);
    EXPECT_EQ(paths(*back), want);

    QStringList independent;
    for (const char *line : c.independent)
        independent << QString::fromUtf8(line).replace(QStringLiteral("@DIR@"), music);
    EXPECT_EQ(readByPython(path), independent);
}

INSTANTIATE_TEST_SUITE_P(
    Playlists, Writers,
    ::testing::Values(
        FormatCase{"list.m3u", {"AC & DC/live <1>.mp3", "Motörhead/ace.flac", "東京.ogg"}},
        FormatCase{
            "list.pls",
            {"AC & DC/live <1>.mp3|AC/DC & Friends <Live>", "Motörhead/ace.flac|Motörhead", "東京.ogg|東京"}},
        FormatCase{"list.wpl",
                   {"name|Rock & Roll", "AC & DC/live <1>.mp3", "Motörhead/ace.flac", "東京.ogg"}},
        FormatCase{"list.b4s",
                   {"name|Rock & Roll", "file:@DIR@/AC & DC/live <1>.mp3|AC/DC & Friends <Live>|241000",
                    "file:@DIR@/Motörhead/ace.flac|Motörhead|169999", "file:@DIR@/東京.ogg|東京|0"}}),
    [](const auto &info) {
        return QString::fromLatin1(info.param.file).section(QLatin1Char('.'), 1).toStdString();
    });

TEST(Playlists, TitlesAndLengthsSurviveTheFormatsThatKeepThem)
{
    TempDir dir;
    for (const char *name : {"a.m3u", "a.pls", "a.b4s"}) {
        const QString path = dir.path(QLatin1String(name));
        std::unique_ptr<CPlayList> list = CreatePlaylist(path);
        list->m_Entries = sampleEntries(dir.path());
        ASSERT_TRUE(list->Save(path));
        std::unique_ptr<CPlayList> back = CreatePlaylist(path);
        ASSERT_TRUE(back->Load(path));
        ASSERT_EQ(back->m_Entries.size(), 3u) << name;
        EXPECT_EQ(back->m_Entries[0].title, QStringLiteral("AC/DC & Friends <Live>")) << name;
        EXPECT_EQ(back->m_Entries[2].title, QStringLiteral("東京")) << name;
        // Whole seconds in the text formats, milliseconds in B4S.
        EXPECT_EQ(back->m_Entries[1].length,
                  QLatin1String(name).endsWith(QLatin1String("b4s")) ? 169999 : 169000)
            << name;
    }
}

TEST(Playlists, RelativeEntriesResolveAfterTheFolderMoves)
{
    TempDir dir;
    const QString before = dir.path(QStringLiteral("before"));
    QDir().mkpath(before + QStringLiteral("/lists"));
    for (const char *name : {"a.m3u", "a.pls", "a.wpl"}) {
        const QString path = before + QStringLiteral("/lists/") + QLatin1String(name);
        std::unique_ptr<CPlayList> list = CreatePlaylist(path);
        list->m_Entries = {{QStringLiteral("x"), before + QStringLiteral("/lists/here.mp3"), 0},
                           {QStringLiteral("y"), before + QStringLiteral("/music/there.mp3"), 0}};
        ASSERT_TRUE(list->Save(path));
        QFile written(path);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const QByteArray text = written.readAll();
        EXPECT_FALSE(text.contains(before.toUtf8())) << name;
        EXPECT_TRUE(text.contains("../music/there.mp3")) << name;
    }
    const QString after = dir.path(QStringLiteral("after"));
    ASSERT_TRUE(QDir().rename(before, after));
    for (const char *name : {"a.m3u", "a.pls", "a.wpl"}) {
        const QString path = after + QStringLiteral("/lists/") + QLatin1String(name);
        std::unique_ptr<CPlayList> list = CreatePlaylist(path);
        ASSERT_TRUE(list->Load(path));
        EXPECT_EQ(paths(*list), (std::vector<QString>{after + QStringLiteral("/lists/here.mp3"),
                                                      after + QStringLiteral("/music/there.mp3")}))
            << name;
    }
}

TEST(Playlists, RelativeAndAbsoluteEntryPaths)
{
    struct Case {
        const char *entry, *playlist, *written;
    } cases[] = {
        {"/m/a/x.mp3", "/m/a/l.m3u", "x.mp3"},
        {"/m/b/x.mp3", "/m/a/l.m3u", "../b/x.mp3"},
        {"/m/a/s/x.mp3", "/m/a/l.m3u", "s/x.mp3"},
        // Nothing shared but the root: absolute.
        {"/other/x.mp3", "/m/a/l.m3u", "/other/x.mp3"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MakeRelativeEntryPath(QString::fromUtf8(c.entry), QString::fromUtf8(c.playlist)),
                  QString::fromUtf8(c.written))
            << c.entry;

    struct Resolve {
        const char *folder, *entry, *resolved;
    } resolves[] = {
        {"/m/a", "x.mp3", "/m/a/x.mp3"},
        {"/m/a", "..\\b\\x.mp3", "/m/b/x.mp3"},
        {"/m/a", "../b/x.mp3", "/m/b/x.mp3"},
        {"/m/a", ".\\s/./x.mp3", "/m/a/s/x.mp3"},
        {"/m/a/", "x.mp3", "/m/a/x.mp3"},
        {"/m/a", "/abs/x.mp3", "/abs/x.mp3"},
        {"/m/a", "C:\\Music\\x.mp3", "C:\\Music\\x.mp3"},
        {"/m/a", "\\\\server\\share\\x.mp3", "\\\\server\\share\\x.mp3"},
    };
    for (const Resolve &r : resolves)
        EXPECT_EQ(ResolveEntryPath(QString::fromUtf8(r.folder), QString::fromUtf8(r.entry)),
                  QString::fromUtf8(r.resolved))
            << r.entry;
}

struct ReadCase {
    const char *name;
    const char *file;
    QByteArray bytes;
    bool loads;
    // "title|path relative to the folder|length", one an entry.
    std::vector<const char *> entries;
};

class Readers : public ::testing::TestWithParam<ReadCase> {};

const std::string kLongPiece(4095, 'a');
const std::string kLongEntry = kLongPiece + "|@/" + kLongPiece + "|0";

TEST_P(Readers, ReadEntries)
{
    const ReadCase &c = GetParam();
    TempDir dir;
    const QString path = dir.write(QLatin1String(c.file), c.bytes);
    std::unique_ptr<CPlayList> list = CreatePlaylist(path);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->Load(path), c.loads) << qPrintable(list->lastError());
    QStringList got, want;
    for (const Item &item : list->m_Entries)
        got << QStringLiteral("%1|%2|%3").arg(item.title, item.path).arg(item.length);
    for (const char *e : c.entries) {
        // A U+FEFF that begins an entry is part of it.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        want << QString(utf8(QByteArrayView(e))).replace(QStringLiteral("@"), dir.path());
    }
    EXPECT_EQ(got, want);
    if (!c.loads) {
        EXPECT_FALSE(list->lastError().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    M3u, Readers,
    ::testing::Values(
        ReadCase{"TitleWithCommas",
                 "a.m3u",
                 "#EXTM3U\n#EXTINF:61,Crosby, Stills, Nash\na.mp3\n",
                 true,
                 {"Crosby, Stills, Nash|@/a.mp3|61000"}},
        ReadCase{"NoComma", "a.m3u", "#EXTINF:61 no comma\na.mp3\n", true, {"a.mp3|@/a.mp3|0"}},
        ReadCase{"BlankLineBetween",
                 "a.m3u",
                 "#EXTINF:5,T\n\n  \nsub/a.mp3\nb.mp3\n",
                 true,
                 {"T|@/sub/a.mp3|5000", "b.mp3|@/b.mp3|0"}},
        ReadCase{"WindowsEntries",
                 "l/a.m3u",
                 "#EXTM3U\r\n#EXTINF:3,W\r\n..\\x\\a.mp3\r\n",
                 true,
                 {"W|@/x/a.mp3|3000"}},
        ReadCase{
            "UrlsSkipped", "a.m3u", "http://radio/stream\n#EXTINF:3,K\nk.mp3\n", true, {"K|@/k.mp3|3000"}},
        ReadCase{"Latin1", "a.m3u", "#EXTINF:1,Mot\xF6rhead\nm.mp3\n", true, {"Motörhead|@/m.mp3|1000"}},
        // Older Windows players wrote their code page: 0x96 is a dash there, a control in Latin-1.
        ReadCase{"Windows1252",
                 "a.m3u",
                 "#EXTINF:1,Caf\xE9 \x96 Cr\xE8me \x80\nm.mp3\n",
                 true,
                 {"Café – Crème €|@/m.mp3|1000"}},
        ReadCase{"Utf8WithMark", "a.m3u", "\xEF\xBB\xBFm\xC3\xB6.mp3\r\n", true, {"mö.mp3|@/mö.mp3|0"}},
        ReadCase{"FileUrls",
                 "a.m3u",
                 "file:///music/x.mp3\n#EXTINF:2,Y\nfile://localhost/music/y%20z.mp3\n"
                 "file://elsewhere/music/q.mp3\n",
                 true,
                 {"x.mp3|/music/x.mp3|0", "Y|/music/y z.mp3|2000"}},
        // Nothing lies above the root: the climb ends there.
        ReadCase{"ClimbAboveTheRoot",
                 "a.m3u",
                 "../../../../../../../../../../../../../../etc/passwd\n/../../x.mp3\n",
                 true,
                 {"passwd|/etc/passwd|0", "x.mp3|/x.mp3|0"}},
        // A line longer than the read buffer arrives in pieces, each an entry of its own.
        ReadCase{"LongLineInPieces",
                 "a.m3u",
                 QByteArray(4095, 'a') + "b.mp3\n",
                 true,
                 {kLongEntry.c_str(), "b.mp3|@/b.mp3|0"}},
        // Only the file's first bytes are a byte-order mark; further on U+FEFF is part of a name.
        ReadCase{"ByteOrderMarkOnlyAtTheStart",
                 "a.m3u",
                 "\xEF\xBB\xBF"
                 "a.mp3\n\xEF\xBB\xBF"
                 "b.mp3\n",
                 true,
                 {"a.mp3|@/a.mp3|0", "\xEF\xBB\xBF"
                                     "b.mp3|@/\xEF\xBB\xBF"
                                     "b.mp3|0"}},
        // Paths of a Windows drive or share name nothing here, and nothing below the playlist.
        ReadCase{"WindowsPathsLeftOut",
                 "a.m3u",
                 "#EXTINF:1,Drive\nC:\\Music\\a.mp3\nC:/Music/b.mp3\n\\\\server\\share\\c.mp3\n"
                 "file:///C:/Music/d.mp3\nMusic\\e.mp3\n",
                 true,
                 {"e.mp3|@/Music/e.mp3|0"}},
        ReadCase{"Binary", "a.m3u", QByteArray("a\0b\n", 4), false, {}},
        ReadCase{"Empty", "a.m3u", "", true, {}}),
    [](const auto &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Pls, Readers,
    ::testing::Values(
        ReadCase{"OrderAndGaps",
                 "a.pls",
                 "[playlist]\nFile3=c.mp3\nFile1=a.mp3\nTitle1=A\nTitle2=lost\nLength1=7\n",
                 true,
                 {"A|@/a.mp3|7000", "c.mp3|@/c.mp3|0"}},
        ReadCase{"KeysAnyCase",
                 "a.pls",
                 "[playlist]\r\n FILE1=a.mp3\r\n\ttitle1=A=B\r\n",
                 true,
                 {"A=B|@/a.mp3|0"}},
        ReadCase{"HugeIndex",
                 "a.pls",
                 "[playlist]\nFile2000000000=a.mp3\nFile0=z.mp3\nFilename=q\nFile2=b.mp3\n",
                 true,
                 {"b.mp3|@/b.mp3|0"}},
        // Numbers are read as everywhere in the format: blanks and a sign before the
        // digits, anything after them ignored.
        ReadCase{"NumbersAfterTheKey",
                 "a.pls",
                 "[playlist]\nFile 2=b.mp3\nFile+3=c.mp3\nTitle 2=B\nFile4th=d.mp3\n"
                 "File-1=z.mp3\nLength 3=4\n",
                 true,
                 {"B|@/b.mp3|0", "c.mp3|@/c.mp3|4000", "d.mp3|@/d.mp3|0"}},
        ReadCase{"FileUrls",
                 "a.pls",
                 "[playlist]\nFile1=file:///music/x.mp3\nFile2=http://radio/s\n",
                 true,
                 {"x.mp3|/music/x.mp3|0"}},
        // Without its "[playlist]" line the first line is an entry's like the others.
        ReadCase{
            "NoHeader", "a.pls", "File1=a.mp3\nFile2=b.mp3\n", true, {"a.mp3|@/a.mp3|0", "b.mp3|@/b.mp3|0"}},
        ReadCase{"WindowsPathsLeftOut",
                 "a.pls",
                 "[playlist]\nFile1=C:\\Music\\a.mp3\nTitle1=A\nFile2=C:/Music/b.mp3\n"
                 "File3=\\\\server\\share\\c.mp3\nFile4=file:///C:/Music/d.mp3\n"
                 "File5=Music\\e.mp3\n",
                 true,
                 {"e.mp3|@/Music/e.mp3|0"}},
        ReadCase{"Empty", "a.pls", "", false, {}}),
    [](const auto &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Xml, Readers,
    ::testing::Values(
        ReadCase{"WplEntities",
                 "a.wpl",
                 "<smil><body><seq><media src=\"x&amp;lt;y.mp3\"/><media src=\"&#65;\xC3\xA9.mp3\"/>"
                 "<media src=\"\"/><media/></seq></body></smil>",
                 true,
                 {"x&lt;y.mp3|@/x&lt;y.mp3|0", "Aé.mp3|@/Aé.mp3|0"}},
        ReadCase{"WplNoMedia", "a.wpl", "<smil><body><seq></seq></body></smil>", false, {}},
        ReadCase{"WplBroken", "a.wpl", "<smil><body><seq><media src=\"a", false, {}},
        ReadCase{"B4sMissingName",
                 "a.b4s",
                 "<W><playlist><entry Playstring=\"file:/m/a.mp3\"><Length>5</Length></entry>"
                 "<entry Playstring=\"file:/m/b.mp3\"><Name>B &amp; \xE6\x9D\xB1</Name></entry>"
                 "<entry Playstring=\"c.mp3\"><Name>C</Name><Length>9</Length></entry></playlist></W>",
                 true,
                 {"B & 東|/m/b.mp3|0", "C|@/c.mp3|9"}},
        ReadCase{"B4sNoEntry", "a.b4s", "<W><playlist/></W>", false, {}},
        ReadCase{"WplWindowsPathsLeftOut",
                 "a.wpl",
                 "<smil><body><seq><media src=\"C:\\Music\\a.mp3\"/><media src=\"C:/Music/b.mp3\"/>"
                 "<media src=\"\\\\server\\share\\c.mp3\"/><media src=\"file:///C:/Music/d.mp3\"/>"
                 "<media src=\"Music\\e.mp3\"/></seq></body></smil>",
                 true,
                 {"e.mp3|@/Music/e.mp3|0"}},
        // With or without the "file:" prefix: the drive letter is no prefix to cut off.
        ReadCase{"B4sWindowsPathsLeftOut",
                 "a.b4s",
                 "<W><playlist><entry Playstring=\"file:C:\\Music\\a.mp3\"><Name>A</Name></entry>"
                 "<entry Playstring=\"C:\\Music\\b.mp3\"><Name>B</Name></entry>"
                 "<entry Playstring=\"file:\\\\server\\share\\c.mp3\"><Name>C</Name></entry>"
                 "<entry Playstring=\"file:///C:/Music/d.mp3\"><Name>D</Name></entry>"
                 "<entry Playstring=\"file:Music\\e.mp3\"><Name>E</Name></entry></playlist></W>",
                 true,
                 {"E|@/Music/e.mp3|0"}},
        ReadCase{"WplFileUrl",
                 "a.wpl",
                 "<smil><body><seq><media src=\"file:///music/x%20y.mp3\"/>"
                 "<media src=\"http://radio/s\"/></seq></body></smil>",
                 true,
                 {"x y.mp3|/music/x y.mp3|0"}},
        ReadCase{"B4sFileUrl",
                 "a.b4s",
                 "<W><playlist><entry Playstring=\"file:///music/x.mp3\"><Name>X</Name></entry>"
                 "<entry Playstring=\"file:/music/a:b.mp3\"><Name>AB</Name></entry></playlist></W>",
                 true,
                 {"X|/music/x.mp3|0", "AB|/music/a:b.mp3|0"}},
        // Written by older programs in their code page, whatever the declaration says.
        ReadCase{"B4sWindows1252",
                 "a.b4s",
                 "<?xml version=\"1.0\" encoding='UTF-8'?><W><playlist label=\"R\xE9\">"
                 "<entry Playstring=\"file:/m/\xE9.mp3\"><Name>Caf\xE9 \x96</Name></entry></playlist></W>",
                 true,
                 {"Café –|/m/é.mp3|0"}},
        ReadCase{"WplUtf16",
                 "a.wpl",
                 QByteArray("\xFF\xFE") +
                     QByteArray(reinterpret_cast<const char *>(
                                    u"<smil><body><seq><media src=\"\u00e9.mp3\"/></seq></body></smil>"),
                                57 * 2),
                 true,
                 {"é.mp3|@/é.mp3|0"}},
        // An entity bomb and an external entity: playlists have no document type at all.
        ReadCase{"WplDocumentType",
                 "a.wpl",
                 "<!DOCTYPE smil [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
                 "<!ENTITY c SYSTEM \"file:///etc/passwd\">]>"
                 "<smil><body><seq><media src=\"&b;&c;\"/></seq></body></smil>",
                 false,
                 {}},
        ReadCase{"B4sAttributeDefaults",
                 "a.b4s",
                 "<!DOCTYPE W [<!ATTLIST entry Playstring CDATA \"file:/etc/passwd\">]>"
                 "<W><playlist><entry><Name>N</Name></entry></playlist></W>",
                 false,
                 {}},
        ReadCase{"WplNul",
                 "a.wpl",
                 QByteArray("<smil><body><seq><media src=\"a") + '\0' + "b\"/></seq></body></smil>",
                 false,
                 {}}),
    [](const auto &info) { return std::string(info.param.name); });

// Built to exhaust an XML reader: 40,000 levels of nesting (a recursive parser runs out of
// stack, and re-reading the open elements makes it quadratic) and an element with 100,000
// attributes (each compared with those before it). Refused at once, with the reason.
TEST(Playlists, XmlBuiltToExhaustTheReaderIsRefused)
{
    QByteArray deep;
    for (int i = 0; i < 40000; ++i)
        deep += "<x>";
    QByteArray wide;
    for (int i = 0; i < 100000; ++i)
        wide += "a" + QByteArray::number(i) + "=\"\" ";
    struct Case {
        const char *file;
        QByteArray bytes;
        const char *why;
    } cases[] = {
        {"deep.wpl", "<smil>" + deep, "nested"},
        {"deep-entry.wpl", "<smil><body><seq><media src=\"a.mp3\">" + deep, "nested"},
        {"deep.b4s", "<W><playlist><entry Playstring=\"a\"><Name>" + deep, "nested"},
        {"wide.wpl", "<smil><body><seq><media " + wide + "src=\"a.mp3\"/></seq></body></smil>", "attributes"},
        {"wide.b4s", "<W><playlist><entry " + wide + "Playstring=\"a\"><Name>N</Name></entry></playlist></W>",
         "attributes"},
    };
    TempDir dir;
    for (const Case &c : cases) {
        const QString path = dir.write(QLatin1String(c.file), c.bytes);
        std::unique_ptr<CPlayList> list = CreatePlaylist(path);
        EXPECT_FALSE(list->Load(path)) << c.file;
        EXPECT_TRUE(list->m_Entries.empty()) << c.file;
        EXPECT_TRUE(list->lastError().contains(QLatin1String(c.why)))
            << c.file << ": " << qPrintable(list->lastError());
    }
}

// Reads the playlist in a child whose address space may grow by `room` bytes beyond what it has
// mapped before the read; its output says how many entries it read, or how it failed. The limit
// only catches a read that never ends (an instrumented read of 50,000 entries on a busy machine
// took longer than a minute).
ChildOutcome readInChild(const QString &path, size_t room)
{
    return runChildTest(60000 * kToolSlowdown, "Playlists.DISABLED_ReadChild", {path, QString::number(room)});
}

// The read of readInChild, in the child: the playlist, and the room its address space has.
TEST(Playlists, DISABLED_ReadChild)
{
    const QStringList arguments = childArguments();
    if (arguments.size() != 2)
        GTEST_SKIP() << "run by readInChild";
    const QString path = arguments[0];
    QFile statm(QStringLiteral("/proc/self/statm"));
    size_t mapped = 0;
    if (statm.open(QIODevice::ReadOnly))
        mapped = statm.readAll().split(' ').first().toULongLong() * size_t(sysconf(_SC_PAGESIZE));
    if (mapped == 0)
        answerParent("no size of the address space");
    limitAddressSpace(mapped + arguments[1].toULongLong());
    try {
        std::unique_ptr<CPlayList> list = CreatePlaylist(path);
        const bool read = list->Load(path);
        answerParent(std::string(read ? "read " : "refused ") + std::to_string(list->m_Entries.size()));
    } catch (const std::exception &e) {
        answerParent(std::string("threw ") + e.what());
    }
}

// A text playlist of blank lines near the size a playlist may have: read whole and split into
// lines it took about thirty times its size, and a large one ended the program with bad_alloc.
// Read a line at a time it needs little beyond the line buffer, checked in a child whose address
// space may grow by no more than 64 MB.
TEST(Playlists, ALargeTextPlaylistOfBlankLinesReadsInBoundedMemory)
{
    TempDir dir;
    const QByteArray blank(10 * 1024 * 1024, '\n');
    struct Case {
        const char *file;
        QByteArray bytes;
        const char *read;
    } cases[] = {
        {"blank.m3u", blank, "read 0"},
        {"blank.pls", "[playlist]\n" + blank + "File1=a.mp3\n", "read 1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = dir.write(QLatin1String(c.file), c.bytes);
        const ChildOutcome outcome = readInChild(path, size_t(64) << 20);
        EXPECT_TRUE(outcome.finished);
        EXPECT_TRUE(outcome.exitedNormally) << "signal " << outcome.status;
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.output, c.read);
    }
}

// XML playlists whose elements carry much that the readers never look at: kept as a tree of
// every element with all its attributes, one took sixty times its size. Taken as the stream
// reader meets them, they need their text three times over and the entries, checked in a child
// whose address space may grow by no more than 64 MB and three times the file.
TEST(Playlists, XmlPlaylistsReadInMemoryBoundedByTheirSize)
{
    QByteArray unread;
    for (int i = 0; i < 16; ++i)
        unread += " x" + QByteArray::number(i) + "=\"\"";
    const QByteArray children = "<j/><j/><j/><j/><j/><j/><j/><j/>";
    constexpr int kEntries = 50000;
    QByteArray wpl = "<smil><head><title>T</title></head><body><seq>";
    QByteArray b4s = "<W><playlist label=\"T\">";
    for (int i = 0; i < kEntries; ++i) {
        wpl += "<media src=\"a.mp3\"" + unread + ">" + children + "</media>\n";
        b4s += "<entry Playstring=\"file:a.mp3\"" + unread + "><Name>A</Name><Length>1</Length>" + children +
               "</entry>\n";
    }
    wpl += "</seq></body></smil>";
    b4s += "</playlist></W>";
    TempDir dir;
    for (const auto &[name, bytes] : {std::pair{"big.wpl", wpl}, std::pair{"big.b4s", b4s}}) {
        SCOPED_TRACE(name);
        const QString path = dir.write(QLatin1String(name), bytes);
        const ChildOutcome outcome = readInChild(path, (size_t(64) << 20) + 3 * size_t(bytes.size()));
        EXPECT_TRUE(outcome.finished);
        EXPECT_TRUE(outcome.exitedNormally) << "signal " << outcome.status;
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.output, "read " + std::to_string(kEntries));
    }
}

// Damaged XML playlists that made the XML library we used before read past its buffer (found by
// fuzz/, or cut inside a character as those were): read or refused with a reason, never more.
TEST(Playlists, DamagedXmlThatOverranTheOldReader)
{
    const QDir hostile(fixturePath(QStringLiteral("playlists/hostile")));
    const QStringList names =
        hostile.entryList({QStringLiteral("*.wpl"), QStringLiteral("*.b4s")}, QDir::Files);
    ASSERT_FALSE(names.isEmpty());
    for (const QString &name : names) {
        const QString path = hostile.filePath(name);
        std::unique_ptr<CPlayList> list = CreatePlaylist(path);
        if (name.contains(QLatin1String("-cut-"))) {
            EXPECT_FALSE(list->Load(path)) << qPrintable(name);
        } else if (list->Load(path)) {
            continue;
        }
        EXPECT_TRUE(list->m_Entries.empty()) << qPrintable(name);
        EXPECT_TRUE(list->lastError().contains(QLatin1String("not well-formed"))) << qPrintable(name);
    }
}

// What fuzz/ found (and the files it was seeded with): whatever a reader takes from them writes
// and reads back with as many entries, as the drivers check.
TEST(Playlists, FuzzFindingsWriteAndReadBack)
{
    TempDir dir;
    const QDir hostile(fixturePath(QStringLiteral("playlists/hostile")));
    const QStringList names = hostile.entryList(QDir::Files);
    ASSERT_TRUE(names.contains(QStringLiteral("blank-name.m3u")));
    for (const QString &name : names) {
        // Read and written in one folder, as the drivers do: entries then stay relative.
        QFile fixture(hostile.filePath(name));
        ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
        const QString path = dir.write(name, fixture.readAll());
        std::unique_ptr<CPlayList> list = CreatePlaylist(path);
        if (!list || !list->Load(path) || list->m_Entries.empty())
            continue;
        const QString copy = dir.path(QStringLiteral("copy.") + QFileInfo(name).suffix());
        ASSERT_TRUE(list->Save(copy)) << qPrintable(name);
        std::unique_ptr<CPlayList> back = CreatePlaylist(copy);
        ASSERT_TRUE(back->Load(copy)) << qPrintable(name);
        EXPECT_EQ(back->m_Entries.size(), list->m_Entries.size()) << qPrintable(name);
    }
}

// Other players take a line starting with "#" for a comment, and trim blanks: a file whose name
// starts so is written as "./#name" or "./ name", which every reader takes for the same file.
TEST(Playlists, M3uEntryStartingWithHashIsNoComment)
{
    TempDir dir;
    const QString path = dir.path(QStringLiteral("a.m3u"));
    CPlayListM3U list;
    // A name of blanks (found by fuzz/) must not read as a blank line either.
    list.m_Entries = {{QStringLiteral("t"), dir.path(QStringLiteral("#1 hit.mp3")), 0},
                      {QStringLiteral("u"), dir.path(QStringLiteral("#EXTINF")), 0},
                      {QStringLiteral("v"), dir.path(QStringLiteral("  ")), 0},
                      {QStringLiteral("w"), dir.path(QStringLiteral(" x.mp3")), 0},
                      // Not a Windows drive: a folder of that name (found by fuzz/).
                      {QStringLiteral("d"), dir.path(QStringLiteral("C:/x.mp3")), 0}};
    ASSERT_TRUE(list.Save(path));
    EXPECT_TRUE(dir.read(QStringLiteral("a.m3u")).contains("\r\n./#1 hit.mp3\r\n"));
    CPlayListM3U back;
    ASSERT_TRUE(back.Load(path));
    EXPECT_EQ(paths(back), paths(list));
    EXPECT_EQ(readByPython(path), (QStringList{QStringLiteral("./#1 hit.mp3"), QStringLiteral("./#EXTINF"),
                                               QStringLiteral("./  "), QStringLiteral("./ x.mp3"),
                                               QStringLiteral("./C:/x.mp3")}));
}

// A name may begin with U+FEFF: only a file's first bytes are a byte-order mark, so the name
// comes back whole from every format.
TEST(Playlists, NamesBeginningWithZeroWidthNoBreakSpaceSurvive)
{
    TempDir dir;
    const QString mark(QChar(0xFEFF));
    for (const char *name : {"a.m3u", "a.pls", "a.wpl", "a.b4s"}) {
        SCOPED_TRACE(name);
        const QString path = dir.path(QLatin1String(name));
        std::unique_ptr<CPlayList> list = CreatePlaylist(path);
        list->m_Entries = {{mark + QStringLiteral("t"), dir.path(mark + QStringLiteral("song.mp3")), 0},
                           {QStringLiteral("u"), dir.path(QStringLiteral("sub/") + mark), 0}};
        ASSERT_TRUE(list->Save(path));
        std::unique_ptr<CPlayList> back = CreatePlaylist(path);
        ASSERT_TRUE(back->Load(path)) << qPrintable(back->lastError());
        EXPECT_EQ(paths(*back), paths(*list));
    }
}

TEST(Playlists, EmptyPlaylistLeavesTheFileAlone)
{
    TempDir dir;
    for (const char *name : {"a.m3u", "a.pls", "a.wpl", "a.b4s"}) {
        const QString path = dir.write(QLatin1String(name), "keep me");
        std::unique_ptr<CPlayList> list = CreatePlaylist(path);
        EXPECT_FALSE(list->Save(path));
        EXPECT_EQ(dir.read(QLatin1String(name)), QByteArray("keep me"));
    }
}

TEST(Playlists, UnknownTypesAreRefused)
{
    TempDir dir;
    const QString path = dir.write(QStringLiteral("a.txt"), "a.mp3\n");
    EXPECT_FALSE(IsPlaylistFile(path));
    EXPECT_TRUE(IsPlaylistFile(QStringLiteral("/x/A.M3U")));
    EXPECT_FALSE(IsPlaylistFile(QStringLiteral("/x.m3u/a")));
    QString error;
    int added = 0;
    EXPECT_FALSE(OpenPlaylistIntoList(
        path, [&](const QString &) { ++added; }, &error));
    EXPECT_EQ(added, 0);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(SaveListAsPlaylist(dir.path(QStringLiteral("b.txt")), {}, &error));
    EXPECT_FALSE(dir.exists(QStringLiteral("b.txt")));
}

// Truncated and bit-flipped copies of every golden file: any outcome but a crash or a hang.
TEST(Playlists, DamagedFilesNeverCrash)
{
    TempDir dir;
    for (const char *name : {"list.m3u", "list.pls", "list.wpl", "list.b4s"}) {
        const QByteArray good = golden(QLatin1String(name), dir.path());
        ASSERT_FALSE(good.isEmpty());
        std::vector<QByteArray> damaged;
        for (qsizetype cut = 0; cut < good.size(); cut += 11)
            damaged.push_back(good.left(cut));
        for (qsizetype bit = 0; bit < good.size() * 8; bit += 37) {
            QByteArray flipped = good;
            flipped[bit / 8] = char(flipped[bit / 8] ^ (1 << (bit % 8)));
            damaged.push_back(flipped);
        }
        for (const QByteArray &bytes : damaged) {
            const QString path = dir.write(QLatin1String(name), bytes);
            std::unique_ptr<CPlayList> list = CreatePlaylist(path);
            if (!list->Load(path)) {
                EXPECT_TRUE(list->m_Entries.empty());
            }
            // A flipped bit may split a line, never make more entries than the file has lines.
            EXPECT_LE(list->m_Entries.size(), size_t(bytes.count('\n') + 1));
        }
    }
}

TEST(Playlists, SaveAndOpenTheList)
{
    TempDir dir;
    CMediaFile *file = openRead(dir.copyFixture(QStringLiteral("tagged.mp3"), QStringLiteral("t.mp3")));
    const QString path = dir.path(QStringLiteral("list.pls"));
    QString error;
    ASSERT_TRUE(SaveListAsPlaylist(path, {file, nullptr}, &error)) << qPrintable(error);
    const QByteArray text = dir.read(QStringLiteral("list.pls"));
    EXPECT_TRUE(text.contains("PlaylistName=list\r\n")) << text.constData();
    EXPECT_TRUE(text.contains("File1=t.mp3\r\nTitle1=Tagged Artist - Tagged Title\r\n")) << text.constData();
    QStringList added;
    ASSERT_TRUE(OpenPlaylistIntoList(
        path, [&](const QString &p) { added << p; }, &error));
    EXPECT_EQ(added, QStringList{file->GetFilePath()});
    forget(file);
}

} // namespace

namespace {

// A title with a line break must not add an entry to a line-based playlist.
TEST(Playlists, LineBreaksInTagsAddNoEntries)
{
    TempDir dir;
    for (const char *name : {"a.m3u", "a.pls"}) {
        const QString path = dir.path(QLatin1String(name));
        std::unique_ptr<CPlayList> list = CreatePlaylist(path);
        list->m_Name = QStringLiteral("n\nFile9=/etc/passwd");
        list->m_Entries = {
            {QStringLiteral("t\r\n/etc/passwd\nTitle1=x"), dir.path(QStringLiteral("a.mp3")), 0}};
        ASSERT_TRUE(list->Save(path));
        std::unique_ptr<CPlayList> back = CreatePlaylist(path);
        ASSERT_TRUE(back->Load(path));
        EXPECT_EQ(paths(*back), std::vector<QString>{dir.path(QStringLiteral("a.mp3"))}) << name;
    }
}

} // namespace
