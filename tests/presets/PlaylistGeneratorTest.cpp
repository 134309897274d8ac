/*
 * Tests the playlist generator end to end on a temporary folder of copied MP3 files whose artist,
 * album and title tags are set in memory. The GeneratorTest fixture builds the file list with
 * add(), runs GeneratorSettings::Generate with a RecordingLog, and reads each written M3U back
 * through entries() to check titles and order. RecordingLog keeps the window title, the log text
 * and the closing status, and can cancel a run after a set number of checks. Further tests cover
 * the settings description, trimming long playlist paths, the stable linked-list merge sort, and
 * running the generator as a preset through a scripted host.
 */
#include "OperationFakes.h"
#include "ScriptedHost.h"
#include "TempDir.h"

#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "media/MediaFileMap.h"
#include "media/MediaSettings.h"
#include "presets/FavoriteOps.h"
#include "presets/GeneratorLog.h"
#include "presets/GeneratorSettings.h"
#include "presets/ListSortable.h"
#include "presets/PlayList.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using Playlists::GeneratorSettings;

namespace {

// Keeps what a run reports; cancels once `cancelAfter` checks have passed (-1: never).
class RecordingLog final : public Playlists::GeneratorLog {
public:
    QString text;
    QString title;
    QString finished;
    int cancelAfter = -1;
    void start(const QString &t) override { title = t; }
    void setProgress(int, int, int) override {}
    void setStatus(const QString &) override {}
    void log(const QString &line) override { text += line; }
    // Post-decrement: with cancelAfter 3 the first three calls return true (3, 2, 1 are above 0)
    // and the fourth returns false; a negative value is never decremented, so it never cancels.
    bool keepGoing() override { return cancelAfter < 0 || cancelAfter-- > 0; }
    // Joined as "status|button" so one string comparison checks both; it stays empty when finish
    // is never called.
    void finish(const QString &status, const QString &button) override { finished = status + "|" + button; }
};

struct Song {
    const char *path; // below the music folder
    const char *artist;
    const char *album;
    const char *title;
};

// A temporary tree of copies of a real MP3, listed with tags set in memory.
class GeneratorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedDefault = MediaSettings::defaultFolder();
        // Points the DEF: prefix at a folder inside the temporary tree; the real value is saved
        // first and put back in TearDown, since defaultFolder() is shared by every test.
        MediaSettings::defaultFolder() = m_dir.path(QStringLiteral("Default"));
        QString empty;
        // Reading from an empty string gives the default settings that the Describe test lists,
        // such as at least 3 songs and overwrite on.
        m_settings.Exchange(empty, false);
        m_settings.m_locationMode = GeneratorSettings::kFixedLocation;
        m_settings.m_location = m_dir.path(QStringLiteral("Out"));
        m_settings.m_groupExpression = QStringLiteral("<artist> - <album>"); // the fixture has a band
    }
    void TearDown() override
    {
        // Each file that add opened with openRead is handed to forget before the temporary folder
        // goes away.
        for (CMediaFile *file : m_files)
            forget(file);
        MediaSettings::defaultFolder() = m_savedDefault;
    }

    void add(std::initializer_list<Song> songs)
    {
        for (const Song &s : songs) {
            const QString path = m_dir.copyFixture(QStringLiteral("tagged.mp3"),
                                                   QStringLiteral("Music/") + QString::fromUtf8(s.path));
            CMediaFile *file = openRead(path);
            // ASSERT_TRUE returns only from add, so the calling test keeps running with fewer
            // files; the path names the copy that failed.
            ASSERT_TRUE(file && file->HasFlag(CMediaFile::FlagRead)) << s.path;
            file->SetField(FieldArtist, QString::fromUtf8(s.artist));
            file->SetField(FieldAlbum, QString::fromUtf8(s.album));
            file->SetField(FieldTitle, QString::fromUtf8(s.title));
            m_files.append(file);
        }
    }

    // Every run uses the same file list and the bookmark callback, which by default ignores its
    // path and group.
    int run(RecordingLog &log) { return m_settings.Generate(m_files, log, m_bookmark); }

    // The titles and file names of a written M3U, in order.
    static QStringList entries(const QString &path)
    {
        Playlists::CPlayListM3U list;
        if (!list.Load(path))
            return {QStringLiteral("unreadable: ") + list.lastError()};
        QStringList out;
        for (const auto &e : list.m_Entries)
            out << e.title + QLatin1Char('=') + QFileInfo(e.path).fileName();
        return out;
    }

    TempDir m_dir;
    GeneratorSettings m_settings;
    QList<CMediaFile *> m_files;
    GeneratorSettings::Bookmark m_bookmark = [](const QString &, const QString &) {};
    QString m_savedDefault;
};

