/*
 * Opens two files named after one base in the settings folder and takes flock locks on them. The
 * constructor opens both; enterStart and leaveStart take and release the start lock, tryRun takes
 * the run lock without waiting, and waitRun blocks for it. Each lock call is retried when a signal
 * interrupts it.
 */
#include "InstanceLock.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Opens or creates the file so that only this user can read and write it. It returns -1 with a
// warning when that fails, and the lock calls then treat the file as having nothing to lock.
int openLockFile(const QString &path)
{
    int fd;
    do
        fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        qWarning("cannot open %s: %s", qPrintable(path), qPrintable(qt_error_string(errno)));
    return fd;
}

// A signal that interrupts the wait does not end it.
bool lock(int fd, int operation)
{
    // A file that could not be opened holds no lock, so the call succeeds at once.
    if (fd < 0)
        return true;
    int result;
    do
        result = ::flock(fd, operation);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

} // namespace

InstanceLock::InstanceLock(const QString &folder)
{
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return;
    const QString base = QDir(folder).filePath(QStringLiteral("Plintor"));
    m_start = openLockFile(base + QStringLiteral(".starting"));
    m_run = openLockFile(base + QStringLiteral(".running"));
}

InstanceLock::~InstanceLock()
{
    if (m_start >= 0)
        ::close(m_start);
    if (m_run >= 0)
        ::close(m_run);
}

void InstanceLock::enterStart()
{
    if (!lock(m_start, LOCK_EX))
        qWarning("cannot wait for another start: %s", qPrintable(qt_error_string(errno)));
}

void InstanceLock::leaveStart()
{
    lock(m_start, LOCK_UN);
}

bool InstanceLock::tryRun()
{
    if (lock(m_run, LOCK_EX | LOCK_NB))
        return true;
    // The non-blocking attempt fails with EWOULDBLOCK only when another process holds the run
    // lock.
    if (errno == EWOULDBLOCK)
        return false;
    // A file system without locks: the channel alone keeps programs apart there.
    qWarning("cannot lock the settings folder: %s", qPrintable(qt_error_string(errno)));
    return true;
}

void InstanceLock::waitRun()
{
    if (!lock(m_run, LOCK_EX))
        qWarning("cannot wait for the running program: %s", qPrintable(qt_error_string(errno)));
}
