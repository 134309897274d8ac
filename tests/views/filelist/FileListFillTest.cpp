#include "../ViewsTestSupport.h"

#include "OpenCounter.h"

#include "QueueIdle.h"
#include "actions/QueueThread.h"
#include "fields/Fields.h"
#include "media/MediaFileMap.h"
#include "media/MediaSettings.h"
#include "presets/PlayList.h"
#include "views/filelist/FileListFiller.h"
#include "views/filelist/FileListModel.h"
#include "views/filelist/PlaylistReader.h"
#include "views/shared/ListPaths.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <memory>
#include <set>

#include <taglib/fileref.h>
#include <taglib/tag.h>

namespace {

// A folder with audio files at three depths and files of other kinds beside them.
class FilledFolder : public FileListTest {
protected:
    FilledFolder()
    {
        makeFiles({{"one.mp3", "tagged.mp3"},
                   {"sub/two.flac", "tagged.flac"},
                   {"sub/deeper/three.ogg", "tagged.ogg"},
                   {"sub/broken.mp3", "not-audio.mp3"},
                   {"cover.jpg", "cover.jpg"}});
        m_dir.write(QStringLiteral("notes.txt"), "not audio");
        m_dir.write(QStringLiteral("sub/deeper/archive.bin"), "not audio");
    }
    ~FilledFolder() override { MediaSettings::openAnyFileType() = false; }

    QString path(const QString &name) const { return m_dir.path(name); }
};

// Records the playlists the list hands over.
class RecordingPlaylists final : public PlaylistReader {
public:
    RecordingPlaylists() { PlaylistReader::setInstance(this); }
    ~RecordingPlaylists() override { PlaylistReader::setInstance(nullptr); }
    bool openPlaylistIntoList(const QString &path) override
    {
        opened.append(path);
        return true;
    }
    QStringList opened;
};

// An action that notes that a worker ran it, and does nothing else.
class Marker final : public CQueueThread::QueueAction {
public:
    explicit Marker(std::shared_ptr<std::atomic<bool>> ran)
        : QueueAction(CQueueThread::ActionPreset)
        , m_ran(std::move(ran))
    {}
    bool Execute(CMediaFile *) override
    {
        *m_ran = true;
        return true;
    }

private:
    std::shared_ptr<std::atomic<bool>> m_ran;
};

// Queues a marker for `file` at the front of the queue; it tells when a worker has run it.
std::shared_ptr<std::atomic<bool>> queueMarker(CQueueThread &queue, CMediaFile *file)
{
    auto ran = std::make_shared<std::atomic<bool>>(false);
    queue.AddAction(file, std::make_unique<Marker>(ran), true);
    return ran;
}

// A working queue runs the marker at once; a paused one still holds it after a while.
constexpr auto kPauseShowsWithin = std::chrono::milliseconds(300);

std::set<QString> asSet(const QStringList &names)
{
    return {names.begin(), names.end()};
}

} // namespace

