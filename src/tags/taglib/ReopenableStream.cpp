#include "ReopenableStream.h"

#include "platform/save/SaveSession.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One spare block cache per thread: a list reads thousands of files one after another on a
// few threads, and a fresh allocation for each would cost page faults and time.
thread_local std::unique_ptr<char[]> t_spareCache;

} // namespace

ReopenableStream::ReopenableStream(const QString &path)
{
    setFileName(path);
}

ReopenableStream::~ReopenableStream()
{
    closeStream();
}

void ReopenableStream::closeStream()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_position = 0; // the next access starts afresh, at the file's start
    m_opened = {};
    if (m_cache && !t_spareCache)
        t_spareCache = std::move(m_cache);
    m_cache.reset();
    m_blocks = {};
}

ReopenableStream::Written ReopenableStream::writeThrough(const std::function<bool()> &write, QString *why)
{
    closeStream();
    m_written = {};
    m_openedForWriting = {};
    SaveSession session;
    switch (session.open(m_nativePath)) {
    case SaveSession::Opened::Yes:
        m_openedForWriting = FileStamp::of(session.fileStat());
        break;
    case SaveSession::Opened::NoAccess:
        return Written::NoAccess;
    case SaveSession::Opened::Failed:
        *why = session.error();
        return Written::Failed;
    }
    m_session = &session;
    m_position = 0;
    bool saved = false;
    try {
        saved = write();
    } catch (const std::exception &e) {
        *why = QString::fromLocal8Bit(e.what());
    }
    m_session = nullptr;
    m_position = 0;
    if (!saved) {
        // A refusal of the library's comes with no reason; a failed write of ours has one.
        if (why->isEmpty())
            *why = session.error();
        session.abort();
        return Written::Failed;
    }
    if (!session.commit(why))
        return Written::Failed;
    m_written = FileStamp::of(session.savedStat());
    return Written::Yes;
}

bool ReopenableStream::writeFailed() const
{
    return m_session && !m_session->error().isEmpty();
}

void ReopenableStream::setFileName(const QString &path)
{
    closeStream();
    m_path = path;
    m_nativePath = QFile::encodeName(path);
}

