#include "app/CdAudioDrives.h"

#include "platform/cdrom/CdDriveRegistry.h"

#include "CdImages.h"
#include "CueImage.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace {

TEST(CdAudioDrives, ListsTheTracksOfARegisteredImage)
{
    const QString folder = cdImageFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "python3 is needed to make the disc images";
    const QString cue = folder + QStringLiteral("/data.cue");
    const char letter = cueimage::addDrive(cue);
    ASSERT_NE(letter, 0);
    CdAudioDrives drives;
    EXPECT_TRUE(drives.isCdDrive(cue));
    EXPECT_TRUE(drives.isCdDrive(cue + QLatin1Char('/')));
    EXPECT_FALSE(drives.isCdDrive(folder));
    const std::optional<CdAudio::AudioDisc> disc = drives.readAudioDisc(cue);
    ASSERT_TRUE(disc.has_value());
    EXPECT_EQ(disc->firstTrack, 1);
    EXPECT_EQ(disc->lastTrack, 3) << "the data track is listed too";
    EXPECT_EQ(disc->seconds, (std::vector<int>{2, 2, 3}));
    EXPECT_FALSE(drives.readAudioDisc(folder).has_value());

    QStringList looked;
    drives.startInfoLookup(cue); // no hook yet: nothing happens
    drives.hooks().infoLookup = [&looked](const QString &root) { looked.append(root); };
    drives.startInfoLookup(cue);
    EXPECT_EQ(looked, QStringList{cue});
}

// A drive plugged in while the program runs is found at the watcher's next look, and the
// audio disc already in it is reported.
TEST(CdAudioDrives, FindsADrivePluggedInLater)
{
    const QString folder = cdImageFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "python3 is needed to make the disc images";
    const QString cue = folder + QStringLiteral("/data.cue");
    // The watcher's thread reads what the test changes.
    struct Machine {
        std::mutex lock;
        QStringList nodes{QStringLiteral("sr0")};
        int searches = 0;
        int looks = 0; // how often the watcher asked for the device files
    };
    auto machine = std::make_shared<Machine>();
    const auto read = [machine](int Machine::*count) {
        std::lock_guard hold(machine->lock);
        return (*machine).*count;
    };
    // Each look asks for the device files first and searches after: once `looks` has grown by
    // two, a whole look has run since.
    const auto waitForLooks = [&](int looks) {
        return QTest::qWaitFor([&] { return read(&Machine::looks) >= looks; }, 10000);
    };
    QStringList arrived; // outlives the watcher, which posts to it
    CdAudioDrives::DriveSearch search;
    search.nodes = [machine] {
        std::lock_guard hold(machine->lock);
        ++machine->looks;
        return machine->nodes;
    };
    search.add = [machine, cue] {
        std::lock_guard hold(machine->lock);
        ++machine->searches;
        if (machine->nodes.contains(QStringLiteral("sr1")) && !cdrom::CdDriveRegistry::instance().letterOf(cue))
            cueimage::addDrive(cue);
    };
    search.period = std::chrono::milliseconds(10);
    CdAudioDrives drives(search);
    drives.watchForDiscs([&arrived](const QString &root) { arrived.append(root); });
    ASSERT_TRUE(waitForLooks(2));
    EXPECT_FALSE(drives.isCdDrive(cue));
    EXPECT_EQ(read(&Machine::searches), 1) << "the drives are searched once at the start";
    ASSERT_TRUE(waitForLooks(4));
    EXPECT_EQ(read(&Machine::searches), 1) << "no device appeared: no new search";

    int looks = 0;
    {
        std::lock_guard hold(machine->lock);
        machine->nodes << QStringLiteral("sr1");
        looks = machine->looks;
    }
    ASSERT_TRUE(waitForLooks(looks + 2));
    EXPECT_EQ(read(&Machine::searches), 2);
    EXPECT_TRUE(drives.isCdDrive(cue));
    EXPECT_TRUE(QTest::qWaitFor([&arrived] { return !arrived.isEmpty(); }, 5000));
    EXPECT_EQ(arrived, QStringList{cue});
}

} // namespace
