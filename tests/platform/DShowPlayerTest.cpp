/*
 * Tests the GStreamer-backed playback engine against real audio fixtures and crafted bad files,
 * and checks its volume conversion and its behaviour with no file. The file-based tests skip where
 * GStreamer cannot start. Each test builds a CDShowPlayer, may hook a Wakes callback through
 * SetNotify, opens a fixture (the engine is left Paused), then drives Run, Seek, Pause and Stop.
 * After a wake-up, GetEvent drains the engine's queued events. Timeouts are scaled by
 * kToolSlowdown so the tests still pass under slow instrumented builds.
 */
#include "platform/media/DShowPlayer.h"

#include "GstreamerCheck.h"
#include "TempDir.h"
#include "ToolSlowdown.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// Positions and durations from the engine are counted in these units, so 3 s is 30,000,000 of
// them.
constexpr int64_t kUnitsPerSecond = 10'000'000;

// Counts the engine's wake-ups, so a test can wait for an event without polling.
struct Wakes {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;

    std::function<void()> callback()
    {
        return [this] {
            std::lock_guard lock(mutex);
            ++count;
            changed.notify_all();
        };
    }
    // Blocks until at least `n` wake-ups have been counted; returns false if that takes longer
    // than 20 seconds times the slowdown factor, so a missing event fails the test instead of
    // hanging it.
    bool waitFor(int n)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20 * kToolSlowdown), [&] { return count >= n; });
    }
};

// The time an open may take to preroll: the program's, more under the sanitizers (the engine's
// tests unwind every allocation there, see tests/CMakeLists.txt).
constexpr int kOpenMs = CDShowPlayer::kOpenTimeoutMs * kToolSlowdown;

// Looks up a fixture's expected length in seconds in long-fixtures.json (its "long" array of
// file/duration pairs). It returns 0 when the file cannot be read or the name is not listed, which
// the caller's check for more than one second rejects.
double fixtureSeconds(const QString &name)
{
    QFile file(fixturePath(QStringLiteral("long-fixtures.json")));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QJsonArray entries = QJsonDocument::fromJson(file.readAll()).object().value("long").toArray();
    for (const QJsonValue &entry : entries)
        if (entry.toObject().value("file").toString() == name)
            return entry.toObject().value("duration").toDouble();
    return 0;
}

// Expands to a bare if statement, so text streamed after the call is appended to the skip message.
#define SKIP_WITHOUT_GSTREAMER()                                                                             \
    if (!gstreamerStarts())                                                                                  \
    GTEST_SKIP() << "GStreamer does not start here"

class EngineFormats : public ::testing::TestWithParam<const char *> {};

TEST_P(EngineFormats, OpensWithTheFilesDurationAndPlaysToTheEnd)
{
    SKIP_WITHOUT_GSTREAMER();
    const QString name = QString::fromLatin1(GetParam());
    const double seconds = fixtureSeconds(name);
    // Guards against a listing of 0, which would make the 1% tolerance below zero.
    ASSERT_GT(seconds, 1.0) << "no duration listed for " << GetParam();

    CDShowPlayer engine(CDShowPlayer::Output::FakeFast, kOpenMs);
    Wakes wakes;
    engine.SetNotify(wakes.callback());
    PlaybackEngine::OpenError error;
    ASSERT_TRUE(engine.Open(fixturePath(name), &error)) << error.message.toStdString();
    EXPECT_EQ(engine.GetState(), PlaybackEngine::Paused);
    const double duration = double(engine.GetDuration()) / kUnitsPerSecond;
    // Allows 1% of the listed length: a 10-second fixture may report 9.9 to 10.1 s.
    EXPECT_NEAR(duration, seconds, seconds / 100);

    engine.Run();
    // Exactly one wake-up is awaited, for reaching the end of the file.
    ASSERT_TRUE(wakes.waitFor(1));
    long code = 0;
    ASSERT_TRUE(engine.GetEvent(&code));
    EXPECT_EQ(code, PlaybackEngine::EventComplete);
    EXPECT_FALSE(engine.GetEvent(&code)); // one end, one event
}