TEST_F(GeneratorTest, MinimumSizeSkipsSmallGroupsWithALogLine)
{
    add({{"a/1.mp3", "Abba", "Gold", "Waterloo"},
         {"a/2.mp3", "Abba", "Gold", "SOS"},
         {"b/3.mp3", "Cream", "Fresh", "i Feel Free"},
         {"b/4.mp3", "Cream", "Fresh", ""},
         {"b/5.mp3", "Cream", "Fresh", "Sweet Wine"},
         {"c/6.mp3", "", "", "no group"}});
    // With only the artist, three groups form: Abba with 2 files, Cream with 3, and an empty name
    // for the last file.
    m_settings.m_groupExpression = QStringLiteral("<artist>");
    m_settings.m_sortKeyword = QStringLiteral("title");
    RecordingLog log;
    EXPECT_EQ(run(log), GeneratorSettings::Written);
    const QString out = m_dir.path(QStringLiteral("Out/Cream.m3u"));
    EXPECT_EQ(log.title, QStringLiteral("Advanced Playlists Generator"));
    // Under the default minimum of 3, Abba is skipped with a reason and Cream is saved; the file
    // with an empty group name gets no playlist and no log line.
    EXPECT_EQ(log.text, QStringLiteral("Skipping 'Abba' (It contains only 2 file(s))\r\n"
                                       "Saving '%1'\r\n"
                                       "     (01) '4'\r\n"
                                       "     (02) 'i Feel Free'\r\n"
                                       "     (03) 'Sweet Wine'\r\n"
                                       "\r\nSaved 1 playlist successfully\r\n")
                            .arg(out));
    EXPECT_EQ(log.finished, QStringLiteral("Completed|Close"));
    EXPECT_FALSE(QFileInfo::exists(m_dir.path(QStringLiteral("Out/Abba.m3u"))));
    // A file without a title goes in under its file name; titles sort without case.
    EXPECT_EQ(entries(out), (QStringList{"4=4.mp3", "i Feel Free=3.mp3", "Sweet Wine=5.mp3"}));

    // A minimum of 2 lets Abba's 2 files through, so the check is "at least"; the empty-named
    // group is still not written, giving 2 playlists.
    m_settings.m_minimumSize = 2;
    RecordingLog again;
    EXPECT_EQ(run(again), GeneratorSettings::Written);
    EXPECT_TRUE(again.text.endsWith(QStringLiteral("Saved 2 playlists successfully\r\n")));
    EXPECT_EQ(entries(m_dir.path(QStringLiteral("Out/Abba.m3u"))),
              (QStringList{"SOS=2.mp3", "Waterloo=1.mp3"}));
}

TEST_F(GeneratorTest, NothingWrittenAndNoFiles)
{
    RecordingLog log;
    // Even with no files the log window opens, reports the empty selection and ends with the usual
    // closing status.
    EXPECT_EQ(run(log), GeneratorSettings::NoneWritten);
    EXPECT_EQ(log.text, QStringLiteral("No files selected.\r\n\r\nNo playlists were generated.\r\n"));
    EXPECT_EQ(log.finished, QStringLiteral("Completed|Close"));
}

// A name from a tag is one file name: "/" and "\" never make a sub-folder.
TEST_F(GeneratorTest, SeparatorsInANameStayInTheName)
{
    add({{"1.mp3", "AC/DC", "Back\\in Black", "Hells Bells"}});
    m_settings.m_minimumSize = 0;
    RecordingLog log;
    EXPECT_EQ(run(log), GeneratorSettings::Written);
    const QStringList written =
        QDir(m_dir.path(QStringLiteral("Out"))).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    // Both separators come out as "-", so one .m3u lands directly in Out and no folder is created.
    EXPECT_EQ(written, QStringList{QStringLiteral("AC-DC - Back-in Black.m3u")});
}

