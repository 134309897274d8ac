#include "SaveJournal.h"

#include "DiskWrites.h"
#include "SaveSession.h"
#include "platform/files/Paths.h"
#include "platform/files/Shell.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <zlib.h>

namespace {

constexpr char kMagic[8] = {'P', 'L', 'N', 'J', 'R', 'N', 'L', '3'};
// The journals of the version before: the magic, file system, inode, length, three times, the
// count of regions and the length of the path, which follows.
constexpr char kEarlierMagic[8] = {'P', 'L', 'N', 'J', 'R', 'N', 'L', '2'};
constexpr qint64 kEarlierHeaderBytes = 8 + 3 * 8 + 6 * 8 + 4 + 4;
// The magic; the file's key (its inode) and length; its times of modification, of change and of
// birth (seconds and nanoseconds; a birth of 0, 0 when the file system keeps none); the device it
// was reached through; the count of regions and the lengths of the file's path, its file system's
// key and its mount point, which follow in that order.
constexpr qint64 kHeaderBytes = 8 + 2 * 8 + 6 * 8 + 8 + 4 * 4;
// A region's position, length and kind (its pass, with kStep for a step; kCleared for zeros). A
// version before steps refuses a journal that holds one as damaged, leaving the file as the kill did.
constexpr qint64 kRegionHeaderBytes = 8 + 8 + 8;
constexpr quint64 kCleared = 0x100;
constexpr quint64 kStep = 0x200;
// The passes of the regions written (SaveSession::Pass); cleared regions go after them all.
constexpr quint64 kLastPass = quint64(SaveSession::Pass::Between);
constexpr qint64 kSumBytes = 4;
constexpr qint64 kMaxPathBytes = 4096;
constexpr qint64 kJournalPage = 4096;
constexpr qint64 kMaxSumBytes =
    SaveJournal::kMaxClearedBytes / kJournalPage * 4 + qint64(SaveJournal::kMaxRegions) * 8;
// What the largest save writes: every region's old and new bytes, the sums of cleared pages, and
// their headers.
constexpr qint64 kMaxJournalBytes = kHeaderBytes + 3 * kMaxPathBytes +
                                    qint64(SaveJournal::kMaxRegions) * kRegionHeaderBytes +
                                    2 * SaveJournal::kMaxRegionBytes + kMaxSumBytes + kSumBytes;
constexpr qint64 kWriteChunk = 1 << 20;
// Of the file's name, in the journal's: enough to tell whose it is.
constexpr qsizetype kNameBytes = 120;
// File systems whose inode numbers are made up at each mount: a file there is known by its path.
constexpr long kMsdosMagic = 0x4d44;
constexpr long kExfatMagic = 0x2011BAB0;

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

quint32 crcOf(const char *data, qint64 size)
{
    return quint32(::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(data), uInt(size)));
}

// The pages of the file a region touches, each cut to the region.
qint64 pagesOf(qint64 pos, qint64 length)
{
    return (pos + length - 1) / kJournalPage - pos / kJournalPage + 1;
}

// What tells a file apart from every other, whatever its path, and where it is. The file system by
// what outlives a re-attach: its UUID where the system names one, else the id the system gives it
// (which on ext4 and btrfs comes from the UUID, and on XFS and FAT from the device number). The
// file by its inode (by its path within the file system where inode numbers are made up at each
// mount) and its time of birth, which a file made anew under a freed inode does not share. The
// place: the device it is reached through now and the mount point it lies under.
struct Identity {
    QByteArray fileSystem;
    // The key the version before gave the file system, where it was another: on a system without
    // UUID links it knew a disk by the id the system gives it (on XFS its device number), not yet by
    // the UUID the file system tells. Journals it left are found by that key too.
    QByteArray earlierFileSystem;
    quint64 file = 0;
    qint64 born = 0; // seconds
    qint64 bornNs = 0;
    bool bornKnown = false;
    quint64 device = 0;
    QByteArray mountPoint;
};

