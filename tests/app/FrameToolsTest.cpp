// The frame's tool windows: the panels' bars with their View commands, their place across a
// restart of the frame, and the Macros Output log.
#include "app/FrameTools.h"
#include "app/MainFrame.h"

#include "UserFolders.h"
#include "actions/QueueThread.h"
#include "settings/VarMap.h"
#include "uikit/DlgSimpleLog.h"
#include "uikit/WndBar.h"

#include <QAction>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

class FrameToolsTest : public testing::Test {
protected:
    std::unique_ptr<CMainFrame> makeFrame()
    {
        auto frame = std::make_unique<CMainFrame>(m_root, CMainFrame::Start::WithFolder);
        frame->setQueue(&m_queue);
        frame->setPrompt(
            [](QMessageBox::Icon, const QString &, QMessageBox::StandardButtons) { return QMessageBox::Ok; });
        FrameTools::install(*frame, m_root);
        frame->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        return frame;
    }

    UserFolders m_folders; // the bar state goes to a profile of this test's own
    Settings::RootPtr m_root{new Settings::CVarMap};
    CQueueThread m_queue;
};

} // namespace

TEST_F(FrameToolsTest, APanelsViewCommandShowsAndHidesItsBar)
{
    auto frame = makeFrame();
    QAction *toggle = frame->commandAction(33020);
    ASSERT_NE(toggle, nullptr);
    frame->updateCommandStates();
    EXPECT_FALSE(toggle->isEnabled()); // no panel yet

    CWndBar *bar =
        FrameTools::attachPanel(*frame, FrameTools::Panel::Presets, new QLabel(QStringLiteral("presets")));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(FrameTools::panelBar(*frame, FrameTools::Panel::Presets), bar);
    EXPECT_EQ(FrameTools::panelBar(*frame, FrameTools::Panel::Favorites), nullptr);
    frame->updateCommandStates();
    EXPECT_TRUE(toggle->isEnabled());
    EXPECT_TRUE(toggle->isChecked());

    frame->ExecuteCommand(33020);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_FALSE(toggle->isChecked());
    frame->ExecuteCommand(33020);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(toggle->isChecked());

    bar->close(); // its own close button
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(frame->commandAction(33021)->isEnabled());
    frame->close();
}

TEST_F(FrameToolsTest, ABarKeepsItsPlaceAcrossARestart)
{
    {
        auto frame = makeFrame();
        CWndBar *bar =
            FrameTools::attachPanel(*frame, FrameTools::Panel::Favorites, new QLabel(QStringLiteral("f")));
        frame->addDockWidget(Qt::RightDockWidgetArea, bar);
        frame->resizeDocks({bar}, {240}, Qt::Horizontal);
        QCoreApplication::processEvents();
        ASSERT_EQ(bar->width(), 240);
        ASSERT_TRUE(frame->close()); // the close stores the bar state
    }
    auto frame = makeFrame();
    CWndBar *bar =
        FrameTools::attachPanel(*frame, FrameTools::Panel::Favorites, new QLabel(QStringLiteral("f")));
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->dockWidgetArea(bar), Qt::RightDockWidgetArea);
    EXPECT_EQ(bar->width(), 240);
    frame->close();
}

TEST_F(FrameToolsTest, MacrosOutputIsRegisteredWithTheFrame)
{
    auto frame = makeFrame();
    MiscMFC::CDlgSimpleLog *log = MiscMFC::CDlgSimpleLog::macrosOutput();
    ASSERT_NE(log, nullptr);
    log->AddLine(QStringLiteral("macro says hello"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return log->window() && log->window()->isVisible(); }, 2000));
    EXPECT_EQ(log->window()->windowTitle(), QStringLiteral("Macros Output"));
    EXPECT_EQ(log->window()->parentWidget(), frame.get());
    frame->close();
    frame.reset();
    EXPECT_EQ(MiscMFC::CDlgSimpleLog::macrosOutput(), nullptr); // gone with its frame
}
