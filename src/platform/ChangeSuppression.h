#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

// The paths whose change notifications are our own doing: every writer suppresses the path it
// touches before it starts and lifts the suppression when done; the suppression then lingers a
// few seconds, for the notifications that arrive late. A path ending in "/" covers everything
// inside it as well. Suppressions of one path are counted, so that of two writers of the same
// file the first to finish does not end the other's. Thread-safe.
class PathSuppressionList {
public:
    using Clock = std::function<int64_t()>; // seconds since 1970

    static constexpr int64_t kLingerSeconds = 3;

    explicit PathSuppressionList(Clock clock = {});

    // A writer starts (`seconds` 0: until lifted) or marks the path for `seconds` seconds.
    void add(const QString &path, int seconds = 0);
    // A writer of exactly this path is done; the last one starts the linger time.
    void lift(const QString &path);
    // Whether a change of `path` is our own.
    bool isSuppressed(const QString &path);

private:
    struct Entry {
        QString path;
        int writers = 0;    // writers still at work; 0 for a self-expiring entry
        int64_t expiry = 0; // seconds since 1970; 0 while writers are at work
    };
    int64_t now() const;

    Clock m_clock;
    std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

// The program-wide list every writer and the file list's change handling share.
PathSuppressionList &changeSuppression();

// With `query`: whether a change of `path` is suppressed (answered as `disable` when it is, else
// as !disable). Without: `disable` starts a suppression (lasting `seconds` when not 0), !disable
// lifts one. Callable from any thread.
bool DisableNotificationsForPath(const QString &path, bool disable, bool query, int seconds);
