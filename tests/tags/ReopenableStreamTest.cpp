// The stream that holds no file handle between operations, and the back-ends' use of it.

#include "TagTestSupport.h"

#include "tags/taglib/ReopenableStream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace {

int openDescriptors()
{
    return static_cast<int>(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

// Whether this process holds a descriptor on the file at `path` (isOpen() would open one).
bool holdsHandleOn(const QString &path)
{
    const QString file = QFileInfo(path).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo &fd : fds.entryInfoList(QDir::Files | QDir::System)) {
        if (fd.symLinkTarget() == file)
            return true;
    }
    return false;
}

} // namespace

TEST(ReopenableStream, OpensOnDemandAndClosesOnRequest)
{
    TempDir dir;
    const QString path = dir.write(QStringLiteral("a.bin"), QByteArray("0123456789"));
    const int before = openDescriptors();
    ReopenableStream stream(path);
    EXPECT_FALSE(holdsHandleOn(path));
    EXPECT_EQ(openDescriptors(), before);

    EXPECT_EQ(stream.length(), 10); // opens
    EXPECT_TRUE(holdsHandleOn(path));
    EXPECT_TRUE(stream.readOnly()); // reading needs no write access
    EXPECT_EQ(openDescriptors(), before + 1);

    stream.closeStream();
    stream.closeStream(); // closing a closed stream does nothing
    EXPECT_FALSE(holdsHandleOn(path));
    EXPECT_EQ(openDescriptors(), before);

    EXPECT_TRUE(stream.isOpen()); // reopens
    stream.seek(4);
    EXPECT_EQ(stream.readBlock(2), TagLib::ByteVector("45"));
}

TEST(ReopenableStream, WritesOnlyInsideASave)
{
    TempDir dir;
    const QString path = dir.write(QStringLiteral("a.bin"), QByteArray("0123456789"));
    const int before = openDescriptors();
    ReopenableStream stream(path);
    stream.seek(3);
    stream.writeBlock(TagLib::ByteVector("x")); // refused: no save is running
    EXPECT_TRUE(stream.readOnly());
    EXPECT_EQ(dir.read(QStringLiteral("a.bin")), QByteArray("0123456789"));

    QString why;
    const auto written = stream.writeThrough(
        [&] {
            EXPECT_FALSE(stream.readOnly());
            stream.seek(3);
            stream.writeBlock(TagLib::ByteVector("x"));
            // The save reads what it wrote before anything reached the disk.
            stream.seek(2);
            EXPECT_EQ(stream.readBlock(3), TagLib::ByteVector("2x4"));
            EXPECT_EQ(dir.read(QStringLiteral("a.bin")), QByteArray("0123456789"));
            return true;
        },
        &why);
    EXPECT_EQ(written, ReopenableStream::Written::Yes) << qPrintable(why);
    EXPECT_EQ(dir.read(QStringLiteral("a.bin")), QByteArray("012x456789"));
    EXPECT_EQ(openDescriptors(), before); // no handle left, not even on the old file
    EXPECT_TRUE(stream.readOnly()); // write access ended with the save

    // A save the library refuses writes nothing of what it had written.
    const auto refused = stream.writeThrough(
        [&] {
            stream.seek(0);
            stream.writeBlock(TagLib::ByteVector("y"));
            return false;
        },
        &why);
    EXPECT_EQ(refused, ReopenableStream::Written::Failed);
    EXPECT_EQ(dir.read(QStringLiteral("a.bin")), QByteArray("012x456789"));
}

TEST(ReopenableStream, FollowsARenameAndRetriesAMissingFile)
{
    TempDir dir;
    const QString oldPath = dir.write(QStringLiteral("old.bin"), QByteArray("old"));
    const QString newPath = dir.path(QStringLiteral("new.bin"));
    ReopenableStream stream(oldPath);
    ASSERT_EQ(stream.length(), 3);
    stream.closeStream();
    ASSERT_TRUE(QFile::rename(oldPath, newPath));

    // Not pointed at the new name yet: nothing to read, no crash.
    EXPECT_FALSE(stream.isOpen());
    EXPECT_TRUE(stream.readBlock(3).isEmpty());
    // The old name appears again: the next access opens it.
    dir.write(QStringLiteral("old.bin"), QByteArray("again"));
    EXPECT_EQ(stream.length(), 5);

    stream.setFileName(newPath);
    EXPECT_FALSE(holdsHandleOn(oldPath) || holdsHandleOn(newPath));
    stream.seek(0);
    EXPECT_EQ(stream.readBlock(3), TagLib::ByteVector("old"));
}

