#pragma once

// Makes up what the system tells the save journal of a file's place (its device number, inode and
// birth, its file system's UUID and mount point), as the same disk attached again as another
// device, a clone of it mounted beside the original, or another disk would tell it.
#include "platform/save/SaveJournal.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

namespace FilePlaces {

struct Place {
    quint64 device = 0;
    quint64 inode = 0;
    QByteArray uuid;
    QString mountPoint;
    std::optional<std::pair<qint64, qint64>> born; // as the file's own when not given
};

// From now on the file at `path` (as it is now: its device and inode) is told to be at `place`.
inline void set(const QString &path, const Place &place)
{
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    FilePlaceSeam &seam = filePlaceSeam();
    std::lock_guard lock(seam.mutex);
    std::erase_if(seam.places, [&](const FilePlaceSeam::Place &p) {
        return p.realDevice == st.st_dev && p.realInode == st.st_ino;
    });
    seam.places.push_back({st.st_dev, st.st_ino, place.device, place.inode, place.born, place.uuid,
                           QFile::encodeName(place.mountPoint)});
}

// The file's birth as the system gives it.
inline std::pair<qint64, qint64> bornOf(const QString &path)
{
    struct statx sx {};
    EXPECT_EQ(::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_BTIME, &sx), 0);
    return {sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec};
}

// Every file is told its own place again.
inline void clear()
{
    FilePlaceSeam &seam = filePlaceSeam();
    std::lock_guard lock(seam.mutex);
    seam.places.clear();
}

// Clears the made-up places at the end of a scope.
struct Reset {
    ~Reset() { clear(); }
};

} // namespace FilePlaces
