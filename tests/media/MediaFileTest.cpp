/*
 * Tests for the path registry and the media-file objects it hands out. The registry gives one
 * object per path, finds a moved file by its new key, drops idle files after sweeps, and is safe
 * to use from several threads. The file tests cover when an object is deleted (holder bits and
 * pins), reading tags and computed rows, dirty state and revert, suggestions, polishing, case
 * change, copying, sorting, icons and concurrent access. Most tests get their files from the
 * registry singleton and call RemoveFile at the end, because the registry lives across tests.
 * MediaSettings::autoUpdate is a global that the icon test changes and sets back.
 */
#include "TagTestSupport.h"
#include "TempDir.h"
#include "fields/CaseMaps.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "media/MediaFileMap.h"
#include "media/MediaSettings.h"
#include "platform/files/Shell.h"
#include "tags/Tag.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// How many files the registry holds, counted as the program walks them.
int registered(CMediaFileMap &map)
{
    int count = 0;
    map.forEach([&count](CMediaFile *) { ++count; });
    return count;
}

// Opens a fresh object for the path (dropping any registered one) and reads its tag.
CMediaFile *openFresh(const QString &path)
{
    CMediaFileMap &map = CMediaFileMap::instance();
    // Dropping any object already registered for the path means the read below runs on a new
    // object, with no edits or cached rows left over from an earlier test.
    map.RemoveFile(map.Find(path));
    CMediaFile *file = map.GetOrCreate(path);
    // File information is updated before the tag read here; the write-access test skips this step
    // on purpose.
    file->UpdateFileInfo();
    EXPECT_TRUE(file->ReadTags(true)) << qPrintable(path);
    return file;
}

} // namespace

TEST(MediaFileMap, OnePathOneObjectCaseSensitive)
{
    TempDir dir;
    const QString a = dir.copyFixture("tagged.mp3", "A.mp3");
    const QString b = dir.copyFixture("tagged.mp3", "a.MP3");
    CMediaFileMap &map = CMediaFileMap::instance();
    bool created = false;
    CMediaFile *first = map.GetOrCreate(a, &created);
    EXPECT_TRUE(created);
    // The "/./" segment resolves to the same key, so the lookup returns the first object and does
    // not set created.
    EXPECT_EQ(map.GetOrCreate(dir.path() + "/./A.mp3", &created), first);
    EXPECT_FALSE(created);
    CMediaFile *other = map.GetOrCreate(b);
    EXPECT_NE(other, first); // two files that differ only in case are two files
    EXPECT_EQ(map.Find(a), first);
    // Neither object has a holder bit, so removing it from the registry deletes it, as
    // IsValidPointer then shows.
    map.RemoveFile(first);
    map.RemoveFile(other);
    EXPECT_FALSE(CMediaFile::IsValidPointer(first));
    EXPECT_EQ(map.Find(a), nullptr);
}

