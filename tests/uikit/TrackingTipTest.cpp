/*
 * Tests a tracking tooltip in two layers: TrackingTipState, a state machine that reaches its
 * window only through a Host interface, and CToolTipCtrlTracking, the widget built on it. FakeHost
 * records the timers started and stopped, where and with what text the tip is placed, and whether
 * it is shown; the tests fire timers by calling timerFired, so no real time passes. The expected
 * defaults are an initial delay of 1000 ms, a re-show delay of 200 ms, an auto-pop of 10000 ms and
 * a leave check every 500 ms. The widget test sets the three delays to zero and supplies its own
 * cursor position.
 */
#include "uikit/ToolTipCtrlTracking.h"
#include "uikit/TrackingTipState.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace MiscMFC;

TEST(TrackingTipState, PositionForEachPlacement)
{
    const QRect target(100, 200, 50, 20); // right and bottom edges at 150 and 220
    // Each placement puts the tip 2 pixels off the target's edges: placement 4 gives right + 2 and
    // top + 2, (152, 202), and placement 0 gives left - 2 and top + 2; placement 8 is out of range
    // and gives (0, 0).
    const std::pair<unsigned, QPoint> cases[] = {
        {0, {98, 202}},  {1, {98, 178}},  {2, {102, 178}}, {3, {152, 178}}, {4, {152, 202}},
        {5, {152, 222}}, {6, {152, 222}}, {7, {98, 222}},  {8, {0, 0}},
    };
    for (const auto &[placement, expected] : cases) {
        SCOPED_TRACE(placement);
        EXPECT_EQ(TrackingTipState::trackPosition(target, placement), expected);
    }
}

namespace {

// Records what the state machine asks of its window; the test fires the timers.
struct FakeHost : TrackingTipState::Host {
    std::map<TrackingTipState::Timer, int> running; // timer -> interval
    bool visible = false;
    QPoint at;
    QString text;
    QPoint cursor;
    int placements = 0;

    // Stopping erases the entry, so a timer counts as running while its key is present.
    void startTipTimer(TrackingTipState::Timer timer, int ms) override { running[timer] = ms; }
    void stopTipTimer(TrackingTipState::Timer timer) override { running.erase(timer); }
    void placeTip(const QPoint &point, const QString &tipText) override
    {
        at = point;
        text = tipText;
        ++placements;
    }
    void setTipVisible(bool shown) override { visible = shown; }
    QPoint cursorPos() const override { return cursor; }
    // count does not insert an entry, unlike the map's operator[] used in the checks.
    bool isRunning(TrackingTipState::Timer timer) const { return running.count(timer) != 0; }
};

const QRect kCell(100, 200, 50, 20);
const QRect kOtherCell(100, 220, 50, 20);

} // namespace

TEST(TrackingTipState, ShowsAfterTheInitialDelayAndStaysPut)
{
    FakeHost host;
    TrackingTipState tip(host);
    // showAt only starts the show timer; nothing is placed or shown until it fires.
    tip.showAt("Title", kCell, 4);
    EXPECT_FALSE(host.visible);
    EXPECT_EQ(host.running[TrackingTipState::ShowTimer], 1000);

    // Firing places the tip for placement 4 beside kCell, stops the show timer and starts the
    // auto-pop and leave timers.
    tip.timerFired(TrackingTipState::ShowTimer);
    EXPECT_TRUE(host.visible);
    EXPECT_EQ(host.at, QPoint(152, 202));
    EXPECT_FALSE(host.isRunning(TrackingTipState::ShowTimer));
    EXPECT_EQ(host.running[TrackingTipState::AutoPopTimer], 10000);
    EXPECT_EQ(host.running[TrackingTipState::LeaveTimer], 500);

    // The same rectangle again changes nothing, even with another text.
    tip.showAt("Artist", kCell, 4);
    EXPECT_EQ(host.text, "Title");
    EXPECT_EQ(host.placements, 1);
    EXPECT_TRUE(host.visible);
}

