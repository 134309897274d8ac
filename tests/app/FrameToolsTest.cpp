// The frame's tool windows: the Macros Output log.
#include "app/FrameTools.h"
#include "app/MainFrame.h"

#include "UserFolders.h"
#include "actions/QueueThread.h"
#include "settings/VarMap.h"
#include "uikit/DlgSimpleLog.h"

#include <QAction>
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

TEST_F(FrameToolsTest, MacrosOutputIsRegisteredWithTheFrame)
{
    auto frame = makeFrame();
    MiscMFC::CDlgSimpleLog *log = MiscMFC::CDlgSimpleLog::macrosOutput();
    ASSERT_NE(log, nullptr);
    log->AddLine(QStringLiteral("macro says hello"));
    // The log's window belongs to the frame.
    const auto window = [&] {
        return frame->findChild<QWidget *>(QStringLiteral("SimpleLogWindow"), Qt::FindDirectChildrenOnly);
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return window() && window()->isVisible(); }, 2000));
    EXPECT_EQ(window()->windowTitle(), QStringLiteral("Macros Output"));
    frame->close();
    frame.reset();
    EXPECT_EQ(MiscMFC::CDlgSimpleLog::macrosOutput(), nullptr); // gone with its frame
}