TEST_F(GeneratorTest, DefaultFolderPlacement)
{
    add({{"1.mp3", "A", "B", "T"}});
    m_settings.m_minimumSize = 0;
    const QString def = m_dir.path(QStringLiteral("Default"));
    struct Case {
        const char *defaultFolder; // below the temporary folder
        const char *location;
        const char *expected; // below the temporary folder, or null: refused
    } cases[] = {
        {"Default", "DEF:\\Playlists\\By Year\\", "Default/Playlists/By Year/A - B.m3u"},
        // One separator, whichever side brings it or none does.
        {"Default", "DEF:Lists", "Default/Lists/A - B.m3u"},
        {"Default/", "def:/Lists/", "Default/Lists/A - B.m3u"},
        {"Default", "DEF:", "Default/A - B.m3u"},
        {nullptr, "Music", nullptr},
        {nullptr, "C:\\Music", nullptr},
        {nullptr, "", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.location);
        if (c.defaultFolder)
            MediaSettings::defaultFolder() = m_dir.path(QString::fromUtf8(c.defaultFolder));
        m_settings.m_location = QString::fromUtf8(c.location);
        RecordingLog log;
        const int result = run(log);
        if (!c.expected) {
            EXPECT_EQ(result, GeneratorSettings::InvalidLocation);
            EXPECT_TRUE(log.title.isEmpty()); // no window for a refused location
            continue;
        }
        EXPECT_EQ(result, GeneratorSettings::Written) << qPrintable(log.text);
        EXPECT_TRUE(QFileInfo::exists(m_dir.path(QString::fromUtf8(c.expected))));
        // Clearing the default folder between cases keeps one case's output from proving the next.
        QDir(def).removeRecursively();
    }
}

TEST_F(GeneratorTest, LocationThatCannotBeMade)
{
    add({{"1.mp3", "A", "B", "T"}});
    m_settings.m_minimumSize = 0;
    // A plain file named Blocked means the Lists folder under it can never be created.
    m_dir.write(QStringLiteral("Blocked"), "a file where the folder would go");
    m_settings.m_location = m_dir.path(QStringLiteral("Blocked/Lists"));
    RecordingLog log;
    // Unlike an invalid location, this is found during the run: the log opens, names the location
    // and the result is NoneWritten.
    EXPECT_EQ(run(log), GeneratorSettings::NoneWritten);
    EXPECT_EQ(log.text, QStringLiteral("Failed to write at this location:\r\n\t%1\r\nPlease verify.\r\n"
                                       "\r\nNo playlists were generated.\r\n")
                            .arg(m_settings.m_location));
}

TEST_F(GeneratorTest, CommonFolderOfEachGroup)
{
    add({{"Rock/Abba/1.mp3", "Abba", "Gold", "a"},
         {"Rock/Abba/Live/2.mp3", "Abba", "Gold", "b"},
         {"Rock/Cream/3.mp3", "Cream", "Gold", "c"},
         {"Pop/4.mp3", "Dido", "Life", "d"},
         {"Pop/5.mp3", "Dido", "Life", "e"}});
    m_settings.m_locationMode = GeneratorSettings::kCommonFolder;
    m_settings.m_groupExpression = QStringLiteral("<album>");
    m_settings.m_minimumSize = 0;
    // GetCommonFolder gives the deepest folder shared by all the files: 1.mp3 and Live/2.mp3 share
    // Rock/Abba, adding Cream narrows it to Rock, adding Pop leaves Music, and no files give an
    // empty string.
    EXPECT_EQ(Playlists::GetCommonFolder(m_files.mid(0, 2)), m_dir.path(QStringLiteral("Music/Rock/Abba")));
    EXPECT_EQ(Playlists::GetCommonFolder(m_files.mid(0, 3)), m_dir.path(QStringLiteral("Music/Rock")));
    EXPECT_EQ(Playlists::GetCommonFolder(m_files), m_dir.path(QStringLiteral("Music")));
    EXPECT_EQ(Playlists::GetCommonFolder({}), QString());
    RecordingLog log;
    // Grouped by album, Gold spans Abba and Cream and is written to Music/Rock, while Life is
    // written to Music/Pop.
    EXPECT_EQ(run(log), GeneratorSettings::Written);
    EXPECT_EQ(entries(m_dir.path(QStringLiteral("Music/Rock/Gold.m3u"))),
              (QStringList{"a=1.mp3", "b=2.mp3", "c=3.mp3"}));
    EXPECT_EQ(entries(m_dir.path(QStringLiteral("Music/Pop/Life.m3u"))), (QStringList{"d=4.mp3", "e=5.mp3"}));
    // Relative entries: the playlist and its music can move together.
    EXPECT_TRUE(m_dir.read(QStringLiteral("Music/Rock/Gold.m3u")).contains("Abba/Live/2.mp3"));
}