// The mount points of /proc/self/mountinfo, with their devices, escapes (\040) undone.
std::vector<std::pair<dev_t, QByteArray>> mounts()
{
    std::vector<std::pair<dev_t, QByteArray>> out;
    QFile info(QStringLiteral("/proc/self/mountinfo"));
    if (!info.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : info.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5)
            continue;
        const QList<QByteArray> numbers = fields[2].split(':');
        if (numbers.size() != 2)
            continue;
        QByteArray point;
        const QByteArray &raw = fields[4];
        for (qsizetype i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\\' && i + 3 < raw.size()) {
                point += char(raw.mid(i + 1, 3).toInt(nullptr, 8));
                i += 3;
            } else {
                point += raw[i];
            }
        }
        out.emplace_back(makedev(numbers[0].toUInt(), numbers[1].toUInt()), point);
    }
    return out;
}

bool isUnder(const QByteArray &path, const QByteArray &folder)
{
    return folder == "/" || path == folder || (path.startsWith(folder) && path[folder.size()] == '/');
}

// The mount point `path` (a real path) lies under: the deepest of the device's, else of any.
QByteArray mountPointOf(const QByteArray &path, dev_t device)
{
    QByteArray best;
    bool bestOfDevice = false;
    for (const auto &[dev, point] : mounts()) {
        if (!isUnder(path, point))
            continue;
        const bool ofDevice = dev == device;
        if ((ofDevice && !bestOfDevice) || (ofDevice == bestOfDevice && point.size() > best.size())) {
            best = point;
            bestOfDevice = ofDevice;
        }
    }
    return best;
}

// FS_IOC_GETFSUUID (Linux 6.8), which Debian 12's headers lack.
struct FsUuid {
    quint8 length;
    quint8 uuid[16];
};
constexpr unsigned long kGetFsUuid = _IOR(0x15, 0, FsUuid);

// The UUID of the file system of the file open as `fd`, on the block device `device`: as
// /dev/disk/by-uuid names the device, else as the file system itself tells it (XFS, ext4 and
// btrfs do; `toldByFileSystem` is then set), so that a system without udev (a container, a minimal system)
// still knows the disk attached again as another device. Empty where there is none.
QByteArray uuidOf(int fd, dev_t device, bool &toldByFileSystem)
{
    toldByFileSystem = false;
    QByteArray found;
    if (DIR *dir = ::opendir("/dev/disk/by-uuid")) {
        while (const dirent *entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            struct stat st {};
            if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISBLK(st.st_mode) &&
                st.st_rdev == device) {
                found = entry->d_name;
                break;
            }
        }
        ::closedir(dir);
    }
    if (!found.isEmpty())
        return found;
    FsUuid told {};
    if (::ioctl(fd, kGetFsUuid, &told) != 0 || told.length == 0 || told.length > sizeof told.uuid)
        return {};
    const QByteArray uuid(reinterpret_cast<const char *>(told.uuid), told.length);
    if (uuid.count('\0') == uuid.size())
        return {}; // a file system made without one
    toldByFileSystem = true;
    return uuid.toHex();
}

// A key of letters and digits: no separator of the journal's name can stand in it.
QByteArray keyOf(const QByteArray &text)
{
    QByteArray out;
    for (const char c : text) {
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))
            out += c;
        else if (c >= 'A' && c <= 'Z')
            out += char(c - 'A' + 'a');
    }
    return out;
}

quint64 hashOf(const QByteArray &bytes)
{
    quint64 h = 14695981039346656037ull; // FNV-1a: the same in every run, unlike qHash
    for (const char c : bytes)
        h = (h ^ uchar(c)) * 1099511628211ull;
    return h;
}

