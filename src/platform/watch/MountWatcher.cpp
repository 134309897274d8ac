/*
 * Keeps the set of mount points read from the process's mount table and reports how it changes.
 * The constructor opens /proc/self/mountinfo, reads it once and watches the descriptor for the
 * exception condition. Each activation calls reread, which reads the whole table again from its
 * start, parses the mount point of each line into a set and emits a signal for each difference
 * before storing the new set. If the file cannot be opened, no notifier is made and nothing is
 * ever reported.
 */
#include "MountWatcher.h"

#include "ChangeWatcher.h"

#include <QFile>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Mount points escape space, tab, line feed and backslash as three octal digits.
QString unescape(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // The bound makes sure three characters follow the backslash; for example "a\040b" becomes
        // "a b", since octal 040 is a space.
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int value = field.mid(i + 1, 3).toInt(&ok, 8);
            // toInt fails on a non-octal digit, so that backslash is copied unchanged; the limit
            // keeps the value within one byte.
            if (ok && value < 256) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QFile::decodeName(out);
}

QByteArray readAll(int fd)
{
    QByteArray bytes;
    // The same descriptor is read on every change, so it must go back to the start; without this,
    // read would find the end and the table would look empty.
    if (::lseek(fd, 0, SEEK_SET) < 0)
        return bytes;
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // Zero means the end was reached; an error also stops the loop, and the bytes read so far
        // are returned.
        if (got <= 0)
            break;
        bytes.append(buffer, got);
    }
    return bytes;
}

} // namespace

MountWatcher::MountWatcher(QObject *parent)
    : QObject(parent)
    , m_fd(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC))
{
    if (m_fd < 0)
        return;
    m_mounts = parseMountPoints(readAll(m_fd));
    // The kernel marks the table with an exceptional condition whenever it changes.
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Exception, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &MountWatcher::reread);
}

MountWatcher::~MountWatcher()
{
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

QSet<QString> MountWatcher::parseMountPoints(const QByteArray &mountInfo)
{
    QSet<QString> points;
    for (const QByteArray &line : mountInfo.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // The mount point is the fifth space-separated field; lines with fewer fields, such as the
        // empty one after the final line feed, are skipped.
        if (fields.size() > 4 && !fields[4].isEmpty())
            points.insert(unescape(fields[4]));
    }
    return points;
}

void MountWatcher::reread()
{
    if (m_fd < 0)
        return;
    const QSet<QString> now = parseMountPoints(readAll(m_fd));
    // Points are compared by path alone, so a file system that is unmounted and mounted again at
    // the same path between two readings reports nothing.
    for (const QString &gone : m_mounts) {
        if (!now.contains(gone))
            emit changed(ChangeDriveRemoved, gone, QString());
    }
    for (const QString &added : now) {
        if (!m_mounts.contains(added))
            emit changed(ChangeDriveAdded, added, QString());
    }
    m_mounts = now;
}
