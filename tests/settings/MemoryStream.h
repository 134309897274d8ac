/*
 * Backs an Archive with a QByteArray: stores append to the bytes, and loads read them from the
 * start through a separate position. storeToBytes runs one store pass and returns what it wrote.
 */
#pragma once

#include "settings/Archive.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

// An archive stream over bytes in memory.
class MemoryStream : public Settings::ArchiveStream {
public:
    MemoryStream() = default;
    explicit MemoryStream(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    uint32_t read(void *buffer, uint32_t count) override
    {
        // Near the end, a read returns fewer bytes than asked, down to 0 at the end, rather than
        // failing; the archive must notice the short count itself.
        const auto n = static_cast<uint32_t>(std::min<qsizetype>(count, m_bytes.size() - m_pos));
        std::memcpy(buffer, m_bytes.constData() + m_pos, n);
        m_pos += n;
        return n;
    }
    void write(const void *data, uint32_t count) override { m_bytes.append(static_cast<const char *>(data), count); }
    const QByteArray &bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
    qsizetype m_pos = 0;
};

template <class Fn>
QByteArray storeToBytes(Fn &&fn)
{
    MemoryStream stream;
    Settings::Archive ar(stream, Settings::Archive::Mode::Store, 512);
    fn(ar);
    ar.Close();
    return stream.bytes();
}
