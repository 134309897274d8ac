#include "app/AppPlintor.h"
#include "app/FramePanes.h"
#include "app/MainFrame.h"

#include "BalloonText.h"
#include "ToolSlowdown.h"
#include "UserFolders.h"
#include "settings/VarMap.h"
#include "uikit/XInfoTip.h"
#include "views/filelist/CdDrives.h"
#include "views/filelist/MediaInsertedTip.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A CD drive layer whose disc arrivals the test announces.
class AnnouncingDrives final : public CdAudio::Drives {
public:
    AnnouncingDrives() { CdAudio::setDrives(this); }
    ~AnnouncingDrives() override { CdAudio::setDrives(nullptr); }
    bool isCdDrive(const QString &root) const override { return root == QStringLiteral("/dev/fake-sr0"); }
    std::optional<CdAudio::AudioDisc> readAudioDisc(const QString &) override { return std::nullopt; }
    void startInfoLookup(const QString &) override {}
    void watchForDiscs(std::function<void(const QString &)> arrived) override
    {
        announce = std::move(arrived);
    }

    std::function<void(const QString &)> announce;
};

// An audio CD put into an unmounted drive reaches the user as the rip tip, through the same
// change handling as any other change of the disk.
TEST(DiscArrival, AnAudioDiscPutIntoADriveShowsTheRipTip)
{
    UserFolders folders;
    AnnouncingDrives drives;
    Settings::RootPtr root(new Settings::CVarMap);
    CAppPlintor app(root);
    app.setPanesInstaller([&](CMainFrame &frame) { FramePanes::install(frame, root); });
    app.setStopMessage([](const QString &text) { ADD_FAILURE() << qPrintable(text); });
    // Started with an empty folder: nothing is listed, and no balloon of the start takes the tip.
    const QString empty = folders.root() + QStringLiteral("/Empty");
    ASSERT_TRUE(QDir().mkpath(empty));
    ASSERT_TRUE(app.InitInstance(empty));
    CMainFrame *frame = app.mainFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(drives.announce) << "the panes ask the drive layer to watch for discs";
    ASSERT_NE(frame->infoTip(), nullptr);

    drives.announce(QStringLiteral("/dev/not-a-cd-drive"));
    QTest::qWait(1500); // past the change queue's pause
    EXPECT_FALSE(frame->infoTip()->isVisible()) << "only a CD drive's root gets the tip";

    drives.announce(QStringLiteral("/dev/fake-sr0"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->infoTip()->isVisible(); }, 10000 * kToolSlowdown));
    const QString shown = balloonText(*frame->infoTip());
    EXPECT_TRUE(shown.contains(QStringLiteral("choose Rip CD from the Tools menu"))) << qPrintable(shown);
    // Shown under the media key: another request with that key changes nothing.
    frame->infoTip()->Show(MiscMFC::InfoTipRequest(CdAudio::kMediaTipKey, QStringLiteral("another text"),
                                                   MiscMFC::TipAtOnce));
    EXPECT_EQ(balloonText(*frame->infoTip()), shown);
}

} // namespace
