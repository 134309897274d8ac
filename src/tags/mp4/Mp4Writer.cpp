#include "Mp4Writer.h"

#include "Mp4Atoms.h"
#include "Mp4Properties.h"
#include "platform/save/DiskWrites.h"
#include "platform/save/SaveSession.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

thread_local Mp4WritePlan t_mp4WritePlan;

namespace {

// Seconds from 1904-01-01, the MP4 epoch, to 1970-01-01.
constexpr uint64_t kMp4EpochOffset = 2082844800;
// Writes of at most this many bytes are headers, taken to reach the disk whole or not at all.
constexpr qsizetype kHeaderWrite = 16;

// The file's writes, in order, within the thread's write budget. Every write goes through
// DiskWrites and is checked; a failure stops all later writes. Each change keeps the bytes it
// changes first, so that a failure at any step can put the whole file back as it was.
class FileWriter {
public:
    FileWriter(int fd, const struct stat &opened)
        : m_fd(fd)
        , m_length(opened.st_size)
        , m_openedLength(opened.st_size)
        , m_modified(opened.st_mtim)
    {}

    bool write(qint64 offset, const QByteArray &bytes)
    {
        if (m_failed)
            return false;
        Mp4WritePlan &plan = t_mp4WritePlan;
        plan.writeSizes.push_back(bytes.size());
        qsizetype count = bytes.size();
        if (plan.writeBudget >= 0 && plan.writeBudget < count) {
            m_interrupted = true;
            count = count <= kHeaderWrite ? 0 : qsizetype(plan.writeBudget);
        }
        if (count > 0) {
            if (!keep(offset, bytes.size()))
                return false;
            m_touched = true; // a write that fails may still have put part of its bytes
            m_length = std::max(m_length, offset + qint64(bytes.size()));
            if (const int error = DiskWrites::write(m_fd, bytes.constData(), size_t(count), off_t(offset)))
                return fail(error);
        }
        if (plan.writeBudget >= 0)
            plan.writeBudget -= count;
        if (m_interrupted)
            m_failed = true;
        return !m_failed;
    }

    bool sync()
    {
        if (m_failed)
            return false;
        const int error = DiskWrites::syncData(m_fd);
        return error == 0 || fail(error);
    }

    bool truncate(qint64 length)
    {
        if (m_failed)
            return false;
        t_mp4WritePlan.writeSizes.push_back(0);
        if (t_mp4WritePlan.writeBudget == 0) { // the crash came just before the cut
            m_interrupted = m_failed = true;
            return false;
        }
        if (length < m_length && !keep(length, m_length - length))
            return false;
        m_touched = true;
        m_length = length;
        if (const int error = DiskWrites::truncate(m_fd, off_t(length)))
            return fail(error);
        return true;
    }

    // After a failed step (not an interruption: a crash leaves what it leaves), puts every byte
    // the save changed back, last change first, cuts what it appended, and gives the file its
    // old time. Undone in that order the file stays readable throughout: the old "moov" is
    // shown again only once the new one is hidden. True when the file is as it was.
    bool putBack()
    {
        if (m_interrupted || !m_touched)
            return false;
        bool restored = true;
        for (auto undo = m_undo.rbegin(); undo != m_undo.rend(); ++undo)
            restored = DiskWrites::write(m_fd, undo->second.constData(), size_t(undo->second.size()),
                                         off_t(undo->first)) == 0 &&
                       restored;
        restored = DiskWrites::truncate(m_fd, off_t(m_openedLength)) == 0 && restored;
        if (restored)
            restored = DiskWrites::restoreModified(m_fd, m_modified) == 0;
        restored = DiskWrites::syncData(m_fd) == 0 && restored;
        if (restored)
            m_touched = false;
        return restored;
    }

