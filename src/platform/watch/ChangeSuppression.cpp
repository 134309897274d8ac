/*
 * Keeps one entry per path in two hashes, one for exact paths and one for paths marked with
 * everything inside, all under one mutex. add and lift count a path's writers, and the last lift
 * starts a linger time; timed marks set an end time instead. isSuppressed looks at the path
 * itself, then at each folder above it among the inside marks.
 */
#include "ChangeSuppression.h"

#include <QDateTime>

#include <algorithm>
#include <iterator>

namespace {

QString withoutTrailingSlashes(QString path)
{
    // A lone "/" stays as it is, while "/a//" becomes "/a".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// A trailing "/" marks everything inside the folder as well.
bool marksInside(const QString &path)
{
    return path.endsWith(QLatin1Char('/'));
}

} // namespace

PathSuppressionList::PathSuppressionList(Clock clock)
    : m_clock(std::move(clock))
{}

int64_t PathSuppressionList::now() const
{
    // Without an injected clock, the wall clock in seconds is used.
    return m_clock ? m_clock() : QDateTime::currentSecsSinceEpoch();
}

PathSuppressionList::Entry *PathSuppressionList::find(const QString &path, bool inside)
{
    QHash<QString, Entry> &entries = inside ? m_inside : m_exact;
    const auto it = entries.find(path);
    return it == entries.end() ? nullptr : &it.value();
}

bool PathSuppressionList::activeAt(const QString &path, bool inside, int64_t time)
{
    const Entry *entry = find(path, inside);
    return entry && entry->activeAt(time);
}

void PathSuppressionList::sweep(int64_t time)
{
    for (QHash<QString, Entry> *entries : {&m_exact, &m_inside}) {
        for (auto it = entries->begin(); it != entries->end();)
            it = it->activeAt(time) ? std::next(it) : entries->erase(it);
    }
    // The next sweep waits until the table doubles: with 40 live entries left it runs again at 80,
    // never below 64.
    m_sweepAt = std::max<qsizetype>(64, 2 * (m_exact.size() + m_inside.size()));
}

void PathSuppressionList::add(const QString &path, int seconds)
{
    std::lock_guard lock(m_mutex);
    const int64_t time = now();
    if (m_exact.size() + m_inside.size() >= m_sweepAt)
        sweep(time); // expired marks go in batches: the cost per add stays constant
    const bool inside = marksInside(path);
    // operator[] makes an empty entry the first time a path is added.
    Entry &entry = (inside ? m_inside : m_exact)[withoutTrailingSlashes(path)];
    if (seconds > 0) {
        // A timed mark only extends: a 5-second mark after a 10-second one, at the same moment,
        // keeps the later end.
        entry.timedUntil = std::max(entry.timedUntil, time + seconds);
        return;
    }
    // A further writer of the same path, or one back within the linger time, joins it.
    ++entry.writers;
    // Set back to 0, so only the writer count keeps the entry active while writers run.
    entry.lingerUntil = 0;
}

void PathSuppressionList::lift(const QString &path)
{
    std::lock_guard lock(m_mutex);
    Entry *entry = find(withoutTrailingSlashes(path), marksInside(path));
    // A lift with no writer left, or of a path never added, changes nothing; only the last lift
    // starts the three-second linger.
    if (entry && entry->writers > 0 && --entry->writers == 0)
        entry->lingerUntil = now() + kLingerSeconds;
}

bool PathSuppressionList::isSuppressed(const QString &path)
{
    std::lock_guard lock(m_mutex);
    const int64_t time = now();
    const QString target = withoutTrailingSlashes(path);
    if (activeAt(target, false, time) || activeAt(target, true, time))
        return true;
    // Every folder above the path, up to "/", may be marked with everything inside it.
    if (!target.startsWith(QLatin1Char('/')))
        return false;
    // For "/a/b/c" this checks "/a/b", then "/a", then "/" among the inside marks.
    for (qsizetype slash = target.lastIndexOf(QLatin1Char('/')); slash >= 0;
         slash = slash == 0 ? -1 : target.lastIndexOf(QLatin1Char('/'), slash - 1)) {
        const QString folder = slash == 0 ? QStringLiteral("/") : target.left(slash);
        if (folder != target && activeAt(folder, true, time))
            return true;
    }
    return false;
}

PathSuppressionList &changeSuppression()
{
    static PathSuppressionList list;
    return list;
}

bool DisableNotificationsForPath(const QString &path, bool disable, bool query, int seconds)
{
    PathSuppressionList &list = changeSuppression();
    // With disable true the answer is whether the path is suppressed; with disable false, whether
    // it is not.
    if (query)
        return list.isSuppressed(path) ? disable : !disable;
    if (disable) {
        list.add(path, seconds);
        return true;
    }
    list.lift(path);
    return false;
}
