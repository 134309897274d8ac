/*
 * Tests the player controller by driving it against three fakes that record what it asks of them:
 * an engine, a list and a display. The Player fixture writes the play mode, title format and
 * volume into a fresh settings map, then builds the controller and wires in the fake list and
 * display. Most tests call the controller's commands directly and check the recorded opens, seeks,
 * restarts, holds and titles. Deferred work the controller posts only runs when a test calls
 * runPosted. A second group plays a real file with the real engine, saves its tag through the
 * queue thread, and checks that playback resumes where it was or stops cleanly.
 */
#include "views/player/PlayerController.h"

#include "../EditorTestSupport.h"
#include "GstreamerCheck.h"
#include "actions/QueueThread.h"
#include "expressions/MediaDynamicString.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "media/MediaFileMap.h"
#include "platform/media/DShowPlayer.h"
#include "platform/media/PlaybackEngine.h"
#include "settings/VarMap.h"
#include "views/shared/ListPaths.h"

#include <QCursor>
#include <QFile>
#include <QGuiApplication>

#include <gtest/gtest.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <atomic>

#include <deque>
#include <set>

namespace {

// An engine that plays nothing: it records what it is asked and fails the paths a test names.
class FakeEngine final : public PlaybackEngine {
public:
    // Records the path and the override cursor shape seen during the call, so a test can tell the
    // controller showed a cursor while opening. open is cleared before the failure check, so a
    // failed open leaves the engine closed. On failure the error gets missingPlugin and the
    // message. A success leaves the engine paused at position 0.
    bool Open(const QString &path, OpenError *error) override
    {
        opened.push_back(path);
        const QCursor *cursor = QGuiApplication::overrideCursor();
        cursorsWhileOpening.push_back(cursor ? int(cursor->shape()) : -1);
        open = false;
        if (failing.count(path)) {
            if (error)
                *error = {missingPlugin, QStringLiteral("cannot play")};
            return false;
        }
        open = true;
        state = Paused;
        position = 0;
        return true;
    }
    // Close and Stop reset open, state and position together, so every getter then reports an
    // empty engine.
    void Close() override { open = false, state = Stopped, position = 0; }
    // Run and Pause on a closed engine report Stopped rather than pretending to play.
    void Run() override { state = open ? Running : Stopped; }
    void Pause() override { state = open ? Paused : Stopped; }
    void Stop() override { Close(); }
    // Counts restarts and rewinds without reopening, so a test can tell a restart (no new entry in
    // opened) from a step to a file.
    void Restart() override
    {
        ++restarts;
        position = 0;
    }
    // Every seek is recorded and moves the position even when closed, but it reports success only
    // while a file is open.
    bool Seek(int64_t to) override
    {
        seeks.push_back(to);
        position = to;
        return open;
    }
    // While closed, position and duration read 0 and the state reads Stopped, whatever the fields
    // hold.
    int64_t GetPosition() const override { return open ? position : 0; }
    int64_t GetDuration() const override { return open ? duration : 0; }
    int GetState() const override { return open ? state : Stopped; }
    // Hands out queued events oldest first, and only while a file is open.
    bool GetEvent(long *code) override
    {
        if (!open || events.empty())
            return false;
        *code = events.front();
        events.pop_front();
        return true;
    }
    // The wake callback is dropped; tests call OnGraphEvent themselves after filling events.
    void SetNotify(std::function<void()>) override {}
    void SetVolume(int percent) override { volume = percent; }

