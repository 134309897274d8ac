#include "app/CdAudioDrives.h"

#include "platform/cdrom/CdDriveRegistry.h"

#include "CdImages.h"

#include <gtest/gtest.h>

namespace {

TEST(CdAudioDrives, ListsTheTracksOfARegisteredImage)
{
    const QString folder = cdImageFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "python3 is needed to make the disc images";
    const QString cue = folder + QStringLiteral("/data.cue");
    const char letter = cdrom::CdDriveRegistry::instance().addImage(cue);
    ASSERT_NE(letter, 0);
    CdAudioDrives drives;
    EXPECT_TRUE(drives.isCdDrive(cue));
    EXPECT_TRUE(drives.isCdDrive(cue + QLatin1Char('/')));
    EXPECT_FALSE(drives.isCdDrive(folder));
    const std::optional<CdAudio::AudioDisc> disc = drives.readAudioDisc(cue);
    ASSERT_TRUE(disc.has_value());
    EXPECT_EQ(disc->firstTrack, 1);
    EXPECT_EQ(disc->lastTrack, 3) << "the data track is listed too";
    EXPECT_EQ(disc->seconds, (std::vector<int>{2, 2, 3}));
    EXPECT_FALSE(drives.readAudioDisc(folder).has_value());

    QStringList looked;
    drives.startInfoLookup(cue); // no hook yet: nothing happens
    drives.setInfoLookup([&looked](const QString &root) { looked.append(root); });
    drives.startInfoLookup(cue);
    EXPECT_EQ(looked, QStringList{cue});
    cdrom::CdDriveRegistry::instance().remove(letter);
}

} // namespace
