// The dock bar: closing, its View toggle, its place across a restart and its child's bounds.
#include "uikit/WndBar.h"

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Waits until the window is exposed, because a bar's isVisible and its docked sizes only mean
// something once the frame is really on screen.
std::unique_ptr<QMainWindow> newFrame()
{
    auto frame = std::make_unique<QMainWindow>();
    frame->setCentralWidget(new QLabel(QStringLiteral("panes")));
    frame->resize(900, 700);
    frame->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    return frame;
}

// The frame becomes the bar's parent and owns it; processEvents lets the main window lay out the
// new dock before a test reads its size.
CWndBar *newBar(QMainWindow &frame, unsigned id, Qt::DockWidgetArea area, QWidget *child = nullptr)
{
    auto *bar = new CWndBar(&frame);
    EXPECT_TRUE(bar->Create(&frame, child ? child : new QLabel(QStringLiteral("panel")),
                            QStringLiteral("Panel"), id, area));
    QCoreApplication::processEvents();
    return bar;
}

} // namespace

TEST(WndBar, ClosingHidesItAndClearsItsToggle)
{
    auto frame = newFrame();
    CWndBar *bar = newBar(*frame, 33020, Qt::LeftDockWidgetArea);
    ASSERT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->toggleViewAction()->isChecked());
    EXPECT_TRUE(bar->features().testFlag(QDockWidget::DockWidgetClosable));
    EXPECT_TRUE(bar->features().testFlag(QDockWidget::DockWidgetFloatable));

    // Closing hides the bar and unchecks its View action; triggering that action shows it again
    // and checks it.
    bar->close();
    EXPECT_TRUE(bar->isHidden());
    EXPECT_FALSE(bar->toggleViewAction()->isChecked());
    bar->toggleViewAction()->trigger();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->toggleViewAction()->isChecked());
}

TEST(WndBar, ANewBarGetsTheDefaultSize)
{
    auto frame = newFrame();
    CWndBar *left = newBar(*frame, 1, Qt::LeftDockWidgetArea);
    CWndBar *top = newBar(*frame, 2, Qt::TopDockWidgetArea);
    EXPECT_EQ(left->width(), CWndBar::kDefaultSize);
    EXPECT_EQ(top->height(), CWndBar::kDefaultSize);
    // The object name comes from the id, so id 1 gives "bar1"; saveState and restoreState match
    // bars by that name.
    EXPECT_EQ(left->objectName(), QStringLiteral("bar1"));
}

TEST(WndBar, PlaceDockedWidthAndFloatingSurviveARestart)
{
    QByteArray state;
    {
        auto frame = newFrame();
        CWndBar *docked = newBar(*frame, 33020, Qt::RightDockWidgetArea);
        CWndBar *floating = newBar(*frame, 33021, Qt::LeftDockWidgetArea);
        frame->resizeDocks({docked}, {260}, Qt::Horizontal);
        floating->setFloating(true);
        floating->move(50, 60);
        QCoreApplication::processEvents();
        ASSERT_EQ(docked->width(), 260);
        state = frame->saveState();
    }
    // The frame restores its state before the panels that fill the bars exist.
    auto frame = newFrame();
    ASSERT_TRUE(frame->restoreState(state));
    // The left area asked for here should lose to the right-hand place saved under the same id.
    CWndBar *docked = newBar(*frame, 33020, Qt::LeftDockWidgetArea);
    CWndBar *floating = newBar(*frame, 33021, Qt::LeftDockWidgetArea);
    EXPECT_EQ(frame->dockWidgetArea(docked), Qt::RightDockWidgetArea);
    EXPECT_FALSE(docked->isFloating());
    EXPECT_EQ(docked->width(), 260);
    EXPECT_TRUE(floating->isFloating());
}

TEST(WndBar, TheChildsMaximumHeightBoundsADockedBar)
{
    auto frame = newFrame();
    auto *child = new QLabel(QStringLiteral("panel"));
    child->setMaximumHeight(300);
    CWndBar *bar = newBar(*frame, 7, Qt::TopDockWidgetArea, child);
    // Asks for 500 pixels, but the child's 300-pixel maximum should cap the bar near 300 plus its
    // own decoration.
    frame->resizeDocks({bar}, {500}, Qt::Vertical);
    QCoreApplication::processEvents();
    EXPECT_LE(child->height(), 300);
    EXPECT_LT(bar->height(), 500);
    EXPECT_LE(bar->height() - child->height(), 40); // only the bar's own title and frame
}
