#include "tags/ReopenableStream.h"

#include <QFile>

#include <taglib/tfilestream.h>

ReopenableStream::ReopenableStream(const QString &path)
{
    setFileName(path);
}

ReopenableStream::~ReopenableStream() = default;

void ReopenableStream::closeStream()
{
    m_stream.reset();
    m_wantWrite = false;
}

bool ReopenableStream::reopenForWriting()
{
    if (m_stream && m_stream->readOnly())
        closeStream();
    m_wantWrite = true;
    const TagLib::FileStream &stream = ensureOpen();
    return stream.isOpen() && !stream.readOnly();
}

ReopenableStream::Written ReopenableStream::writeThrough(const std::function<bool()> &write, QString *why)
{
    if (!reopenForWriting()) {
        closeStream();
        return Written::NoAccess;
    }
    bool saved = false;
    try {
        saved = write();
    } catch (const std::exception &e) {
        *why = QString::fromLocal8Bit(e.what());
    }
    closeStream();
    return saved ? Written::Yes : Written::Failed;
}

void ReopenableStream::setFileName(const QString &path)
{
    closeStream();
    m_path = path;
    m_nativePath = QFile::encodeName(path);
}

TagLib::FileStream &ReopenableStream::ensureOpen() const
{
    // A file that could not be opened (gone, no access) is tried again at the next access.
    if (!m_stream || !m_stream->isOpen()) {
        // FileStream falls back to read-only by itself when writing is refused.
        m_stream = std::make_unique<TagLib::FileStream>(m_nativePath.constData(), !m_wantWrite);
    }
    return *m_stream;
}

TagLib::FileName ReopenableStream::name() const
{
    return m_nativePath.constData();
}

TagLib::ByteVector ReopenableStream::readBlock(unsigned long length)
{
    return ensureOpen().readBlock(length);
}

void ReopenableStream::writeBlock(const TagLib::ByteVector &data)
{
    ensureOpen().writeBlock(data);
}

void ReopenableStream::insert(const TagLib::ByteVector &data, unsigned long start, unsigned long replace)
{
    ensureOpen().insert(data, start, replace);
}

void ReopenableStream::removeBlock(unsigned long start, unsigned long length)
{
    ensureOpen().removeBlock(start, length);
}

bool ReopenableStream::readOnly() const
{
    return ensureOpen().readOnly();
}

bool ReopenableStream::isOpen() const
{
    return ensureOpen().isOpen();
}

void ReopenableStream::seek(long offset, Position p)
{
    ensureOpen().seek(offset, p);
}

void ReopenableStream::clear()
{
    ensureOpen().clear();
}

long ReopenableStream::tell() const
{
    return ensureOpen().tell();
}

long ReopenableStream::length()
{
    return ensureOpen().length();
}

void ReopenableStream::truncate(long length)
{
    ensureOpen().truncate(length);
}
