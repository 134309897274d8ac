#include "platform/SaveJournal.h"

#include "platform/DiskWrites.h"
#include "platform/SaveSession.h"
#include "platform/Shell.h"

#include <QtEndian>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <zlib.h>

namespace {

constexpr char kMagic[8] = {'P', 'L', 'N', 'J', 'R', 'N', 'L', '1'};
constexpr char kJournalInfix[] = "journal-";
// The magic, the file's device, inode and length, the count of regions and a spare word.
constexpr qint64 kHeaderBytes = 8 + 8 + 8 + 8 + 4 + 4;
constexpr qint64 kRegionHeaderBytes = 8 + 8;
constexpr qint64 kSumBytes = 4;
// Past this a journal is none of ours: a save in place changes at most 64 MB (twice that counting
// the old bytes), more going to a new file.
constexpr qint64 kMaxJournalBytes = qint64(160) << 20;
constexpr qint64 kWriteChunk = 1 << 20;

// The folder a path names its file in, for its flush.
QByteArray folderPart(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArrayLiteral(".") : path.left(std::max<qsizetype>(slash, 1));
}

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

// A journal read back, checked against its sum.
struct Read {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 length = 0;
    std::vector<SaveJournal::Region> regions;
};

bool parse(const QByteArray &bytes, Read &out)
{
    const qint64 size = bytes.size();
    if (size < kHeaderBytes + kSumBytes || std::memcmp(bytes.constData(), kMagic, sizeof kMagic) != 0)
        return false;
    const uLong sum = ::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(bytes.constData()),
                              uInt(size - kSumBytes));
    if (numberAt<quint32>(bytes, size - kSumBytes) != quint32(sum))
        return false;
    out.device = numberAt<quint64>(bytes, 8);
    out.inode = numberAt<quint64>(bytes, 16);
    out.length = numberAt<qint64>(bytes, 24);
    const quint32 count = numberAt<quint32>(bytes, 32);
    if (out.length < 0)
        return false;
    qint64 at = kHeaderBytes;
    const qint64 end = size - kSumBytes;
    for (quint32 i = 0; i < count; ++i) {
        if (end - at < kRegionHeaderBytes)
            return false;
        const qint64 pos = numberAt<qint64>(bytes, at);
        const qint64 length = numberAt<qint64>(bytes, at + 8);
        at += kRegionHeaderBytes;
        if (pos < 0 || length <= 0 || length > (end - at) / 2 || pos > out.length - length)
            return false;
        out.regions.push_back({pos, bytes.mid(at, length), bytes.mid(at + length, length)});
        at += 2 * length;
    }
    return at == end;
}

int readExactly(int fd, char *out, qint64 size, qint64 pos)
{
    while (size > 0) {
        const ssize_t got = ::pread(fd, out, size_t(size), off_t(pos));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got < 0 ? errno : EIO;
        out += got;
        pos += got;
        size -= got;
    }
    return 0;
}

// Removes a journal that cannot be applied. A journal that cannot be removed stays: it is checked
// the same way, and dropped again, at the next open.
SaveJournal::Recovery drop(const QByteArray &journal, const char *why)
{
    qWarning("the save journal '%s' was left unapplied: %s", journal.constData(), why);
    if (const int error = DiskWrites::removeName(journal.constData()); error && error != ENOENT)
        qWarning("the save journal '%s' cannot be removed: %s", journal.constData(), strerrordesc_np(error));
    return SaveJournal::Recovery::Dropped;
}

} // namespace

SaveJournal::~SaveJournal()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QByteArray SaveJournal::pathFor(const QByteArray &path, const struct stat &file)
{
    const qsizetype slash = path.lastIndexOf('/');
    return path.left(slash + 1) + platform::kTempPrefix + kJournalInfix +
           QByteArray::number(quint64(file.st_dev), 16) + '-' + QByteArray::number(quint64(file.st_ino), 16);
}

int SaveJournal::begin(const QByteArray &path, const struct stat &file, const std::vector<Region> &regions)
{
    m_path = pathFor(path, file);
    const QByteArray folder = folderPart(m_path);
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
    QByteArray header(kMagic, sizeof kMagic);
    putNumber<quint64>(header, quint64(file.st_dev));
    putNumber<quint64>(header, quint64(file.st_ino));
    putNumber<qint64>(header, qint64(file.st_size));
    putNumber<quint32>(header, quint32(regions.size()));
    putNumber<quint32>(header, 0);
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
    if (error)
        return failed(error);
    if (!tempName.isEmpty()) {
        // The journal has its own name now; a temporary name left by a failure here is a
        // leftover that the next sweep removes.
        (void)DiskWrites::removeName(tempName.constData());
    }
    // The journal's name must be on the disk before the file changes.
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    error = dir < 0 ? errno : DiskWrites::syncAll(dir);
    if (dir >= 0)
        ::close(dir);
    if (error && error != EINVAL) {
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
    struct stat file {};
    if (::stat(path.constData(), &file) != 0 || !S_ISREG(file.st_mode))
        return Recovery::None;
    if (::access(pathFor(path, file).constData(), F_OK) != 0)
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
    if (::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode))
        return Recovery::None;
    const QByteArray journal = pathFor(path, file);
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
    // Only a journal of our own says what goes into a file: one another user put in a shared
    // folder could otherwise write whatever it likes into ours. It is left as it is.
    if (held.st_uid != ::geteuid())
        return Recovery::None;
    if (!S_ISREG(held.st_mode) || held.st_size > kMaxJournalBytes)
        return drop(journal, "it is no journal of a save");
    QByteArray bytes(qsizetype(held.st_size), Qt::Uninitialized);
    if (readExactly(jfd, bytes.data(), bytes.size(), 0) != 0)
        return drop(journal, "it cannot be read");
    Read read;
    if (!parse(bytes, read))
        return drop(journal, "it was cut short or damaged");
    bytes.clear();
    if (read.device != quint64(file.st_dev) || read.inode != quint64(file.st_ino) ||
        read.length != file.st_size)
        return drop(journal, "it belongs to another file");
    // Each byte of each region holds the old value or the new one: the save was cut short
    // between its writes. Anything else is another program's change, which stays.
    std::vector<const Region *> pending;
    for (const Region &region : read.regions) {
        QByteArray now(region.before.size(), Qt::Uninitialized);
        if (readExactly(fd, now.data(), now.size(), region.pos) != 0)
            return Recovery::Failed;
        if (now == region.after)
            continue;
        for (qsizetype i = 0; i < now.size(); ++i) {
            if (now[i] != region.before[i] && now[i] != region.after[i])
                return drop(journal, "the file was changed by another program since");
        }
        pending.push_back(&region);
    }
    for (const Region *region : pending) {
        if (const int error = DiskWrites::write(fd, region->after.constData(), size_t(region->after.size()),
                                                off_t(region->pos))) {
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
    qInfo("finished a save of '%s' that a crash or a kill had interrupted", path.constData());
    return Recovery::Finished;
}
