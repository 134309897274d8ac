#pragma once

// Part of the TagLib wrapper: included only by the TagLib back-ends' sources and their tests.
#include <taglib/tiostream.h>

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace TagLib {
class FileStream;
}

// The stream a TagLib file object reads and writes through, which holds no file handle between
// operations: the back-end closes it after each operation and any later access opens the file
// again by its name, at its start (TagLib's parsers seek before reading; nothing is kept across
// a close). Plain accesses open the file for reading only; write access is asked for
// explicitly (a save) and lasts until the next close. One owner, one thread at a time.
class ReopenableStream final : public TagLib::IOStream {
public:
    explicit ReopenableStream(const QString &path);
    ~ReopenableStream() override;

    // Closes the handle (nothing when closed); later accesses reopen for reading.
    void closeStream();
    // Reopens for writing: a read-only stream is closed first, then the file is opened for
    // reading and writing (read-only when that is refused). True when the stream is writable.
    bool reopenForWriting();
    // A save's write: the stream is made writable, `write` runs (an exception from it counts as
    // a failure, its text in `why`), and the stream is closed again whatever happened.
    enum class Written { Yes, NoAccess, Failed };
    Written writeThrough(const std::function<bool()> &write, QString *why);
    // Points the stream at a new path (after a rename); closes it first.
    void setFileName(const QString &path);
    QString fileName() const { return m_path; }
    // Whether a handle is held right now (isOpen() would open one).
    bool holdsHandle() const { return m_stream != nullptr; }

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
    // Opens the file when no handle is held; returns the stream (never null).
    TagLib::FileStream &ensureOpen() const;

    QString m_path;
    QByteArray m_nativePath; // kept alive for name(): TagLib's FileName points into it
    mutable std::unique_ptr<TagLib::FileStream> m_stream;
    bool m_wantWrite = false;
};
