#pragma once

#include <QHash>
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
    // One path's suppression: its writers, the linger after the last one lifted, and the
    // longest self-expiring mark. Kept per path (and per "inside" form), so that a list
    // holding the paths of a long batch of moves answers in constant time.
    struct Entry {
        int writers = 0;
        int64_t lingerUntil = 0; // seconds since 1970; 0 while writers are at work
        int64_t timedUntil = 0;  // seconds since 1970
        bool activeAt(int64_t time) const { return writers > 0 || lingerUntil >= time || timedUntil >= time; }
    };
    int64_t now() const;
    Entry *find(const QString &path, bool inside);
    bool activeAt(const QString &path, bool inside, int64_t time);
    void sweep(int64_t time);

    Clock m_clock;
    std::mutex m_mutex;
    QHash<QString, Entry> m_exact;  // by path without trailing "/"
    QHash<QString, Entry> m_inside; // marked with a trailing "/": everything inside too
    qsizetype m_sweepAt = 64;
};

// The program-wide list every writer and the file list's change handling share.
PathSuppressionList &changeSuppression();

// With `query`: whether a change of `path` is suppressed (answered as `disable` when it is, else
// as !disable). Without: `disable` starts a suppression (lasting `seconds` when not 0), !disable
// lifts one. Callable from any thread.
bool DisableNotificationsForPath(const QString &path, bool disable, bool query, int seconds);