// The identity of the file open as `fd`, whose real path is `real` (links resolved).
bool identify(int fd, const QByteArray &real, Identity &out)
{
    struct stat st {};
    struct statfs fs {};
    if (::fstat(fd, &st) != 0 || ::fstatfs(fd, &fs) != 0)
        return false;
    out.device = quint64(st.st_dev);
    out.mountPoint = mountPointOf(real, st.st_dev);
    bool told = false;
    const QByteArray uuid = keyOf(uuidOf(fd, st.st_dev, told));
    quint64 fsid = 0;
    std::memcpy(&fsid, &fs.f_fsid, std::min(sizeof fsid, sizeof fs.f_fsid));
    const QByteArray systemsId =
        fsid != 0 ? 'f' + QByteArray::number(fsid, 16) : 'd' + QByteArray::number(quint64(st.st_dev), 16);
    out.fileSystem = !uuid.isEmpty() ? 'u' + uuid : systemsId;
    out.earlierFileSystem = told ? systemsId : QByteArray();
    const bool madeUpInodes = fs.f_type == kMsdosMagic || fs.f_type == kExfatMagic;
    out.file = madeUpInodes ? hashOf(real.mid(out.mountPoint.size())) : quint64(st.st_ino);
    struct statx sx {};
    out.bornKnown = false;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
        out.born = sx.stx_btime.tv_sec;
        out.bornNs = sx.stx_btime.tv_nsec;
        out.bornKnown = true;
    }
    FilePlaceSeam &seam = filePlaceSeam();
    std::lock_guard lock(seam.mutex);
    for (const FilePlaceSeam::Place &p : seam.places) {
        if (p.realDevice != st.st_dev || p.realInode != st.st_ino)
            continue;
        out.device = p.device;
        out.file = p.inode;
        out.fileSystem = 'u' + keyOf(p.fileSystem);
        out.earlierFileSystem.clear();
        out.mountPoint = p.mountPoint;
        if (p.born) {
            out.born = p.born->first;
            out.bornNs = p.born->second;
            out.bornKnown = true;
        }
    }
    return true;
}

QByteArray realPathOf(const QByteArray &path)
{
    char *real = ::realpath(path.constData(), nullptr);
    const QByteArray out = real ? QByteArray(real) : path;
    std::free(real);
    return out;
}

QByteArray journalFolder()
{
    const QString settings = platform::settingsFolder();
    return settings.isEmpty() ? QByteArray() : QFile::encodeName(settings) + "journals";
}

// The start of the names of a file's journals: its identity. The file's name follows.
QByteArray namePrefix(const Identity &id)
{
    return id.fileSystem + '_' + QByteArray::number(id.file, 16) + '-';
}

// The same under the key the version before gave the file system; empty where it was the same.
QByteArray earlierNamePrefix(const Identity &id)
{
    return id.earlierFileSystem.isEmpty()
               ? QByteArray()
               : id.earlierFileSystem + '_' + QByteArray::number(id.file, 16) + '-';
}

// Whether the file system met as `id` is the one a journal names by `key`, by either key.
bool isFileSystem(const Identity &id, const QByteArray &key)
{
    return key == id.fileSystem || (!id.earlierFileSystem.isEmpty() && key == id.earlierFileSystem);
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
        qint64 at = 0; // of its old bytes in the journal, the new ones following; of its sums
        bool cleared = false;
        quint8 pass = 1; // its rank: the order the save put the passes down in
        bool step = false;
        const char *before(const QByteArray &b) const { return b.constData() + at; }
        const char *after(const QByteArray &b) const { return b.constData() + at + length; }
        quint32 sum(const QByteArray &b, qint64 page) const { return numberAt<quint32>(b, at + 4 * page); }
    };
    std::vector<RegionAt> regions;
};

// Reads the header of the journal open as `fd`, of `size` bytes: who it is for. The regions' count
// is in `count`.
bool readHeader(int fd, qint64 size, Read &out, quint32 &count)
{
    if (size < kHeaderBytes + kSumBytes || size > kMaxJournalBytes)
        return false;
    QByteArray header(kHeaderBytes, Qt::Uninitialized);
    if (readExactly(fd, header.data(), header.size(), 0) != 0 ||
        std::memcmp(header.constData(), kMagic, sizeof kMagic) != 0)
        return false;
    count = numberAt<quint32>(header, kHeaderBytes - 16);
    const quint32 pathBytes = numberAt<quint32>(header, kHeaderBytes - 12);
    const quint32 fsBytes = numberAt<quint32>(header, kHeaderBytes - 8);
    const quint32 placeBytes = numberAt<quint32>(header, kHeaderBytes - 4);
    const qint64 strings = qint64(pathBytes) + fsBytes + placeBytes;
    if (count > SaveJournal::kMaxRegions || pathBytes > kMaxPathBytes || fsBytes > kMaxPathBytes ||
        placeBytes > kMaxPathBytes ||
        size < kHeaderBytes + strings + qint64(count) * kRegionHeaderBytes + kSumBytes)
        return false;
    QByteArray named(strings, Qt::Uninitialized);
    if (strings > 0 && readExactly(fd, named.data(), named.size(), kHeaderBytes) != 0)
        return false;
    out.id.file = numberAt<quint64>(header, 8);
    out.length = numberAt<qint64>(header, 16);
    out.modified = {time_t(numberAt<qint64>(header, 24)), long(numberAt<qint64>(header, 32))};
    out.changed = {time_t(numberAt<qint64>(header, 40)), long(numberAt<qint64>(header, 48))};
    out.id.born = numberAt<qint64>(header, 56);
    out.id.bornNs = numberAt<qint64>(header, 64);
    out.id.bornKnown = out.id.born != 0 || out.id.bornNs != 0;
    out.id.device = numberAt<quint64>(header, 72);
    out.path = named.left(pathBytes);
    out.id.fileSystem = named.mid(pathBytes, fsBytes);
    out.id.mountPoint = named.mid(pathBytes + fsBytes, placeBytes);
    return out.length >= 0;
}

