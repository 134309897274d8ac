// What a read of the tags keeps: the rows the list shows come with it (no parse when a row is
// painted), and values equal to those of the file read before are kept once, never mixed up.

#include "FilePlaces.h"
#include "OperationFakes.h"
#include "SaveTestSupport.h"
#include "TempDir.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "media/MediaFileMap.h"
#include "media/StringTable.h"
#include "platform/save/SaveJournal.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr int kAlbumArtist = 25;

std::unique_ptr<CMediaFile> readFile(const QString &path)
{
    auto file = std::make_unique<CMediaFile>(path);
    file->UpdateFileInfo();
    EXPECT_TRUE(file->ReadTags(true)) << qPrintable(path);
    return file;
}

// Sets the rows read with the tags for one test and puts back none afterwards.
struct ShownRows {
    explicit ShownRows(const std::vector<int> &rows) { CMediaFile::SetRowsReadWithTags(rows); }
    ~ShownRows() { CMediaFile::SetRowsReadWithTags({}); }
};

} // namespace

TEST(ReadTags, RowsTheListShowsComeWithTheRead)
{
    const struct {
        const char *name;
        std::vector<int> shown;
        QString expected; // the Album Artist once the file has gone from the disk
    } cases[] = {
        {"shown: read with the tags",
         {FieldTitle, kAlbumArtist, FieldFileSize},
         QStringLiteral("Tagged Album Artist")},
        // Lyrics run to kilobytes: not kept for every listed file even when shown.
        {"lyrics shown too", {kAlbumArtist, FieldLyrics}, QStringLiteral("Tagged Album Artist")},
        // Not shown: only a parse would find it, and the file is gone.
        {"not shown", {FieldTitle}, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ShownRows shown(c.shown);
        for (const char *fixture : {"tagged.mp3", "tagged.flac"}) {
            SCOPED_TRACE(fixture);
            TempDir dir;
            const QString path = dir.copyFixture(QString::fromLatin1(fixture));
            auto file = readFile(path);
            ASSERT_TRUE(QFile::remove(path));
            EXPECT_EQ(file->GetField(kAlbumArtist), c.expected);
            EXPECT_TRUE(file->GetField(FieldLyrics).isEmpty()); // read only by a parse
            EXPECT_EQ(file->GetField(FieldTitle), QStringLiteral("Tagged Title"));
            EXPECT_FALSE(file->IsFieldChanged(kAlbumArtist));
            EXPECT_FALSE(file->HasFlag(CMediaFile::FlagModified));
        }
    }
}

TEST(ReadTags, EqualValuesOfFilesReadInARowAreKeptOnce)
{
    TempDir dir;
    // Two copies of one file between two different ones: each file shows its own values.
    const QString paths[] = {dir.copyFixture("tagged.mp3", "a.mp3"),
                             dir.copyFixture("rich-frames.mp3", "b.mp3"),
                             dir.copyFixture("tagged.mp3", "c.mp3"), dir.copyFixture("tagged.mp3", "d.mp3")};
    std::vector<std::unique_ptr<CMediaFile>> files;
    for (const QString &path : paths)
        files.push_back(readFile(path));
    const QString titles[] = {QStringLiteral("Tagged Title"), QStringLiteral("Rich Title"),
                              QStringLiteral("Tagged Title"), QStringLiteral("Tagged Title")};
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(qPrintable(paths[i]));
        EXPECT_EQ(files[i]->GetField(FieldTitle), titles[i]);
        EXPECT_EQ(files[i]->GetField(FieldArtist),
                  i == 1 ? QStringLiteral("Rich Artist") : QStringLiteral("Tagged Artist"));
    }
    // c and d were read one after the other: their equal values are one string.
    EXPECT_TRUE(files[2]->GetField(FieldAlbum).isSharedWith(files[3]->GetField(FieldAlbum)));
    EXPECT_TRUE(files[2]->GetField(FieldTitle).isSharedWith(files[3]->GetField(FieldTitle)));

    // An edit of one changes that file alone.
    ASSERT_TRUE(files[3]->SetField(FieldAlbum, QStringLiteral("Changed")));
    EXPECT_EQ(files[3]->GetField(FieldAlbum), QStringLiteral("Changed"));
    EXPECT_EQ(files[2]->GetField(FieldAlbum), QStringLiteral("Tagged Album"));
}

// A file a save left half-saved on a disk that is now mounted at another place (the same disk, or
// a copy of it) is left as it is, and the read says so where the user looks, with how to finish
// it; the same file at its own place is finished, and nothing is said.
TEST(ReadTags, AFileLeftHalfSavedOnItsDiskMountedElsewhereIsSaid)
{
    struct Case {
        const char *name;
        bool atAnotherPlace;
    };
    const Case cases[] = {{"its disk at its place", false}, {"its disk mounted at another place", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FilePlaces::Reset reset;
        Upstairs upstairs;
        TempDir first;
        TempDir second;
        const QString path = first.copyFixture(QStringLiteral("tagged.mka"));
        const auto born = FilePlaces::bornOf(path);
        ASSERT_NO_FATAL_FAILURE(FilePlaces::set(path, {0x801, 7, "disk-a", first.path(), born}));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QByteArray old = file.readAll();
        // Killed before the first of two regions: each byte of the file as it was.
        QString left;
        {
            SaveJournal journal;
            ASSERT_EQ(journal.begin(QFile::encodeName(path), file.handle(),
                                    {{40, old.mid(40, 2), QByteArray("\xEC\x80", 2)},
                                     {old.size() - 8, old.mid(old.size() - 8, 4), QByteArray(4, 'x')}}),
                      0);
            left = QFile::decodeName(journal.path());
        }
        file.close();
        ASSERT_NO_FATAL_FAILURE(FilePlaces::set(
            path, {c.atAnotherPlace ? 0x811u : 0x801u, 7, "disk-a", c.atAnotherPlace ? second.path() : first.path(), born}));

        auto media = std::make_unique<CMediaFile>(path);
        media->UpdateFileInfo();
        media->ReadTags(true);
        EXPECT_EQ(upstairs.errors.count(Strings::kHalfSavedNotice), c.atAnotherPlace ? 1 : 0);
        EXPECT_EQ(QFile::exists(left), c.atAnotherPlace);
        if (c.atAnotherPlace) {
            EXPECT_TRUE(bytesOf(path) == old) << "a half-saved file elsewhere was written";
            const std::vector<QString> said = upstairs.errors.details();
            ASSERT_FALSE(said.empty());
            EXPECT_TRUE(said.back().contains(QStringLiteral("mount the disk at '%1' again").arg(first.path())))
                << qPrintable(said.back());
            EXPECT_TRUE(said.back().contains(path)) << qPrintable(said.back());
            EXPECT_FALSE(Strings::text(Strings::kHalfSavedNotice).isEmpty());
        }
    }
}