    std::vector<QString> opened;
    // One entry per Open call, in order.
    std::vector<int> cursorsWhileOpening; // -1: no override cursor
    // Paths whose Open fails; a test fills this before the call and clears it afterwards.
    std::set<QString> failing;
    bool missingPlugin = false;
    bool open = false;
    int state = Stopped;
    int64_t position = 0;
    // 100 seconds, in units where 10'000'000 is one second, as the tests use them.
    int64_t duration = 100 * 10'000'000LL;
    int restarts = 0;
    std::vector<int64_t> seeks;
    std::deque<long> events;
    // -1 until the controller first sets a volume.
    int volume = -1;
};

// A list backed by a plain vector: the row is the vector index.
class FakeList final : public PlayerList {
public:
    int rowCount() const override { return int(files.size()); }
    // Out-of-range rows, negative ones included, give null rather than indexing past the vector.
    CMediaFile *fileAt(int row) const override
    {
        return row >= 0 && row < rowCount() ? files[size_t(row)] : nullptr;
    }
    // Linear search that returns the first row holding the file, or -1, which playingRow relies on
    // when nothing plays.
    int rowOf(const CMediaFile *file) const override
    {
        for (int i = 0; i < rowCount(); ++i)
            if (files[size_t(i)] == file)
                return i;
        return -1;
    }
    // -1 by default, meaning no mark set.
    int selectionMark() const override { return mark; }
    std::vector<CMediaFile *> files;
    int mark = -1;
};

// Records everything shown instead of drawing it.
class FakeDisplay final : public PlayerDisplay {
public:
    void setTitle(const QString &text) override { title = text; }
    void showProgress(int64_t position, int64_t, bool full) override
    {
        shownPosition = position;
        fullRepaint = full;
    }
    void setTicking(bool on) override { ticking = on; }
    void showOpenError(const QString &text) override { errors.push_back(text); }
    void toggleStandAlone() override { ++standAlone; }
    void customizeTitle() override {}
    // Queues the call instead of running it, so a test decides when deferred controller work
    // happens.
    void post(std::function<void()> call) override { posted.push_back(std::move(call)); }
    // The queue is moved out before running, so a call that posts again lands in a fresh queue and
    // is not run in this round. The clear leaves the member empty after the move.
    void runPosted()
    {
        auto calls = std::move(posted);
        posted.clear();
        for (auto &call : calls)
            call();
    }
    QString title;
    // -1 until the first showProgress.
    int64_t shownPosition = -1;
    bool fullRepaint = false;
    bool ticking = false;
    int standAlone = 0;
    std::vector<QString> errors;
    std::vector<std::function<void()>> posted;
};

// Each test gets a fresh settings map, engine, list and display, with one-song mode, a title
// format and volume 100 already stored.
class Player : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings = Settings::RootPtr(new Settings::CVarMap);
        *settings->GetById<int32_t>(5001) = PlayerController::CmdOneSongOnly;
        *settings->GetStringById(5002) = QStringLiteral("{{<track>.}{ <artist> - }<title>|<fn>}");
        *settings->GetById<int32_t>(5011) = 100;
        // The list and display are attached after construction; the controller is built before
        // they are wired in.
        controller = std::make_unique<PlayerController>(engine, settings, title, 7);
        controller->setList(&list);
        controller->setDisplay(&display);
    }
    // Destroys the controller while the files, engine and display it refers to still exist, so it
    // can let go of a held file.
    void TearDown() override { controller.reset(); }
    // Adds row0.mp3, row1.mp3 and so on to the editor files, and appends each to the list in that
    // order.
    void addRows(int n)
    {
        for (int i = 0; i < n; ++i)
            list.files.push_back(files.add(QStringLiteral("row%1.mp3").arg(i)));
    }
    // -1 when nothing plays or the playing file is not in the list.
    int playingRow() const { return list.rowOf(controller->playingFile()); }
    // Shuffle defaults to off, so every call also resets it, not only mode and repeat.
    void set(uint32_t mode, bool repeat, bool shuffle = false)
    {
        *settings->GetById<int32_t>(5001) = int32_t(mode);
        *settings->GetById<bool>(5006) = repeat;
        *settings->GetById<bool>(5005) = shuffle;
    }

    EditorFiles files;
    FakeEngine engine;
    FakeList list;
    FakeDisplay display;
    CMediaDynamicString title;
    Settings::RootPtr settings;
    std::unique_ptr<PlayerController> controller;
};