    bool touched() const { return m_touched; }
    QString reason() const
    {
        if (m_tooLarge > 0)
            return QStringLiteral("the %1 MB it would change are too many to keep while it is saved")
                .arg((m_tooLarge + (1 << 19)) >> 20);
        return m_interrupted ? QStringLiteral("the save was interrupted")
                             : QString::fromUtf8(strerrordesc_np(m_errno));
    }

private:
    // Keeps the bytes the file holds at [offset, offset + size) before they change. Appended
    // bytes hold nothing: the final cut takes them away.
    bool keep(qint64 offset, qint64 size)
    {
        const qint64 end = std::min(offset + size, m_length);
        if (offset >= end)
            return true;
        // The most a save changes is a "moov" and its cover, or what an interrupted save left past
        // the last atom: more than any of those would be is not held in memory, and not changed.
        if (end - offset > kMostKept) {
            m_tooLarge = end - offset;
            return fail(0);
        }
        QByteArray old(end - offset, Qt::Uninitialized);
        if (const int error = readExactly(m_fd, old.data(), old.size(), offset))
            return fail(error == kReadShort ? EIO : error);
        m_undo.emplace_back(offset, std::move(old));
        return true;
    }

    bool fail(int error)
    {
        m_errno = error;
        m_failed = true;
        return false;
    }

    static constexpr qint64 kMostKept = qint64(256) << 20;

    int m_fd;
    qint64 m_length;       // the file's length as the changes so far make it
    qint64 m_openedLength; // and before them
    struct timespec m_modified;
    std::vector<std::pair<qint64, QByteArray>> m_undo; // old bytes, in the order changed
    int m_errno = 0;
    bool m_failed = false;
    bool m_interrupted = false;
    bool m_touched = false;
    qint64 m_tooLarge = 0; // the bytes a change would have had to keep, when too many
};

bool samePlaces(const std::vector<Mp4Place> &a, const std::vector<Mp4Place> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].type != b[i].type || a[i].offset != b[i].offset || a[i].size != b[i].size)
            return false;
    }
    return true;
}

// Atoms the new "moov" may be written over: free space, empty media data atoms (each save leaves
// one before its "moov"), and the "moov" atoms themselves.
bool reusable(const Mp4Place &p)
{
    return p.type == "free" || p.type == "skip" || p.type == "moov" ||
           (p.type == "mdat" && p.size == p.headerSize);
}

QByteArray typeOnly(const char *type)
{
    return QByteArray(type, 4);
}

QByteArray sizeField(quint64 size)
{
    QByteArray out;
    mp4PutU32(out, uint32_t(size));
    return out;
}

// How much of `spare` bytes of free space after the new "moov" a save keeps as padding for the
// next one, in a file of `mediaSize` bytes besides: all of it up to 10 KiB plus 1% of the file;
// beyond that 1 KiB plus 0.1% (the rule mutagen follows), the rest is given back.
qint64 keptPadding(qint64 spare, qint64 mediaSize)
{
    const qint64 most = 10 * 1024 + mediaSize / 100;
    const qint64 least = 1024 + mediaSize / 1000;
    if (spare <= most || spare - least < 8) // the given-back part needs a header of its own
        return spare;
    return least;
}