bool ReopenableStream::ensureOpen() const
{
    // A file that could not be opened (gone, no access) is tried again at the next access.
    if (m_fd >= 0)
        return true;
    int fd = -1;
    do {
        fd = ::open(m_nativePath.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_opened.stamp = FileStamp::of(st);
    m_opened.length = long(st.st_size);
    return true;
}

FileStamp ReopenableStream::stamp()
{
    if (m_session)
        return FileStamp::of(m_session->fileStat());
    return ensureOpen() ? m_opened.stamp : FileStamp();
}

const char *ReopenableStream::block(long pos, long *size) const
{
    Block *oldest = &m_blocks[0];
    for (Block &b : m_blocks) {
        if (b.pos == pos) {
            b.age = ++m_clock;
            *size = b.size;
            return m_cache.get() + (&b - m_blocks.data()) * kBlock;
        }
        if (b.age < oldest->age)
            oldest = &b;
    }
    if (!m_cache) {
        m_cache = t_spareCache ? std::move(t_spareCache)
                               : std::make_unique_for_overwrite<char[]>(size_t(kBlock) * kBlocks);
    }
    char *data = m_cache.get() + (oldest - m_blocks.data()) * kBlock;
    // Up to the length the descriptor had when opened: no second call to learn of the end.
    const long wanted = std::min(kBlock, m_opened.length - pos);
    long got = 0;
    while (got < wanted) {
        const ssize_t n = ::pread(m_fd, data + got, size_t(wanted - got), off_t(pos + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += long(n);
    }
    if (got == 0) {
        oldest->pos = -1;
        return nullptr;
    }
    *oldest = {pos, got, ++m_clock};
    *size = got;
    return data;
}

long ReopenableStream::readAt(long pos, char *out, long n) const
{
    // Large reads (a picture, a whole tag) go straight to the descriptor; the blocks serve the
    // small ones.
    if (n > kBlock * 2) {
        long got = 0;
        while (got < n) {
            const ssize_t r = ::pread(m_fd, out + got, size_t(n - got), off_t(pos + got));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                break;
            got += long(r);
        }
        return got;
    }
    long done = 0;
    while (done < n) {
        const long at = pos + done;
        const long start = at - at % kBlock;
        long size = 0;
        const char *data = block(start, &size);
        if (!data || at - start >= size)
            break;
        const long take = std::min(n - done, size - (at - start));
        std::memcpy(out + done, data + (at - start), size_t(take));
        done += take;
        if (size < kBlock)
            break; // the end of the file (or of what could be read)
    }
    return done;
}

TagLib::FileName ReopenableStream::name() const
{
    return m_nativePath.constData();
}

long long ReopenableStream::readableAt(long long pos, unsigned long n)
{
    if (!m_session && !ensureOpen())
        return 0;
    // What is left, not what was asked: a damaged size field may ask for gigabytes.
    const long long length = m_session ? m_session->length() : m_opened.length;
    const long long left = std::max<long long>(0, length - pos);
    // Compared unsigned: an ask past 2^63 (a size that wrapped below zero in TagLib's sums) is
    // not a negative count.
    return n < static_cast<unsigned long long>(left) ? static_cast<long long>(n) : left;
}

long long ReopenableStream::readInto(long long pos, char *out, long long n)
{
    const long long got = m_session ? m_session->read(pos, out, n) : readAt(long(pos), out, long(n));
    m_position = long(pos + got);
    return got;
}

TagLib::ByteVector ReopenableStream::readBlock(unsigned long length)
{
    const long long n = readableAt(m_position, length);
    TagLib::ByteVector block(static_cast<unsigned int>(n));
    if (block.isEmpty())
        return block;
    block.resize(static_cast<unsigned int>(readInto(m_position, block.data(), n)));
    return block;
}

QByteArray ReopenableStream::bytesAt(qint64 pos, qint64 n)
{
    if (pos < 0 || n <= 0)
        return {};
    m_position = long(pos);
    QByteArray bytes(readableAt(pos, static_cast<unsigned long>(n)), Qt::Uninitialized);
    if (bytes.isEmpty())
        return bytes;
    bytes.resize(readInto(pos, bytes.data(), bytes.size()));
    return bytes;
}

void ReopenableStream::writeBlock(const TagLib::ByteVector &data)
{
    if (!m_session) {
        qWarning("'%s': a write outside a save was refused", m_nativePath.constData());
        return;
    }
    m_session->write(m_position, data.data(), data.size());
    m_position += long(data.size());
}

void ReopenableStream::insert(const TagLib::ByteVector &data, unsigned long start, unsigned long replace)
{
    if (!m_session) {
        qWarning("'%s': a write outside a save was refused", m_nativePath.constData());
        return;
    }
    m_session->replace(qint64(start), qint64(replace), data.data(), data.size());
    // Where TagLib's own file stream leaves the position.
    m_position = data.size() == replace ? long(start + data.size()) : long(m_session->length());
}

void ReopenableStream::removeBlock(unsigned long start, unsigned long length)
{
    if (!m_session) {
        qWarning("'%s': a write outside a save was refused", m_nativePath.constData());
        return;
    }
    m_session->remove(qint64(start), qint64(length));
    m_position = long(m_session->length());
}

bool ReopenableStream::readOnly() const
{
    return m_session == nullptr;
}

bool ReopenableStream::isOpen() const
{
    return m_session ? true : ensureOpen();
}

void ReopenableStream::seek(long offset, Position p)
{
    long base = 0;
    if (p == Current)
        base = m_position;
    else if (p == End)
        base = m_session ? long(m_session->length()) : (ensureOpen() ? m_opened.length : 0);
    // As with a file, a position before the start is refused and the old one kept.
    if (base + offset >= 0)
        m_position = base + offset;
}

void ReopenableStream::clear()
{}

long ReopenableStream::tell() const
{
    return m_position;
}

long ReopenableStream::length()
{
    if (m_session)
        return long(m_session->length());
    return ensureOpen() ? m_opened.length : 0;
}

void ReopenableStream::truncate(long length)
{
    if (!m_session) {
        qWarning("'%s': a write outside a save was refused", m_nativePath.constData());
        return;
    }
    m_session->truncate(length);
}