// Each case starts from stopped, sets the markers and mode, optionally plays a row, then takes one
// step. For example, in "marked, back without repeat restarts", row 1 plays and only row 3 is
// marked; nothing marked lies behind row 1, so the step restarts row 1 instead of changing files.
TEST_F(Player, StepsThroughTheListInEachMode)
{
    addRows(4);
    // Negative sentinels, so they can never clash with a real row in the expected column.
    constexpr int kStop = -1;
    constexpr int kRestart = -2;
    struct Case {
        const char *name;
        uint32_t mode;
        bool repeat;
        int playing; // -1: nothing plays
        bool backward;
        std::vector<int> marked;
        int expected; // a row, kStop or kRestart
    };
    const uint32_t all = PlayerController::CmdPlayAll;
    const uint32_t one = PlayerController::CmdOneSongOnly;
    const uint32_t marked = PlayerController::CmdMarkedOnly;
    const Case cases[] = {
        {"all, middle", all, false, 1, false, {}, 2},
        {"all, last row stops", all, false, 3, false, {}, kStop},
        {"all, last row with repeat wraps", all, true, 3, false, {}, 0},
        {"all, first row back restarts", all, false, 0, true, {}, kRestart},
        {"all, first row back with repeat wraps", all, true, 0, true, {}, 3},
        {"all, nothing plays, forward", all, false, -1, false, {}, 0},
        {"all, nothing plays, back", all, false, -1, true, {}, 3},
        {"one song, next still steps", one, false, 2, false, {}, 3},
        {"one song, back at row 0 with repeat", one, true, 0, true, {}, 3},
        {"marked, skips unmarked", marked, false, 0, false, {2}, 2},
        {"marked, back skips unmarked", marked, false, 3, true, {1}, 1},
        {"marked, none marked, repeat comes round", marked, true, 2, false, {}, 2},
        {"marked, none marked, no repeat stops", marked, false, 2, false, {}, kStop},
        {"marked, wraps with repeat to a marked row", marked, true, 3, false, {1}, 1},
        {"marked, back with repeat wraps", marked, true, 0, true, {2}, 2},
        {"marked, back without repeat restarts", marked, false, 1, true, {3}, kRestart},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Stopping first keeps a file left playing by the previous case from becoming this case's
        // starting point.
        controller->StopPlayback();
        for (int i = 0; i < 4; ++i)
            list.files[size_t(i)]->SetMarker(std::count(c.marked.begin(), c.marked.end(), i) ? uint8_t(1)
                                                                                             : uint8_t(0));
        set(c.mode, c.repeat);
        if (c.playing >= 0) {
            ASSERT_TRUE(controller->PlayFile(list.files[size_t(c.playing)]));
        }
        // Taken before the step, so a restart is counted for this case alone.
        const int restartsBefore = engine.restarts;
        controller->PlayNext(c.backward);
        if (c.expected == kStop) {
            EXPECT_EQ(controller->playingFile(), nullptr);
            EXPECT_EQ(controller->lastState(), 0);
        } else if (c.expected == kRestart) {
            EXPECT_EQ(engine.restarts, restartsBefore + 1);
            EXPECT_EQ(playingRow(), c.playing);
        } else {
            EXPECT_EQ(playingRow(), c.expected);
            // Checks that the engine really opened the row, not only that the controller reports
            // it as playing.
            EXPECT_EQ(engine.opened.back(), list.files[size_t(c.expected)]->GetFilePath());
        }
    }
}

// With no rows and nothing playing, every entry point must neither open anything nor start
// playing; raw command ids go through OnPlayerCommand too.
TEST_F(Player, EmptyListAndNoFileDoNothingHarmful)
{
    controller->PlayNext(false);
    controller->PlayNext(true);
    controller->PlayListSelection();
    controller->PlayPause();
    for (uint32_t id : {32971u, 32975u, 32976u, 32995u, 12345u})
        controller->OnPlayerCommand(id);
    EXPECT_TRUE(engine.opened.empty());
    EXPECT_EQ(controller->playingFile(), nullptr);
}

// The player's hold follows the playing file: it moves to the new file on a switch and is gone
// after a stop, together with the ticking and the title.
TEST_F(Player, HoldsThePlayingFileAndLetsItGo)
{
    addRows(2);
    ASSERT_TRUE(controller->PlayFile(list.files[0]));
    EXPECT_TRUE(list.files[0]->IsHeldBy(CMediaFile::HolderPlayer));
    EXPECT_TRUE(display.ticking);
    ASSERT_TRUE(controller->PlayFile(list.files[1]));
    EXPECT_FALSE(list.files[0]->IsHeldBy(CMediaFile::HolderPlayer));
    EXPECT_TRUE(list.files[1]->IsHeldBy(CMediaFile::HolderPlayer));
    controller->StopPlayback();
    EXPECT_FALSE(list.files[1]->IsHeldBy(CMediaFile::HolderPlayer));
    EXPECT_FALSE(display.ticking);
    EXPECT_TRUE(display.title.isEmpty());
}

