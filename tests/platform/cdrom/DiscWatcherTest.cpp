#include "platform/cdrom/DiscWatcher.h"
#include "platform/cdrom/CdDriveRegistry.h"

#include "MemoryCdDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>

namespace {

using cdrom::CdDriveRegistry;
using cdrom::DiscWatcher;

cdrom::Toc tocOf(std::initializer_list<uint8_t> controls)
{
    cdrom::Toc toc;
    toc.first = 1;
    toc.last = int(controls.size());
    int32_t lsn = 0;
    for (const uint8_t control : controls) {
        toc.entries.push_back({control, lsn});
        lsn += 75 * 60;
    }
    toc.entries.push_back({0, lsn}); // lead-out
    return toc;
}

// A drive in memory whose tray the test opens and shuts.
struct FakeDrive {
    explicit FakeDrive(const QString &root, cdrom::Toc toc)
        : state(std::make_shared<MemoryCdState>())
    {
        state->toc = std::move(toc);
        letter = CdDriveRegistry::instance().add(root, [this]() -> std::unique_ptr<cdrom::CdDevice> {
            if (!inserted)
                return nullptr;
            return std::make_unique<MemoryCdDevice>(state);
        });
    }
    ~FakeDrive() { CdDriveRegistry::instance().remove(letter); }

    std::shared_ptr<MemoryCdState> state;
    std::atomic<bool> inserted{false};
    char letter = 0;
};

struct Arrivals {
    std::mutex lock;
    QStringList roots;
    QStringList take()
    {
        std::lock_guard guard(lock);
        return std::exchange(roots, {});
    }
};

std::unique_ptr<DiscWatcher> watch(Arrivals &arrivals, std::initializer_list<FakeDrive *> drives)
{
    DiscWatcher::Options options;
    // The test polls by hand; ending each test also shows the period never holds the destructor.
    options.period = std::chrono::hours(1);
    std::vector<FakeDrive *> known(drives);
    options.present = [known](char letter) {
        for (const FakeDrive *drive : known) {
            if (drive->letter == letter)
                return drive->inserted.load();
        }
        return false;
    };
    return std::make_unique<DiscWatcher>(
        [&arrivals](const QString &root) {
            std::lock_guard guard(arrivals.lock);
            arrivals.roots.append(root);
        },
        options);
}

TEST(DiscWatcher, ReportsAnAudioDiscPutInOnceUntilItLeaves)
{
    FakeDrive audio(QStringLiteral("/fake/cd-audio"), tocOf({0, 0, 0}));
    FakeDrive already(QStringLiteral("/fake/cd-already"), tocOf({0}));
    already.inserted = true;
    Arrivals arrivals;
    auto watcher = watch(arrivals, {&audio, &already});
    watcher->pollNow();
    EXPECT_TRUE(arrivals.take().isEmpty()) << "a disc in the drive at start is not news";

    audio.inserted = true;
    watcher->pollNow();
    EXPECT_EQ(arrivals.take(), QStringList{QStringLiteral("/fake/cd-audio")});
    watcher->pollNow();
    EXPECT_TRUE(arrivals.take().isEmpty()) << "a disc that stays is reported once";

    audio.inserted = false;
    watcher->pollNow();
    audio.inserted = true;
    watcher->pollNow();
    EXPECT_EQ(arrivals.take(), QStringList{QStringLiteral("/fake/cd-audio")}) << "put in again";
}

TEST(DiscWatcher, IgnoresDiscsWithoutAudioAndUnreadableOnes)
{
    FakeDrive data(QStringLiteral("/fake/cd-data"), tocOf({cdrom::ControlDataTrack}));
    FakeDrive extra(QStringLiteral("/fake/cd-extra"), tocOf({0, 0, cdrom::ControlDataTrack}));
    FakeDrive broken(QStringLiteral("/fake/cd-broken"), tocOf({0}));
    broken.state->tocFails = true;
    Arrivals arrivals;
    auto watcher = watch(arrivals, {&data, &extra, &broken});
    watcher->pollNow();
    data.inserted = extra.inserted = broken.inserted = true;
    watcher->pollNow();
    EXPECT_EQ(arrivals.take(), QStringList{QStringLiteral("/fake/cd-extra")})
        << "only the disc with audio tracks is reported";
}

TEST(DiscWatcher, PresenceOfImagesAndMissingDevices)
{
    FakeDrive image(QStringLiteral("/fake/image.cue"), tocOf({0}));
    EXPECT_TRUE(cdrom::discPresent(image.letter)) << "an image never leaves its drive";
    const char missing =
        CdDriveRegistry::instance().add(QStringLiteral("/dev/plintor-no-such-sr"), [] { return nullptr; });
    EXPECT_FALSE(cdrom::discPresent(missing));
    EXPECT_FALSE(cdrom::discHasAudio(missing));
    CdDriveRegistry::instance().remove(missing);
    EXPECT_FALSE(cdrom::discPresent(0));
    image.inserted = true;
    EXPECT_TRUE(cdrom::discHasAudio(image.letter));
}

} // namespace
