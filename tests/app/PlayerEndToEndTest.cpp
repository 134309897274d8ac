// The player inside the real frame: a double-click on a list row plays it, Next plays the next
// row, and the band shows the title the title expression gives.
#include "app/AppPlintor.h"
#include "app/FramePanes.h"
#include "app/FramePlayer.h"
#include "app/MainFrame.h"
#include "app/SettingDefaults.h"

#include "GstreamerCheck.h"
#include "PaintedText.h"
#include "TempDir.h"
#include "UserFolders.h"
#include "expressions/MediaDynamicString.h"
#include "media/MediaFile.h"
#include "platform/media/DShowPlayer.h"
#include "settings/VarMap.h"
#include "views/filelist/FileListModel.h"
#include "views/filelist/ViewFiles.h"
#include "views/player/ViewPlayer.h"

#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(PlayerEndToEnd, DoubleClickPlaysAndNextPlaysTheNextRow)
{
    if (!gstreamerStarts())
        GTEST_SKIP() << "GStreamer does not start here";
    UserFolders folders;
    qputenv("PLINTOR_PLAYER_OUTPUT", "fake");
    Settings::RootPtr root(new Settings::CVarMap);
    *root->GetStringById(5002) = QString::fromLatin1(SettingDefaults::kPlayerTitleExpression);
    *root->GetBoolById(5008) = true;
    *root->GetById<int32_t>(5011) = 100;
    CMediaDynamicString titleExpression;
    TempDir dir;
    // The second track plays long enough (five seconds) for its clock to be seen on a busy
    // machine too: a half-second one may end, and clear the clock, before the test looks.
    const QStringList paths{dir.copyFixture(QStringLiteral("tagged.mp3"), QStringLiteral("a.mp3")),
                            dir.copyFixture(QStringLiteral("long.flac"), QStringLiteral("b.flac"))};
    {
        CAppPlintor app(root);
        app.setPanesInstaller([&](CMainFrame &frame) {
            FramePanes::install(frame, root);
            FramePlayer::install(frame, root, titleExpression);
        });
        app.setStopMessage([](const QString &text) { ADD_FAILURE() << qPrintable(text); });
        ASSERT_TRUE(app.InitInstance(QStringLiteral("/nonexistent-start-folder")));
        CMainFrame *frame = app.mainFrame();
        ASSERT_NE(frame, nullptr);
        auto *list = qobject_cast<CViewFiles *>(frame->pane(CMainFrame::Pane::FileList));
        auto *bar = frame->findChild<PlayerBar *>();
        ASSERT_NE(list, nullptr);
        ASSERT_NE(bar, nullptr);
        list->AddChosenPaths(paths);
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->fileModel().rowCount() == 2; }, 10000));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return list->GetItemFile(0)->HasFlag(CMediaFile::FlagRead) &&
                       list->GetItemFile(1)->HasFlag(CMediaFile::FlagRead);
            },
            10000));
        auto expectedTitle = [&](int row) {
            CMediaDynamicString expression(*root->GetStringById(5002), 0, true);
            return expression.Evaluate(list->GetItemFile(row));
        };

        const QRect cell = list->visualRect(list->model()->index(0, 0));
        ASSERT_TRUE(cell.isValid());
        // A double-click is a press and release, then the second press the view sees as double.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        EXPECT_EQ(frame->commandState().player, CommandRules::Player::Playing);
        EXPECT_TRUE(list->GetItemFile(0)->IsHeldBy(CMediaFile::HolderPlayer));
        EXPECT_FALSE(expectedTitle(0).isEmpty());
        EXPECT_EQ(bar->active()->titleText(), expectedTitle(0));

        frame->ExecuteCommand(32973); // Next Track
        EXPECT_TRUE(list->GetItemFile(1)->IsHeldBy(CMediaFile::HolderPlayer));
        EXPECT_FALSE(list->GetItemFile(0)->IsHeldBy(CMediaFile::HolderPlayer));
        EXPECT_EQ(bar->active()->titleText(), expectedTitle(1));
        // The bar's clock moves the time on.
        const QRegularExpression clock(QStringLiteral("^-?\\d+:\\d\\d$"));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !paintedBy(*bar->active()).lines().filter(clock).isEmpty(); }, 5000));

        frame->ExecuteCommand(32971); // Stop
        EXPECT_EQ(frame->commandState().player, CommandRules::Player::Stopped);
        EXPECT_TRUE(bar->active()->titleText().isEmpty());
        frame->close();
    }
    qunsetenv("PLINTOR_PLAYER_OUTPUT");
}

} // namespace