TEST(TrackingTipState, GoesAway)
{
    struct Case {
        const char *name;
        std::function<void(TrackingTipState &, FakeHost &)> act;
        bool visible;
    };
    // Each case starts from a shown tip: a leave check with the cursor outside, auto-pop, an empty
    // text or hide takes it down and stops every timer, while a leave check with the cursor inside
    // keeps it up.
    const Case cases[] = {
        {"cursor left the rectangle",
         [](TrackingTipState &tip, FakeHost &host) {
             host.cursor = QPoint(10, 10);
             tip.timerFired(TrackingTipState::LeaveTimer);
         },
         false},
        {"cursor still inside",
         [](TrackingTipState &tip, FakeHost &host) {
             host.cursor = kCell.center();
             tip.timerFired(TrackingTipState::LeaveTimer);
         },
         true},
        {"auto-pop",
         [](TrackingTipState &tip, FakeHost &) { tip.timerFired(TrackingTipState::AutoPopTimer); }, false},
        {"empty text", [](TrackingTipState &tip, FakeHost &) { tip.showAt(QString(), kOtherCell, 4); },
         false},
        {"hide", [](TrackingTipState &tip, FakeHost &) { tip.hide(); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host;
        TrackingTipState tip(host);
        tip.showAt("Title", kCell, 4);
        tip.timerFired(TrackingTipState::ShowTimer);
        c.act(tip, host);
        EXPECT_EQ(host.visible, c.visible);
        if (!c.visible) {
            EXPECT_TRUE(host.running.empty());
        }
        // A tip still up moves to the next rectangle after the re-show delay; one gone waits the
        // initial delay again.
        tip.showAt("Next", QRect(0, 0, 10, 10), 4);
        EXPECT_EQ(host.running[TrackingTipState::ShowTimer], c.visible ? 200 : 1000);
    }
}

TEST(TrackingTipState, MovingToAnotherRectangleWaitsTheReshowDelay)
{
    FakeHost host;
    TrackingTipState tip(host);
    tip.showAt("Title", kCell, 4);
    tip.timerFired(TrackingTipState::ShowTimer);
    // A different rectangle hides the tip and waits the 200 ms re-show delay before placing it
    // again, at placement 4 beside kOtherCell, (152, 222).
    tip.showAt("Artist", kOtherCell, 4);
    EXPECT_FALSE(host.visible);
    EXPECT_EQ(host.running[TrackingTipState::ShowTimer], 200);
    tip.timerFired(TrackingTipState::ShowTimer);
    EXPECT_TRUE(host.visible);
    EXPECT_EQ(host.text, "Artist");
    EXPECT_EQ(host.at, QPoint(152, 222));

    // With all delays 0, showAt shows the tip at once without waiting for a timer; placement 1
    // beside kCell gives (98, 178).
    tip.setDelays({.initial = 0, .reshow = 0, .autoPop = 0});
    tip.showAt("Album", kCell, 1);
    EXPECT_TRUE(host.visible);
    EXPECT_EQ(host.at, QPoint(98, 178));
    EXPECT_EQ(host.text, "Album");
}

TEST(ToolTipCtrlTracking, ShowsBesideTheTarget)
{
    QWidget owner;
    owner.show();
    // The owner takes ownership of the tip; zero delays make ShowAt act at once, and the cursor
    // source lets the test move the cursor without a real mouse.
    auto *tip = new CToolTipCtrlTracking(&owner);
    tip->setDelays({.initial = 0, .reshow = 0, .autoPop = 0});
    QPoint cursor = kCell.center();
    tip->setCursorSource([&] { return cursor; });

    tip->ShowAt("Title", kCell, 4);
    EXPECT_TRUE(tip->isVisible());
    EXPECT_EQ(tip->pos(), QPoint(152, 202));
    EXPECT_EQ(tip->text(), "Title");
    tip->ShowAt("Artist", kCell, 4);
    EXPECT_EQ(tip->text(), "Title");

    cursor = QPoint(5, 5);
    // Only the leave check, whose interval setDelays does not set, notices that the cursor left,
    // so the test waits for it in real time for up to three seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !tip->isVisible(); }, 3000));
    tip->ShowAt("Album", kOtherCell, 0);
    EXPECT_TRUE(tip->isVisible());
    tip->Hide();
    EXPECT_FALSE(tip->isVisible());
}
