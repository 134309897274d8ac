#include "platform/SaveJournal.h"

#include "platform/DiskWrites.h"
#include "platform/Paths.h"
#include "platform/SaveSession.h"
#include "platform/Shell.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <zlib.h>

namespace {

constexpr char kMagic[8] = {'P', 'L', 'N', 'J', 'R', 'N', 'L', '2'};
// The magic; the file's file system, inode and length; its times of modification, of change and
// of birth (seconds and nanoseconds; a birth of 0, 0 when the file system keeps none); the count
// of regions and the length of the file's path, which follows.
constexpr qint64 kHeaderBytes = 8 + 3 * 8 + 6 * 8 + 4 + 4;
constexpr qint64 kRegionHeaderBytes = 8 + 8;
constexpr qint64 kSumBytes = 4;
constexpr qint64 kMaxPathBytes = 4096;
// What the largest save writes: every region's old and new bytes, and their headers.
constexpr qint64 kMaxJournalBytes = kHeaderBytes + kMaxPathBytes +
                                    qint64(SaveJournal::kMaxRegions) * kRegionHeaderBytes +
                                    2 * SaveJournal::kMaxRegionBytes + kSumBytes;
constexpr qint64 kWriteChunk = 1 << 20;
// Of the file's name, in the journal's: enough to tell whose it is.
constexpr qsizetype kNameBytes = 120;

template <typename T> void putNumber(QByteArray &out, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

template <typename T> T numberAt(const QByteArray &in, qint64 at)
{
    return qFromLittleEndian<T>(in.constData() + at);
}

// What tells a file apart from every other, whatever its path: its file system (by the id the
// system gives it, which outlives a reboot where the device's number may not) and its inode, and
// its time of birth, which a file made anew under a freed inode does not share.
struct Identity {
    quint64 fs = 0;
    quint64 inode = 0;
    qint64 born = 0; // seconds
    qint64 bornNs = 0;
    bool bornKnown = false;
};

bool identify(int fd, const struct stat &st, Identity &out)
{
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0)
        return false;
    quint64 id = 0;
    std::memcpy(&id, &fs.f_fsid, std::min(sizeof id, sizeof fs.f_fsid));
    out.fs = id != 0 ? id : quint64(st.st_dev);
    out.inode = quint64(st.st_ino);
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
        out.born = sx.stx_btime.tv_sec;
        out.bornNs = sx.stx_btime.tv_nsec;
        out.bornKnown = true;
    }
    return true;
}

QByteArray journalFolder()
{
    const QString settings = platform::settingsFolder();
    return settings.isEmpty() ? QByteArray() : QFile::encodeName(settings) + "journals";
}

// The start of the names of a file's journals: its identity. The file's name follows.
QByteArray namePrefix(const Identity &id)
{
    return QByteArray::number(id.fs, 16) + '-' + QByteArray::number(id.inode, 16) + '-';
}

// The names in the journals' folder that start with `prefix`.
std::vector<QByteArray> namesWith(const QByteArray &folder, const QByteArray &prefix)
{
    std::vector<QByteArray> out;
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return out;
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, prefix.constData(), size_t(prefix.size())) == 0)
            out.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return out;
}

int syncFolder(const QByteArray &folder)
{
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int error = dir < 0 ? errno : DiskWrites::syncAll(dir);
    if (dir >= 0)
        ::close(dir);
    return error == EINVAL ? 0 : error; // a file system that cannot flush a folder
}

// Makes the journals' folder, its name flushed into its parent's; 0 or an errno value.
int makeFolder(const QByteArray &folder)
{
    if (::mkdir(folder.constData(), 0700) == 0)
        return syncFolder(folderOf(folder));
    if (errno == EEXIST)
        return 0;
    if (errno != ENOENT)
        return errno;
    if (!QDir().mkpath(QFile::decodeName(folderOf(folder))))
        return EACCES;
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
        return errno;
    return syncFolder(folderOf(folder));
}

// Writes the journal through the disk gate in steps of a megabyte, summing what it writes.
class Writer {
public:
    explicit Writer(int fd)
        : m_fd(fd)
    {}