TEST_F(FilledFolder, ListsExactlyTheFilesItShould)
{
    struct Case {
        const char *name;
        bool recursive;
        bool anyType;
        std::set<QString> listed;
    };
    const Case cases[] = {
        {"the folder alone", false, false, {"one.mp3"}},
        {"with sub-folders", true, false, {"one.mp3", "two.flac", "three.ogg", "broken.mp3"}},
        {"with sub-folders, any file type",
         true,
         true,
         {"one.mp3", "two.flac", "three.ogg", "broken.mp3", "cover.jpg", "notes.txt", "archive.bin"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        restartList();
        MediaSettings::openAnyFileType() = c.anyType;
        EXPECT_TRUE(list().OpenFolder(m_dir.path(), c.recursive));
        EXPECT_EQ(asSet(listedNames()), c.listed);
        // Each listed file is held by the list and has had its tags read (or failed reading).
        for (int row = 0; row < list().fileModel().rowCount(); ++row) {
            const CMediaFile *file = list().GetItemFile(row);
            EXPECT_TRUE(file->IsHeldBy(CMediaFile::HolderList));
            EXPECT_TRUE(file->HasFlag(CMediaFile::FlagRead | CMediaFile::FlagTagUnreadable))
                << qPrintable(file->GetFilePath());
        }
    }
    // Listed audio shows its tags.
    const int one = rowOfName(QStringLiteral("one.mp3"));
    ASSERT_GE(one, 0);
    EXPECT_FALSE(list().GetItemFile(one)->GetField(FieldTitle).isEmpty());
}

TEST_F(FilledFolder, FilesAreListedInNameOrderFolderByFolder)
{
    makeFiles({{"b.mp3", "tone.mp3"}, {"A.mp3", "tone.mp3"}, {"c.mp3", "tone.mp3"}});
    ASSERT_TRUE(list().OpenFolder(m_dir.path(), true));
    const QStringList expected = {"A.mp3",      "b.mp3",     "c.mp3",   "one.mp3",
                                  "broken.mp3", "three.ogg", "two.flac"};
    EXPECT_EQ(listedNames(), expected);
}

TEST_F(FilledFolder, NeverListsAFileTwice)
{
    struct Case {
        const char *name;
        std::function<void(CViewFiles &)> fill;
    };
    const QString root = m_dir.path();
    const QString sub = path(QStringLiteral("sub"));
    const Case cases[] = {
        {"the same folder opened twice",
         [&](CViewFiles &l) {
             l.OpenFolder(root, true);
             l.OpenFolder(root, true);
         }},
        {"a folder and its sub-folder in one location",
         [&](CViewFiles &l) { l.OpenFolder(root + "|" + sub + "||" + root, true); }},
        {"single files added again",
         [&](CViewFiles &l) {
             l.OpenFolder(root, true);
             l.AddFile(path(QStringLiteral("one.mp3")));
             l.AddFile(path(QStringLiteral("sub/../one.mp3")));
             l.AddChosenPaths({path(QStringLiteral("sub/two.flac")), path(QStringLiteral("one.mp3"))});
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        restartList();
        c.fill(list());
        const QStringList names = listedNames();
        EXPECT_EQ(int(asSet(names).size()), int(names.size())) << qPrintable(names.join(QLatin1Char(',')));
        EXPECT_EQ(names.size(), 4);
    }
    // A path already listed keeps its row.
    const int before = rowOfName(QStringLiteral("two.flac"));
    list().AddFile(path(QStringLiteral("sub/two.flac")), 0);
    EXPECT_EQ(rowOfName(QStringLiteral("two.flac")), before);
    // Every row's file is found at its row again.
    for (int row = 0; row < list().fileModel().rowCount(); ++row) {
        EXPECT_EQ(list().fileModel().rowOf(list().GetItemFile(row)), row);
    }
    EXPECT_EQ(list().FindRowOfPath(path(QStringLiteral("sub/two.flac"))), before);
}

TEST_F(FilledFolder, OpenedFoldersGiveTheTitleAndTheSavedLocation)
{
    QSignalSpy titles(&list(), &CViewFiles::titleChanged);
    const QString root = m_dir.path();
    const QString sub = path(QStringLiteral("sub"));
    const QString deeper = path(QStringLiteral("sub/deeper"));

    ASSERT_TRUE(list().OpenFolder(sub, false));
    ASSERT_FALSE(titles.isEmpty());
    EXPECT_EQ(titles.last().at(0).toString(), QStringLiteral("Plintor - ") + sub);

    // The saved location: a focus text on its own line, then the folders.
    FolderBrowser &browser = list();
    ASSERT_TRUE(browser.browseLocation(QStringLiteral("Focus text\n") + root + "|" + deeper,
                                       FolderBrowser::ListMode::Clear));
    EXPECT_EQ(list().openedFolders(), QStringList({root, deeper}));
    EXPECT_EQ(asSet(listedNames()), std::set<QString>({"one.mp3", "three.ogg"}));
    EXPECT_EQ(titles.last().at(0).toString(), QStringLiteral("Plintor - [2 Folders]"));

    // The start-folders text comes back as it was given; with the first folder's name in front
    // when asked.
    EXPECT_EQ(list().GetOpenedPaths(QString(), false), root + "|" + deeper);
    EXPECT_EQ(list().GetOpenedPaths(QStringLiteral("Focus"), false), "Focus\n" + root + "|" + deeper);
    EXPECT_EQ(list().GetOpenedPaths(QString(), true),
              m_dir.path().section('/', -1) + "\n" + root + "|" + deeper);

    // The start folders reopen through the application's folder browsing, replacing the list.
    EXPECT_TRUE(browser.browseLocation(sub, FolderBrowser::ListMode::Clear));
    EXPECT_EQ(asSet(listedNames()), std::set<QString>({"two.flac", "broken.mp3"}));
    EXPECT_EQ(list().openedFolders(), QStringList({sub}));
    // A folder name may hold "|": the Browse command's folder is never split.
    const QString piped = m_dir.copyFixture(QStringLiteral("tone.mp3"), QStringLiteral("a|b/four.mp3"));
    EXPECT_TRUE(browser.browseFolder(GetParentFolder(piped), FolderBrowser::Depth::Folder,
                                     FolderBrowser::ListMode::Keep));
    EXPECT_GE(rowOfName(QStringLiteral("four.mp3")), 0);
}

TEST_F(FilledFolder, EscAbortsAScanAndARescanListsEveryFileKeepingEdits)
{
    for (int i = 0; i < 40; ++i)
        m_dir.copyFixture(QStringLiteral("tone.mp3"),
                          QStringLiteral("many/%1.mp3").arg(i, 2, 10, QLatin1Char('0')));
    const QString many = path(QStringLiteral("many"));
    CQueueThread queue;
    queue.SetPanesReady();
    list().setQueue(&queue);
    // Small batches, one at a time, so that the scan is still running when the first rows arrive.
    filler().setBatching(2, 1);
    CMediaFile *edited = nullptr;
    QObject::connect(&list().fileModel(), &QAbstractItemModel::rowsInserted, &list(), [&] {
        if (edited)
            return;
        edited = list().GetItemFile(0);
        EXPECT_TRUE(edited->SetField(FieldTitle, QStringLiteral("Edited but not saved")));
        QTest::keyClick(&list(), Qt::Key_Escape);
    });
    QSignalSpy status(&list(), &CViewFiles::statusText);

    EXPECT_FALSE(list().OpenFolder(many, false)) << "the scan was not aborted";
    const int found = list().fileModel().rowCount();
    EXPECT_GT(found, 0);
    EXPECT_LT(found, 40);
    const auto ran = queueMarker(queue, list().GetItemFile(0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return bool(*ran); }, 10000))
        << "the queue stays paused after an aborted scan";
    ASSERT_FALSE(status.isEmpty());
    EXPECT_EQ(status.last().at(0).toString(), QStringLiteral("Done"));

    // Nothing of the aborted scan stops the next one.
    EXPECT_TRUE(list().OpenFolder(many, false));
    EXPECT_EQ(list().fileModel().rowCount(), 40);
    ASSERT_NE(edited, nullptr);
    const int row = list().fileModel().rowOf(edited);
    ASSERT_GE(row, 0) << "the edited file left the list";
    EXPECT_EQ(list().GetItemFile(row)->GetField(FieldTitle), QStringLiteral("Edited but not saved"));
    EXPECT_TRUE(edited->HasFlag(CMediaFile::FlagModified));
    EXPECT_EQ(int(asSet(listedNames()).size()), 40);
    list().setQueue(&CQueueThread::instance());
}

TEST_F(FilledFolder, ReadersListEveryFileInOrderWithFewInsertions)
{
    constexpr int kFiles = 60;
    QStringList expected;
    for (int i = 0; i < kFiles; ++i) {
        const QString name = QStringLiteral("%1.mp3").arg(i, 2, 10, QLatin1Char('0'));
        m_dir.copyFixture(QLatin1String(i % 2 ? "tone.mp3" : "tagged.mp3"), QStringLiteral("many/") + name);
        expected.append(name);
    }
    struct Case {
        const char *name;
        int batchSize;
        int batchesInFlight;
    };
    // Batches smaller than the readers' share, and a scan that may hand over only one at a time
    // (the list then takes each at once instead of waiting for the insertion interval).
    const Case cases[] = {{"many small batches", 3, 64}, {"one batch in flight", 2, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        restartList();
        filler().setBatching(c.batchSize, c.batchesInFlight);
        int insertions = 0;
        QObject::connect(&list().fileModel(), &QAbstractItemModel::rowsInserted, &list(),
                         [&] { ++insertions; });
        QElapsedTimer scan;
        scan.start();
        ASSERT_TRUE(list().OpenFolder(path(QStringLiteral("many")), false));
        const qint64 ms = scan.elapsed();
        EXPECT_EQ(listedNames(), expected);
        for (int row = 0; row < list().fileModel().rowCount(); ++row) {
            const CMediaFile *file = list().GetItemFile(row);
            EXPECT_TRUE(file->HasFlag(CMediaFile::FlagRead)) << qPrintable(file->GetFilePath());
            if (row % 2 == 0) { // the tagged copies show their title
                EXPECT_FALSE(file->GetField(FieldTitle).isEmpty()) << qPrintable(file->GetFilePath());
            }
        }
        // Rows come at most every tenth of a second, besides the first batch and the end.
        if (c.batchesInFlight > 1) {
            EXPECT_LE(insertions, 2 + ms / 100) << ms << " ms";
        }
    }
}

TEST_F(FilledFolder, AFileIsOpenedOnceToBeReadAndCompleted)
{
    // A copy without an artist: the completion takes the album artist, from the read's parse.
    const QString path =
        m_dir.copyFixture(QStringLiteral("tagged.mp3"), QStringLiteral("single/no-artist.mp3"));
    {
        CMediaFile editor(path);
        editor.UpdateFileInfo();
        ASSERT_TRUE(editor.ReadTags(true));
        ASSERT_TRUE(editor.SetField(FieldArtist, QString()));
        ASSERT_TRUE(editor.SaveChanges(true));
    }
    const bool suggest = MediaSettings::autoSuggest();
    MediaSettings::autoSuggest() = true;
    OpenCounter counter(path);
    if (!counter.ok())
        GTEST_SKIP() << "inotify is not available";
    restartList();
    ASSERT_TRUE(list().OpenFolder(m_dir.path(QStringLiteral("single")), false));
    MediaSettings::autoSuggest() = suggest;
    ASSERT_EQ(list().fileModel().rowCount(), 1);
    const CMediaFile *file = list().GetItemFile(0);
    EXPECT_TRUE(file->HasFlag(CMediaFile::FlagRead | CMediaFile::FlagCompleted));
    EXPECT_EQ(file->GetField(FieldArtist), QStringLiteral("Tagged Album Artist"));
    EXPECT_TRUE(file->GetRowState(FieldArtist) & CMediaFile::StateSuggested);
    EXPECT_EQ(counter.opens(), 1);
}

TEST_F(FilledFolder, ScanShowsProgressAndKeepsTheQueuePaused)
{
    CQueueThread queue;
    queue.SetPanesReady();
    list().setQueue(&queue);
    // Queued while the first rows arrive: the workers leave it until the scan has ended.
    std::shared_ptr<std::atomic<bool>> ran;
    bool heldDuringScan = false;
    QObject::connect(&list().fileModel(), &QAbstractItemModel::rowsInserted, &list(), [&] {
        if (ran)
            return;
        ran = queueMarker(queue, list().GetItemFile(0));
        (void)waitForIdleQueue(queue, kPauseShowsWithin);
        heldDuringScan = !*ran;
    });
    QSignalSpy status(&list(), &CViewFiles::statusText);
    ASSERT_TRUE(list().OpenFolder(m_dir.path(), true));
    ASSERT_NE(ran, nullptr);
    EXPECT_TRUE(heldDuringScan) << "the queue ran work during the scan";
    EXPECT_TRUE(QTest::qWaitFor([&] { return bool(*ran); }, 10000))
        << "the queue stays paused after the scan";
    ASSERT_GE(status.size(), 2);
    EXPECT_EQ(status.first().at(0).toString(), QStringLiteral("Searching for media... (Press Esc to Abort)"));
    EXPECT_EQ(status.last().at(0).toString(), QStringLiteral("Done"));
    list().setQueue(&CQueueThread::instance());
}

TEST_F(FilledFolder, TagsReadByTheQueueWhenAsked)
{
    CQueueThread queue;
    queue.registerAsActions();
    list().setQueue(&queue);
    filler().setTagReading(FileListFiller::TagReading::Queue);
    ASSERT_TRUE(list().OpenFolder(m_dir.path(), false));
    const int one = rowOfName(QStringLiteral("one.mp3"));
    ASSERT_GE(one, 0);
    CMediaFile *file = list().GetItemFile(one);
    EXPECT_FALSE(file->HasFlag(CMediaFile::FlagRead)) << "listed before its tags are read";
    EXPECT_TRUE(queue.HasQueuedAction(file, CQueueThread::ActionRead));
    queue.SetPanesReady();
    ASSERT_TRUE(waitForIdleQueue(queue, std::chrono::seconds(20)));
    EXPECT_TRUE(file->HasFlag(CMediaFile::FlagRead));
    EXPECT_FALSE(file->GetField(FieldTitle).isEmpty());
    list().setQueue(&CQueueThread::instance());
}

TEST_F(FilledFolder, AddMediaFilesTakesListableFilesAndPlaylists)
{
    RecordingPlaylists playlists;
    list().AddChosenPaths({path(QStringLiteral("one.mp3")), path(QStringLiteral("notes.txt")),
                           path(QStringLiteral("mix.M3U")), path(QStringLiteral("sub/two.flac"))});
    EXPECT_EQ(listedNames(), QStringList({"one.mp3", "two.flac"}));
    EXPECT_EQ(playlists.opened, QStringList({path(QStringLiteral("mix.M3U"))}));
    list().ImportPlaylists({path(QStringLiteral("a.pls")), path(QStringLiteral("b.wpl"))});
    EXPECT_EQ(playlists.opened.size(), 3);
}

// A file listed from a playlist is never watched. Removed from the list, changed by another
// program and listed again from the playlist, it shows what the disk holds now, not what the
// program read before; a save then keeps the other program's change.
TEST_F(FilledFolder, AFileListedAgainFromAPlaylistShowsWhatTheDiskHoldsNow)
{
    // The playlist reader the program installs: the playlist's entries are added to the list.
    class ListReader final : public PlaylistReader {
    public:
        explicit ListReader(CViewFiles &list)
            : m_list(list)
        {
            PlaylistReader::setInstance(this);
        }
        ~ListReader() override { PlaylistReader::setInstance(nullptr); }
        bool openPlaylistIntoList(const QString &path) override
        {
            return Playlists::OpenPlaylistIntoList(path,
                                                   [this](const QString &entry) { m_list.AddFile(entry); });
        }

    private:
        CViewFiles &m_list;
    } reader(list());
    const QString song = path(QStringLiteral("one.mp3"));
    const QString playlist = m_dir.write(QStringLiteral("mix.m3u"), QFile::encodeName(song) + "\n");
    const auto titleShown = [&]() -> QString {
        const int row = rowOfName(QStringLiteral("one.mp3"));
        return row < 0 ? QStringLiteral("(not listed)") : list().GetItemFile(row)->GetField(FieldTitle);
    };
    list().ImportPlaylists({playlist});
    ASSERT_TRUE(waitForIdleQueue(CQueueThread::instance(), std::chrono::seconds(10)));
    const QString before = titleShown();
    ASSERT_FALSE(before.isEmpty());
    ASSERT_TRUE(list().ClearList(FileListRemoval::Ask::No));
    ASSERT_EQ(list().fileModel().rowCount(), 0);
    {
        TagLib::FileRef other(QFile::encodeName(song).constData());
        ASSERT_FALSE(other.isNull());
        other.tag()->setTitle(TagLib::String("Written by another program", TagLib::String::UTF8));
        ASSERT_TRUE(other.save());
    }
    list().ImportPlaylists({playlist});
    ASSERT_TRUE(waitForIdleQueue(CQueueThread::instance(), std::chrono::seconds(10)));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return titleShown() == QLatin1String("Written by another program"); }, 5000))
        << qPrintable(titleShown()) << " (was " << qPrintable(before) << ")";
}

// Until a playlist reader is registered, neither file dialog offers a playlist type, so no
// playlist can be picked only to be dropped.
TEST(FileDialogFilters, PlaylistTypesOnlyWhileAReaderIsRegistered)
{
    const auto offersPlaylists = [](const QStringList &filters) {
        return std::any_of(filters.begin(), filters.end(), [](const QString &filter) {
            return filter.contains(QLatin1String("*.m3u")) || filter.contains(QLatin1String("*.pls")) ||
                   filter.contains(QLatin1String("*.wpl")) || filter.contains(QLatin1String("*.b4s"));
        });
    };
    ASSERT_EQ(PlaylistReader::instance(), nullptr);
    EXPECT_EQ(CViewFiles::addFilesFilters(), QStringList{QStringLiteral("All Files (*)")});
    EXPECT_TRUE(CViewFiles::importPlaylistFilters().isEmpty());
    {
        RecordingPlaylists reader;
        const QStringList add = CViewFiles::addFilesFilters();
        EXPECT_EQ(add.value(0), QStringLiteral("All Files (*)"));
        EXPECT_TRUE(offersPlaylists(add));
        const QStringList import = CViewFiles::importPlaylistFilters();
        EXPECT_EQ(
            import.value(0),
            QStringLiteral("All Supported Playlist Types (*.m3u *.pls *.b4s *.wpl *.M3U *.PLS *.B4S *.WPL)"));
        EXPECT_EQ(import.size(), 5);
    }
    EXPECT_FALSE(offersPlaylists(CViewFiles::addFilesFilters()));
}

TEST_F(FileListTest, ListsTheTracksOfAnAudioCd)
{
    struct Case {
        const char *name;
        bool automaticLookup;
        int lookups;
    };
    const Case cases[] = {{"lookup when no track has a title", true, 1},
                          {"no lookup when switched off", false, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        restartList();
        FakeCdDrives drives;
        drives.disc = CdAudio::AudioDisc{1, 3, {200, 185, 241}};
        *Settings::GetSettings()->GetBoolById(1008) = c.automaticLookup;
        ASSERT_TRUE(list().OpenFolder(drives.driveRoot, false));
        EXPECT_EQ(listedNames(), QStringList({"Track 1.cda", "Track 2.cda", "Track 3.cda"}));
        const CMediaFile *second = list().GetItemFile(1);
        EXPECT_TRUE(second->HasFlag(CMediaFile::FlagCdTrack));
        EXPECT_EQ(second->m_Length.load(), 185);
        EXPECT_EQ(second->GetField(FieldTrack), QStringLiteral("02"));
        EXPECT_EQ(drives.lookups.size(), c.lookups);
        EXPECT_EQ(list().openedFolders(), QStringList({drives.driveRoot}));
        // A drive without an audio disc is not listed as a CD.
        drives.disc.reset();
        EXPECT_FALSE(filler().ListAudioCD(drives.driveRoot));
    }
}

TEST(ListPaths, SubPathsAndParents)
{
    struct Case {
        const char *path;
        const char *folder;
        bool inside;
        bool expected;
    };
    const Case cases[] = {
        {"/music/a", "/music/a", false, true},
        {"/music/a/", "/music/a", false, true},
        {"/music/a/b", "/music/a", false, false},
        {"/music/a/b", "/music/a", true, true},
        {"/music/ab", "/music/a", true, false},
        {"/Music/a/b", "/music/a", true, false}, // paths differ in case: two folders on Linux
        {"/music/A", "/music/a", false, false},
        {"/music/a", "/", true, true},
        {"/music", "/music/a", true, false},
        {"", "/music", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " in " + c.folder);
        EXPECT_EQ(IsSameOrSubPath(QString::fromUtf8(c.path), QString::fromUtf8(c.folder), c.inside),
                  c.expected);
    }
    EXPECT_EQ(GetParentFolder(QStringLiteral("/music/a/x.mp3")), QStringLiteral("/music/a"));
    EXPECT_EQ(GetParentFolder(QStringLiteral("/x.mp3")), QStringLiteral("/"));
    EXPECT_EQ(GetParentFolder(QStringLiteral("x.mp3")), QString());

    const ListLocation parsed = ListLocation::parse(QStringLiteral("focus\n/a||/b|"));
    EXPECT_EQ(parsed.focus, QStringLiteral("focus"));
    EXPECT_EQ(parsed.folders, QStringList({"/a", "/b"}));
    EXPECT_EQ(parsed.format(), QStringLiteral("focus\n/a|/b"));
    EXPECT_EQ(ListLocation::parse(QStringLiteral("/a|/b")).focus, QString());
}

// A window that owns more than the list: its own parts go in its destructor, before Qt deletes
// the child widgets, the list among them.
class HostWindow : public QWidget {
public:
    HostWindow()
    {
        m_list = new CViewFiles(Settings::GetSettings(), this);
        m_counter = new int(0);
        connect(m_list, &CViewFiles::fileCountChanged, this, [this](int count) { *m_counter = count; });
    }
    ~HostWindow() override
    {
        delete m_counter;
        m_counter = nullptr; // a count change from the list now would crash
    }
    CViewFiles *m_list;
    int *m_counter;
};

TEST(FileListTeardown, ClosingTheWindowAroundAFilledListSendsNoCountChanges)
{
    TempDir dir;
    dir.copyFixture("tagged.mp3", "a.mp3");
    dir.copyFixture("tagged.flac", "b.flac");
    auto host = std::make_unique<HostWindow>();
    ASSERT_TRUE(host->m_list->OpenFolder(dir.path(), false));
    EXPECT_EQ(*host->m_counter, 2);
    host.reset(); // must not reach the deleted counter
}
