#pragma once

#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace cdrom {

// Whether a disc is in the drive registered under `letter`. For a drive device this asks the
// drive's status, which neither reads nor spins the disc; an image is always "in its drive".
bool discPresent(char letter);
// Whether the disc in the drive holds at least one audio track (reads its table of contents).
bool discHasAudio(char letter);

// Notices an audio CD put into one of the registered drives. The kernel sends no event for a
// disc that is not mounted (and audio discs never are), so a thread of the watcher's own asks
// every drive for its state in turn. A disc already in a drive when watching starts is not
// reported; a drive plugged in later with a disc in it is. `arrived` runs on the watcher's thread with the drive's root.
class DiscWatcher {
public:
    using Arrived = std::function<void(const QString &root)>;
    using Presence = std::function<bool(char letter)>;
    using AudioCheck = std::function<bool(char letter)>;

    struct Options {
        std::chrono::milliseconds period{2000};
        std::function<void()> setUp; // runs first on the watcher's thread (finding drives)
        // Runs before every later look at the drives, on the watcher's thread: adds drives
        // plugged in since. A drive that turns up with a disc in it reports that disc.
        std::function<void()> findNewDrives;
        Presence present = discPresent;
        AudioCheck hasAudio = discHasAudio;
    };

    DiscWatcher(Arrived arrived, Options options);
    DiscWatcher(const DiscWatcher &) = delete;
    DiscWatcher &operator=(const DiscWatcher &) = delete;
    // Stops the thread and waits for it; no call of `arrived` runs after this returns.
    ~DiscWatcher();

private:
    void run(std::stop_token stop);
    void pollOnce(bool reportArrivals);

    Arrived m_arrived;
    Options m_options;
    std::map<char, bool> m_hadDisc; // the watcher's thread only
    std::mutex m_lock;
    std::condition_variable_any m_wake; // the stop request ends the wait between looks
    std::jthread m_thread;
};

} // namespace cdrom