    int add(const char *data, qint64 size)
    {
        m_sum = ::crc32(m_sum, reinterpret_cast<const Bytef *>(data), uInt(size));
        if (m_buffer.size() + size > kWriteChunk) {
            if (const int error = flush())
                return error;
        }
        if (size > kWriteChunk) {
            const int error = DiskWrites::write(m_fd, data, size_t(size), off_t(m_at));
            m_at += size;
            return error;
        }
        m_buffer.append(data, size);
        return 0;
    }
    int add(const QByteArray &bytes) { return add(bytes.constData(), bytes.size()); }

    int finish()
    {
        QByteArray sum;
        putNumber<quint32>(sum, quint32(m_sum));
        m_buffer += sum;
        return flush();
    }

private:
    int flush()
    {
        if (m_buffer.isEmpty())
            return 0;
        const int error = DiskWrites::write(m_fd, m_buffer.constData(), size_t(m_buffer.size()), off_t(m_at));
        m_at += m_buffer.size();
        m_buffer.clear();
        return error;
    }

    int m_fd;
    qint64 m_at = 0;
    uLong m_sum = ::crc32(0L, Z_NULL, 0);
    QByteArray m_buffer;
};

// A journal read back, checked against its sum. Its regions point into its bytes.
struct Read {
    QByteArray bytes;
    Identity id;
    qint64 length = 0;
    struct timespec modified {};
    struct timespec changed {};
    QByteArray path;
    struct RegionAt {
        qint64 pos = 0;
        qint64 length = 0;
        qint64 at = 0; // of its old bytes in the journal; the new ones follow
        const char *before(const QByteArray &b) const { return b.constData() + at; }
        const char *after(const QByteArray &b) const { return b.constData() + at + length; }
    };
    std::vector<RegionAt> regions;
};

// Reads and checks the journal open as `fd`, of `size` bytes. Its header is checked before the
// rest is read: a journal that says more than any save writes costs no more than that.
bool readJournal(int fd, qint64 size, Read &out)
{
    if (size < kHeaderBytes + kSumBytes || size > kMaxJournalBytes)
        return false;
    QByteArray header(kHeaderBytes, Qt::Uninitialized);
    if (readExactly(fd, header.data(), header.size(), 0) != 0 ||
        std::memcmp(header.constData(), kMagic, sizeof kMagic) != 0)
        return false;
    const quint32 count = numberAt<quint32>(header, kHeaderBytes - 8);
    const quint32 pathBytes = numberAt<quint32>(header, kHeaderBytes - 4);
    if (count > SaveJournal::kMaxRegions || pathBytes > kMaxPathBytes ||
        size < kHeaderBytes + pathBytes + qint64(count) * kRegionHeaderBytes + kSumBytes)
        return false;
    out.bytes.resize(size);
    if (readExactly(fd, out.bytes.data(), size, 0) != 0)
        return false;
    const QByteArray &b = out.bytes;
    const uLong sum = ::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(b.constData()),
                              uInt(size - kSumBytes));
    if (numberAt<quint32>(b, size - kSumBytes) != quint32(sum))
        return false;
    out.id.fs = numberAt<quint64>(b, 8);
    out.id.inode = numberAt<quint64>(b, 16);
    out.length = numberAt<qint64>(b, 24);
    out.modified = {time_t(numberAt<qint64>(b, 32)), long(numberAt<qint64>(b, 40))};
    out.changed = {time_t(numberAt<qint64>(b, 48)), long(numberAt<qint64>(b, 56))};
    out.id.born = numberAt<qint64>(b, 64);
    out.id.bornNs = numberAt<qint64>(b, 72);
    out.id.bornKnown = out.id.born != 0 || out.id.bornNs != 0;
    out.path = b.mid(kHeaderBytes, pathBytes);
    if (out.length < 0)
        return false;
    qint64 at = kHeaderBytes + pathBytes;
    const qint64 end = size - kSumBytes;
    qint64 total = 0;
    for (quint32 i = 0; i < count; ++i) {
        if (end - at < kRegionHeaderBytes)
            return false;
        const qint64 pos = numberAt<qint64>(b, at);
        const qint64 length = numberAt<qint64>(b, at + 8);
        at += kRegionHeaderBytes;
        if (pos < 0 || length <= 0 || length > (end - at) / 2 || pos > out.length - length)
            return false;
        total += length;
        if (total > SaveJournal::kMaxRegionBytes)
            return false;
        out.regions.push_back({pos, length, at});
        at += 2 * length;
    }
    return at == end;
}

