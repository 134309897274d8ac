/*
 * Keeps a mutex-guarded list of two kinds of suppression entry: counted writer entries, which
 * linger after their last lift, and timed entries, which simply expire. isSuppressed prunes
 * expired entries as it scans. DisableNotificationsForPath maps a flag-style call onto the one
 * shared list.
 */
#include "ChangeSuppression.h"

#include <QDateTime>

namespace {

QString withoutTrailingSlashes(QString path)
{
    // Stops at one character, so "/" stays the root rather than becoming empty.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// Whether the entry `covering` covers `path`: the same path, or with a trailing "/" anything
// inside it.
bool covers(const QString &covering, const QString &path)
{
    const bool inside = covering.endsWith(QLatin1Char('/'));
    const QString folder = withoutTrailingSlashes(covering);
    const QString target = withoutTrailingSlashes(path);
    if (target == folder)
        return true;
    if (!inside)
        return false;
    // The root entry "/" covers every absolute path. Otherwise "/music/" covers "/music/a.mp3" but
    // not "/musical", since the next character must be '/'.
    if (folder == QLatin1String("/"))
        return target.startsWith(QLatin1Char('/'));
    return target.size() > folder.size() && target.startsWith(folder) &&
           target.at(folder.size()) == QLatin1Char('/');
}

} // namespace

PathSuppressionList::PathSuppressionList(Clock clock)
    : m_clock(std::move(clock))
{}

int64_t PathSuppressionList::now() const
{
    return m_clock ? m_clock() : QDateTime::currentSecsSinceEpoch();
}

void PathSuppressionList::add(const QString &path, int seconds)
{
    std::lock_guard lock(m_mutex);
    // A timed entry is always a new one with no writers; it is never merged with a writer's entry,
    // and lift never touches it.
    if (seconds > 0) {
        m_entries.push_back({path, 0, now() + seconds});
        return;
    }
    for (Entry &entry : m_entries) {
        if (entry.path == path && (entry.writers > 0 || entry.expiry != 0)) {
            // A lingering entry past its expiry is skipped and left for isSuppressed to erase, so
            // a new entry is added instead.
            if (entry.writers > 0 || entry.expiry >= now()) {
                // A second writer of the same path, or a writer back within the linger time.
                ++entry.writers;
                entry.expiry = 0;
                return;
            }
        }
    }
    m_entries.push_back({path, 1, 0});
}

void PathSuppressionList::lift(const QString &path)
{
    std::lock_guard lock(m_mutex);
    for (Entry &entry : m_entries) {
        // Only the first entry of the path that has writers is counted down; lifting a path
        // without one does nothing.
        if (entry.path == path && entry.writers > 0) {
            if (--entry.writers == 0)
                entry.expiry = now() + kLingerSeconds;
            return;
        }
    }
}

bool PathSuppressionList::isSuppressed(const QString &path)
{
    std::lock_guard lock(m_mutex);
    const int64_t time = now();
    bool suppressed = false;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        // An entry expires only strictly after its expiry: one set to expire at second T still
        // suppresses during T.
        if (it->writers == 0 && it->expiry < time) {
            it = m_entries.erase(it);
            continue;
        }
        // Scanning goes on after a match, so every expired entry is erased.
        suppressed = suppressed || covers(it->path, path);
        ++it;
    }
    return suppressed;
}

PathSuppressionList &changeSuppression()
{
    static PathSuppressionList list;
    return list;
}

bool DisableNotificationsForPath(const QString &path, bool disable, bool query, int seconds)
{
    PathSuppressionList &list = changeSuppression();
    // With disable true this returns true when the path is suppressed; with disable false, true
    // when it is not.
    if (query)
        return list.isSuppressed(path) ? disable : !disable;
    if (disable) {
        list.add(path, seconds);
        return true;
    }
    list.lift(path);
    return false;
}