// The writes proper; the file is open and checked.
bool writeMoov(FileWriter &w, const Mp4Handle &handle, const QByteArray &moov)
{
    const std::vector<Mp4Place> &places = handle.places;
    const qint64 end = handle.dataEnd;
    const Mp4Place &live = places[size_t(handle.moovIndex)];

    // What an interrupted save left after the last atom goes first: no reader uses it.
    if (end < handle.fileSize && !(w.truncate(end) && w.sync()))
        return false;

    // An atom running "to the end of the file" would swallow what is appended: give it its size.
    // Later "moov" atoms are never read by players (the first one counts); they become free
    // space so that none of them comes to life when the live one is freed.
    bool changed = false;
    const Mp4Place &last = places.back();
    if (last.toEnd) {
        if (last.headerSize != 8 || quint64(last.size) > 0xFFFFFFFFu ||
            !w.write(last.offset, sizeField(last.size)))
            return false;
        changed = true;
    }
    for (size_t i = size_t(handle.moovIndex) + 1; i < places.size(); ++i) {
        if (places[i].type == "moov") {
            if (!w.write(places[i].offset + 4, typeOnly("free")))
                return false;
            changed = true;
        }
    }
    if (changed && !w.sync())
        return false;

    qint64 tail = end; // the reusable atoms at the end of the file start here
    for (size_t i = places.size(); i-- > 0 && reusable(places[i]);)
        tail = places[i].offset;
    const QByteArray emptyMdat = mp4Header("mdat", 8);
    const QByteArray content = emptyMdat + moov;

    // 1. The new moov past the end of the file, inside a free atom until it is whole (a "moov"
    //    cut short makes TagLib refuse the whole file), then shown behind an empty mdat header:
    //    players still read the old one, which comes first. A failure here takes the appended
    //    bytes away again.
    if (!w.write(end, mp4Header("free", quint64(content.size()))) || !w.write(end + 8, moov) || !w.sync() ||
        !w.write(end, emptyMdat) || !w.sync())
        return false;
    // 2. The old moov becomes free space in one header write; the new one is then the first.
    const bool freed = live.offset >= tail
                           ? w.write(tail, mp4Header("free", quint64(end - tail)))
                           : w.write(live.offset + 4, typeOnly("free")) &&
                                 (tail >= end || w.write(tail, mp4Header("free", quint64(end - tail))));
    if (!freed || !w.sync())
        return false;
    // 3. When the new moov fits into the freed room, it moves there (hidden inside the free atom
    //    until its empty mdat header is written) and the copy at the end is cut off. A gap too
    //    small for a free atom of its own, or a room beyond 32-bit sizes, keeps the copy at the end.
    const qint64 room = end - tail;
    const qint64 length = content.size();
    if (room == 0 || room > 0xFFFFFFFFLL || (length != room && length + 8 > room))
        return true;
    //    Room beyond a padding of its own goes back to the disk (a removed cover of megabytes
    //    would otherwise stay as free space): it is made a free atom of its own first, so that
    //    the file is whole before and after the cut that ends it with the copy.
    const qint64 spare = room - length;
    const qint64 kept = keptPadding(spare, tail);
    QByteArray hidden = moov;
    if (kept > 0)
        hidden += mp4Header("free", quint64(kept));
    if (spare > kept)
        hidden += mp4Header("free", quint64(spare - kept));
    return w.write(tail + 8, hidden) && w.sync() && w.write(tail, emptyMdat) && w.sync() &&
           w.truncate(tail + length + kept) && w.sync();
}

} // namespace

bool MP4WriteInPlace(Mp4Handle &handle, const QString &path, QString *why, bool *touched,
                     const Mp4ReadBack &readBack)
{
    *touched = false;
    if (handle.moovIndex < 0) {
        *why = QStringLiteral("it has no \"moov\" atom");
        return false;
    }
    if (!handle.structureProblem.isEmpty()) {
        *why = handle.structureProblem;
        return false;
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        *why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat st {};
    std::vector<Mp4Place> places;
    QString problem;
    qint64 dataEnd = 0;
    if (::fstat(fd, &st) != 0 || FileStamp::of(st) != handle.stamp || st.st_size != handle.fileSize ||
        !MP4ReadPlaces(fd, handle.fileSize, places, &problem, &dataEnd) || dataEnd != handle.dataEnd ||
        !samePlaces(places, handle.places)) {
        ::close(fd);
        *why = QStringLiteral("it changed on disk since it was read");
        return false;
    }

    const uint64_t now = uint64_t(QDateTime::currentSecsSinceEpoch()) + kMp4EpochOffset;
    MP4SetModificationTime(handle.moov, now);
    QByteArray moov;
    handle.moov.write(moov);
    if (readBack && !readBack(moov, why)) {
        ::close(fd);
        return false;
    }

    t_mp4WritePlan.writeSizes.clear();
    FileWriter writer(fd, st);
    const bool written = writeMoov(writer, handle, moov);
    // A failure at any step, the new "moov" live or not, puts the file back as it was: the save
    // then has not happened, rather than happened in part.
    if (!written)
        writer.putBack();
    *touched = writer.touched();
    if (::close(fd) != 0 && written) {
        *why = QString::fromUtf8(strerrordesc_np(errno));
        return false;
    }
    if (!written)
        *why = writer.reason();
    return written;
}