bool sameTime(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Removes a journal that cannot be applied. A journal that cannot be removed stays: it is checked
// the same way, and dropped again, at the next open.
SaveJournal::Recovery drop(const QByteArray &journal, const QByteArray &file, const QByteArray &why)
{
    qWarning("the save journal '%s' of '%s' was left unapplied: %s", journal.constData(), file.constData(),
             why.constData());
    if (const int error = DiskWrites::removeName(journal.constData()); error && error != ENOENT)
        qWarning("the save journal '%s' cannot be removed: %s", journal.constData(), strerrordesc_np(error));
    return SaveJournal::Recovery::Dropped;
}

// Applies one journal of the file `fd` (whose status and identity are given) found at `journal`.
SaveJournal::Recovery apply(const QByteArray &path, int fd, const struct stat &file, const Identity &id,
                            const QByteArray &journal)
{
    using Recovery = SaveJournal::Recovery;
    const int jfd = ::open(journal.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (jfd < 0)
        return Recovery::None;
    struct CloseAtEnd {
        int fd;
        ~CloseAtEnd() { ::close(fd); }
    } closer{jfd};
    if (::flock(jfd, LOCK_EX | LOCK_NB) != 0)
        return Recovery::Busy;
    // Locked: no save is writing it. Still under that name (not ended meanwhile by its save, nor
    // another save's since)?
    struct stat held {};
    struct stat named {};
    if (::fstat(jfd, &held) != 0 || ::lstat(journal.constData(), &named) != 0 ||
        held.st_dev != named.st_dev || held.st_ino != named.st_ino)
        return Recovery::None;
    // Only a journal of our own says what goes into a file.
    if (held.st_uid != ::geteuid())
        return Recovery::None;
    Read read;
    if (!S_ISREG(held.st_mode) || !readJournal(jfd, held.st_size, read))
        return drop(journal, path, "it is no journal of a save, or was cut short or damaged");
    if (read.id.fs != id.fs || read.id.inode != id.inode ||
        (read.id.bornKnown && id.bornKnown && (read.id.born != id.born || read.id.bornNs != id.bornNs)))
        return drop(journal, path, "it belongs to another file");
    // Each byte of each region holds the old value or the new one: the save was cut short between
    // its writes. Anything else is another program's change, which stays.
    const QByteArray &b = read.bytes;
    std::vector<const Read::RegionAt *> pending;
    bool anyNew = false;
    for (const Read::RegionAt &region : read.regions) {
        if (region.pos + region.length > file.st_size)
            return drop(journal, path, "the file was cut short by another program since");
        QByteArray now(region.length, Qt::Uninitialized);
        if (readExactly(fd, now.data(), now.size(), region.pos) != 0)
            return Recovery::Failed;
        if (std::memcmp(now.constData(), region.after(b), size_t(region.length)) == 0) {
            anyNew = true;
            continue;
        }
        for (qint64 i = 0; i < region.length; ++i) {
            const char c = now[i];
            if (c != region.before(b)[i] && c != region.after(b)[i])
                return drop(journal, path,
                            anyNew || !pending.empty()
                                ? "another program changed the file since; it holds part of the save"
                                : "another program changed the file since");
            anyNew = anyNew || c != region.before(b)[i];
        }
        pending.push_back(&region);
    }
    // Old bytes everywhere: either no write of the save was made, the file then as the save found
    // it, or another program wrote it since (a backup copied back over it, a file made anew),
    // which no system call can set its time of change back for.
    if (!anyNew && (file.st_size != read.length || !sameTime(file.st_mtim, read.modified) ||
                    !sameTime(file.st_ctim, read.changed)))
        return drop(journal, path,
                    "another program wrote the file since; it is left as that program left it");
    for (const Read::RegionAt *region : pending) {
        if (const int error =
                DiskWrites::write(fd, region->after(b), size_t(region->length), off_t(region->pos))) {
            qWarning("a save of '%s' that did not end cannot be finished: %s", path.constData(),
                     strerrordesc_np(error));
            return Recovery::Failed;
        }
    }
    if (!pending.empty()) {
        if (const int error = DiskWrites::syncData(fd)) {
            qWarning("a save of '%s' that did not end cannot be flushed: %s", path.constData(),
                     strerrordesc_np(error));
            return Recovery::Failed;
        }
    }
    if (const int error = DiskWrites::removeName(journal.constData()); error && error != ENOENT)
        qWarning("the save journal '%s' cannot be removed: %s", journal.constData(), strerrordesc_np(error));
    if (file.st_size > read.length)
        qInfo("'%s' grew since its save was interrupted: the bytes added to it are kept", path.constData());
    qInfo("finished a save of '%s' that a crash or a kill had interrupted", path.constData());
    return Recovery::Finished;
}

} // namespace

SaveJournal::~SaveJournal()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int SaveJournal::begin(const QByteArray &path, int fd, const std::vector<Region> &regions)
{
    struct stat file {};
    Identity id;
    if (::fstat(fd, &file) != 0 || !identify(fd, file, id))
        return errno;
    const QByteArray folder = journalFolder();
    if (folder.isEmpty())
        return EACCES; // no folder of the program's own
    // The journal says whose it is: the file's identity, which finds it, then the file's name.
    QByteArray name = path.mid(path.lastIndexOf('/') + 1).left(kNameBytes);
    while (!name.isEmpty() && (uchar(name.back()) & 0xC0) == 0x80)
        name.chop(1); // no half of a character
    if (!name.isEmpty() && (uchar(name.back()) & 0x80))
        name.chop(1);
    const QByteArray prefix = namePrefix(id);
    m_path = folder + '/' + prefix + name;
    if (const int error = makeFolder(folder))
        return error;
    // A kill between making a journal under a temporary name and naming it leaves that name.
    static std::once_flag swept;
    std::call_once(swept,
                   [&folder] { platform::removeStaleFiles(QFile::decodeName(folder), isSaveTempName); });
    // Written unnamed, or under a save's temporary name where the file system has no unnamed
    // files, and named only once whole: a journal under its own name is always complete, and
    // locked by its save from the start.
    QByteArray tempName;
    if (!platform::shellTestSeam().forceNamedTemp.load())
        m_fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
            tempName = saveTempPathIn(folder);
            m_fd = platform::createInUseFile(tempName, 0600);
            if (m_fd < 0 && errno != EEXIST)
                return errno;
        }
        if (m_fd < 0)
            return EEXIST;
    } else {
        ::flock(m_fd, LOCK_EX | LOCK_NB);
    }
    const auto failed = [&](int error) {
        if (!tempName.isEmpty())
            ::unlink(tempName.constData());
        ::close(m_fd);
        m_fd = -1;
        return error;
    };
    char *real = ::realpath(path.constData(), nullptr);
    const QByteArray where = real ? QByteArray(real) : path;
    std::free(real);
    QByteArray header(kMagic, sizeof kMagic);
    putNumber<quint64>(header, id.fs);
    putNumber<quint64>(header, id.inode);
    putNumber<qint64>(header, qint64(file.st_size));
    for (const struct timespec &t : {file.st_mtim, file.st_ctim}) {
        putNumber<qint64>(header, qint64(t.tv_sec));
        putNumber<qint64>(header, qint64(t.tv_nsec));
    }
    putNumber<qint64>(header, id.bornKnown ? id.born : 0);
    putNumber<qint64>(header, id.bornKnown ? id.bornNs : 0);
    putNumber<quint32>(header, quint32(regions.size()));
    putNumber<quint32>(header, quint32(std::min<qsizetype>(where.size(), kMaxPathBytes)));
    header += where.left(kMaxPathBytes);
    Writer writer(m_fd);
    int error = writer.add(header);
    for (auto region = regions.begin(); !error && region != regions.end(); ++region) {
        QByteArray head;
        putNumber<qint64>(head, region->pos);
        putNumber<qint64>(head, region->before.size());
        error = writer.add(head);
        if (!error)
            error = writer.add(region->before);
        if (!error)
            error = writer.add(region->after);
    }
    if (!error)
        error = writer.finish();
    if (!error)
        error = DiskWrites::syncAll(m_fd);
    if (!error)
        error = DiskWrites::link(m_fd, m_path.constData());
    if (error == EEXIST) {
        // A live save of the file holds a journal under that name, or something else stands there.
        const int other = ::open(m_path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (other >= 0 && ::flock(other, LOCK_EX | LOCK_NB) != 0)
            error = EBUSY;
        if (other >= 0)
            ::close(other);
    }
    if (error)
        return failed(error);
    if (!tempName.isEmpty()) {
        // The journal has its own name now; a temporary name left by a failure here is a
        // leftover that the next sweep removes.
        (void)DiskWrites::removeName(tempName.constData());
    }
    // The file may go by other names (links), each giving the journal another: one save at a time.
    for (const QByteArray &other : namesWith(folder, prefix)) {
        if (folder + '/' + other == m_path)
            continue;
        const int held =
            ::open((folder + '/' + other).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        const bool live = held >= 0 && ::flock(held, LOCK_EX | LOCK_NB) != 0;
        if (held >= 0)
            ::close(held);
        if (live) {
            ::unlink(m_path.constData());
            return failed(EBUSY);
        }
    }
    // The journal's name must be on the disk before the file changes.
    if (const int error = syncFolder(folder)) {
        ::unlink(m_path.constData());
        return failed(error);
    }
    return 0;
}

int SaveJournal::end()
{
    if (m_fd < 0)
        return 0;
    const int error = DiskWrites::removeName(m_path.constData());
    ::close(m_fd);
    m_fd = -1;
    return error;
}

SaveJournal::Recovery SaveJournal::recover(const QByteArray &path)
{
    const QByteArray folder = journalFolder();
    // No journal was ever made: the cost of one failed open.
    if (folder.isEmpty() || ::access(folder.constData(), F_OK) != 0)
        return Recovery::None;
    struct stat file {};
    if (::stat(path.constData(), &file) != 0 || !S_ISREG(file.st_mode))
        return Recovery::None;
    struct statfs fs {};
    if (::statfs(path.constData(), &fs) != 0)
        return Recovery::None;
    // The identity is taken again from the file opened; here only whether a journal may be there.
    quint64 fsid = 0;
    std::memcpy(&fsid, &fs.f_fsid, std::min(sizeof fsid, sizeof fs.f_fsid));
    Identity guess;
    guess.fs = fsid != 0 ? fsid : quint64(file.st_dev);
    guess.inode = quint64(file.st_ino);
    if (namesWith(folder, namePrefix(guess)).empty())
        return Recovery::None;
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        qWarning("'%s' was left by a save that did not end, and cannot be written to finish it: %s",
                 path.constData(), strerrordesc_np(errno));
        return Recovery::Failed;
    }
    const Recovery done = recover(path, fd);
    ::close(fd);
    return done;
}

SaveJournal::Recovery SaveJournal::recover(const QByteArray &path, int fd)
{
    struct stat file {};
    Identity id;
    if (::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode) || !identify(fd, file, id))
        return Recovery::None;
    const QByteArray folder = journalFolder();
    if (folder.isEmpty())
        return Recovery::None;
    Recovery result = Recovery::None;
    // One journal a save; a file with several names may have been left one under each by saves
    // killed in turn, the newest of them holding what the file holds.
    for (const QByteArray &name : namesWith(folder, namePrefix(id))) {
        const Recovery done = apply(path, fd, file, id, folder + '/' + name);
        if (done == Recovery::Finished && ::fstat(fd, &file) != 0)
            return Recovery::Failed;
        if (done != Recovery::None && result != Recovery::Finished)
            result = done;
    }
    return result;
}