TEST(MediaFileMap, RemovingEveryFileEmptiesItAndRekeyedFilesAreFound)
{
    struct Case {
        const char *name;
        bool all; // RemoveAll, as at exit, instead of RemoveFile one by one
    };
    const Case cases[] = {{"one by one", false}, {"all at once", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CMediaFileMap &map = CMediaFileMap::instance();
        map.RemoveAll(); // files other tests left registered
        constexpr int kFiles = 500;
        std::vector<CMediaFile *> files;
        for (int i = 0; i < kFiles; ++i)
            files.push_back(map.GetOrCreate(QStringLiteral("/nowhere/album%1/%2.mp3").arg(i / 100).arg(i)));
        ASSERT_EQ(registered(map), kFiles);
        // Every tenth file moves; the registry finds it by its new path only.
        for (int i = 0; i < kFiles; i += 10) {
            const QString moved = QStringLiteral("/elsewhere/%1.mp3").arg(i);
            // Rename re-keys the object in the registry, so the same pointer is found under the
            // new path and the old key finds nothing.
            files[size_t(i)]->Rename(moved);
            EXPECT_EQ(map.Find(moved), files[size_t(i)]);
            EXPECT_EQ(map.Find(QStringLiteral("/nowhere/album%1/%2.mp3").arg(i / 100).arg(i)), nullptr);
        }
        EXPECT_EQ(registered(map), kFiles);
        // A file someone else holds outlives its removal from the registry.
        CMediaFile *held = files[7];
        held->AddHolder(CMediaFile::HolderList);
        if (c.all) {
            map.RemoveAll();
        } else {
            for (CMediaFile *file : files)
                map.RemoveFile(file);
        }
        EXPECT_EQ(registered(map), 0);
        for (CMediaFile *file : files) {
            // Only the file with a holder bit survives its removal; every other object is deleted,
            // whether by RemoveAll or by RemoveFile.
            EXPECT_EQ(CMediaFile::IsValidPointer(file), file == held);
        }
        // The held object is still alive but no longer registered, so its own path no longer finds
        // it.
        EXPECT_EQ(map.Find(held->GetFilePath()), nullptr);
        held->RemoveHolder(CMediaFile::HolderList);
        // Dropping its last holder bit deletes it now that the registry no longer keeps it.
        EXPECT_FALSE(CMediaFile::IsValidPointer(held));
    }
}

TEST(MediaFileMap, FilesAreCreatedWhileOthersMove)
{
    // A move holds the file's own lock while it re-keys the file in the registry; making a file
    // must therefore never take that file's lock under the registry's (ThreadSanitizer reports
    // the two orders as a lock-order inversion). Two threads ask for the same paths at once,
    // then one moves those files while the other makes new ones.
    TempDir dir;
    CMediaFileMap &map = CMediaFileMap::instance();
    constexpr int kFiles = 24;
    QStringList paths;
    for (int i = 0; i < kFiles; ++i)
        paths << dir.copyFixture("tagged.mp3", QStringLiteral("%1.mp3").arg(i));
    // Each thread records the object it got for every path, in path order, so matching indexes can
    // be compared after the join.
    std::vector<CMediaFile *> seen[2];
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < 2; ++t)
            threads.emplace_back([&map, &paths, &seen, t] {
                for (const QString &path : paths)
                    seen[t].push_back(map.GetOrCreate(path));
            });
        for (auto &t : threads)
            t.join();
    }
    for (int i = 0; i < kFiles; ++i) {
        SCOPED_TRACE(i);
        // Both threads asked for every path at about the same time; equal pointers show that a
        // race never makes a second object for a path.
        EXPECT_EQ(seen[0][size_t(i)], seen[1][size_t(i)]); // one path, one object
        EXPECT_EQ(map.Find(paths[i]), seen[0][size_t(i)]);
    }

    std::vector<platform::ShellStatus> moves;
    // The mover reads and moves each file under that file's own lock, while this thread creates
    // new objects under the registry's lock, so the two lock orders overlap in time.
    std::thread mover([&seen, &dir, &moves] {
        for (size_t i = 0; i < seen[0].size(); ++i) {
            CMediaFile *file = seen[0][i];
            file->UpdateFileInfo();
            (void)file->ReadTags(true);
            // moves is written only by the mover thread and is read only after the join, so it
            // needs no lock.
            moves.push_back(file->MoveTo(dir.path(QStringLiteral("moved-%1.mp3").arg(i))).status);
        }
    });
    std::vector<CMediaFile *> made;
    for (int i = 0; i < kFiles; ++i)
        made.push_back(map.GetOrCreate(dir.path(QStringLiteral("new-%1.mp3").arg(i))));
    mover.join();
    for (int i = 0; i < kFiles; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(moves[size_t(i)], platform::ShellStatus::Done);
        EXPECT_EQ(map.Find(dir.path(QStringLiteral("moved-%1.mp3").arg(i))), seen[0][size_t(i)]);
        // Once moved, the old path has no entry, and the new-N files made meanwhile are each found
        // under their own key.
        EXPECT_EQ(map.Find(paths[i]), nullptr);
        EXPECT_EQ(map.Find(dir.path(QStringLiteral("new-%1.mp3").arg(i))), made[size_t(i)]);
    }
    // Unregistering every file leaves the shared registry empty for later tests.
    for (CMediaFile *file : seen[0])
        map.RemoveFile(file);
    for (CMediaFile *file : made)
        map.RemoveFile(file);
}