// The file opens under the wait cursor, which goes when the play started or failed.
TEST_F(Player, AFileOpensUnderTheWaitCursor)
{
    // Both opens saw the wait cursor, the succeeding one and the failing one, and afterwards no
    // override cursor is left, so the failure path restores it as well.
    addRows(2);
    engine.failing = {list.files[1]->GetFilePath()};
    EXPECT_TRUE(controller->PlayFile(list.files[0]));
    EXPECT_FALSE(controller->PlayFile(list.files[1]));
    EXPECT_EQ(engine.cursorsWhileOpening, (std::vector<int>{Qt::WaitCursor, Qt::WaitCursor}));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(Player, AFailedOpenMarksTheFileAndTheNextTryClearsIt)
{
    addRows(1);
    CMediaFile *file = list.files[0];
    // Runs once with the engine's own message and once with the missing-plugin case, which shows
    // the fixed plugin text instead.
    for (bool missing : {false, true}) {
        SCOPED_TRACE(missing);
        engine.failing = {file->GetFilePath()};
        engine.missingPlugin = missing;
        EXPECT_FALSE(controller->PlayFile(file));
        EXPECT_TRUE(file->HasFlag(CMediaFile::FlagPlayError));
        EXPECT_FALSE(file->IsHeldBy(CMediaFile::HolderPlayer));
        ASSERT_FALSE(display.errors.empty());
        EXPECT_EQ(display.errors.back(),
                  missing ? QStringLiteral("No plugin found for this type. Please ensure it is a "
                                           "valid media format or install a compatible "
                                           "DirectShow codec on your system.")
                          : QStringLiteral("cannot play"));
        engine.failing.clear();
        // A successful retry of the same file clears the error mark.
        EXPECT_TRUE(controller->PlayFile(file));
        EXPECT_FALSE(file->HasFlag(CMediaFile::FlagPlayError));
    }
    // A CD track is never marked.
    controller->StopPlayback();
    file->SetFlags(CMediaFile::FlagCdTrack);
    engine.failing = {file->GetFilePath()};
    EXPECT_FALSE(controller->PlayFile(file));
    EXPECT_FALSE(file->HasFlag(CMediaFile::FlagPlayError));
    file->ClearFlags(CMediaFile::FlagCdTrack);
}

TEST_F(Player, ShuffleKeepsAHistoryOfTwoThirdsOfTheList)
{
    // 30 rows: Back plays the 20 files before, most recent first, and then has none left: it
    // shuffles on from the last of them, which a further Back returns to.
    addRows(30);
    set(PlayerController::CmdPlayAll, false, true);
    ASSERT_TRUE(controller->PlayFile(list.files[0]));
    std::vector<int> rows{0};
    // Records 41 rows: the starting row and 40 shuffled steps.
    for (int i = 0; i < 40; ++i) {
        controller->PlayNext(false);
        rows.push_back(playingRow());
    }
    // Each Back goes one further into the past, so after n Backs the row is n from the end of the
    // record.
    for (size_t back = 1; back <= 20; ++back) {
        SCOPED_TRACE(back);
        controller->PlayNext(true);
        ASSERT_EQ(playingRow(), rows[rows.size() - 1 - back]);
    }
    // With 30 rows the history holds 20. A 21st Back finds none left and shuffles to some other
    // file; a further Back returns to the oldest one.
    const int oldest = playingRow();
    controller->PlayNext(true);
    EXPECT_NE(playingRow(), oldest);
    controller->PlayNext(true);
    EXPECT_EQ(playingRow(), oldest) << "the history held more than 20 files";
}

TEST_F(Player, ShuffleDoesNotRepeatWhatPlayedLately)
{
    // 30 rows: a history of 20, and 30 tries find one of the 10 others (after 30 misses the
    // last try would play anyway; with this seed that does not happen).
    addRows(30);
    set(PlayerController::CmdPlayAll, false, true);
    ASSERT_TRUE(controller->PlayFile(list.files[0]));
    std::vector<int> rows{0};
    // 60 shuffled steps, each of which must play some row of the list.
    for (int i = 0; i < 60; ++i) {
        controller->PlayNext(false);
        rows.push_back(playingRow());
        ASSERT_GE(rows.back(), 0);
    }
    // No row may repeat any of the up to 20 rows played just before it.
    for (size_t i = 1; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        for (size_t back = 1; back <= 20 && back <= i; ++back)
            EXPECT_NE(rows[i], rows[i - back]);
    }
    // Back goes through the history, most recent first.
    controller->PlayNext(true);
    EXPECT_EQ(playingRow(), rows[rows.size() - 2]);
    controller->PlayNext(true);
    EXPECT_EQ(playingRow(), rows[rows.size() - 3]);
}

// With a single row, shuffle plays that row again rather than finding nothing.
TEST_F(Player, ShuffleWithOneRowTakesItAtOnce)
{
    addRows(1);
    set(PlayerController::CmdPlayAll, false, true);
    ASSERT_TRUE(controller->PlayFile(list.files[0]));
    controller->PlayNext(false);
    EXPECT_EQ(playingRow(), 0);
}

// Of six rows, shuffle in marked-only mode may take only rows 0 to 2, because row 3 carries
// FlagNotFound and rows 4 and 5 are unmarked.
TEST_F(Player, ShuffleInMarkedOnlyTakesMarkedAvailableFiles)
{
    // Rows 0 to 2 marked; row 3 marked but missing on disk; rows 4 and 5 unmarked.
    addRows(6);
    set(PlayerController::CmdMarkedOnly, false, true);
    for (int i = 0; i < 4; ++i)
        list.files[size_t(i)]->SetMarker(1);
    list.files[3]->SetFlags(CMediaFile::FlagNotFound);
    // Each round starts from stopped, so every pick comes from the shuffle and not from a step
    // after a playing file.
    for (int i = 0; i < 20; ++i) {
        controller->StopPlayback();
        controller->PlayNext(false);
        EXPECT_LE(playingRow(), 2);
        EXPECT_GE(playingRow(), 0);
    }
    list.files[3]->ClearFlags(CMediaFile::FlagNotFound);
}

// Row 1 goes into the shuffle history, then is taken out of the list, the file map and the editor
// files.
TEST_F(Player, ShuffleBackOverARemovedFileDoesNothing)
{
    addRows(4);
    set(PlayerController::CmdPlayAll, false, true);
    ASSERT_TRUE(controller->PlayFile(list.files[1]));
    controller->PlayNext(false); // row 1 goes into the history
    const int now = playingRow();
    ASSERT_NE(now, 1);
    // Row 1 leaves the list and the program.
    CMediaFile *gone = list.files[1];
    list.files.erase(list.files.begin() + 1);
    CMediaFileMap::instance().RemoveFile(gone);
    files.files.erase(std::find(files.files.begin(), files.files.end(), gone));
    const size_t opens = engine.opened.size();
    // Back over the removed file opens nothing and leaves the current file playing. Its row drops
    // by one if it lay after row 1; for example, row 3 becomes row 2.
    controller->PlayNext(true);
    EXPECT_EQ(engine.opened.size(), opens);
    EXPECT_EQ(list.rowOf(controller->playingFile()), now > 1 ? now - 1 : now);
    // The removed file left the history with that Back: the next one has none and shuffles on.
    controller->PlayNext(true);
    EXPECT_EQ(engine.opened.size(), opens + 1);
}

TEST_F(Player, MuteVolumeAndTitlePrefixes)
{
    addRows(1);
    *settings->GetStringById(5002) = QStringLiteral("<fn>");
    ASSERT_TRUE(controller->PlayFile(list.files[0]));
    EXPECT_EQ(display.title, QStringLiteral("row0"));

    // Volume 75 goes straight to the engine. Mute stores -75 and sends the engine a level that
    // converts to -10000 hundredths of a dB.
    controller->OnPlayerCommand(PlayerController::CmdVolume75);
    EXPECT_EQ(engine.volume, 75);
    EXPECT_EQ(controller->GetVolumeCommand(), uint32_t(PlayerController::CmdVolume75));
    controller->OnPlayerCommand(PlayerController::CmdMute);
    EXPECT_EQ(controller->volume(), -75);
    EXPECT_LE(engine.volume, 0);
    EXPECT_EQ(PlaybackEngine::volumeToHundredthsDb(engine.volume), -10000);
    EXPECT_EQ(controller->GetVolumeCommand(), uint32_t(PlayerController::CmdMute));
    EXPECT_EQ(display.title, QStringLiteral("[mute] row0"));
    // Pause adds its prefix ahead of the mute prefix. Unmuting and resuming take each prefix off
    // and restore 75.
    controller->PlayPause();
    EXPECT_EQ(display.title, QStringLiteral("[paused] [mute] row0"));
    controller->OnPlayerCommand(PlayerController::CmdMute);
    EXPECT_EQ(controller->volume(), 75);
    EXPECT_EQ(engine.volume, 75);
    EXPECT_EQ(display.title, QStringLiteral("[paused] row0"));
    controller->PlayPause();
    EXPECT_EQ(display.title, QStringLiteral("row0"));

    // Stored volumes outside 1..100 come back inside it.
    struct Case {
        int stored;
        int engineGets;
        int afterMute;
    };
    // Per the table: 250 plays at 100 and mutes to -100; 0 plays at 0 and Mute gives 1; -300 plays
    // at 0, and Mute then gives 100.
    for (const Case &c : {Case{250, 100, -100}, Case{0, 0, 1}, Case{-300, 0, 100}}) {
        SCOPED_TRACE(c.stored);
        *settings->GetById<int32_t>(5011) = c.stored;
        ASSERT_TRUE(controller->PlayFile(list.files[0]));
        EXPECT_EQ(engine.volume, c.engineGets);
        controller->OnPlayerCommand(PlayerController::CmdMute);
        EXPECT_EQ(controller->volume(), c.afterMute);
    }
}

// Each case plays row 1 and queues one event. With repeat and no rows marked, marked-only comes
// round to row 1 itself. One song with repeat restarts on the end event but stops on the error
// event.
TEST_F(Player, EventsInEachModeAndAnErrorAbort)
{
    addRows(4);
    struct Case {
        const char *name;
        uint32_t mode;
        bool repeat;
        long event;
        int expected; // row, or -1 stopped
        bool restarted;
    };
    const Case cases[] = {
        {"all, end", PlayerController::CmdPlayAll, false, 1, 2, false},
        {"all, error", PlayerController::CmdPlayAll, false, 3, 2, false},
        {"marked, end", PlayerController::CmdMarkedOnly, true, 1, 1, false},
        {"marked, error", PlayerController::CmdMarkedOnly, true, 3, 1, false},
        {"one song, end", PlayerController::CmdOneSongOnly, false, 1, -1, false},
        {"one song, error", PlayerController::CmdOneSongOnly, false, 3, -1, false},
        {"one song repeat, end", PlayerController::CmdOneSongOnly, true, 1, 1, true},
        {"one song repeat, error stops", PlayerController::CmdOneSongOnly, true, 3, -1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        controller->StopPlayback();
        set(c.mode, c.repeat);
        CMediaFile *file = list.files[1];
        ASSERT_TRUE(controller->PlayFile(file));
        const int restarts = engine.restarts;
        engine.events = {c.event};
        controller->OnGraphEvent();
        EXPECT_EQ(c.expected < 0 ? nullptr : list.files[size_t(c.expected)], controller->playingFile());
        EXPECT_EQ(engine.restarts, restarts + (c.restarted ? 1 : 0));
        // A file that plays again has its mark cleared by that attempt.
        EXPECT_EQ(file->HasFlag(CMediaFile::FlagPlayError), c.event == 3 && c.expected != 1);
        file->ClearFlags(CMediaFile::FlagPlayError);
    }
}

// Two seconds before the end, skipping forward stops at the duration with no full repaint. One
// second in, skipping back stops at 0 and repaints the whole bar. From 50 s, skipping forward
// lands at 54 s.
TEST_F(Player, SkipsStopAtBothEnds)
{
    addRows(1);
    ASSERT_TRUE(controller->PlayFile(list.files[0]));
    const int64_t second = 10'000'000;
    engine.position = engine.duration - 2 * second;
    controller->OnPlayerCommand(PlayerController::CmdSkipForward);
    EXPECT_EQ(engine.seeks.back(), engine.duration);
    EXPECT_FALSE(display.fullRepaint);
    engine.position = second;
    controller->OnPlayerCommand(PlayerController::CmdSkipBack);
    EXPECT_EQ(engine.seeks.back(), 0);
    EXPECT_TRUE(display.fullRepaint);
    engine.position = 50 * second;
    controller->OnPlayerCommand(PlayerController::CmdSkipForward);
    EXPECT_EQ(engine.seeks.back(), 54 * second);
}

TEST_F(Player, SuspendsForASaveAndResumesWhereItWas)
{
    addRows(1);
    CMediaFile *file = list.files[0];
    ASSERT_TRUE(controller->PlayFile(file));
    // The file is paused, yet the resume below still leaves the engine Running.
    controller->PlayPause(); // paused: the resume runs anyway
    engine.position = 123 * 10'000'000LL;
    // The engine is closed so the file can be written, but the player keeps its hold on the file.
    controller->suspendForSave(file);
    EXPECT_FALSE(engine.open);
    EXPECT_TRUE(file->IsHeldBy(CMediaFile::HolderPlayer));
    controller->tick(); // the timer reads nothing while the file is written
    EXPECT_EQ(controller->position(), 123 * 10'000'000LL);
    // Reopens the file, seeks back to 123 s and runs it. Ticking only comes back once the posted
    // calls have run.
    controller->resumeAfterSave(file);
    EXPECT_TRUE(engine.open);
    EXPECT_EQ(engine.state, PlaybackEngine::Running);
    EXPECT_EQ(engine.seeks.back(), 123 * 10'000'000LL);
    display.runPosted();
    EXPECT_TRUE(display.ticking);

    // A resume that fails leaves the player stopped, holding nothing.
    controller->suspendForSave(file);
    engine.failing = {file->GetFilePath()};
    controller->resumeAfterSave(file);
    display.runPosted();
    EXPECT_EQ(controller->playingFile(), nullptr);
    EXPECT_FALSE(file->IsHeldBy(CMediaFile::HolderPlayer));
    EXPECT_EQ(controller->lastState(), 0);
    EXPECT_FALSE(display.ticking);
    EXPECT_TRUE(display.title.isEmpty());
}

// Mode commands are stored in the settings, Repeat toggles on each call, and StandAlone is passed
// on to the display.
TEST_F(Player, ModesRepeatAndShuffleCommands)
{
    controller->OnPlayerCommand(PlayerController::CmdPlayAll);
    EXPECT_EQ(controller->GetPlayMode(), uint32_t(PlayerController::CmdPlayAll));
    controller->OnPlayerCommand(PlayerController::CmdMarkedOnly);
    EXPECT_EQ(*settings->GetById<int32_t>(5001), PlayerController::CmdMarkedOnly);
    controller->OnPlayerCommand(PlayerController::CmdRepeat);
    EXPECT_TRUE(controller->IsRepeatOn());
    controller->OnPlayerCommand(PlayerController::CmdRepeat);
    EXPECT_FALSE(controller->IsRepeatOn());
    controller->OnPlayerCommand(PlayerController::CmdShuffle);
    EXPECT_TRUE(controller->IsShuffleOn());
    controller->OnPlayerCommand(PlayerController::CmdStandAlone);
    EXPECT_EQ(display.standAlone, 1);
}

} // namespace

namespace {

// The real engine, whose opens after the first fail when a test says so.
class BreakableEngine final : public PlaybackEngine {
public:
    // Counts every open. Once failLater is set, each open after the first fails with its own
    // message without reaching the real engine. All other calls go straight through.
    bool Open(const QString &path, OpenError *error) override
    {
        if (++opens > 1 && failLater) {
            if (error)
                error->message = QStringLiteral("gone");
            return false;
        }
        return real.Open(path, error);
    }
    void Close() override { real.Close(); }
    void Run() override { real.Run(); }
    void Pause() override { real.Pause(); }
    void Stop() override { real.Stop(); }
    void Restart() override { real.Restart(); }
    bool Seek(int64_t position) override { return real.Seek(position); }
    int64_t GetPosition() const override { return real.GetPosition(); }
    int64_t GetDuration() const override { return real.GetDuration(); }
    int GetState() const override { return real.GetState(); }
    bool GetEvent(long *code) override { return real.GetEvent(code); }
    void SetNotify(std::function<void()> wake) override { real.SetNotify(std::move(wake)); }
    void SetVolume(int percent) override { real.SetVolume(percent); }

    CDShowPlayer real{CDShowPlayer::Output::FakeClock};
    // Read after the queue has stopped, to count the initial play plus the reopen after the save.
    std::atomic<int> opens{0};
    bool failLater = false;
};

// Reads the title straight from the file with TagLib, so the test sees what the save wrote to disk
// rather than the file object's fields. Gives an empty string if the file or its tag cannot be
// read.
QString titleOnDisk(const QString &path)
{
    TagLib::FileRef ref(QFile::encodeName(path).constData());
    return ref.isNull() || !ref.tag() ? QString() : TStringToQString(ref.tag()->title());
}

TEST(PlayerWithQueue, SavingThePlayingFileResumesWhereItWas)
{
    // Skips the whole test where GStreamer does not start, since the real engine needs it.
    if (!gstreamerStarts())
        GTEST_SKIP() << "GStreamer does not start here";
    for (bool resumeFails : {false, true}) {
        SCOPED_TRACE(resumeFails);
        EditorFiles files;
        CMediaFile *file = files.add(QStringLiteral("playing.mp3"), QStringLiteral("long-cbr.mp3"));
        ASSERT_NE(file, nullptr);
        BreakableEngine engine;
        engine.failLater = resumeFails;
        CMediaDynamicString title;
        Settings::RootPtr settings(new Settings::CVarMap);
        *settings->GetStringById(5002) = QStringLiteral("<title>");
        *settings->GetById<int32_t>(5011) = 100;
        FakeDisplay display;
        PlayerController controller(engine, settings, title);
        controller.setDisplay(&display);
        // Registers the controller so the save path can reach the player; it is unregistered
        // before the controller goes out of scope.
        OperationServices::setPlayer(&controller);
        CQueueThread queue;
        queue.registerAsActions();
        queue.SetPanesReady();

        ASSERT_TRUE(controller.PlayFile(file));
        const int64_t at = 2 * 10'000'000LL;
        ASSERT_TRUE(engine.Seek(at));
        // Paused so the position is still about 2 s when the save reopens the file.
        engine.Pause(); // the position stays put while the worker saves

        ASSERT_TRUE(file->SetField(FieldTitle, QStringLiteral("Saved while playing")));
        file->SaveChanges(false);
        // Waits for the save to finish, so the posted resume calls exist before runPosted runs
        // them.
        queue.StopThreads(); // returns once the save has run
        display.runPosted();
        OperationServices::setPlayer(nullptr);

        EXPECT_EQ(titleOnDisk(file->GetFilePath()), QStringLiteral("Saved while playing"));
        EXPECT_EQ(engine.opens.load(), 2); // the save made the player let go and open again
        if (!resumeFails) {
            EXPECT_EQ(controller.playingFile(), file);
            EXPECT_EQ(engine.GetState(), PlaybackEngine::Running);
            // Allows half a second of drift between the seek and the reopened position.
            EXPECT_NEAR(double(engine.GetPosition()), double(at), 10'000'000.0 / 2);
            EXPECT_TRUE(display.ticking);
            EXPECT_EQ(display.title, QStringLiteral("Saved while playing"));
        } else {
            EXPECT_EQ(controller.playingFile(), nullptr);
            EXPECT_FALSE(file->IsHeldBy(CMediaFile::HolderPlayer));
            EXPECT_EQ(engine.GetState(), PlaybackEngine::Stopped);
            EXPECT_EQ(controller.lastState(), 0);
            EXPECT_FALSE(display.ticking);
        }
        controller.StopPlayback();
    }
}

} // namespace

// Stops playback only when the removed folder is the played file's folder or one above it. A
// sibling whose name merely begins the same does not count, nor does a subfolder or an unrelated
// path.
TEST_F(Player, ARemovedFolderStopsOnlyTheFileInsideIt)
{
    addRows(1);
    const QString folder = files.dir.path();
    struct Case {
        const char *name;
        QString removed;
        bool stops;
    } const cases[] = {
        {"the played file's folder", folder, true},
        {"a folder above it", GetParentFolder(folder), true},
        {"a sibling whose name begins the same", folder + QStringLiteral("x"), false},
        {"a folder inside the played file's folder", folder + QStringLiteral("/sub"), false},
        {"another folder of the same disk", QStringLiteral("/nonexistent-elsewhere"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case plays again first, because a case that stops leaves nothing playing.
        ASSERT_TRUE(controller->PlayFile(list.files[0]));
        EXPECT_EQ(controller->StopIfInside(c.removed), c.stops);
        EXPECT_EQ(controller->playingFile(), c.stops ? nullptr : list.files[0]);
    }
    controller->StopPlayback();
}
