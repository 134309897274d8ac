/*
 * Checks the editor's selection list against registered media files. A file is admitted only once
 * its tag has been read, if it is not read-only, and only once; admitting it sets the editor
 * holder bit, and removing it clears that bit. The list keeps the order of selection for indexed
 * and ordinal lookups, and it tracks the union of the tag kinds of the files still in it. Each
 * test builds files through EditorFiles, adds and removes them, and checks both the selection and
 * the files' own flags after each step.
 */
#include "views/editor/EditorSelection.h"
#include "../EditorTestSupport.h"
#include "media/MediaFile.h"
#include "media/MediaFileMap.h"
#include "tags/Tag.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

TEST(EditorSelection, TakesOnlyReadAndAvailableFilesOnce)
{
    EditorFiles files;
    CMediaFile *read = files.add(QStringLiteral("read.mp3"));
    CMediaFile *locked = files.add(QStringLiteral("locked.mp3"));
    // Setting the read-only flag is what makes this file count as unavailable to the add below.
    locked->SetFlags(CMediaFile::FlagReadOnly);
    // This file is registered straight from a copied fixture instead of through files.add, so its
    // tag is never read and FlagRead stays clear, as the assertion makes sure.
    CMediaFile *unread = CMediaFileMap::instance().GetOrCreate(
        files.dir.copyFixture(QStringLiteral("tagged.mp3"), QStringLiteral("unread.mp3")));
    ASSERT_FALSE(unread->HasFlag(CMediaFile::FlagRead));

    EditorSelection selection;
    EXPECT_FALSE(selection.add(unread)) << "a file whose tag is still being read";
    EXPECT_FALSE(selection.add(locked)) << "an unavailable file";
    // A null pointer is refused like any other file that cannot be taken.
    EXPECT_FALSE(selection.add(nullptr));
    // A refused add must leave the holder bit clear, or the file would be kept alive with no
    // selection entry to let it go.
    EXPECT_FALSE(unread->IsHeldBy(CMediaFile::HolderEditor));
    EXPECT_FALSE(locked->IsHeldBy(CMediaFile::HolderEditor));

    EXPECT_TRUE(selection.add(read));
    EXPECT_TRUE(read->IsHeldBy(CMediaFile::HolderEditor));
    // A second entry would outlive the one holder bit: the file is in the list once.
    EXPECT_FALSE(selection.add(read));
    EXPECT_EQ(selection.count(), 1);

    EXPECT_TRUE(selection.remove(read));
    EXPECT_FALSE(read->IsHeldBy(CMediaFile::HolderEditor));
    EXPECT_FALSE(selection.remove(read)) << "no entry is left behind";
    EXPECT_FALSE(selection.contains(read));
    EXPECT_EQ(selection.count(), 0);
    // With nothing left, the first-selected lookup gives null.
    EXPECT_EQ(selection.GetFirstSelected(), nullptr);
}

TEST(EditorSelection, LastHolderLettingGoDeletesTheFile)
{
    EditorFiles files;
    CMediaFile *file = files.add(QStringLiteral("a.mp3"));
    EditorSelection selection;
    ASSERT_TRUE(selection.add(file));
    // The registry lets go; the editor's bit keeps the file alive until it leaves the selection.
    CMediaFileMap::instance().RemoveFile(file);
    ASSERT_TRUE(CMediaFile::IsValidPointer(file));
    // Order is 1-based, so the only file in the selection is at order 1.
    EXPECT_EQ(selection.orderOf(file), 1);
    EXPECT_TRUE(selection.remove(file));
    // Once the last holder lets go the object is deleted, so the pointer is only checked for
    // validity and never dereferenced.
    EXPECT_FALSE(CMediaFile::IsValidPointer(file));

    // A selection that goes (the editor closing) lets go of the files still in it.
    CMediaFile *kept = files.add(QStringLiteral("b.mp3"));
    {
        EditorSelection closing;
        ASSERT_TRUE(closing.add(kept));
        CMediaFileMap::instance().RemoveFile(kept);
        ASSERT_TRUE(CMediaFile::IsValidPointer(kept));
    }
    EXPECT_FALSE(CMediaFile::IsValidPointer(kept));
}

