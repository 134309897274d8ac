// A listed file that another program changes, replaces or removes while the program holds
// unsaved edits of it: what the program shows is what the file holds (with the user's edits on
// top), a save shows what it left in the file, and edits that cannot be saved any more are said
// to be lost, never dropped without a word.
#include "OperationFakes.h"
#include "TempDir.h"
#include "fields/Fields.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>
#include <utime.h>

namespace {

// Sets ID3 text frames as another tagger does (mutagen): frame, value, frame, value...
bool setWithMutagen(const QString &path, const QStringList &pairs)
{
    const QString script = QStringLiteral("import sys, mutagen.id3 as m\n"
                                          "try:\n"
                                          "    t = m.ID3(sys.argv[1])\n"
                                          "except m.ID3NoHeaderError:\n"
                                          "    t = m.ID3()\n"
                                          "a = sys.argv[2:]\n"
                                          "for i in range(0, len(a), 2):\n"
                                          "    t.add(getattr(m, a[i])(encoding=3, text=[a[i + 1]]))\n"
                                          "t.save(sys.argv[1], v2_version=3)\n");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script, path} + pairs);
    return python.waitForFinished(20000) && python.exitStatus() == QProcess::NormalExit &&
           python.exitCode() == 0;
}

QString albumOnDisk(const QString &path)
{
    TagLib::FileRef ref(QFile::encodeName(path).constData());
    if (ref.isNull() || !ref.tag())
        return QStringLiteral("<unreadable>");
    return QString::fromStdWString(ref.tag()->album().toWString());
}

constexpr int kComposer = 27;

// A listed MP3 whose composer the program has read and whose title the user typed, not saved.
class EditedFile : public testing::Test {
protected:
    void SetUp() override
    {
        m_path = m_dir.copyFixture("tagged.mp3");
        m_file = openRead(m_path);
        ASSERT_EQ(m_file->GetField(kComposer).toStdString(), "Dvořák Æsir");
        ASSERT_TRUE(m_file->SetField(FieldTitle, QStringLiteral("Typed Title")));
    }
    void TearDown() override { forget(m_file); }

    Upstairs m_up;
    TempDir m_dir;
    QString m_path;
    CMediaFile *m_file = nullptr;
};

} // namespace

TEST_F(EditedFile, ASaveShowsWhatItLeftInTheFile)
{
    const QString &path = m_path;
    CMediaFile *file = m_file;
    ASSERT_EQ(file->GetField(FieldAlbum).toStdString(), "Tagged Album");
    ASSERT_TRUE(setWithMutagen(path, {QStringLiteral("TALB"), QStringLiteral("Shell Album"),
                                      QStringLiteral("TCOM"), QStringLiteral("Shell Composer")}));

    ASSERT_TRUE(file->SaveChanges(true));
    // The save writes the edit into the file as it now is...
    EXPECT_EQ(titleOnDisk(path).toStdString(), "Typed Title");
    EXPECT_EQ(albumOnDisk(path).toStdString(), "Shell Album");
    // ... and what the program shows afterwards is read back from it.
    EXPECT_EQ(file->GetField(FieldAlbum).toStdString(), "Shell Album");
    EXPECT_EQ(file->GetField(kComposer).toStdString(), "Shell Composer");
    EXPECT_EQ(file->GetField(FieldTitle).toStdString(), "Typed Title");
    EXPECT_EQ(file->GetRowState(FieldTitle) & 0x1F, CMediaFile::StateSaved);
    EXPECT_FALSE(file->HasFlag(CMediaFile::FlagModified));
}

TEST_F(EditedFile, AChangeSeenOnDiskShowsBeneathTheUnsavedEdits)
{
    const QString &path = m_path;
    CMediaFile *file = m_file;
    ASSERT_TRUE(file->SetField(FieldComment, QStringLiteral("Typed comment")));
    ASSERT_TRUE(setWithMutagen(path, {QStringLiteral("TALB"), QStringLiteral("Shell Album"),
                                      QStringLiteral("TCOM"), QStringLiteral("Shell Composer"),
                                      QStringLiteral("TIT2"), QStringLiteral("Shell Title")}));

    // As the file list passes it on when the watcher reports the write.
    file->CheckModifiedOnDisk(0);
    EXPECT_EQ(file->GetField(FieldAlbum).toStdString(), "Shell Album");
    EXPECT_EQ(file->GetField(kComposer).toStdString(), "Shell Composer");
    EXPECT_EQ(file->GetRowState(FieldAlbum) & CMediaFile::StateChanged, 0);
    // The user's edits stay edits, to be saved.
    EXPECT_EQ(file->GetField(FieldTitle).toStdString(), "Typed Title");
    EXPECT_EQ(file->GetField(FieldComment).toStdString(), "Typed comment");
    EXPECT_EQ(file->GetRowState(FieldTitle) & 0x1F, CMediaFile::StateChanged);
    EXPECT_TRUE(file->HasFlag(CMediaFile::FlagModified));

    ASSERT_TRUE(file->SaveChanges(true));
    EXPECT_EQ(titleOnDisk(path).toStdString(), "Typed Title");
    EXPECT_EQ(albumOnDisk(path).toStdString(), "Shell Album");
    EXPECT_FALSE(file->HasFlag(CMediaFile::FlagModified));
}