// Two groups that end up with one file name: overwrite on, the later replaces the earlier; off,
// the later is skipped, and a file that was there before is never touched.
TEST_F(GeneratorTest, Overwrite)
{
    add({{"1.mp3", "Abba", "Gold", "a"}, {"2.mp3", "Cream", "Gold", "b"}});
    m_settings.m_groupExpression = QStringLiteral("<artist>");
    // Both artist groups rename to "Gold", so both map to the same Out/Gold.m3u.
    m_settings.m_renameExpression = QStringLiteral("<album>");
    m_settings.m_minimumSize = 0;
    const QString path = m_dir.path(QStringLiteral("Out/Gold.m3u"));
    {
        RecordingLog log;
        EXPECT_EQ(run(log), GeneratorSettings::Written);
        // Abba is written first and Cream replaces it, yet both count as saved.
        EXPECT_EQ(entries(path), QStringList{"b=2.mp3"});
        EXPECT_TRUE(log.text.endsWith(QStringLiteral("Saved 2 playlists successfully\r\n")));
    }
    // Removing the file makes the second run start from an empty Out folder, so the skip comes
    // from this run's own earlier group.
    QFile::remove(path);
    m_settings.m_overwrite = 0;
    {
        RecordingLog log;
        EXPECT_EQ(run(log), GeneratorSettings::Written);
        EXPECT_EQ(entries(path), QStringList{"a=1.mp3"});
        EXPECT_TRUE(
            log.text.contains(QStringLiteral("Skipping 'Cream' (File already exists: %1)\r\n").arg(path)));
    }
    m_dir.write(QStringLiteral("Out/Gold.m3u"), "mine");
    {
        RecordingLog log;
        // The existing file blocks the first group as well, so nothing at all is written.
        EXPECT_EQ(run(log), GeneratorSettings::NoneWritten);
        EXPECT_EQ(m_dir.read(QStringLiteral("Out/Gold.m3u")), QByteArray("mine"));
    }
}

TEST_F(GeneratorTest, CancelStopsTheRun)
{
    add({{"1.mp3", "A", "B", "a"}, {"2.mp3", "C", "D", "b"}});
    m_settings.m_minimumSize = 0;
    RecordingLog log;
    log.cancelAfter = 3; // both files gathered, then the first group
    EXPECT_EQ(run(log), GeneratorSettings::Cancelled);
    // The fourth keepGoing call returns false after A - B.m3u is written, so C - D.m3u never
    // appears.
    EXPECT_TRUE(QFileInfo::exists(m_dir.path(QStringLiteral("Out/A - B.m3u"))));
    EXPECT_FALSE(QFileInfo::exists(m_dir.path(QStringLiteral("Out/C - D.m3u"))));
    // A cancelled run does not call finish.
    EXPECT_TRUE(log.finished.isEmpty());
}

TEST_F(GeneratorTest, BookmarksEveryPlaylistWritten)
{
    add({{"1.mp3", "A", "B", "a"}, {"2.mp3", "C", "D", "b"}, {"3.mp3", "C", "D", "c"}});
    // With a minimum of 2 only C - D qualifies, so exactly one bookmark is expected.
    m_settings.m_minimumSize = 2;
    // Type 2 writes .wpl files, as the expected bookmark path shows.
    m_settings.m_fileType = 2;
    m_settings.m_bookmarkGroup = QStringLiteral("Made");
    const Presets::PPtr root = Presets::CreatePreset(Presets::TypeFavoritesRoot, 0x2040018, QString(), 0,
                                                     QStringLiteral("Favorites"), QString());
    // The callback files each written playlist under the named group inside this favorites root.
    m_bookmark = [root](const QString &path, const QString &group) {
        Presets::AddPlaylistBookmark(path, group, root);
    };
    RecordingLog log;
    EXPECT_EQ(run(log), GeneratorSettings::Written);
    const Presets::PPtr folder = Presets::FindPreset(root, Presets::TypeFolder, 0);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->m_name, QStringLiteral("Made"));
    ASSERT_EQ(folder->m_children.size(), 1);
    EXPECT_EQ(folder->m_children[0]->m_type, uint32_t(Presets::TypePlaylistBookmark));
    EXPECT_EQ(folder->m_children[0]->m_expression, m_dir.path(QStringLiteral("Out/C - D.wpl")));
}