// Positions, order and indexed access after any mix of adds and removals match a plain list.
TEST(EditorSelection, IndexedAccessMatchesSelectionOrder)
{
    EditorFiles files;
    for (int i = 0; i < 12; ++i)
        files.add(QStringLiteral("f%1.mp3").arg(i));
    // The fixed seed 7 makes the 200 random steps the same on every run.
    std::mt19937 random(7);
    EditorSelection selection;
    std::vector<CMediaFile *> model;
    for (int step = 0; step < 200; ++step) {
        // Picking from only 12 files makes the same file come up often, so both adds and removals
        // from the middle of the list happen.
        CMediaFile *file = files.files[random() % files.files.size()];
        const auto at = std::find(model.begin(), model.end(), file);
        // The plain vector is the reference: a file not in it is appended, a file in it is erased,
        // and the selection must match it after each step.
        if (at == model.end()) {
            ASSERT_TRUE(selection.add(file));
            model.push_back(file);
        } else {
            ASSERT_TRUE(selection.remove(file));
            model.erase(at);
        }
        SCOPED_TRACE(step);
        ASSERT_EQ(selection.count(), int(model.size()));
        ASSERT_EQ(selection.files(), model);
        // Ascending, descending and scattered indexes all land on the same files.
        for (int i = 0; i < int(model.size()); ++i)
            ASSERT_EQ(selection.GetSelectedFileAt(i), model[size_t(i)]);
        // Walking backwards checks that orderOf gives index i + 1 whatever the order of the
        // lookups.
        for (int i = int(model.size()) - 1; i >= 0; --i)
            ASSERT_EQ(selection.orderOf(model[size_t(i)]), i + 1);
        // One past the end and -1 both fall outside the list and give null.
        ASSERT_EQ(selection.GetSelectedFileAt(int(model.size())), nullptr);
        ASSERT_EQ(selection.GetSelectedFileAt(-1), nullptr);
    }
    // Clears the holder bits of the files left, so none outlives the fixture's files.
    for (CMediaFile *file : model)
        selection.remove(file);
}

TEST(EditorSelection, KeepsTheTagKindsOfTheFilesLeft)
{
    EditorFiles files;
    CMediaFile *mp3a = files.add(QStringLiteral("a.mp3"));
    CMediaFile *mp3b = files.add(QStringLiteral("b.mp3"));
    CMediaFile *wma = files.add(QStringLiteral("c.wma"), QStringLiteral("tagged.wma"));
    CMediaFile *flac = files.add(QStringLiteral("d.flac"), QStringLiteral("tagged.flac"));
    CMediaFile *ogg = files.add(QStringLiteral("e.ogg"), QStringLiteral("tagged.ogg"));
    // A file no library knows has the virtual kind: a kind of its own, not every bit of the low
    // byte.
    CMediaFile *other = CMediaFileMap::instance().GetOrCreate(
        files.dir.copyFixture(QStringLiteral("cover.jpg"), QStringLiteral("f.dat")));
    // The virtual tag and the read flag are set by hand, because nothing reads a tag from this
    // file.
    other->InstallTag(std::make_unique<CTag_Virtual>(other));
    other->SetFlags(CMediaFile::FlagRead);
    // The asserted kinds are the bits the union is built from: mp3 gives 1, wma 2, and flac and
    // ogg both 16.
    ASSERT_EQ(mp3a->GetTagType(true), 1);
    ASSERT_EQ(wma->GetTagType(true), 2);
    ASSERT_EQ(flac->GetTagType(true), 16);
    ASSERT_EQ(ogg->GetTagType(true), 16);

    EditorSelection selection;
    struct Step {
        CMediaFile *file;
        bool add;
        uint32_t kinds;
        bool virtualFiles;
    };
    // Each step gives the union expected after it. Adding wma to the mp3 files makes 1|2 = 3, and
    // removing it drops back to 1 because no other file has kind 2. Removing ogg leaves 17 because
    // flac still has 16, and the union reaches 0 only when flac, the last file, leaves. The
    // virtual file changes only hasVirtualFiles, never the union.
    const Step steps[] = {
        {mp3a, true, 1, false},   {mp3b, true, 1, false},   {wma, true, 3, false},
        {wma, false, 1, false},   {flac, true, 17, false},  {ogg, true, 17, false},
        {ogg, false, 17, false},  {other, true, 17, true},  {other, false, 17, false},
        {mp3a, false, 17, false}, {mp3b, false, 16, false}, {flac, false, 0, false},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        const Step &step = steps[i];
        ASSERT_TRUE(step.add ? selection.add(step.file) : selection.remove(step.file));
        EXPECT_EQ(selection.tagKindUnion(), step.kinds);
        EXPECT_EQ(selection.hasVirtualFiles(), step.virtualFiles);
    }
}

TEST(EditorSelection, TestsTheFilesFlags)
{
    EditorFiles files;
    CMediaFile *a = files.add(QStringLiteral("a.mp3"));
    CMediaFile *b = files.add(QStringLiteral("b.mp3"));
    EditorSelection selection;
    // On an empty selection the all-have form is vacuously true, and the any-has form is false.
    EXPECT_TRUE(selection.TestSelectionFlags(CMediaFile::FlagModified, true)) << "empty: all have it";
    EXPECT_FALSE(selection.TestSelectionFlags(CMediaFile::FlagModified, false)) << "empty: none has it";
    selection.add(a);
    selection.add(b);
    // Changing a field of b sets FlagModified on b only, so some files have it but not all.
    ASSERT_TRUE(b->SetField(2, QStringLiteral("Changed")));
    EXPECT_TRUE(selection.TestSelectionFlags(CMediaFile::FlagModified, false));
    EXPECT_FALSE(selection.TestSelectionFlags(CMediaFile::FlagModified, true));
    // No file is pinned, so asking for both bits together fails even though b is modified.
    EXPECT_FALSE(selection.TestSelectionFlags(CMediaFile::FlagModified | CMediaFile::FlagPinned, false))
        << "every bit of the mask";
    EXPECT_TRUE(selection.TestSelectionFlags(CMediaFile::FlagRead, true));
    selection.remove(a);
    selection.remove(b);
}

} // namespace
