#include "platform/cdrom/DiscWatcher.h"
#include "platform/cdrom/CdDriveRegistry.h"

#include "MemoryCdDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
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

// A drive in memory whose tray the test opens and shuts. It stays registered for the rest of the
// test's process (each test runs in one of its own), its disc out once the object has gone.
struct FakeDrive {
    explicit FakeDrive(const QString &root, cdrom::Toc toc)
        : state(std::make_shared<MemoryCdState>())
        , tray(std::make_shared<std::atomic<bool>>(false))
    {
        state->toc = std::move(toc);
        letter = CdDriveRegistry::instance().add(
            root, [state = state, tray = tray]() -> std::unique_ptr<cdrom::CdDevice> {
                if (!*tray)
                    return nullptr;
                return std::make_unique<MemoryCdDevice>(state);
            });
    }
    ~FakeDrive() { *tray = false; }
    void setInserted(bool in) { *tray = in; }
    bool isInserted() const { return *tray; }

    std::shared_ptr<MemoryCdState> state;
    std::shared_ptr<std::atomic<bool>> tray; // a disc is in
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

// A watcher over the test's drives that looks every few milliseconds.
class Watch {
public:
    Watch(Arrivals &arrivals, std::initializer_list<FakeDrive *> drives)
    {
        DiscWatcher::Options options;
        options.period = std::chrono::milliseconds(5);
        std::vector<FakeDrive *> known(drives);
        options.present = [known](char letter) {
            for (const FakeDrive *drive : known) {
                if (drive->letter == letter)
                    return drive->isInserted();
            }
            return false;
        };
        // Every look after the first starts with the search for new drives: it counts them.
        options.findNewDrives = [this] {
            std::lock_guard guard(m_lock);
            ++m_looks;
            m_looked.notify_all();
        };
        m_watcher = std::make_unique<DiscWatcher>(
            [&arrivals](const QString &root) {
                std::lock_guard guard(arrivals.lock);
                arrivals.roots.append(root);
            },
            options);
    }
    ~Watch() { m_watcher.reset(); } // its thread stops before the count goes

    // Waits until the watcher has made a whole look at the drives since the call: one that began
    // after it and has ended, as the next one's start shows.
    bool waitForALook()
    {
        std::unique_lock guard(m_lock);
        const int wanted = m_looks + 2;
        return m_looked.wait_for(guard, std::chrono::seconds(10), [&] { return m_looks >= wanted; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_looked;
    int m_looks = 0; // under m_lock
    std::unique_ptr<DiscWatcher> m_watcher;
};

TEST(DiscWatcher, ReportsAnAudioDiscPutInOnceUntilItLeaves)
{
    FakeDrive audio(QStringLiteral("/fake/cd-audio"), tocOf({0, 0, 0}));
    FakeDrive already(QStringLiteral("/fake/cd-already"), tocOf({0}));
    already.setInserted(true);
    Arrivals arrivals;
    Watch watcher(arrivals, {&audio, &already});
    ASSERT_TRUE(watcher.waitForALook());
    EXPECT_TRUE(arrivals.take().isEmpty()) << "a disc in the drive at start is not news";

    audio.setInserted(true);
    ASSERT_TRUE(watcher.waitForALook());
    EXPECT_EQ(arrivals.take(), QStringList{QStringLiteral("/fake/cd-audio")});
    ASSERT_TRUE(watcher.waitForALook());
    EXPECT_TRUE(arrivals.take().isEmpty()) << "a disc that stays is reported once";

    audio.setInserted(false);
    ASSERT_TRUE(watcher.waitForALook());
    audio.setInserted(true);
    ASSERT_TRUE(watcher.waitForALook());
    EXPECT_EQ(arrivals.take(), QStringList{QStringLiteral("/fake/cd-audio")}) << "put in again";
}

TEST(DiscWatcher, IgnoresDiscsWithoutAudioAndUnreadableOnes)
{
    FakeDrive data(QStringLiteral("/fake/cd-data"), tocOf({cdrom::ControlDataTrack}));
    FakeDrive extra(QStringLiteral("/fake/cd-extra"), tocOf({0, 0, cdrom::ControlDataTrack}));
    FakeDrive broken(QStringLiteral("/fake/cd-broken"), tocOf({0}));
    broken.state->tocFails = true;
    Arrivals arrivals;
    Watch watcher(arrivals, {&data, &extra, &broken});
    ASSERT_TRUE(watcher.waitForALook());
    for (FakeDrive *drive : {&data, &extra, &broken})
        drive->setInserted(true);
    ASSERT_TRUE(watcher.waitForALook());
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
    EXPECT_FALSE(cdrom::discPresent(0));
    image.setInserted(true);
    EXPECT_TRUE(cdrom::discHasAudio(image.letter));
}

} // namespace