INSTANTIATE_TEST_SUITE_P(Fixtures, EngineFormats,
                         ::testing::Values("long.wav", "long-cbr.mp3", "long.flac", "long.ogg"));

TEST(Engine, SeeksRestartsAndStopsWithoutAnEvent)
{
    SKIP_WITHOUT_GSTREAMER();
    CDShowPlayer engine(CDShowPlayer::Output::FakeClock, kOpenMs);
    Wakes wakes;
    engine.SetNotify(wakes.callback());
    ASSERT_TRUE(engine.Open(fixturePath(QStringLiteral("long.flac")), nullptr));

    ASSERT_TRUE(engine.Seek(3 * kUnitsPerSecond));
    // The position may fall up to 1/100 s short of the 3 s target and must stay under 4 s.
    EXPECT_GE(engine.GetPosition(), 3 * kUnitsPerSecond - kUnitsPerSecond / 100);
    EXPECT_LT(engine.GetPosition(), 4 * kUnitsPerSecond);

    engine.Restart();
    // Restart goes back to within 0.1 s of the start.
    EXPECT_LT(engine.GetPosition(), kUnitsPerSecond / 10);

    engine.Run();
    EXPECT_EQ(engine.GetState(), PlaybackEngine::Running);
    engine.Pause();
    EXPECT_EQ(engine.GetState(), PlaybackEngine::Paused);

    engine.Stop();
    EXPECT_EQ(engine.GetState(), PlaybackEngine::Stopped);
    long code = 0;
    EXPECT_FALSE(engine.GetEvent(&code));
    // Stop drops the file, so position and duration read 0 and a seek has nothing to act on.
    EXPECT_EQ(engine.GetPosition(), 0);
    EXPECT_EQ(engine.GetDuration(), 0);
    EXPECT_FALSE(engine.Seek(0));
    // None of Seek, Restart, Run, Pause or Stop raised a notification.
    EXPECT_EQ(wakes.count, 0);
}

// Whether GStreamer is mapped into this process.
bool gstreamerMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libgstreamer-1.0.so");
}

// GStreamer and the libraries it brings in are loaded by the player's first file, not by the
// program's start; an engine made (as the window makes it) and dropped unused does not load them.
// (Each test runs in a process of its own.)
TEST(Engine, LoadsGstreamerOnlyWhenAFileIsOpened)
{
    // Has no skip on purpose: the file open below fails wherever GStreamer is missing or broken,
    // and loading the library is what is checked.
    EXPECT_FALSE(gstreamerMapped());
    {
        CDShowPlayer unused(CDShowPlayer::Output::FakeFast, kOpenMs);
        unused.SetVolume(50);
        unused.Close();
    }
    EXPECT_FALSE(gstreamerMapped());
    TempDir dir;
    CDShowPlayer engine(CDShowPlayer::Output::FakeFast, kOpenMs);
    PlaybackEngine::OpenError error;
    // A text file named .mp3 fails to open, but opening it still loads GStreamer.
    EXPECT_FALSE(engine.Open(dir.write(QStringLiteral("notes.mp3"), QByteArray("just some words\n").repeated(40)),
                             &error));
    EXPECT_TRUE(gstreamerMapped());
}

TEST(Engine, ATextFileFailsWithItsOwnMessage)
{
    SKIP_WITHOUT_GSTREAMER();
    TempDir dir;
    const QString path =
        dir.write(QStringLiteral("notes.mp3"), QByteArray("just some words, no audio\n").repeated(40));
    CDShowPlayer engine(CDShowPlayer::Output::FakeFast, kOpenMs);
    PlaybackEngine::OpenError error;
    EXPECT_FALSE(engine.Open(path, &error));
    EXPECT_FALSE(error.missingPlugin);
    EXPECT_EQ(error.message, QStringLiteral("This appears to be a text file")); // GStreamer's own words
    // Nothing half-built stays behind.
    EXPECT_EQ(engine.GetState(), PlaybackEngine::Stopped);
    long code = 0;
    EXPECT_FALSE(engine.GetEvent(&code));
}

