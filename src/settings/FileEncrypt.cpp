/*
 * Acts as the settings file's byte stream. Bytes pass through unchanged until BeginFilter; after
 * that, writes are compressed with zlib and reads are inflated, and each compressed byte is
 * combined with the key at its offset in the file. m_position counts every raw byte read or
 * written since Open, so the key index keeps running across plain and filtered parts. The call
 * order is Open, optional plain I/O, BeginFilter, filtered I/O, then Close, or Abandon to throw a
 * write away. Writes go to a QSaveFile, which only Close commits.
 */
#include "FileEncrypt.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cstring>
#include <vector>

#include <zlib.h>

namespace Settings {

// The two flags tell endFilter which zlib end function belongs to the stream that is live.
struct CFileEncrypt::Zlib {
    z_stream stream{};
    bool inflating = false;
    bool deflating = false;
};

CFileEncrypt::CFileEncrypt()
    : m_zlib(std::make_unique<Zlib>())
{}

CFileEncrypt::~CFileEncrypt()
{
    // An unclosed write is cancelled here, so destruction never puts a new file in place.
    endFilter();
    Abandon();
}

bool CFileEncrypt::Open(const QString &path, OpenMode mode)
{
    endFilter();
    Abandon();
    m_reading = mode == OpenMode::Read;
    if (m_reading)
        m_file = std::make_unique<QFile>(path);
    else
        m_file = std::make_unique<QSaveFile>(path);
    if (!m_file->open(m_reading ? QIODevice::ReadOnly : QIODevice::WriteOnly)) {
        m_file.reset();
        return false;
    }
    // Offsets for the key start at the first byte of the file.
    m_position = 0;
    return true;
}

void CFileEncrypt::BeginFilter(const uint8_t *key, uint32_t keyLength, int level)
{
    endFilter();
    // The key is cut to the 16 bytes of m_key; a key length of 0 turns scrambling off.
    m_keyLength = std::min<uint32_t>(keyLength, sizeof m_key);
    if (key && m_keyLength)
        std::memcpy(m_key, key, m_keyLength);
    // A zeroed z_stream makes zlib use its default allocators, and it starts with no pending
    // input, so the first Read fetches bytes from the file.
    m_zlib->stream = z_stream{};
    m_streamEnded = false;
    if (m_reading) {
        if (inflateInit(&m_zlib->stream) != Z_OK)
            throw ArchiveError("cannot start decompression");
        m_zlib->inflating = true;
    } else {
        if (deflateInit(&m_zlib->stream, level) != Z_OK)
            throw ArchiveError("cannot start compression");
        m_zlib->deflating = true;
    }
    m_filterActive = true;
}

void CFileEncrypt::scramble(uint8_t *bytes, uint32_t count, uint64_t offset) const
{
    if (!m_keyLength)
        return;
    // Example: with a 16-byte key, the byte at file offset 37 is combined with key[5]. XOR undoes
    // itself and depends only on the offset, so reader and writer agree however the data is split
    // into calls.
    for (uint32_t i = 0; i < count; ++i)
        bytes[i] ^= m_key[(offset + i) % m_keyLength];
}

uint32_t CFileEncrypt::Read(void *buffer, uint32_t count)
{
    if (!m_file || !m_reading)
        throw ArchiveError("file is not open for reading");
    if (!m_filterActive) {
        const qint64 n = m_file->read(static_cast<char *>(buffer), count);
        if (n < 0)
            throw ArchiveError("cannot read the file");
        m_position += static_cast<uint64_t>(n);
        return static_cast<uint32_t>(n);
    }
    z_stream &z = m_zlib->stream;
    z.next_out = static_cast<Bytef *>(buffer);
    z.avail_out = count;
    while (z.avail_out > 0 && !m_streamEnded) {
        if (z.avail_in == 0) {
            // m_work grows to at least count bytes, with a minimum of 4096, before count bytes are
            // read into it.
            if (m_work.size() < count)
                m_work.Allocate(std::max<uint32_t>(count, 4096));
            const qint64 n = m_file->read(reinterpret_cast<char *>(m_work.data()), count);
            if (n < 0)
                throw ArchiveError("cannot read the file");
            if (n == 0)
                break; // truncated: deliver what there is, never spin on a stream without input
            // Bytes are unscrambled at their own file offsets before inflate sees them.
            scramble(m_work.data(), static_cast<uint32_t>(n), m_position);
            m_position += static_cast<uint64_t>(n);
            z.next_in = m_work.data();
            z.avail_in = static_cast<uInt>(n);
        }
        const uInt inBefore = z.avail_in, outBefore = z.avail_out;
        const int rc = inflate(&z, Z_NO_FLUSH);
        if (rc == Z_STREAM_END)
            m_streamEnded = true;
        else if ((rc != Z_OK && rc != Z_BUF_ERROR) || (z.avail_in == inBefore && z.avail_out == outBefore))
            throw ArchiveError("damaged compressed data");
    }
    // The result falls short of count only at the end of the stream or when the file runs out.
    return count - z.avail_out;
}

// Reads what the stream holds beyond what was asked for, up to its end; false when the input
// ran out first. Throws on damaged data (a wrong checksum among it).
bool CFileEncrypt::drainToStreamEnd()
{
    uint8_t rest[4096];
    while (!m_streamEnded) {
        // A short Read that has not reached the stream end means the file ended first.
        if (Read(rest, sizeof rest) < sizeof rest && !m_streamEnded)
            return false;
    }
    return true;
}

void CFileEncrypt::writeRaw(const void *data, uint32_t count)
{
    if (m_file->write(static_cast<const char *>(data), count) != qint64(count))
        throw ArchiveError("cannot write the file");
    // m_position advances by the raw bytes written, which keeps the offsets used by scramble
    // matching the file.
    m_position += count;
}

void CFileEncrypt::Write(const void *data, uint32_t count)
{
    if (!m_file || m_reading)
        throw ArchiveError("file is not open for writing");
    if (m_filterActive)
        WriteFiltered(data, count, false);
    else
        writeRaw(data, count);
}

void CFileEncrypt::WriteFiltered(const void *data, uint32_t count, bool final)
{
    if (!m_file || m_reading || !m_zlib->deflating)
        throw ArchiveError("file is not open for compressed writing");
    z_stream &z = m_zlib->stream;
    z.next_in = static_cast<Bytef *>(const_cast<void *>(data));
    z.avail_in = count;
    // Output room is twice the input, or 256 bytes for the final call. When deflate fills it, the
    // loop writes it out and goes round again.
    std::vector<uint8_t> out(count ? size_t(count) * 2 : 256);
    for (;;) {
        if (z.avail_in == 0 && !final)
            break;
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        // Z_FINISH on the final call repeats until deflate reports Z_STREAM_END, which flushes
        // everything zlib still holds.
        const int rc = deflate(&z, final ? Z_FINISH : Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
            throw ArchiveError("compression failed");
        const auto produced = static_cast<uint32_t>(out.size() - z.avail_out);
        // Output is scrambled at the file offset it will occupy, then writeRaw moves that offset
        // forward.
        scramble(out.data(), produced, m_position);
        if (produced)
            writeRaw(out.data(), produced);
        if (rc == Z_STREAM_END)
            break;
        if (!final && z.avail_in == 0)
            break;
    }
}

void CFileEncrypt::endFilter()
{
    if (m_zlib->inflating)
        inflateEnd(&m_zlib->stream);
    if (m_zlib->deflating)
        deflateEnd(&m_zlib->stream);
    // With both flags cleared, repeated calls (from Open, BeginFilter, Close and the destructor)
    // end no stream twice.
    m_zlib->inflating = m_zlib->deflating = false;
    m_filterActive = false;
}

void CFileEncrypt::Close()
{
    if (!m_file)
        return;
    if (m_filterActive && !m_reading)
        WriteFiltered(nullptr, 0, true);
    if (m_reading) {
        // The data must have come to the stream's own end, which zlib reaches only with the
        // checksum read and right: a file cut short, even just before that end, is damaged.
        const bool ended = !m_filterActive || drainToStreamEnd();
        // The filter and file are released before the error is thrown, so the object can be opened
        // again afterwards.
        endFilter();
        m_file->close();
        m_file.reset();
        if (!ended)
            throw ArchiveError("the compressed data ends early");
        return;
    }
    endFilter();
    auto *save = static_cast<QSaveFile *>(m_file.get());
    const bool committed = save->commit(); // flushes, syncs and renames into place
    m_file.reset();
    if (!committed)
        throw ArchiveError("cannot put the new file in place");
}

void CFileEncrypt::Abandon()
{
    if (!m_file)
        return;
    if (!m_reading)
        static_cast<QSaveFile *>(m_file.get())->cancelWriting();
    m_file.reset(); // a cancelled QSaveFile removes its temporary file
}

} // namespace Settings
