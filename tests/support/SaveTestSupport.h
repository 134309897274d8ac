#pragma once

// Shared by the suites of safe saving: folders for many quick saves, small file systems, and
// the files a save may leave beside the one it writes.
#include "TempDir.h"

#include "platform/files/Shell.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <linux/magic.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/vfs.h>
#include <unistd.h>

// The file's bytes; empty when it cannot be read.
inline QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A temporary folder in memory (/dev/shm) where the machine has one with room for a few
// hundred small files, so that the flushes of many saves cost nothing; on disk otherwise.
// Removed with its contents at the end.
class FastTempDir {
public:
    FastTempDir()
        : m_dir(inMemoryBase() + QStringLiteral("/plintor-test-XXXXXX"))
    {
        EXPECT_TRUE(m_dir.isValid());
    }
    QString path() const { return m_dir.path(); }
    QString path(const QString &name) const { return m_dir.filePath(name); }

private:
    static QString inMemoryBase()
    {
        struct statfs fs {};
        if (::statfs("/dev/shm", &fs) == 0 && fs.f_type == TMPFS_MAGIC && ::access("/dev/shm", W_OK) == 0 &&
            qint64(fs.f_bavail) * qint64(fs.f_bsize) > 16 * 1024 * 1024)
            return QStringLiteral("/dev/shm");
        return QDir::tempPath();
    }
    QTemporaryDir m_dir;
};

// A small tmpfs mounted on a temporary folder for one test, and taken away at the end.
// `mounted()` is false (with the reason) where the test may not mount file systems.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const char *size)
    {
        const QByteArray options = QByteArray("size=") + size + ",mode=0755";
        if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.constData()) == 0)
            m_mounted = true;
        else
            m_why = QString::fromUtf8(std::strerror(errno));
    }
    ~SmallFileSystem()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    QString why() const { return m_why; }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Fills the file system up, leaving about `free` bytes.
    bool fill(qint64 free) const
    {
        struct statfs fs {};
        if (::statfs(QFile::encodeName(m_dir.path()).constData(), &fs) != 0)
            return false;
        const qint64 available = qint64(fs.f_bavail) * qint64(fs.f_bsize);
        QFile filler(m_dir.filePath(QStringLiteral("filler-%1").arg(++m_fillers)));
        if (available <= free)
            return true;
        return filler.open(QIODevice::WriteOnly) &&
               filler.write(QByteArray(available - free, 'f')) == available - free;
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_why;
    mutable int m_fillers = 0;
};

// Names in `folder` that a save left beside its file (temporary files of ours).
inline QStringList leftoverTemps(const QString &folder)
{
    return QDir(folder).entryList({QLatin1String(platform::kTempPrefix) + QLatin1Char('*')},
                                  QDir::Files | QDir::Hidden | QDir::System);
}

inline ino_t inodeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}