TEST(Engine, AStreamWithoutDecoderIsAMissingPlugin)
{
    SKIP_WITHOUT_GSTREAMER();
    // A WAV file whose format tag says Voxware: the parser knows the stream, no decoder plays it.
    TempDir dir;
    // copyFixture returns a full path, while read takes a name inside the temporary folder.
    QByteArray bytes = dir.read(QFileInfo(dir.copyFixture(QStringLiteral("long.wav"))).fileName());
    ASSERT_GT(bytes.size(), 22);
    // In a RIFF/WAVE file the "fmt " chunk starts at byte 12, and its little-endian format tag
    // sits at bytes 20 and 21.
    ASSERT_EQ(bytes.mid(12, 4), QByteArray("fmt "));
    bytes[20] = char(0x75);
    bytes[21] = char(0x00);
    const QString path = dir.write(QStringLiteral("voxware.wav"), bytes);

    CDShowPlayer engine(CDShowPlayer::Output::FakeFast, kOpenMs);
    PlaybackEngine::OpenError error;
    EXPECT_FALSE(engine.Open(path, &error));
    EXPECT_TRUE(error.missingPlugin) << error.message.toStdString();
    EXPECT_EQ(engine.GetState(), PlaybackEngine::Stopped);
}

TEST(Engine, AStoppedFileCanBeRewrittenAndPlayedAgain)
{
    SKIP_WITHOUT_GSTREAMER();
    TempDir dir;
    const QString path = dir.copyFixture(QStringLiteral("long.wav"), QStringLiteral("play.wav"));
    const QByteArray original = dir.read(QStringLiteral("play.wav"));
    CDShowPlayer engine(CDShowPlayer::Output::FakeFast, kOpenMs);
    ASSERT_TRUE(engine.Open(path, nullptr));
    engine.Run();
    engine.Stop();

    // The engine holds no descriptor of the file any more: /proc lists none.
    const QString target = QFileInfo(path).canonicalFilePath();
    // Each entry in /proc/self/fd is a symbolic link to whatever the process holds open, so a link
    // to the canonical path would mean the file is still held.
    for (const QFileInfo &fd :
         QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::Files | QDir::System))
        EXPECT_NE(fd.symLinkTarget(), target);

    QFile file(path);
    // Truncates the file and writes it again in place, keeping its inode, as an editor saving over
    // it would.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(original), original.size());
    file.close();

    Wakes wakes;
    engine.SetNotify(wakes.callback());
    // The same engine object is reused after Stop for a second open.
    ASSERT_TRUE(engine.Open(path, nullptr));
    engine.Run();
    ASSERT_TRUE(wakes.waitFor(1));
    long code = 0;
    ASSERT_TRUE(engine.GetEvent(&code));
    EXPECT_EQ(code, PlaybackEngine::EventComplete);
}

TEST(Engine, VolumeInHundredthsOfADecibel)
{
    struct Case {
        int percent;
        int hundredths;
        double gain;
    };
    // Each row is percent, hundredths of a decibel, and linear gain. For 50%, -2000 hundredths is
    // -20 dB, and 10^(-20/20) gives a gain of 0.1. Percentages of 0 or below all map to -10000 and
    // a gain of 0.
    const Case cases[] = {
        {100, 0, 1.0},      {50, -2000, 0.1}, {25, -3000, 0.0316},
        {1, -3960, 0.0105}, {0, -10000, 0.0}, {-75, -10000, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.percent);
        EXPECT_EQ(PlaybackEngine::volumeToHundredthsDb(c.percent), c.hundredths);
        EXPECT_NEAR(CDShowPlayer::volumeToGain(c.percent), c.gain, 0.0005);
    }
}

// Has no GStreamer skip, so each call here must work when no file has ever been opened.
TEST(Engine, EveryCallWithoutAFileIsHarmless)
{
    CDShowPlayer engine(CDShowPlayer::Output::FakeFast, kOpenMs);
    engine.Run();
    engine.Pause();
    engine.Restart();
    engine.SetVolume(50);
    engine.Stop();
    long code = 0;
    EXPECT_FALSE(engine.GetEvent(&code));
    EXPECT_FALSE(engine.Seek(10));
    EXPECT_EQ(engine.GetState(), PlaybackEngine::Stopped);
    EXPECT_EQ(engine.GetPosition(), 0);
}

} // namespace