TEST(PlaylistGenerator, Describe)
{
    GeneratorSettings s;
    QString empty;
    s.Exchange(empty, false);
    // Starting with ">" shows that Describe appends to the text it is given and does not replace
    // it.
    QString text = QStringLiteral(">");
    s.Describe(text);
    EXPECT_EQ(text,
              QStringLiteral(">Type: .m3u\nGrouping Expression: <band|artist> - <album>\n"
                             "Playlist must contain at least 3 songs\nSort By: Filename\nLinking: Relative\n"
                             "Location: (common path)\nFilename: <band|artist> - <album>\nOverwrite: Yes\n"
                             "Bookmark: No\nSelected files only: No"));
    // The expected text below shows a minimum of 1 drops the "at least" line, an unknown sort
    // keyword describes as empty and type 7 still describes as .m3u.
    s.m_fileType = 7;
    s.m_minimumSize = 1;
    s.m_sortKeyword = QStringLiteral("nosuch");
    s.m_linkMode = GeneratorSettings::kLinkAbsolute;
    s.m_locationMode = GeneratorSettings::kFixedLocation;
    s.m_location = QStringLiteral("DEF:\\Lists\\");
    s.m_renameExpression = QStringLiteral("<album>");
    s.m_overwrite = 0;
    s.m_bookmarkGroup = QStringLiteral("Mine");
    s.m_selectedOnly = 1;
    text.clear();
    s.Describe(text);
    EXPECT_EQ(text,
              QStringLiteral("Type: .m3u\nGrouping Expression: <band|artist> - <album>\nSort By: \n"
                             "Linking: Absolete\nLocation: DEF:\\Lists\\\nFilename: <album>\nOverwrite: No\n"
                             "Bookmark: Mine\nSelected files only: Yes"));
}

TEST(PlaylistGenerator, TrimLongPlaylistPath)
{
    // The folder takes 13 characters, so each case's limit applies to the file name after it.
    const QString folder = QStringLiteral("/music/lists/");
    struct Case {
        const char *name;
        QString path;
        bool fits;
        QString expected;
    } cases[] = {
        {"short", folder + "a.m3u", true, folder + "a.m3u"},
        {"255 bytes", folder + QString(251, 'x') + ".m3u", true, folder + QString(251, 'x') + ".m3u"},
        {"256 bytes", folder + QString(252, 'x') + ".m3u", true, folder + QString(251, 'x') + ".m3u"},
        {"300 characters", folder + QString(296, 'x') + ".m3u", true, folder + QString(251, 'x') + ".m3u"},
        // Cut at a whole character: 125 two-byte letters fill 250 bytes, a 126th would not fit.
        {"two-byte letters", folder + QString(200, QChar(0xE9)) + ".wpl", true,
         folder + QString(125, QChar(0xE9)) + ".wpl"},
        {"folder too long", "/" + QString(4092, 'f') + "/a.m3u", false, "/" + QString(4092, 'f') + "/a.m3u"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString path = c.path;
        EXPECT_EQ(Playlists::TrimLongPlaylistPath(path), c.fits);
        EXPECT_EQ(path, c.expected);
    }
}

int compareInts(const std::pair<int, int> &a, const std::pair<int, int> &b, void *)
{
    // Positive means `a` belongs first; the keys here stay within ±100000, so the subtraction
    // cannot overflow.
    return b.first - a.first; // above 0 when `a` is smaller: ascending
}

TEST(ListSortable, StableMergeSort)
{
    using List = CListSortable<std::pair<int, int>>;
    struct Case {
        const char *name;
        std::vector<int> keys;
    } cases[] = {
        {"empty", {}},
        {"one", {4}},
        {"equal keys keep their order", {3, 1, 3, 2, 1, 3, 0}},
        {"odd length", {5, 4, 3, 2, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<List::Node> nodes(c.keys.size());
        for (size_t i = 0; i < nodes.size(); ++i)
            nodes[i].value = {c.keys[i], int(i)};
        List::Node *first = nullptr;
        List::Node *last = nullptr;
        // Link chains the array into a doubly linked list and sets the first and last pointers;
        // Sort then relinks the nodes in place.
        List::Link(nodes.data(), nodes.size(), first, last);
        List::Sort(first, last, compareInts, nullptr);
        std::vector<std::pair<int, int>> got;
        for (List::Node *n = first; n; n = n->next) {
            got.push_back(n->value);
            EXPECT_EQ(n->next ? n->next->prev : last, n); // back links mended
        }
        std::vector<std::pair<int, int>> want;
        for (size_t i = 0; i < c.keys.size(); ++i)
            want.push_back({c.keys[i], int(i)});
        std::stable_sort(want.begin(), want.end(), [](auto a, auto b) { return a.first < b.first; });
        EXPECT_EQ(got, want);
        // An empty list must leave first null; otherwise the head must have no back link.
        EXPECT_EQ(first ? first->prev : nullptr, nullptr);
    }
}

// Long runs already in order (or reversed) must not go deep: the generator sorts whole lists.
TEST(ListSortable, LongOrderedRuns)
{
    using List = CListSortable<std::pair<int, int>>;
    constexpr int kCount = 100000;
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "reversed" : "sorted");
        std::vector<List::Node> nodes(kCount);
        for (int i = 0; i < kCount; ++i)
            nodes[size_t(i)].value = {reversed ? kCount - i : i / 2, i};
        List::Node *first = nullptr;
        List::Node *last = nullptr;
        List::Link(nodes.data(), nodes.size(), first, last);
        List::Sort(first, last, compareInts, nullptr);
        int count = 0;
        for (List::Node *n = first; n && n->next; n = n->next, ++count)
            ASSERT_TRUE(n->value < n->next->value) << count;
        // The loop counts links, one fewer than nodes, so the total proves no node was lost.
        EXPECT_EQ(count + 1, kCount);
    }
}

} // namespace

