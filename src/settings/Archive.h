#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace Settings {

// Thrown inside the settings layer when a stored stream is short, damaged or cannot be written;
// the file operations catch it and report failure. It never leaves this library.
class ArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where an archive's bytes come from or go to: the settings file's filter, or memory in tests.
class ArchiveStream {
public:
    virtual ~ArchiveStream() = default;
    // Returns the number of bytes delivered; 0 at the end of the stream.
    virtual uint32_t read(void *buffer, uint32_t count) = 0;
    virtual void write(const void *data, uint32_t count) = 0;
};

// The binary archive of stored settings and presets: little-endian integers, counts and
// length-prefixed strings in the byte forms the settings file has always used. Strings are
// stored as UTF-8 bytes. One direction per archive.
class Archive {
public:
    enum class Mode { Store, Load };
    Archive(ArchiveStream &stream, Mode mode, uint32_t bufferSize = 4096);
    Archive(const Archive &) = delete;
    Archive &operator=(const Archive &) = delete;

    bool IsStoring() const { return m_mode == Mode::Store; }
    // Hands buffered bytes to the stream; call before the stream is closed.
    void Close();

    void writeU8(uint8_t v) { writeRaw(&v, 1); }
    void writeU16(uint16_t v);
    void writeU32(uint32_t v);
    void writeU64(uint64_t v);
    void writeI32(int32_t v) { writeU32(static_cast<uint32_t>(v)); }
    void writeBytes(const void *data, uint32_t count) { writeRaw(data, count); }
    void writeCount(uint32_t count);
    void writeString(const QString &text);
    void writeByteString(const QByteArray &bytes);

    uint8_t readU8();
    uint16_t readU16();
    uint32_t readU32();
    uint64_t readU64();
    int32_t readI32() { return static_cast<int32_t>(readU32()); }
    void readBytes(void *buffer, uint32_t count) { readRaw(buffer, count); }
    uint32_t readCount();
    QString readString();

private:
    void writeRaw(const void *data, uint32_t count);
    void readRaw(void *buffer, uint32_t count);
    uint32_t readStringLength(bool *wide);

    ArchiveStream &m_stream;
    const Mode m_mode;
    std::vector<char> m_buffer;
    uint32_t m_used = 0; // store: bytes waiting; load: bytes in the buffer
    uint32_t m_next = 0; // load: next unread byte
};

} // namespace Settings
