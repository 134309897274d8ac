#pragma once

// Part of the TagLib wrapper: included only by the TagLib back-ends' sources and their tests.
#include <taglib/tiostream.h>

#include "tags/FileStamp.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class SaveSession;

// The stream a TagLib file object reads and writes through, which holds no file handle between
// operations: the back-end closes it after each operation and any later access opens the file
// again by its name, at its start (TagLib's parsers seek before reading; nothing is kept across
// a close). Plain accesses open the file for reading only. Writing happens only inside
// writeThrough, a save: there every access goes to a SaveSession, which gathers the writes and
// puts them on disk at the end all together or not at all. One owner, one thread at a time.
//
// Reads go to the descriptor at their position (no seek calls) through a few cached blocks:
// a tag library's parse reads small pieces here and there, most of them close together (the
// tags at the start, the first audio frame, the tags at the end), and every system call counts
// when a list reads thousands of files.
class ReopenableStream final : public TagLib::IOStream {
public:
    explicit ReopenableStream(const QString &path);
    ~ReopenableStream() override;

    // Closes the handle (nothing when closed); later accesses reopen for reading.
    void closeStream();
    // A save: `write` runs with the stream writable (an exception from it counts as a failure),
    // then everything it wrote is put on disk, or, on any failure, nothing: the file stays as it
    // was and `why` says what failed. NoAccess when the file cannot be opened for writing. The
    // stream is closed afterwards whatever happened.
    enum class Written { Yes, NoAccess, Failed };
    Written writeThrough(const std::function<bool()> &write, QString *why);
    // Inside writeThrough: whether a write of the save has failed already (a full disk, say); the
    // bytes staged behind it are then not the save's, and nothing more is read of them.
    bool writeFailed() const;
    // The stamp of the file as the last writeThrough left it (inode 0 when it failed).
    const FileStamp &writtenStamp() const { return m_written; }
    // The stamp of the file as the last writeThrough opened it, before anything was written
    // (inode 0 when it could not open it).
    const FileStamp &openedForWriting() const { return m_openedForWriting; }
    // Forgets both stamps of the last writeThrough: a save starts.
    void forgetLastWrite()
    {
        m_written = {};
        m_openedForWriting = {};
    }
    // Points the stream at a new path (after a rename); closes it first.
    void setFileName(const QString &path);
    // The stamp of the file the stream reads (opening it when no handle is held), from the
    // descriptor itself: inside writeThrough, of the file the save writes. Empty when the file
    // cannot be opened.
    FileStamp stamp();

    // Up to `n` bytes at `pos` (fewer at the end of the file), as readBlock would give them after
    // a seek to `pos`, straight into a byte array; the read position is left after them.
    QByteArray bytesAt(qint64 pos, qint64 n);

    TagLib::FileName name() const override;
    TagLib::ByteVector readBlock(unsigned long length) override;
    void writeBlock(const TagLib::ByteVector &data) override;
    void insert(const TagLib::ByteVector &data, unsigned long start = 0, unsigned long replace = 0) override;
    void removeBlock(unsigned long start = 0, unsigned long length = 0) override;
    bool readOnly() const override;
    bool isOpen() const override;
    void seek(long offset, Position p = Beginning) override;
    void clear() override;
    long tell() const override;
    long length() override;
    void truncate(long length) override;

private:
    static constexpr long kBlock = 16 * 1024;
    static constexpr int kBlocks = 4;
    struct Block {
        long pos = -1; // where it starts in the file (a multiple of kBlock); -1 when unused
        long size = 0; // short at the end of the file
        unsigned age = 0;
    };

    // Opens the file for reading when no handle is held; false when it cannot be opened.
    bool ensureOpen() const;
    // Copies up to `n` bytes at `pos` of the file into `out`; how many (fewer at its end).
    long readAt(long pos, char *out, long n) const;
    // Where the next read at `pos` may take up to `n` bytes: as many as the file (or, within a
    // save, the file as changed) has there.
    long long readableAt(long long pos, unsigned long n);
    // Reads them into `out` (sized by readableAt) and moves the read position past them; how many.
    long long readInto(long long pos, char *out, long long n);
    // The cached block starting at `pos`, read now if it is not cached; null when unreadable.
    const char *block(long pos, long *size) const;

    QString m_path;
    QByteArray m_nativePath; // kept alive for name(): TagLib's FileName points into it
    mutable int m_fd = -1;
    mutable struct Stat {
        FileStamp stamp;
        long length = 0;
    } m_opened;                              // of the file as the descriptor was opened
    mutable std::unique_ptr<char[]> m_cache; // kBlocks blocks of kBlock bytes, while open
    mutable std::array<Block, kBlocks> m_blocks{};
    mutable unsigned m_clock = 0;
    long m_position = 0;              // the read position, and the position within the session
    SaveSession *m_session = nullptr; // during writeThrough: every access goes there
    FileStamp m_written;
    FileStamp m_openedForWriting;
};
