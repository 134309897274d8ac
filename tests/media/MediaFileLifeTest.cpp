// Which media files are alive: every file made is, until it is deleted; nothing else ever is.

#include "media/MediaFile.h"
#include "media/MediaFileMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

TEST(MediaFileLife, OnlyFilesNotYetDeletedAreAlive)
{
    // Enough files to fill several regions of memory, made and dropped in a mixed order.
    constexpr int kFiles = 5000;
    std::vector<std::unique_ptr<CMediaFile>> files;
    for (int i = 0; i < kFiles; ++i)
        files.push_back(std::make_unique<CMediaFile>(QStringLiteral("/music/album/%1.mp3").arg(i)));
    std::vector<const CMediaFile *> dropped;
    for (int i = 0; i < kFiles; i += 3) {
        dropped.push_back(files[size_t(i)].get());
        files[size_t(i)].reset();
    }
    // Their memory may hold new files now: those are alive, the rest of the dropped are not.
    std::vector<std::unique_ptr<CMediaFile>> remade;
    for (int i = 0; i < kFiles / 6; ++i)
        remade.push_back(std::make_unique<CMediaFile>(QStringLiteral("/music/other/%1.mp3").arg(i)));

    std::vector<const CMediaFile *> alive;
    for (const auto &file : files)
        if (file)
            alive.push_back(file.get());
    for (const auto &file : remade)
        alive.push_back(file.get());
    for (const CMediaFile *file : alive) {
        ASSERT_TRUE(CMediaFile::IsValidPointer(file));
        // An address inside a file is no file.
        const auto *inside = reinterpret_cast<const CMediaFile *>(reinterpret_cast<const char *>(file) + 16);
        ASSERT_FALSE(CMediaFile::IsValidPointer(inside));
    }
    for (const CMediaFile *file : dropped) {
        const bool reused = std::find(alive.begin(), alive.end(), file) != alive.end();
        ASSERT_EQ(CMediaFile::IsValidPointer(file), reused);
    }
    const auto other = std::make_unique<char[]>(sizeof(CMediaFile));
    EXPECT_FALSE(CMediaFile::IsValidPointer(reinterpret_cast<const CMediaFile *>(other.get())));
    EXPECT_FALSE(CMediaFile::IsValidPointer(nullptr));

    files.clear();
    remade.clear();
    for (const CMediaFile *file : alive)
        ASSERT_FALSE(CMediaFile::IsValidPointer(file));
}

// A file renamed onto a path the registry still keeps another file under (a file gone from the
// disk since, or the move would have been refused) takes the path over. The registry lets go of
// the earlier file: kept by nothing else, it goes at once; still listed, it lives until the list
// lets go of it too. Before, the registry dropped it from its table but kept holding it, so it
// was never deleted.
TEST(MediaFileLife, ARenameOntoARegisteredPathLetsTheEarlierFileGo)
{
    CMediaFileMap &map = CMediaFileMap::instance();
    const QString target = QStringLiteral("/music/renamed/kept.mp3");
    for (const bool listed : {false, true}) {
        SCOPED_TRACE(listed ? "the earlier file is still listed"
                            : "the registry alone keeps the earlier file");
        CMediaFile *earlier = map.GetOrCreate(target);
        if (listed)
            earlier->AddHolder(CMediaFile::HolderList);
        CMediaFile *moved = map.GetOrCreate(QStringLiteral("/music/renamed/moved.mp3"));
        ASSERT_NE(earlier, moved);

        moved->Rename(target);
        EXPECT_EQ(map.Find(target), moved);
        EXPECT_EQ(map.Find(QStringLiteral("/music/renamed/moved.mp3")), nullptr);
        ASSERT_EQ(CMediaFile::IsValidPointer(earlier), listed);
        if (listed) {
            EXPECT_FALSE(earlier->IsHeldBy(CMediaFile::HolderRegistry));
            earlier->RemoveHolder(CMediaFile::HolderList);
            EXPECT_FALSE(CMediaFile::IsValidPointer(earlier)) << "the list was its last holder";
        }
        map.RemoveFile(moved);
        EXPECT_FALSE(CMediaFile::IsValidPointer(moved));
    }
}
