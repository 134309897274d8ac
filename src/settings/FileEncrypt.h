#pragma once

#include "Archive.h"
#include "platform/memory/SmartBuffer.h"

#include <QString>

#include <cstdint>
#include <memory>

class QFileDevice;

namespace Settings {

// The settings file's stream: plain bytes until BeginFilter, then every byte passes through
// zlib and is combined with the key by its file offset. Writing goes to a temporary file that
// only Close() puts in place, so an interrupted save never damages the file it replaces.
// One object per open file; not thread-safe.
class CFileEncrypt final : public ArchiveStream {
public:
    enum class OpenMode { Read, Write };
    CFileEncrypt();
    ~CFileEncrypt() override;
    CFileEncrypt(const CFileEncrypt &) = delete;
    CFileEncrypt &operator=(const CFileEncrypt &) = delete;

    [[nodiscard]] bool Open(const QString &path, OpenMode mode);
    void BeginFilter(const uint8_t *key, uint32_t keyLength, int level);
    // Throw ArchiveError on failure; Read returns fewer bytes at the end of the data.
    uint32_t Read(void *buffer, uint32_t count);
    void Write(const void *data, uint32_t count);
    void WriteFiltered(const void *data, uint32_t count, bool final);
    // Ends the filter (finishing the compressed stream when writing) and, when writing, puts the
    // new file in place. When reading, the compressed stream must have ended whole (its checksum
    // there and right). Throws ArchiveError when any of it fails; the old file then stays.
    void Close();
    // Drops a file being written without touching the old one.
    void Abandon();

    uint32_t read(void *buffer, uint32_t count) override { return Read(buffer, count); }
    void write(const void *data, uint32_t count) override { Write(data, count); }

private:
    void writeRaw(const void *data, uint32_t count);
    void scramble(uint8_t *bytes, uint32_t count, uint64_t offset) const;
    void endFilter();
    bool drainToStreamEnd();

    struct Zlib;
    std::unique_ptr<Zlib> m_zlib;
    std::unique_ptr<QFileDevice> m_file;
    bool m_reading = false;
    CSmartBuffer m_work;
    uint8_t m_key[16] = {};
    uint32_t m_keyLength = 0;
    bool m_filterActive = false;
    bool m_streamEnded = false;
    uint64_t m_position = 0;
};

} // namespace Settings
