/*
 * Outside a save, every stream call goes to a TagLib::FileStream that ensureOpen opens for reading
 * only when one is first needed, and closeStream drops it. Inside writeThrough, m_session points
 * at a SaveSession for as long as the write callback runs. Reads, writes, seeks and lengths then
 * go to that session, with m_position as its cursor. Afterwards the session is committed, or
 * aborted on failure. Writes outside a save are refused with a warning.
 */
#include "tags/ReopenableStream.h"

#include "platform/SaveSession.h"

#include <QFile>

#include <taglib/tfilestream.h>

#include <algorithm>
#include <exception>

ReopenableStream::ReopenableStream(const QString &path)
{
    // No file is opened here; the first access opens it through ensureOpen.
    setFileName(path);
}

ReopenableStream::~ReopenableStream() = default;

void ReopenableStream::closeStream()
{
    // Destroying the FileStream closes its handle, and the next ensureOpen makes a new one.
    m_stream.reset();
}

ReopenableStream::Written ReopenableStream::writeThrough(const std::function<bool()> &write, QString *why)
{
    // Any read handle is dropped before the save, so once m_session is cleared the next access
    // reopens the file by name and sees what was committed.
    closeStream();
    SaveSession session;
    switch (session.open(m_nativePath)) {
    case SaveSession::Opened::Yes:
        break;
    case SaveSession::Opened::NoAccess:
        return Written::NoAccess;
    case SaveSession::Opened::Failed:
        *why = session.error();
        return Written::Failed;
    }
    // m_session points at this local, so every path out after this line passes through the reset
    // below before returning.
    m_session = &session;
    // The session cursor starts at 0 and does not depend on where the read handle was.
    m_position = 0;
    bool saved = false;
    try {
        saved = write();
    } catch (const std::exception &e) {
        *why = QString::fromLocal8Bit(e.what());
    }
    m_session = nullptr;
    if (!saved) {
        // A refusal of the library's comes with no reason; a failed write of ours has one.
        if (why->isEmpty())
            *why = session.error();
        session.abort();
        return Written::Failed;
    }
    // The commit can still fail, and it then fills `why` itself.
    return session.commit(why) ? Written::Yes : Written::Failed;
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
    if (!m_stream || !m_stream->isOpen())
        m_stream = std::make_unique<TagLib::FileStream>(m_nativePath.constData(), true);
    return *m_stream;
}

TagLib::FileName ReopenableStream::name() const
{
    return m_nativePath.constData();
}

TagLib::ByteVector ReopenableStream::readBlock(unsigned long length)
{
    if (!m_session)
        return ensureOpen().readBlock(length);
    // Sized by what is left, not by what was asked: a damaged size field may ask for gigabytes.
    const long long left = std::max<long long>(0, m_session->length() - m_position);
    TagLib::ByteVector block(
        static_cast<unsigned int>(std::min<long long>(left, static_cast<long long>(length))));
    if (block.isEmpty())
        return block;
    const qint64 got = m_session->read(m_position, block.data(), block.size());
    // The session may return fewer bytes than asked, so the block is cut to what arrived and the
    // cursor moves only that far.
    block.resize(static_cast<unsigned int>(got));
    m_position += long(got);
    return block;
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
    // The position always ends at the new end of the session.
    m_position = long(m_session->length());
}

bool ReopenableStream::readOnly() const
{
    // During a save the stream reports itself writable without touching the file.
    return m_session ? false : ensureOpen().readOnly();
}

bool ReopenableStream::isOpen() const
{
    return m_session ? true : ensureOpen().isOpen();
}

void ReopenableStream::seek(long offset, Position p)
{
    if (!m_session) {
        ensureOpen().seek(offset, p);
        return;
    }
    long base = 0;
    // For Beginning the base stays 0.
    if (p == Current)
        base = m_position;
    else if (p == End)
        base = long(m_session->length());
    // As with a file, a position before the start is refused and the old one kept.
    if (base + offset >= 0)
        m_position = base + offset;
}

void ReopenableStream::clear()
{
    // The session has nothing for clear() to reset, so it is ignored during a save.
    if (!m_session)
        ensureOpen().clear();
}

long ReopenableStream::tell() const
{
    return m_session ? m_position : ensureOpen().tell();
}

long ReopenableStream::length()
{
    return m_session ? long(m_session->length()) : ensureOpen().length();
}

void ReopenableStream::truncate(long length)
{
    if (!m_session) {
        qWarning("'%s': a write outside a save was refused", m_nativePath.constData());
        return;
    }
    // m_position is not moved; if it now lies past the end, readBlock finds 0 bytes left and
    // returns an empty block.
    m_session->truncate(length);
}