namespace {

// A Playlist Generator preset runs through the preset machinery: the program's log, the rows of
// the list (or its selection, in row order), "Invalid Path" for a location it cannot use.
TEST_F(GeneratorTest, RunsAsAPreset)
{
    add({{"1.mp3", "A", "B", "one"}, {"2.mp3", "C", "D", "two"}, {"3.mp3", "A", "B", "three"}});
    ScriptedHost host;
    host.listed = m_files;
    // The selection is given out of row order, 3.mp3 before 1.mp3, yet the playlist below lists
    // one before three.
    host.selection = {m_files[2], m_files[0]};
    m_settings.m_selectedOnly = 1;
    m_settings.m_minimumSize = 0;
    int logs = 0;
    // The factory counts each log it makes; it captures a local by reference, so it must be
    // cleared before the test ends.
    Playlists::SetGeneratorLogFactory([&logs]() -> std::unique_ptr<Playlists::GeneratorLog> {
        ++logs;
        return std::make_unique<RecordingLog>();
    });
    QString text;
    // Writing the settings into text gives the preset its expression, so the preset runs with
    // exactly these settings.
    m_settings.Exchange(text, true);
    const Presets::PPtr preset =
        Presets::CreatePreset(Presets::TypeGenerator, 0, text, 0, QString(), QString());
    preset->Apply(preset);
    EXPECT_EQ(logs, 1);
    EXPECT_EQ(entries(m_dir.path(QStringLiteral("Out/A - B.m3u"))),
              (QStringList{"one=1.mp3", "three=3.mp3"}));
    EXPECT_FALSE(QFileInfo::exists(m_dir.path(QStringLiteral("Out/C - D.m3u"))));
    // A good run sends nothing to the host; any calls are printed to help find the cause.
    EXPECT_TRUE(host.calls().isEmpty()) << qPrintable(host.calls().join('\n'));

    // A relative location is refused, as DefaultFolderPlacement shows for Generate itself.
    m_settings.m_location = QStringLiteral("Relative/Place");
    text.clear();
    m_settings.Exchange(text, true);
    const Presets::PPtr bad = Presets::CreatePreset(Presets::TypeGenerator, 0, text, 0, QString(), QString());
    bad->Apply(bad);
    EXPECT_EQ(host.calls(), QStringList{QStringLiteral("message: Invalid Path")});
    // The log factory is still called for the refused preset, while the host shows a single
    // message.
    EXPECT_EQ(logs, 2);
    // Clearing the factory stops later tests from calling a lambda that refers to this test's
    // local counter.
    Playlists::SetGeneratorLogFactory({});
}

} // namespace