// Another song put in the file's place: written over it (its time now), or moved over it with
// the older time it had (as `mv` keeps it).
TEST(OutsideChanges, AFileReplacedByAnotherSongShowsThatSong)
{
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "moved over" : "written over");
        Upstairs up;
        TempDir dir;
        const QString path = dir.copyFixture("tagged.mp3", QStringLiteral("song.mp3"));
        const QString other = dir.copyFixture("long-cbr.mp3", QStringLiteral("other.mp3"));
        ASSERT_TRUE(setWithMutagen(other, {QStringLiteral("TIT2"), QStringLiteral("Other Song")}));
        CMediaFile *file = openRead(path);
        ASSERT_EQ(file->GetField(FieldTitle).toStdString(), "Tagged Title");
        ASSERT_EQ(file->GetField(FieldLength).toStdString(), "");

        int64_t time = 0; // an item's update is checked against now
        if (moved) {
            const struct utimbuf old {
                1000000000, 1000000000
            };
            ASSERT_EQ(::utime(QFile::encodeName(other).constData(), &old), 0);
            ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
            time = 1000000000; // a folder read again passes the time it found
        } else {
            QFile in(other);
            QFile out(path);
            ASSERT_TRUE(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(out.write(in.readAll()), in.size());
        }
        file->CheckModifiedOnDisk(time);
        EXPECT_EQ(file->GetField(FieldTitle).toStdString(), "Other Song");
        EXPECT_EQ(file->GetField(FieldAlbum).toStdString(), "");
        EXPECT_EQ(file->GetField(FieldLength).toStdString(), "00:06");
        forget(file);
    }
}

// The file went away with unsaved edits: the save cannot be done, and says so as any failed
// save does, also when it runs on the queue (where a close collects the files it could not save).
TEST(OutsideChanges, TheSaveOfAFileThatIsGoneSaysItsChangesWereNotSaved)
{
    for (const bool queued : {false, true}) {
        SCOPED_TRACE(queued ? "queued" : "now");
        Upstairs up;
        std::optional<RunningQueue> q;
        if (queued)
            q.emplace();
        TempDir dir;
        const QString path = dir.copyFixture("tagged.mp3");
        CMediaFile *file = openRead(path);
        ASSERT_TRUE(file->SetField(FieldTitle, QStringLiteral("Typed Title")));
        ASSERT_TRUE(QFile::remove(path));
        file->UpdateFileInfo(); // as the file list marks a file that left the disk
        ASSERT_TRUE(file->HasFlag(CMediaFile::FlagNotFound));

        if (q)
            q->queue.BeginNotingFailedSaves();
        const bool saved = file->SaveChanges(!queued);
        if (q) {
            ASSERT_TRUE(q->idle());
            EXPECT_EQ(q->queue.EndNotingFailedSaves(), QStringList{path});
        } else {
            EXPECT_FALSE(saved);
        }
        EXPECT_EQ(up.errors.count(215), 1);
        ASSERT_EQ(up.errors.details().size(), 1u);
        EXPECT_TRUE(up.errors.details().front().contains(QStringLiteral("tagged.mp3")))
            << qPrintable(up.errors.details().front());
        EXPECT_TRUE(up.errors.details().front().contains(QStringLiteral("no longer there")))
            << qPrintable(up.errors.details().front());
        EXPECT_TRUE(file->HasFlag(CMediaFile::FlagModified));
        EXPECT_TRUE(file->HasFlag(CMediaFile::FlagSaveFailed));
        EXPECT_FALSE(QFile::exists(path)) << "the save made the file again";
        forget(file);
    }
}