bool overlap(const Read::RegionAt &x, const Read::RegionAt &y)
{
    return x.pos < y.pos + y.length && y.pos < x.pos + x.length;
}

// Whether each step lies, whole, under regions of later passes, and apart from the other steps: a
// save writes no others.
bool stepsCovered(const std::vector<Read::RegionAt> &regions)
{
    for (const Read::RegionAt &step : regions) {
        if (!step.step)
            continue;
        std::vector<std::pair<qint64, qint64>> over;
        for (const Read::RegionAt &other : regions) {
            if (&other == &step || !overlap(step, other))
                continue;
            if (other.step || other.cleared || other.pass <= step.pass)
                return false;
            over.emplace_back(other.pos, other.pos + other.length);
        }
        std::sort(over.begin(), over.end());
        qint64 covered = step.pos;
        for (const auto &[from, to] : over) {
            if (from > covered)
                break;
            covered = std::max(covered, to);
        }
        if (covered < step.pos + step.length)
            return false;
    }
    return true;
}

// Reads and checks the journal open as `fd`, of `size` bytes. Its header is checked before the
// rest is read: a journal that says more than any save writes costs no more than that.
bool readJournal(int fd, qint64 size, Read &out)
{
    quint32 count = 0;
    if (!readHeader(fd, size, out, count))
        return false;
    out.bytes.resize(size);
    if (readExactly(fd, out.bytes.data(), size, 0) != 0)
        return false;
    const QByteArray &b = out.bytes;
    if (numberAt<quint32>(b, size - kSumBytes) != crcOf(b.constData(), size - kSumBytes))
        return false;
    qint64 at = kHeaderBytes + out.path.size() + out.id.fileSystem.size() + out.id.mountPoint.size();
    const qint64 end = size - kSumBytes;
    qint64 total = 0;
    qint64 cleared = 0;
    for (quint32 i = 0; i < count; ++i) {
        if (end - at < kRegionHeaderBytes)
            return false;
        const qint64 pos = numberAt<qint64>(b, at);
        const qint64 length = numberAt<qint64>(b, at + 8);
        const quint64 kind = numberAt<quint64>(b, at + 16);
        at += kRegionHeaderBytes;
        if (pos < 0 || length <= 0 || pos > out.length - length ||
            (kind != kCleared && (kind & ~kStep) > kLastPass))
            return false;
        if (kind == kCleared) {
            // Compared before it is added: a length of a crafted journal would overflow the sum.
            if (length > SaveJournal::kMaxClearedBytes - cleared || 4 * pagesOf(pos, length) > end - at)
                return false;
            cleared += length;
            out.regions.push_back({pos, length, at, true, quint8(SaveSession::kPasses)}); // ranked last
            at += 4 * pagesOf(pos, length);
            continue;
        }
        if (length > (end - at) / 2 || length > SaveJournal::kMaxRegionBytes - total)
            return false;
        total += length;
        // A region whose new bytes are its old ones is never written (a save leaves such a region
        // out): in a crafted journal it would pass a file copied back over the saved one (old bytes
        // everywhere) for one the save had begun to write.
        if (std::memcmp(b.constData() + at, b.constData() + at + length, size_t(length)) == 0)
            return false;
        out.regions.push_back({pos, length, at, false,
                               quint8(SaveSession::rankOf(SaveSession::Pass(int(kind & ~kStep)))),
                               (kind & kStep) != 0});
        at += 2 * length;
    }
    return at == end && stepsCovered(out.regions);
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

// What a region of the file holds now against the journal: its old bytes, its new ones, a mix of
// the two page by page (a write cut short), or something else. Bytes under a step may also hold the
// step's, and a step's those of the regions over it (`others`).
struct RegionState {
    bool anyNew = false;
    bool allNew = false;
    bool foreign = false;
};

int stateOf(int fd, const QByteArray &b, const Read::RegionAt &region,
            const std::vector<const Read::RegionAt *> &others, RegionState &out)
{
    if (!region.cleared) {
        QByteArray now(region.length, Qt::Uninitialized);
        if (const int error = readExactly(fd, now.data(), now.size(), region.pos))
            return error;
        if (std::memcmp(now.constData(), region.after(b), size_t(region.length)) == 0) {
            out = {true, true, false};
            return 0;
        }
        out = {};
        for (qint64 i = 0; i < region.length && !out.foreign; ++i) {
            const char c = now[i];
            out.foreign = c != region.before(b)[i] && c != region.after(b)[i];
            for (auto other = others.begin(); out.foreign && other != others.end(); ++other) {
                const qint64 at = region.pos + i - (*other)->pos;
                out.foreign = at < 0 || at >= (*other)->length || c != (*other)->after(b)[at];
            }
            out.anyNew = out.anyNew || c != region.before(b)[i];
        }
        return 0;
    }
    // Page by page: zeros (new), or the old page as its sum says.
    static const QByteArray zeros(kJournalPage, '\0');
    out = {false, true, false};
    QByteArray chunk;
    const qint64 end = region.pos + region.length;
    for (qint64 at = region.pos, page = 0; at < end && !out.foreign; ++page) {
        const qint64 n = std::min(end, (at / kJournalPage + 1) * kJournalPage) - at;
        if (chunk.size() < n)
            chunk.resize(kJournalPage);
        if (const int error = readExactly(fd, chunk.data(), n, at))
            return error;
        const bool zero = std::memcmp(chunk.constData(), zeros.constData(), size_t(n)) == 0;
        const bool old = crcOf(chunk.constData(), n) == region.sum(b, page);
        const bool oldWasZero = region.sum(b, page) == crcOf(zeros.constData(), n);
        out.foreign = !zero && !old;
        out.allNew = out.allNew && zero;
        out.anyNew = out.anyNew || (zero && !oldWasZero);
        at += n;
    }
    return 0;
}

// Whether the file met at `id` is where the journal `read` was written for it: reached through the
// same device, or lying under the same mount point (the disk attached again as another device).
// A clone of its file system mounted elsewhere is neither.
bool samePlace(const Read &read, const Identity &id)
{
    return read.id.device == id.device ||
           (!read.id.mountPoint.isEmpty() && read.id.mountPoint == id.mountPoint);
}

// Applies one journal of the file `fd` (whose status and identity are given) found at `journal`.
SaveJournal::Recovery apply(const QByteArray &path, int fd, const struct stat &file, const Identity &id,
                            const QByteArray &journal, QString *note)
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
    if (!isFileSystem(id, read.id.fileSystem) || read.id.file != id.file ||
        (read.id.bornKnown && id.bornKnown && (read.id.born != id.born || read.id.bornNs != id.bornNs)))
        return drop(journal, path, "it belongs to another file");
    // The same file system, file and birth, met elsewhere: a clone of the disk. Its journal waits
    // for the file it was written for.
    if (!samePlace(read, id)) {
        qInfo("'%s' looks like the file a save left unfinished at '%s', but lies elsewhere (its disk "
              "mounted at another place, or a copy of it): it is left as it is",
              path.constData(), read.path.constData());
        if (note) {
            *note = QStringLiteral("'%1' was left half-saved by a save that did not end, made when its disk "
                                   "was mounted at '%2'. It may be a copy of that disk, so it is left as it "
                                   "is: mount the disk at '%2' again and open '%3' there to finish the save.")
                        .arg(QFile::decodeName(path), QFile::decodeName(read.id.mountPoint),
                             QFile::decodeName(read.path));
        }
        return Recovery::Elsewhere;
    }
    // Each byte of each region holds the old value or the new one: the save was cut short between
    // its writes. Anything else is another program's change, which stays.
    const QByteArray &b = read.bytes;
    std::vector<const Read::RegionAt *> pending;
    bool anyNew = false;
    // The steps and the regions over them, each the other's (see stepsCovered).
    const auto othersOf = [&read](const Read::RegionAt &region) {
        std::vector<const Read::RegionAt *> out;
        for (const Read::RegionAt &other : read.regions) {
            if (!region.cleared && !other.cleared && other.step != region.step && overlap(region, other))
                out.push_back(&other);
        }
        return out;
    };
    for (const Read::RegionAt &region : read.regions) {
        if (region.pos + region.length > file.st_size)
            return drop(journal, path, "the file was cut short by another program since");
        RegionState state;
        if (stateOf(fd, b, region, othersOf(region), state) != 0)
            return Recovery::Failed;
        if (state.foreign)
            return drop(journal, path,
                        anyNew || !pending.empty()
                            ? "another program changed the file since; it holds part of the save"
                            : "another program changed the file since");
        anyNew = anyNew || state.anyNew;
        if (!state.allNew && !region.step)
            pending.push_back(&region);
    }
    // A step is made again before the regions over it that are not all down yet: readers meet the
    // save's passes in their order once more. Over regions all down, it is done with.
    for (const Read::RegionAt &step : read.regions) {
        if (!step.step)
            continue;
        const std::vector<const Read::RegionAt *> over = othersOf(step);
        if (std::any_of(over.begin(), over.end(), [&pending](const Read::RegionAt *r) {
                return std::find(pending.begin(), pending.end(), r) != pending.end();
            }))
            pending.push_back(&step);
    }
    // Old bytes everywhere: either no write of the save was made, the file then as the save found
    // it, or another program wrote it since (a backup copied back over it, a file made anew),
    // which no system call can set its time of change back for.
    if (!anyNew && (file.st_size != read.length || !sameTime(file.st_mtim, read.modified) ||
                    !sameTime(file.st_ctim, read.changed)))
        return drop(journal, path,
                    "another program wrote the file since; it is left as that program left it");
    // In the save's own order: what other programs read meanwhile is whole.
    // Each pass on the disk before the next, as the save flushed them.
    std::stable_sort(pending.begin(), pending.end(),
                     [](const Read::RegionAt *x, const Read::RegionAt *y) { return x->pass < y->pass; });
    for (auto region = pending.begin(); region != pending.end(); ++region) {
        const Read::RegionAt &r = **region;
        int error = r.cleared ? DiskWrites::zero(fd, off_t(r.pos), off_t(r.length))
                              : DiskWrites::write(fd, r.after(b), size_t(r.length), off_t(r.pos));
        if (!error && (std::next(region) == pending.end() || (*std::next(region))->pass != r.pass))
            error = DiskWrites::syncData(fd);
        if (error) {
            qWarning("a save of '%s' that did not end cannot be finished: %s", path.constData(),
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

// Adds the sums of the old pages of a cleared region, read from the file a megabyte at a time.
int addSums(Writer &writer, int fd, qint64 pos, qint64 length)
{
    QByteArray chunk(std::min<qint64>(kWriteChunk, (length / kJournalPage + 2) * kJournalPage), Qt::Uninitialized);
    QByteArray sums;
    const qint64 end = pos + length;
    while (pos < end) {
        // Whole pages of the file, the first and last cut to the region.
        const qint64 to = std::min(end, std::max(pos + 1, (pos + chunk.size()) / kJournalPage * kJournalPage));
        if (const int error = readExactly(fd, chunk.data(), to - pos, pos))
            return error == kReadShort ? EIO : error;
        sums.clear();
        for (qint64 at = pos; at < to;) {
            const qint64 n = std::min(to, (at / kJournalPage + 1) * kJournalPage) - at;
            putNumber<quint32>(sums, crcOf(chunk.constData() + (at - pos), n));
            at += n;
        }
        if (const int error = writer.add(sums))
            return error;
        pos = to;
    }
    return 0;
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
    const QByteArray where = realPathOf(path);
    if (::fstat(fd, &file) != 0 || !identify(fd, where, id))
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
    const QByteArray at = where.left(kMaxPathBytes);
    const QByteArray fileSystem = id.fileSystem.left(kMaxPathBytes);
    const QByteArray mountPoint = id.mountPoint.left(kMaxPathBytes);
    QByteArray header(kMagic, sizeof kMagic);
    putNumber<quint64>(header, id.file);
    putNumber<qint64>(header, qint64(file.st_size));
    for (const struct timespec &t : {file.st_mtim, file.st_ctim}) {
        putNumber<qint64>(header, qint64(t.tv_sec));
        putNumber<qint64>(header, qint64(t.tv_nsec));
    }
    putNumber<qint64>(header, id.bornKnown ? id.born : 0);
    putNumber<qint64>(header, id.bornKnown ? id.bornNs : 0);
    putNumber<quint64>(header, id.device);
    putNumber<quint32>(header, quint32(regions.size()));
    putNumber<quint32>(header, quint32(at.size()));
    putNumber<quint32>(header, quint32(fileSystem.size()));
    putNumber<quint32>(header, quint32(mountPoint.size()));
    header += at + fileSystem + mountPoint;
    Writer writer(m_fd);
    int error = writer.add(header);
    for (auto region = regions.begin(); !error && region != regions.end(); ++region) {
        QByteArray head;
        putNumber<qint64>(head, region->pos);
        putNumber<qint64>(head, region->cleared > 0 ? region->cleared : region->before.size());
        putNumber<quint64>(head, region->cleared > 0 ? kCleared
                                                     : std::min<quint64>(region->pass, kLastPass) |
                                                           (region->step ? kStep : 0));
        error = writer.add(head);
        if (!error && region->cleared > 0)
            error = addSums(writer, fd, region->pos, region->cleared);
        if (!error && region->cleared <= 0)
            error = writer.add(region->before);
        if (!error && region->cleared <= 0)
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

namespace {

// Whether the journals' folder holds a journal: a readdir when it holds none.
bool anyJournal(const QByteArray &folder)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return false;
    bool any = false;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.') {
            any = true;
            break;
        }
    }
    ::closedir(dir);
    return any;
}

// The others' journals once a run, those of the file at hand (`except`) left to its own recovery.
void sweepOnce(const QByteArray &except)
{
    static std::atomic<bool> swept{false};
    if (!swept.exchange(true))
        SaveJournal::sweep(except);
}

} // namespace

SaveJournal::Recovery SaveJournal::recover(const QByteArray &path, QString *note)
{
    const QByteArray folder = journalFolder();
    // No journal was ever made, or none is left: the cost of one failed open or one readdir.
    if (folder.isEmpty() || !anyJournal(folder))
        return Recovery::None;
    const int probe = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (probe < 0) {
        sweepOnce({});
        return Recovery::None;
    }
    struct stat file {};
    Identity guess;
    const bool known =
        ::fstat(probe, &file) == 0 && S_ISREG(file.st_mode) && identify(probe, realPathOf(path), guess);
    ::close(probe);
    sweepOnce(known ? namePrefix(guess) : QByteArray());
    if (!known ||
        (namesWith(folder, namePrefix(guess)).empty() &&
         (earlierNamePrefix(guess).isEmpty() || namesWith(folder, earlierNamePrefix(guess)).empty())))
        return Recovery::None;
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        qWarning("'%s' was left by a save that did not end, and cannot be written to finish it: %s",
                 path.constData(), strerrordesc_np(errno));
        return Recovery::Failed;
    }
    const Recovery done = recover(path, fd, note);
    ::close(fd);
    return done;
}

SaveJournal::Recovery SaveJournal::recover(const QByteArray &path, int fd, QString *note)
{
    struct stat file {};
    Identity id;
    if (::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode))
        return Recovery::None;
    const QByteArray folder = journalFolder();
    if (folder.isEmpty() || !anyJournal(folder))
        return Recovery::None;
    if (!identify(fd, realPathOf(path), id)) {
        sweepOnce({});
        return Recovery::None;
    }
    sweepOnce(namePrefix(id));
    Recovery result = Recovery::None;
    // One journal a save; a file with several names may have been left one under each by saves
    // killed in turn, the newest of them holding what the file holds.
    std::vector<QByteArray> names = namesWith(folder, namePrefix(id));
    if (const QByteArray earlier = earlierNamePrefix(id); !earlier.isEmpty()) {
        for (QByteArray &name : namesWith(folder, earlier))
            names.push_back(std::move(name));
    }
    for (const QByteArray &name : names) {
        const Recovery done = apply(path, fd, file, id, folder + '/' + name, note);
        if (done == Recovery::Finished && ::fstat(fd, &file) != 0)
            return Recovery::Failed;
        if (done != Recovery::None && result != Recovery::Finished)
            result = done;
    }
    return result;
}

void SaveJournal::sweep(const QByteArray &leave)
{
    const QByteArray folder = journalFolder();
    if (folder.isEmpty())
        return;
    std::vector<QByteArray> names = namesWith(folder, {});
    for (const QByteArray &name : names) {
        if (name.startsWith('.') || isSaveTempName(QFile::decodeName(name)) ||
            (!leave.isEmpty() && name.startsWith(leave)))
            continue;
        const QByteArray journal = folder + '/' + name;
        const int jfd = ::open(journal.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (jfd < 0)
            continue;
        struct stat held {};
        Read read;
        quint32 count = 0;
        const bool ours = ::fstat(jfd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid();
        const bool live = ours && ::flock(jfd, LOCK_EX | LOCK_NB) != 0;
        const bool readable = ours && !live && readHeader(jfd, held.st_size, read, count);
        // A journal of the program's version before, which knew files by other names: its file is
        // said, and the journal cleared as an orphan's is.
        QByteArray earlier(kEarlierHeaderBytes, '\0');
        const bool fromEarlier = ours && !live && !readable &&
                                 readExactly(jfd, earlier.data(), earlier.size(), 0) == 0 &&
                                 std::memcmp(earlier.constData(), kEarlierMagic, sizeof kEarlierMagic) == 0;
        if (fromEarlier) {
            const quint32 pathBytes = std::min<quint32>(numberAt<quint32>(earlier, kEarlierHeaderBytes - 4),
                                                        quint32(kMaxPathBytes));
            read.path = QByteArray(pathBytes, '\0');
            if (readExactly(jfd, read.path.data(), read.path.size(), kEarlierHeaderBytes) != 0)
                read.path = name;
        }
        ::close(jfd);
        if (!ours || live)
            continue;
        const qint64 age = QDateTime::currentSecsSinceEpoch() - qint64(held.st_mtim.tv_sec);
        if (fromEarlier) {
            if (age >= qint64(kOrphanDays) * 24 * 3600)
                drop(journal, read.path, "an earlier version of the program wrote it");
            else
                qWarning("'%s' may hold a save that an earlier version of the program left unfinished, "
                         "which this one cannot finish from its journal '%s': save its tags again",
                         read.path.constData(), journal.constData());
            continue;
        }
        if (!readable) {
            drop(journal, name, "it is no journal this version of the program can apply");
            continue;
        }
        // Is the file system it was written for there, at its mount point?
        Identity there;
        const int place = ::open(read.id.mountPoint.isEmpty() ? "/" : read.id.mountPoint.constData(),
                                 O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool mounted = place >= 0 && identify(place, read.id.mountPoint, there) &&
                             isFileSystem(there, read.id.fileSystem);
        if (place >= 0)
            ::close(place);
        if (!mounted) {
            qInfo("the save journal '%s' waits for the disk of '%s' to be back at '%s'", journal.constData(),
                  read.path.constData(), read.id.mountPoint.constData());
            continue;
        }
        // The file at its path: finished (or dropped) as an open of it would.
        const int fd = ::open(read.path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        Identity now;
        const bool found = fd >= 0 && identify(fd, realPathOf(read.path), now) &&
                           isFileSystem(now, read.id.fileSystem) && now.file == read.id.file &&
                           (!now.bornKnown || !read.id.bornKnown ||
                            (now.born == read.id.born && now.bornNs == read.id.bornNs));
        if (fd >= 0)
            ::close(fd);
        if (found) {
            (void)SaveJournal::recover(read.path);
            continue;
        }
        // Gone from its path: deleted, moved to another disk, or moved within its own, where an open
        // of it by its new path still finishes it for a while.
        if (age >= qint64(kOrphanDays) * 24 * 3600) {
            drop(journal, read.path,
                 QByteArray("its file has not been at that path for ") + QByteArray::number(kOrphanDays) +
                     " days (deleted, or moved to another disk)");
        } else {
            qWarning("the save journal '%s' of '%s' waits: the file is no longer at that path; opened "
                     "where it was moved to on its disk, it is finished, else the journal is cleared "
                     "%d days after the save",
                     journal.constData(), read.path.constData(), kOrphanDays);
        }
    }
}

FilePlaceSeam &filePlaceSeam()
{
    static FilePlaceSeam seam;
    return seam;
}
