#pragma once

// Part of the TagLib wrapper: included only by the TagLib back-ends' sources and their tests.
#include <taglib/tiostream.h>

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class SaveSession;

namespace TagLib {
class FileStream;
}

// The stream a TagLib file object reads and writes through, which holds no file handle between
// operations: the back-end closes it after each operation and any later access opens the file
// again by its name, at its start (TagLib's parsers seek before reading; nothing is kept across
// a close). Plain accesses open the file for reading only. Writing happens only inside
// writeThrough, a save: there every access goes to a SaveSession, which gathers the writes and
// puts them on disk at the end all together or not at all. One owner, one thread at a time.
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
    // Opens the file for reading when no handle is held; returns the stream (never null).
    TagLib::FileStream &ensureOpen() const;

    QString m_path;
    QByteArray m_nativePath; // kept alive for name(): TagLib's FileName points into it
    mutable std::unique_ptr<TagLib::FileStream> m_stream;
    SaveSession *m_session = nullptr; // during writeThrough: every access goes there
    long m_position = 0;              // the position within the session
};
