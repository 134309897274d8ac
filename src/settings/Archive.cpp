/*
 * Turns settings values into a little-endian byte layout and back, through one buffer that sits
 * between the caller and an ArchiveStream. In store mode writeRaw fills the buffer and hands it to
 * the stream each time it is full; Close hands over the remainder. In load mode readRaw refills
 * the buffer from the stream whenever it has been used up. Counts and string lengths use short
 * prefixes with escape values for larger sizes, and the readers accept every form the writers
 * produce.
 */
#include "Archive.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace Settings {

namespace {
// Strings are read in slices so that a damaged length prefix fails at the end of the data
// instead of asking for gigabytes up front.
constexpr uint32_t kReadSlice = 64 * 1024;
} // namespace

// The 16-byte floor keeps the buffer non-empty; with a size of 0 the copy step in writeRaw would
// move 0 bytes and never finish.
Archive::Archive(ArchiveStream &stream, Mode mode, uint32_t bufferSize)
    : m_stream(stream), m_mode(mode), m_buffer(std::max<uint32_t>(bufferSize, 16))
{
}

void Archive::Close()
{
    // Load mode has nothing to hand back. Resetting m_used means a second Close writes nothing
    // again.
    if (m_mode == Mode::Store && m_used > 0) {
        m_stream.write(m_buffer.data(), m_used);
        m_used = 0;
    }
}

void Archive::writeRaw(const void *data, uint32_t count)
{
    if (m_mode != Mode::Store)
        throw ArchiveError("archive is not open for storing");
    const char *bytes = static_cast<const char *>(data);
    while (count > 0) {
        // The buffer is flushed only when it is full and more bytes are coming, so a write that
        // fills it exactly leaves those bytes for the next call or for Close.
        if (m_used == m_buffer.size()) {
            m_stream.write(m_buffer.data(), m_used);
            m_used = 0;
        }
        const uint32_t n = std::min<uint32_t>(count, static_cast<uint32_t>(m_buffer.size()) - m_used);
        std::memcpy(m_buffer.data() + m_used, bytes, n);
        m_used += n;
        bytes += n;
        count -= n;
    }
}

void Archive::readRaw(void *buffer, uint32_t count)
{
    if (m_mode != Mode::Load)
        throw ArchiveError("archive is not open for loading");
    char *out = static_cast<char *>(buffer);
    while (count > 0) {
        // A short read from the stream is enough, because the loop runs again for the rest. Only a
        // read of 0 bytes, meaning the end of the stream, ends loading with an error.
        if (m_next == m_used) {
            m_next = 0;
            m_used = m_stream.read(m_buffer.data(), static_cast<uint32_t>(m_buffer.size()));
            if (m_used == 0)
                throw ArchiveError("unexpected end of the stored data");
        }
        const uint32_t n = std::min(count, m_used - m_next);
        std::memcpy(out, m_buffer.data() + m_next, n);
        m_next += n;
        out += n;
        count -= n;
    }
}

void Archive::writeU16(uint16_t v)
{
    const uint16_t le = qToLittleEndian(v);
    writeRaw(&le, 2);
}

void Archive::writeU32(uint32_t v)
{
    const uint32_t le = qToLittleEndian(v);
    writeRaw(&le, 4);
}

void Archive::writeU64(uint64_t v)
{
    const uint64_t le = qToLittleEndian(v);
    writeRaw(&le, 8);
}

uint8_t Archive::readU8()
{
    uint8_t v;
    readRaw(&v, 1);
    return v;
}

uint16_t Archive::readU16()
{
    uint16_t v;
    readRaw(&v, 2);
    return qFromLittleEndian(v);
}

uint32_t Archive::readU32()
{
    uint32_t v;
    readRaw(&v, 4);
    return qFromLittleEndian(v);
}

uint64_t Archive::readU64()
{
    uint64_t v;
    readRaw(&v, 8);
    return qFromLittleEndian(v);
}

// Counts: 16 bits below 65535, else the escape 65535 and 32 bits.
void Archive::writeCount(uint32_t count)
{
    // Example: 300 is stored as 2 bytes, while 70000 takes the escape and then 4 bytes, 6 bytes in
    // all.
    if (count < 0xFFFF) {
        writeU16(static_cast<uint16_t>(count));
    } else {
        writeU16(0xFFFF);
        writeU32(count);
    }
}

uint32_t Archive::readCount()
{
    const uint16_t small = readU16();
    return small != 0xFFFF ? small : readU32();
}

void Archive::writeString(const QString &text)
{
    writeByteString(text.toUtf8());
}

// Lengths: one byte below 255; else 255 and 16 bits below 65534; else 255, 65535 and 32 bits.
void Archive::writeByteString(const QByteArray &bytes)
{
    const auto length = static_cast<uint32_t>(bytes.size());
    // Example: 300 bytes get the prefix 255 and then 300 as 16 bits, 3 bytes before the data;
    // 70000 bytes get 255, 65535 and 70000, 7 bytes. The value 65534 is never used as a length,
    // since readStringLength treats it as the wide-string marker.
    if (length < 0xFF) {
        writeU8(static_cast<uint8_t>(length));
    } else if (length < 0xFFFE) {
        writeU8(0xFF);
        writeU16(static_cast<uint16_t>(length));
    } else {
        writeU8(0xFF);
        writeU16(0xFFFF);
        writeU32(length);
    }
    writeRaw(bytes.constData(), length);
}

// The 16-bit escape 65534 announces a string of 16-bit characters, whose own length prefix
// (counting characters) follows. Writers of ours never produce it, but stored data may hold it.
uint32_t Archive::readStringLength(bool *wide)
{
    const uint8_t small = readU8();
    if (small < 0xFF)
        return small;
    const uint16_t medium = readU16();
    if (medium == 0xFFFE) {
        if (*wide)
            throw ArchiveError("nested wide-string marker");
        *wide = true;
        // The recursion runs at most once: a second marker finds *wide already set and throws.
        return readStringLength(wide);
    }
    if (medium < 0xFFFF)
        return medium;
    return readU32();
}

QString Archive::readString()
{
    bool wide = false;
    const uint32_t length = readStringLength(&wide);
    // A wide length counts 16-bit characters, so the byte count is doubled, in 64 bits so that a
    // 32-bit length cannot overflow.
    const uint64_t bytes = wide ? uint64_t(length) * 2 : length;
    QByteArray data;
    uint64_t done = 0;
    while (done < bytes) {
        const auto n = static_cast<uint32_t>(std::min<uint64_t>(bytes - done, kReadSlice));
        // The array grows only by what each slice is about to read, so its size stays close to the
        // data that actually exists.
        data.resize(static_cast<qsizetype>(done + n));
        readRaw(data.data() + done, n);
        done += n;
    }
    if (!wide)
        return QString::fromUtf8(data);
    QString text(static_cast<qsizetype>(length), Qt::Uninitialized);
    for (uint32_t i = 0; i < length; ++i)
        text[i] = QChar(qFromLittleEndian<uint16_t>(data.constData() + 2 * i));
    return text;
}

} // namespace Settings