// A size field of a damaged file may ask for any number of bytes, up to the largest TagLib's
// unsigned arithmetic makes of a size minus a header that was longer than it: the read gets what is
// left of the file, with no room made for more.
TEST(ReopenableStream, AReadOfMoreThanIsLeftGetsWhatIsLeft)
{
    const struct {
        const char *name;
        unsigned long ask;
    } cases[] = {
        {"a little past the end", 7},
        {"a size 61 short of wrapping, as a Musepack packet of 14 size groups gives", ~0UL - 60},
        {"the sign bit alone", 1UL << 63},
    };
    TempDir dir;
    const QString path = dir.write(QStringLiteral("a.bin"), QByteArray("0123456789"));
    ReopenableStream stream(path);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        stream.seek(4);
        const TagLib::ByteVector block = stream.readBlock(c.ask);
        EXPECT_EQ(QByteArray(block.data(), qsizetype(block.size())), QByteArray("456789"));
        EXPECT_EQ(stream.tell(), 10);
    }
}

TEST(ReopenableStream, BackEndsHoldNoHandleBetweenOperations)
{
    for (const char *fixture :
         {"tagged.mp3", "tagged.flac", "tagged.ogg", "tagged.wv", "tagged.wav", "tagged.dsf"}) {
        SCOPED_TRACE(fixture);
        TempDir dir;
        const QString path = dir.copyFixture(QString::fromLatin1(fixture));
        const int before = openDescriptors();
        auto file = std::make_unique<CMediaFile>(path);
        CTag__ *tag = backEnd(*file);
        ASSERT_TRUE(tag->Open());
        EXPECT_EQ(openDescriptors(), before);
        QString value;
        tag->GetField(FieldTitle, value);
        tag->GetPicture();
        ASSERT_TRUE(tag->SetField(FieldTitle, QStringLiteral("New")));
        EXPECT_EQ(openDescriptors(), before);
        ASSERT_TRUE(tag->Save()) << qPrintable(tag->lastError());
        EXPECT_EQ(openDescriptors(), before);
        ASSERT_TRUE(tag->RemoveTag()) << qPrintable(tag->lastError());
        EXPECT_EQ(openDescriptors(), before);
    }
}

TEST(ReopenableStream, BackEndFollowsTheFileAfterARename)
{
    TempDir dir;
    const QString oldPath = dir.copyFixture(QStringLiteral("tagged.flac"));
    const QString newPath = dir.path(QStringLiteral("renamed.flac"));
    auto file = std::make_unique<CMediaFile>(oldPath);
    ASSERT_TRUE(backEnd(*file)->Open());
    ASSERT_TRUE(QFile::rename(oldPath, newPath));
    backEnd(*file)->OnRenamed(newPath);
    ASSERT_TRUE(backEnd(*file)->SetField(FieldTitle, QStringLiteral("Moved")));
    ASSERT_TRUE(backEnd(*file)->Save()) << qPrintable(backEnd(*file)->lastError());
    EXPECT_EQ(field(*openMedia(newPath), FieldTitle), QStringLiteral("Moved"));
}

TEST(ReopenableStream, ReadOnlyFileOpensAndSavesOnceWritable)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes to read-only files";
    TempDir dir;
    const QString path = dir.copyFixture(QStringLiteral("tagged.mp3"));
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner));
    const QByteArray before = fileBytes(path);
    auto file = std::make_unique<CMediaFile>(path);
    ASSERT_TRUE(backEnd(*file)->Open());
    ASSERT_TRUE(backEnd(*file)->SetField(FieldTitle, QStringLiteral("New")));
    EXPECT_FALSE(backEnd(*file)->Save());
    EXPECT_TRUE(backEnd(*file)->lastError().contains(QStringLiteral("write access")));
    EXPECT_EQ(fileBytes(path), before);

    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    EXPECT_TRUE(backEnd(*file)->Save()) << qPrintable(backEnd(*file)->lastError());
    EXPECT_EQ(field(*openMedia(path), FieldTitle), QStringLiteral("New"));
}

TEST(ReopenableStream, SaveRefusedWhenAnotherProgramChangedTheFile)
{
    TempDir dir;
    const QString path = dir.copyFixture(QStringLiteral("tagged.mp3"));
    auto file = std::make_unique<CMediaFile>(path);
    ASSERT_TRUE(backEnd(*file)->Open());
    ASSERT_TRUE(backEnd(*file)->SetField(FieldTitle, QStringLiteral("Mine")));
    // Another tagger rewrites the file meanwhile: our parse of it is stale.
    QFile other(path);
    ASSERT_TRUE(other.open(QIODevice::Append));
    other.write(QByteArray(100, '\0'));
    other.close();
    const QByteArray theirs = fileBytes(path);
    EXPECT_FALSE(backEnd(*file)->Save());
    EXPECT_TRUE(backEnd(*file)->lastError().contains(QStringLiteral("changed on disk")));
    EXPECT_EQ(fileBytes(path), theirs);
}