TEST(MediaFile, PathRows)
{
    struct Case {
        const char *path;
        const char *name;
        const char *extension;
        const char *folder;
        const char *folderUp;
    };
    // Only the last dot splits off the extension ("a.b.flac" gives "a.b"), a name that starts with
    // a dot has no extension, and a folder directly under the root leaves the folder-up row empty.
    const Case cases[] = {
        {"/music/Some Band/Album/01 Song.mp3", "01 Song", "mp3", "Album", "Some Band"},
        {"/music/readme", "readme", "", "music", ""},
        {"/music/a.b.flac", "a.b", "flac", "music", ""},
        {"/music/.hidden", ".hidden", "", "music", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        CMediaFile *file = CMediaFileMap::instance().GetOrCreate(c.path);
        EXPECT_EQ(file->GetFilePath(), QString::fromUtf8(c.path)); // no trailing dot without extension
        EXPECT_EQ(file->GetField(FieldFileName), c.name);
        EXPECT_EQ(file->GetField(FieldExtension), c.extension);
        // These paths do not exist and nothing is read from disk; the read flag is set by hand
        // before the folder rows are asked.
        file->SetFlags(CMediaFile::FlagRead);
        EXPECT_EQ(file->GetField(FieldFolder), c.folder);
        EXPECT_EQ(file->GetField(FieldFolderUp), c.folderUp);
        CMediaFileMap::instance().RemoveFile(file);
    }
}

TEST(MediaFile, DeletesItselfAtTheLastHolderFromAnyThread)
{
    constexpr int kFiles = 200;
    std::vector<CMediaFile *> files;
    for (int i = 0; i < kFiles; ++i) {
        // Created without the registry, so only its holder bits keep it alive.
        auto *file = new CMediaFile(QStringLiteral("/nowhere/file%1.mp3").arg(i));
        file->AddHolder(CMediaFile::HolderList | CMediaFile::HolderQueue | CMediaFile::HolderEditor
                        | CMediaFile::HolderPlayer);
        files.push_back(file);
    }
    const uint8_t bits[] = {CMediaFile::HolderList, CMediaFile::HolderQueue, CMediaFile::HolderEditor,
                            CMediaFile::HolderPlayer};
    // Each thread drops its own bit of every file; exactly one of them deletes each file.
    std::vector<std::thread> threads;
    for (uint8_t bit : bits)
        threads.emplace_back([&files, bit] {
            for (CMediaFile *file : files)
                file->RemoveHolder(bit);
        });
    for (auto &t : threads)
        t.join();
    for (CMediaFile *file : files) {
        // No thread deleted a file itself: each file went away when its last bit was dropped,
        // whichever thread dropped it.
        EXPECT_FALSE(CMediaFile::IsValidPointer(file));
    }

    auto *pinned = new CMediaFile(QStringLiteral("/nowhere/pinned.mp3"));
    pinned->AddHolder(CMediaFile::HolderList);
    // The pin is taken while a holder bit is still set, so dropping the bit next does not delete
    // the object.
    pinned->Pin();
    pinned->RemoveHolder(CMediaFile::HolderList);
    EXPECT_TRUE(CMediaFile::IsValidPointer(pinned)); // a pin keeps it alive without a bit
    pinned->Unpin();
    EXPECT_FALSE(CMediaFile::IsValidPointer(pinned));
}

TEST(MediaFile, RegistryDropsFilesHeldByNobodyAfterFourSweeps)
{
    CMediaFileMap &map = CMediaFileMap::instance();
    CMediaFile *idle = map.GetOrCreate(QStringLiteral("/nowhere/idle.mp3"));
    CMediaFile *listed = map.GetOrCreate(QStringLiteral("/nowhere/listed.mp3"));
    listed->AddHolder(CMediaFile::HolderList);
    // Four sweeps leave a file with no holder in place; the fifth sweep drops it.
    for (int sweep = 0; sweep < 4; ++sweep)
        map.PurgeUnused();
    EXPECT_TRUE(CMediaFile::IsValidPointer(idle));
    map.PurgeUnused();
    EXPECT_FALSE(CMediaFile::IsValidPointer(idle));
    // A holder bit keeps a file registered through every sweep.
    EXPECT_EQ(map.Find(QStringLiteral("/nowhere/listed.mp3")), listed);
    // The object is unregistered while still held, so it lives until RemoveHolder drops the last
    // bit.
    map.RemoveFile(listed);
    listed->RemoveHolder(CMediaFile::HolderList);
}

TEST(MediaFile, ReadsTheTagAndComputedRows)
{
    TempDir dir;
    CMediaFile *file = openFresh(dir.copyFixture("tagged.mp3"));
    EXPECT_EQ(file->GetField(FieldTitle), QStringLiteral("Tagged Title"));
    EXPECT_EQ(file->GetField(FieldArtist), QStringLiteral("Tagged Artist"));
    EXPECT_EQ(file->GetField(FieldGenre), QStringLiteral("Jazz"));
    EXPECT_EQ(file->GetField(27), QStringLiteral("Dvořák Æsir")); // read when first asked
    // A row read from the tag and not edited has no state bits set.
    EXPECT_EQ(file->GetRowState(FieldTitle), 0);
    EXPECT_FALSE(file->HasFlag(CMediaFile::FlagModified));
    EXPECT_TRUE(file->GetField(FieldChannels).contains(QStringLiteral("Stereo")));
    EXPECT_EQ(file->GetField(FieldFileAttributes), QStringLiteral("----"));
    EXPECT_EQ(file->GetFeaturesText(), QStringLiteral("12LP"));
    CMediaFileMap::instance().RemoveFile(file);
}

namespace {

// Sets or clears the immutable attribute, which keeps even root from writing a file; false where
// the file system or the process cannot.
bool makeImmutable(const QString &path, bool on)
{
    // The immutable attribute is read and set through ioctl on a descriptor, so opening read-only
    // is enough.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    // The attributes are read first and only the immutable bit is changed, so any other attribute
    // bits are written back as they were.
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

} // namespace

TEST(MediaFile, WriteAccessIsAskedOfTheFileSystem)
{
    struct Case {
        const char *name;
        bool exists;
        bool writable;
        bool read;
        uint32_t flags;
    };
    // Only these two flags are compared, so other flags that a read sets do not affect the case
    // results.
    const uint32_t noWrite = CMediaFile::FlagReadOnly | CMediaFile::FlagOpenError;
    const Case cases[] = {
        {"writable", true, true, true, 0},
        {"missing", false, false, false, CMediaFile::FlagOpenError},
        {"not writable", true, false, true, noWrite}, // read all the same, marked read-only
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The missing case uses a path that is never created, so the read fails and sets only the
        // open-error flag.
        const QString path = c.exists ? dir.copyFixture("tagged.mp3") : dir.path("missing.mp3");
        if (c.exists && !c.writable) {
            // Root writes any file its mode forbids; an immutable one it cannot.
            const bool locked = ::geteuid() == 0 ? makeImmutable(path, true)
                                                 : QFile::setPermissions(path, QFileDevice::ReadOwner);
            if (!locked)
                GTEST_SKIP() << "cannot make a file unwritable here";
        }
        // The file information is not asked first: it would mark a file whose mode forbids
        // writing read-only by itself.
        CMediaFile *file = CMediaFileMap::instance().GetOrCreate(path);
        EXPECT_EQ(file->ReadTags(true), c.read);
        // The unwritable file reads successfully yet gets both the read-only and the open-error
        // flags, because write access is asked of the file system.
        EXPECT_EQ(file->flags() & noWrite, c.flags);
        if (c.read) {
            EXPECT_EQ(file->GetField(FieldTitle), QStringLiteral("Tagged Title"));
        }
        CMediaFileMap::instance().RemoveFile(file);
        if (c.exists && !c.writable && ::geteuid() == 0)
            makeImmutable(path, false); // or the folder could not be removed
    }
}

TEST(MediaFile, SetDirtyRevertAndBackToTheDiskValue)
{
    TempDir dir;
    CMediaFile *file = openFresh(dir.copyFixture("tagged.mp3"));

    // The same value is no change; other letter case is.
    EXPECT_FALSE(file->SetField(FieldTitle, QStringLiteral("Tagged Title")));
    EXPECT_FALSE(file->HasFlag(CMediaFile::FlagModified));

    // "tagged title" differs from the stored value only in letter case, and that still counts as
    // an edit.
    ASSERT_TRUE(file->SetField(FieldTitle, QStringLiteral("tagged title")));
    EXPECT_TRUE(file->HasFlag(CMediaFile::FlagModified));
    EXPECT_EQ(file->GetRowState(FieldTitle), CMediaFile::StateChanged);
    ASSERT_TRUE(file->SetField(FieldTitle, QStringLiteral("Second")));
    QString original;
    // Two edits were made, but the value kept as original is the one read from disk.
    ASSERT_TRUE(file->GetOriginalValue(FieldTitle, original));
    EXPECT_EQ(original, QStringLiteral("Tagged Title")); // the first original is kept

    // Reverting restores the read value, and the file no longer differs from the disk.
    ASSERT_TRUE(file->RevertField(FieldTitle));
    EXPECT_EQ(file->GetField(FieldTitle), QStringLiteral("Tagged Title"));
    EXPECT_EQ(file->GetRowState(FieldTitle) & CMediaFile::StateChanged, 0);
    EXPECT_FALSE(file->HasFlag(CMediaFile::FlagModified));

    // An extended row uses its change bit; two dirty rows, one set back: still modified.
    const QString album = file->GetField(FieldAlbum);
    ASSERT_TRUE(file->SetField(27, QStringLiteral("Someone Else")));
    ASSERT_TRUE(file->SetField(FieldAlbum, QStringLiteral("Other")));
    // Row 27 gets its read value back and is clean again, but the album is still changed, so the
    // file stays modified.
    ASSERT_TRUE(file->SetField(27, QStringLiteral("Dvořák Æsir")));
    EXPECT_TRUE(file->HasFlag(CMediaFile::FlagModified));
    EXPECT_EQ(file->GetRowState(FieldAlbum), CMediaFile::StateChanged);
    // The second set back too: row 27 was clean already, so nothing is left to write.
    ASSERT_TRUE(file->SetField(FieldAlbum, album));
    EXPECT_FALSE(file->HasFlag(CMediaFile::FlagModified));

    // Rows 0 and 17 mark the file modified but have no change state.
    ASSERT_TRUE(file->SetField(FieldFileSize, QStringLiteral("1 B")));
    EXPECT_TRUE(file->HasFlag(CMediaFile::FlagModified));

    // The path rows change only by moving the file.
    EXPECT_FALSE(file->SetField(FieldFileName, QStringLiteral("x")));
    EXPECT_FALSE(file->SetField(FieldLocation, QStringLiteral("/tmp")));
    EXPECT_EQ(file->GetFilePath(), dir.path("tagged.mp3"));
    CMediaFileMap::instance().RemoveFile(file);
}

TEST(MediaFile, SuggestionsFromAlternativeRows)
{
    TempDir dir;
    const QString path = dir.copyFixture("tagged.mp3");
    {
        // Take the artist away on disk, leaving the album artist.
        CMediaFile *file = openFresh(path);
        // The edit goes through the tag back end and is saved to disk, bypassing the object's
        // change tracking, so the file reopened below reads the tag without an artist or a year.
        backEnd(*file)->SetField(FieldArtist, QString()); // removing reports no stored value
        backEnd(*file)->SetField(FieldYear, QString());
        ASSERT_TRUE(backEnd(*file)->Save()) << qPrintable(backEnd(*file)->lastError());
        CMediaFileMap::instance().RemoveFile(file);
    }
    CMediaFile *file = openFresh(path);
    // With no artist on disk, the row is marked missing.
    EXPECT_EQ(file->GetRowState(FieldArtist), CMediaFile::StateMissing);
    // Filling empty rows gives the artist the album artist's value, marked as a suggestion rather
    // than a change.
    ASSERT_TRUE(file->CompleteEmptyFields(true));
    EXPECT_EQ(file->GetRowState(FieldArtist), CMediaFile::StateSuggested);
    EXPECT_EQ(file->GetField(FieldArtist), QStringLiteral("Tagged Album Artist"));
    EXPECT_EQ(file->GetRowState(FieldYear), CMediaFile::StateMissing); // no original year to offer
    QString value;
    // With true, a suggested value counts as not set; with false, it is returned.
    EXPECT_FALSE(file->GetFieldIfSet(FieldArtist, value, true));
    EXPECT_TRUE(file->GetFieldIfSet(FieldArtist, value, false));

    // Refusing a suggestion leaves nothing modified and keeps no original.
    ASSERT_TRUE(file->SetField(FieldArtist, QString()));
    EXPECT_FALSE(file->HasFlag(CMediaFile::FlagModified));
    EXPECT_FALSE(file->IsFieldChanged(FieldArtist));
    EXPECT_EQ(file->GetField(FieldArtist), QString());
    CMediaFileMap::instance().RemoveFile(file);
}

TEST(MediaFile, PolishAndCaseTables)
{
    TempDir dir;
    CMediaFile *file = openFresh(dir.copyFixture("tagged.mp3"));
    struct Polish {
        int row;
        const char *input;
        const char *expected;
    };
    // Track rows keep digits only and pad to two ("3/12" gives "03", "1.5" gives "15"); text rows
    // are trimmed of spaces, underscores, quotes and trailing punctuation, and title-cased, with
    // Roman numerals in capitals.
    const Polish polish[] = {
        {FieldTrack, "3/12", "03"},
        {FieldTrack, "1.5", "15"},
        {FieldTrack, "track 7", "07"},
        {FieldTitle, "  __hello world!! ", "Hello World"},
        {FieldTitle, "part ii: the return.", "Part II: The Return"},
        {FieldAlbum, "ÉTÉ_indien", "Été Indien"},
        {FieldArtist, "\"motörhead\"", "Motörhead"},
    };
    for (const Polish &p : polish) {
        SCOPED_TRACE(p.input);
        file->SetField(p.row, QString::fromUtf8(p.input));
        file->PolishField(p.row);
        EXPECT_EQ(file->GetField(p.row), QString::fromUtf8(p.expected));
    }

    struct Case {
        int mode;
        const char *input;
        const char *expected;
    };
    // Mode 1 lowers, 2 capitalises each word (Roman numerals in capitals, nothing after an
    // apostrophe), 3 raises all but ß, 4 capitalises only the first letter, and an unknown mode
    // such as 9 leaves the text as it is.
    const Case cases[] = {
        {1, "Hello WORLD", "hello world"},
        {2, "hello WORLD of xiv kings", "Hello World Of XIV Kings"},
        {2, "ivan's DON'T", "Ivan's Don't"},
        {3, "straße über", "STRAßE ÜBER"},
        {4, "hello WORLD", "Hello world"},
        {4, "ÉCOLE Élan", "École élan"},
        {2, "東京 tower", "東京 Tower"},
        {9, "Unchanged", "Unchanged"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(CaseMaps::ChangeCaseText(QString::fromUtf8(c.input), c.mode), QString::fromUtf8(c.expected));
    }
    file->SetField(FieldTitle, QStringLiteral("hello WORLD"));
    // Case change on the file applies the same mode to its rows; the title goes from "hello WORLD"
    // to "Hello world".
    ASSERT_TRUE(file->ChangeCase(4));
    EXPECT_EQ(file->GetField(FieldTitle), QStringLiteral("Hello world"));
    CMediaFileMap::instance().RemoveFile(file);
}

TEST(MediaFile, CopyModes)
{
    TempDir dir;
    CMediaFile *source = openFresh(dir.copyFixture("tagged.mp3", "source.mp3"));
    CMediaFile *target = openFresh(dir.copyFixture("tagged.mp3", "target.mp3"));
    // The target gets a title of its own and an empty year, so the two copy modes can be told
    // apart.
    target->SetField(FieldTitle, QStringLiteral("Kept"));
    target->SetField(FieldYear, QString());
    source->SetField(FieldYear, QStringLiteral("1999"));
    source->SetField(FieldTitle, QStringLiteral("Not copied"));
    ASSERT_TRUE(source->CopyFieldsTo(target, 0x6E726570)); // 'nrep'
    // In the first mode the target's title is kept and only its empty year is filled from the
    // source; the second mode overwrites the title as well.
    EXPECT_EQ(target->GetField(FieldTitle), QStringLiteral("Kept"));
    EXPECT_EQ(target->GetField(FieldYear), QStringLiteral("1999"));
    ASSERT_TRUE(source->CopyFieldsTo(target, 0x616C6C)); // 'all'
    EXPECT_EQ(target->GetField(FieldTitle), QStringLiteral("Not copied"));
    CMediaFileMap::instance().RemoveFile(source);
    CMediaFileMap::instance().RemoveFile(target);
}

TEST(MediaFile, ComputedTextsAndNumericOrder)
{
    struct Numeric {
        const char *a;
        const char *b;
        int sign;
    };
    const Numeric numeric[] = {
        {"9", "10", -1}, {"03", "3", 1}, {"3", "3", 0}, {"2/12", "10/12", -1}, {"", "1", -1}, {"a", "", 1},
    };
    for (const Numeric &n : numeric) {
        SCOPED_TRACE(std::string(n.a) + " vs " + n.b);
        const int r = CompareNumericText(n.a, n.b);
        // Only the sign of the result is checked, since its size is not part of the contract.
        EXPECT_EQ((r > 0) - (r < 0), n.sign);
        const int back = CompareNumericText(n.b, n.a);
        EXPECT_EQ((back > 0) - (back < 0), -n.sign); // antisymmetric
    }

    auto *file = new CMediaFile(QStringLiteral("/nowhere/x.mp3"));
    file->AddHolder(CMediaFile::HolderList);
    // Marked read without a read from disk, so the computed rows come from the members set below.
    file->SetFlags(CMediaFile::FlagRead);
    struct Computed {
        int row;
        int64_t number;
        const char *text;
    };
    const Computed computed[] = {
        {FieldLength, 3725, "62:05"}, {FieldLength, 0, ""},
        {FieldFileSize, 5000000, "4,882 Kb"}, {FieldFileSize, 12000000, "11.7 Mb"},
        {FieldFileSize, 500, "500 B"}, {FieldBitrate, 128, " 128"},
    };
    for (const Computed &c : computed) {
        SCOPED_TRACE(c.text);
        if (c.row == FieldLength)
            file->m_Length = int32_t(c.number);
        else if (c.row == FieldFileSize)
            file->m_Size = uint32_t(c.number);
        else
            file->m_BitRate = int32_t(c.number);
        // The member was written directly, so the cached text is dropped and GetField computes it
        // again from the new number.
        file->DropCachedValue(c.row);
        EXPECT_EQ(file->GetField(c.row), QString::fromUtf8(c.text));
    }
    file->RemoveHolder(CMediaFile::HolderList);
}

TEST(MediaFile, SortsByTextNumberLengthAndDateStably)
{
    struct Row {
        const char *title;
        const char *track;
        int length;
        int64_t modified;
    };
    const Row rows[] = {
        {"beta", "10", 200, 3000}, {"Alpha", "9", 100, 1000}, {"alpha", "2", 300, 2000},
        {"Émile", "1", 100, 1000}, {"zeta", "03", 50, 5000},
    };
    std::vector<CMediaFile *> files;
    int i = 0;
    for (const Row &r : rows) {
        auto *file = new CMediaFile(QStringLiteral("/nowhere/sort%1.mp3").arg(i++));
        file->AddHolder(CMediaFile::HolderList);
        file->SetFlags(CMediaFile::FlagRead);
        file->SetField(FieldTitle, QString::fromUtf8(r.title));
        file->SetField(FieldTrack, QString::fromUtf8(r.track));
        file->m_Length = r.length;
        file->m_TimeModified = r.modified;
        files.push_back(file);
    }
    auto order = [&files](int row, bool ascending) {
        std::vector<CMediaFile *> sorted = files;
        // stable_sort keeps list order for rows that Compare reports as equal, which the expected
        // strings depend on.
        std::stable_sort(sorted.begin(), sorted.end(), [row, ascending](CMediaFile *a, CMediaFile *b) {
            return a->Compare(*b, row, ascending) < 0;
        });
        QStringList titles;
        for (CMediaFile *f : sorted)
            titles << f->GetField(FieldTitle);
        return titles.join(QLatin1Char(','));
    };
    // Equal values keep the list's order: "Alpha" and "alpha" compare equal without case.
    EXPECT_EQ(order(FieldTitle, true), QStringLiteral("Alpha,alpha,beta,Émile,zeta"));
    // Tracks compare by number: 1 (Émile), 2 (alpha), 03 (zeta), 9 (Alpha), 10 (beta).
    EXPECT_EQ(order(FieldTrack, true), QStringLiteral("Émile,alpha,zeta,Alpha,beta"));
    // Alpha and Émile both last 100 and keep their list order: Alpha is second in the list, Émile
    // fourth.
    EXPECT_EQ(order(FieldLength, true), QStringLiteral("zeta,Alpha,Émile,beta,alpha"));
    // Descending by modification time (5000, 3000, 2000, 1000, 1000), the two files at 1000 still
    // keep list order.
    EXPECT_EQ(order(FieldTimeModified, false), QStringLiteral("zeta,beta,alpha,Alpha,Émile"));
    for (CMediaFile *f : files)
        f->RemoveHolder(CMediaFile::HolderList);
}

TEST(MediaFile, IconsTooltipAndColours)
{
    TempDir dir;
    CMediaFile *file = openFresh(dir.copyFixture("tagged.mp3"));
    const QString tooltip = file->GetTooltipText();
    // The tooltip starts with the file name and location, then a blank line before the details.
    EXPECT_TRUE(tooltip.startsWith(QStringLiteral("File: tagged.mp3\nLocation: ") + dir.path() + "\n\n"));
    EXPECT_TRUE(tooltip.contains(QStringLiteral("Features: ID3 v1.x tag, ID3 v2.x tag, Lyrics, Picture\n")))
        << qPrintable(tooltip);
    EXPECT_TRUE(tooltip.contains(QStringLiteral(" Hz, "))) << qPrintable(tooltip);

    EXPECT_EQ(file->GetIconIndex(0), 0);
    EXPECT_EQ(file->GetFieldColor(FieldTitle), 0x852D0Cu);
    // The icon depends on the global auto-update setting at the moment it is asked for: the same
    // modified file shows 27 with the setting on and 1 with it off.
    MediaSettings::autoUpdate() = true;
    file->SetField(FieldTitle, QStringLiteral("New"));
    EXPECT_EQ(file->GetIconIndex(0), 27);
    MediaSettings::autoUpdate() = false;
    EXPECT_EQ(file->GetIconIndex(0), 1);
    EXPECT_EQ(file->GetFieldColor(FieldTitle), 0x1E0202u);
    EXPECT_EQ(file->GetFieldColor(FieldLength), 0x787878u);
    QString text;
    ASSERT_TRUE(file->GetIconText(1, 0, text));
    EXPECT_EQ(text, QStringLiteral("Modified but not saved. Click Update to save."));

    // Queued and read-only: the queue wins in the state column, the lock shows on the name.
    file->AddHolder(CMediaFile::HolderQueue);
    file->SetFlags(CMediaFile::FlagReadOnly);
    // With a queue holder set and read-only, the state column shows the queue icon, while the name
    // column shows the read-only icon with its own text.
    EXPECT_EQ(file->GetIconIndex(0), 6);
    EXPECT_EQ(file->GetIconIndex(FieldFileName), 14);
    ASSERT_TRUE(file->GetIconText(14, FieldFileName, text));
    EXPECT_EQ(text, QStringLiteral("File is set to Read-Only. Click to attempt to unset Read-Only or re-open file."));
    file->RemoveHolder(CMediaFile::HolderQueue);
    // The setting is global, so it is set back to true, the value it had when the title was edited
    // above, before later tests run.
    MediaSettings::autoUpdate() = true;
    CMediaFileMap::instance().RemoveFile(file);
}

TEST(MediaFile, ConcurrentReadersAndWriters)
{
    TempDir dir;
    CMediaFile *file = openFresh(dir.copyFixture("tagged.mp3"));
    // The holder bit keeps the object alive while the reader threads use it.
    file->AddHolder(CMediaFile::HolderList);
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([file, &stop] {
            while (!stop) {
                for (int row = 0; row < kFieldCount; ++row)
                    (void)file->GetField(row);
                (void)file->GetIconIndex(0);
                (void)file->GetFeaturesText();
            }
        });
    for (int i = 0; i < 300; ++i) {
        file->SetField(FieldTitle, QStringLiteral("Title %1").arg(i));
        file->SetFlag(CMediaFile::FlagPinned, i % 2);
        file->DropCachedValue(27);
    }
    // The readers are stopped and joined before the check, so the title read last is the one from
    // the final write.
    stop = true;
    for (auto &t : readers)
        t.join();
    EXPECT_EQ(file->GetField(FieldTitle), QStringLiteral("Title 299"));
    // The holder is dropped first; the file stays alive because it is still registered, and
    // RemoveFile then deletes it, since an unheld file is kept only by the registry, as the sweep
    // test shows.
    file->RemoveHolder(CMediaFile::HolderList);
    CMediaFileMap::instance().RemoveFile(file);
}
