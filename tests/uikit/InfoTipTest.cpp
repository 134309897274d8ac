/*
 * Tests an info tip built in three layers. InfoTipLayout computes a balloon's size, outline,
 * screen position and frame colours from flags, text, font and anchor. InfoTipState takes each
 * show request with the cursor and parent rectangle and decides whether to ignore it, hide the
 * current tip, and display now or after a delay; it later answers whether the tip may display or
 * must hide. CXInfoTip is the widget built on them, and the fixture injects its cursor position
 * and sound player so tests control both. Requests made on a worker thread take effect only once
 * the UI thread processes events.
 */
#include "BalloonText.h"
#include "uikit/InfoTipLayout.h"
#include "uikit/InfoTipState.h"
#include "uikit/XInfoTip.h"

#include <QApplication>
#include <QFontMetrics>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

using namespace MiscMFC;

TEST(InfoTipLayout, ShapeFollowsTextAndFlags)
{
    const QFont font = QApplication::font();
    const QFontMetrics metrics(font);
    const QString shortText = QStringLiteral("Saved");
    const QString longText = QString(QStringLiteral("word ")).repeated(200).trimmed();
    // The short text's size on one unwrapped line; the expected sizes add padding to it.
    const QSize line = metrics.boundingRect(QRect(0, 0, 0, 0), Qt::TextExpandTabs, shortText).size();

    struct Case {
        const char *name;
        uint32_t flags;
        QString text;
        std::function<void(const InfoTipShape &)> check;
    };
    // Without wrapping or a tail, the text gets 20 pixels of width and 16 of height as padding.
    const Case cases[] = {
        {"padding without a tail", TipNoWrap, shortText,
         [&](const InfoTipShape &s) { EXPECT_EQ(s.size, line + QSize(20, 16)); }},
        {"padding and tail", TipNoWrap | TipTail, shortText,
         [&](const InfoTipShape &s) {
             // A tail makes the padding 24 x 24 and adds 30 pixels of height. The outline covers a
             // point 36 in from the right and 8 up from the bottom.
             EXPECT_EQ(s.size, line + QSize(24, 24 + 30));
             EXPECT_TRUE(s.outline.contains(QPointF(s.size.width() - 36, s.size.height() - 8)));
         }},
        {"long text wraps at 400 pixels", 0, longText,
         [&](const InfoTipShape &s) {
             // Wrapped text is at most 400 pixels wide plus the 20 of padding, and the long text
             // needs more than three lines.
             EXPECT_LE(s.size.width(), 400 + 20);
             EXPECT_GT(s.size.height(), 3 * line.height());
         }},
        {"without wrapping one long line", TipNoWrap, longText,
         [&](const InfoTipShape &s) {
             EXPECT_GT(s.size.width(), 1000);
             // Unwrapped, the long text stays on one line: one line's height plus the 16 of
             // padding.
             EXPECT_EQ(s.size.height(), line.height() + 16);
         }},
        {"error title and message are two lines", TipNoWrap, QStringLiteral("Warning:\r\nDisk full"),
         [&](const InfoTipShape &s) { EXPECT_GE(s.size.height(), 2 * line.height() + 16); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An empty anchor rectangle, since none of these cases covers an anchor.
        c.check(InfoTipLayout::shape(c.flags, c.text, font, QRect()));
    }

    const InfoTipShape cover = InfoTipLayout::shape(TipCoverAnchor, shortText, font, QRect(50, 60, 120, 18));
    // Covering a 120 x 18 anchor gives 140 x 34, the anchor's size plus the 20 x 16 padding.
    EXPECT_EQ(cover.size, QSize(140, 34));
}

TEST(InfoTipLayout, PositionBesideTheAnchor)
{
    const QSize size(100, 40);
    const QRect screen(0, 0, 1920, 1080);
    struct Case {
        const char *name;
        uint32_t flags;
        QPoint anchor;
        QRect anchorRect;
        QRect screen;
        QPoint expected;
    };
    // By default the 100 x 40 tip has its right edge at the anchor's x (500 - 100 = 400) and its
    // bottom 5 above the anchor (300 - 40 - 5 = 255). TipLeftEdge puts its left edge there
    // instead. TipCoverAnchor takes the rectangle's top-left. A tip that would start at (-50, -35)
    // is pulled onto the screen at (0, 0). The clamp uses whichever screen is given, negative
    // coordinates included.
    const Case cases[] = {
        {"right edge at the anchor, above it", 0, {500, 300}, {}, screen, {400, 255}},
        {"left edge at the anchor", TipLeftEdge, {500, 300}, {}, screen, {500, 255}},
        {"tail points at the anchor", TipTail, {500, 300}, {}, screen, {435, 260}},
        {"covers the anchor rectangle", TipCoverAnchor, {500, 300}, {30, 40, 80, 20}, screen, {30, 40}},
        {"kept on the screen", 0, {50, 10}, {}, screen, {0, 0}},
        {"a screen left of the primary one", 0, {-1500, 300}, {}, QRect(-1920, 0, 1920, 1080), {-1600, 255}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InfoTipLayout::position(c.flags, c.anchor, c.anchorRect, size, c.screen), c.expected);
    }
}

TEST(InfoTipLayout, FrameColoursDarkenEachChannel)
{
    struct Case {
        QColor background;
        QColor frame;
        QColor dark;
    };
    // The frame is each channel minus 21 and the dark line each channel minus 53, floored at 0 per
    // channel. For example 0x30 gives 0x1B and 0, while 0x60 gives 0x4B and 0x2B.
    const Case cases[] = {
        {QColor(255, 255, 255), QColor(234, 234, 234), QColor(202, 202, 202)},
        {QColor(255, 255, 225), QColor(234, 234, 204), QColor(202, 202, 172)}, // tooltip yellow
        {QColor(16, 16, 16), QColor(0, 0, 0), QColor(0, 0, 0)},                // no borrow between channels
        {QColor(0x30, 0x10, 0x60), QColor(0x1B, 0, 0x4B), QColor(0, 0, 0x2B)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.background.name().toStdString());
        EXPECT_EQ(InfoTipLayout::frameColor(c.background), c.frame);
        EXPECT_EQ(InfoTipLayout::darkColor(c.background), c.dark);
    }
}

TEST(InfoTipState, ShowRules)
{
    const QRect parent(100, 100, 800, 600);
    const QPoint away(5, 5);
    const QRect cell(300, 300, 50, 20);
    struct Case {
        const char *name;
        std::vector<InfoTipRequest> before; // shown first, cursor away
        InfoTipRequest request;
        QPoint cursor;
        bool ignored;
        bool hideCurrent;
        InfoTipState::Next next;
        QString text; // shown afterwards
    };
    // A new key waits for the delay unless TipAtOnce is set. The shown key is ignored, a different
    // key hides the old tip, and empty text hides without showing anything. While the cursor stays
    // in the shown tip's anchor rectangle, a new request is ignored; once the cursor leaves, the
    // new tip replaces the old one.
    const Case cases[] = {
        {"delayed by default", {}, {1, "A"}, away, false, false, InfoTipState::Next::WaitForDelay, "A"},
        {"at once", {}, {1, "A", TipAtOnce}, away, false, false, InfoTipState::Next::DisplayNow, "A"},
        {"same key shows the first tip only",
         {{1, "A"}},
         {1, "B"},
         away,
         true,
         false,
         InfoTipState::Next::Nothing,
         "A"},
        {"another key replaces the tip",
         {{1, "A"}},
         {2, "B"},
         away,
         false,
         true,
         InfoTipState::Next::WaitForDelay,
         "B"},
        {"empty text hides and shows nothing",
         {{1, "A"}},
         {2, ""},
         away,
         false,
         true,
         InfoTipState::Next::Nothing,
         ""},
        {"cursor still on the shown tip's rectangle",
         {InfoTipRequest(1, "A").withAnchor(cell)},
         {2, "B"},
         cell.center(),
         true,
         false,
         InfoTipState::Next::Nothing,
         "A"},
        {"cursor left the shown tip's rectangle",
         {InfoTipRequest(1, "A").withAnchor(cell)},
         {2, "B"},
         away,
         false,
         true,
         InfoTipState::Next::WaitForDelay,
         "B"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InfoTipState state;
        for (const InfoTipRequest &first : c.before)
            (void)state.show(first, away, parent);
        const InfoTipState::ShowOutcome outcome = state.show(c.request, c.cursor, parent);
        EXPECT_EQ(outcome.ignored, c.ignored);
        EXPECT_EQ(outcome.hideCurrent, c.hideCurrent);
        EXPECT_EQ(outcome.next, c.next);
        EXPECT_EQ(state.text(), c.text);
    }
}

TEST(InfoTipState, AnchorsAndDismissal)
{
    const QRect parent(100, 100, 800, 600);
    const QRect cell(300, 300, 50, 20);
    InfoTipState state;

    (void)state.show({1, "corner", TipParentCorner}, {}, parent);
    // (110, 676) is 10 in from the parent's left and 24 above its bottom (100 + 600 - 24).
    EXPECT_EQ(state.anchorPoint(), QPoint(110, 676));
    EXPECT_TRUE(state.flags() & TipLeftEdge);
    EXPECT_TRUE(state.flags() & TipNoAnchor);
    // Without a rectangle the tip goes at its time-out even with the cursor on it.
    EXPECT_TRUE(state.mustHide(QPoint(150, 650)));

    state.clear();
    (void)state.show(InfoTipRequest(2, "cell").withAnchor(cell), {}, parent);
    // A rectangle anchor puts the point at the rectangle's left plus width (300 + 50 = 350) and at
    // its top.
    EXPECT_EQ(state.anchorPoint(), QPoint(350, 300));
    EXPECT_TRUE(state.mayDisplay(cell.center()));
    EXPECT_FALSE(state.mayDisplay(QPoint(10, 10))); // left before the show delay passed
    EXPECT_FALSE(state.mustHide(cell.center()));
    EXPECT_TRUE(state.mustHide(QPoint(10, 10)));

    state.clear();
    (void)state.show(InfoTipRequest(3, "cursor", TipAtCursor).withAnchor(QRect(0, 0, 40, 40)),
                     QPoint(500, 500), parent);
    // TipAtCursor centres the request's rectangle on the cursor and anchors the tip at the cursor.
    EXPECT_EQ(state.anchorRect().center(), QPoint(500, 500));
    EXPECT_EQ(state.anchorPoint(), QPoint(500, 500));
}

TEST(InfoTipState, ClickSendsTheCommandOnlyWhenAsked)
{
    const std::pair<uint32_t, unsigned> cases[] = {{TipClickCommand, 32771}, {0, 0}};
    for (const auto &[flags, expected] : cases) {
        InfoTipState state;
        InfoTipRequest request(1, "A", flags);
        request.clickCommand = 32771;
        (void)state.show(request, {}, {});
        // Only with TipClickCommand does the state report the request's click command; otherwise
        // it reports 0.
        EXPECT_EQ(state.clickedCommand(), expected);
    }
}

namespace {

struct TipFixture {
    QWidget owner;
    CXInfoTip *tip;
    QPoint cursor{0, 0};
    std::vector<QString> sounds;

    explicit TipFixture(int showDelayMs = CXInfoTip::kShowDelayMs)
        : tip(new CXInfoTip(&owner, showDelayMs))
    {
        owner.setGeometry(200, 200, 640, 480);
        owner.show();
        // The tip asks this lambda for the cursor instead of the real pointer, so tests move it
        // through f.cursor.
        tip->setCursorSource([this] { return cursor; });
        // Sound aliases are recorded rather than played.
        tip->setSoundPlayer([this](const QString &alias) { sounds.push_back(alias); });
    }
};

// Is the tip up for `key`? Asked for the key it shows, a tip changes nothing; any other key
// replaces it.
bool showsKey(CXInfoTip &tip, int key)
{
    const QString shown = balloonText(tip);
    tip.Show(InfoTipRequest(key, QStringLiteral("another text"), TipAtOnce));
    // Asking with another key under TipAtOnce would replace the text at once. An unchanged,
    // nonempty text therefore means the tip was already showing this key and ignored the request.
    return !shown.isEmpty() && balloonText(tip) == shown;
}

} // namespace

TEST(XInfoTip, WorkerErrorsShowOneBalloonOnTheUiThread)
{
    TipFixture f;
    std::atomic<bool> onUiThread{true};
    std::thread worker([&] {
        // Records whether the worker runs on the tip's thread, which the test expects it does not.
        onUiThread = QThread::currentThread() == f.tip->thread();
        for (int i = 0; i < 3; ++i)
            f.tip->Show(
                CXInfoTip::errorRequest(137, QStringLiteral("Disk full"), QStringLiteral("Warning:")));
    });
    worker.join();
    EXPECT_FALSE(onUiThread);
    EXPECT_FALSE(f.tip->isVisible()); // nothing happens on the worker itself

    // Processing events runs the queued requests on the UI thread. The three identical requests
    // end in one balloon and one sound.
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.tip->isVisible());
    // The title comes first, then the message on the next line.
    EXPECT_EQ(balloonText(*f.tip), QStringLiteral("Warning:\nDisk full"));
    EXPECT_TRUE(showsKey(*f.tip, 137));
    EXPECT_EQ(f.sounds, std::vector<QString>{QStringLiteral("SystemExclamation")});
    // Above the owner's bottom-left corner.
    const QRect owner = f.owner.frameGeometry();
    // The tip is 10 in from the owner frame's left, with its bottom 24 + 5 above the frame's
    // bottom.
    EXPECT_EQ(f.tip->x(), owner.left() + 10);
    EXPECT_EQ(f.tip->geometry().bottom() + 1, owner.top() + owner.height() - 24 - 5);

    // Another error replaces it: still one balloon, now the new one.
    std::thread([&] {
        f.tip->Show(
            CXInfoTip::errorRequest(138, QStringLiteral("Cannot rename"), QStringLiteral("Warning:")));
    }).join();
    QCoreApplication::processEvents();
    EXPECT_EQ(balloonText(*f.tip), QStringLiteral("Warning:\nCannot rename"));
    EXPECT_TRUE(showsKey(*f.tip, 138));
    // The replacing error plays its own sound.
    EXPECT_EQ(f.sounds.size(), 2u);
}

TEST(XInfoTip, ClickRunsTheCommandAndHides)
{
    const std::pair<uint32_t, int> cases[] = {{TipClickCommand, 1}, {0, 0}};
    for (const auto &[flags, commands] : cases) {
        SCOPED_TRACE(flags);
        TipFixture f;
        QSignalSpy spy(f.tip, &CXInfoTip::commandClicked);
        InfoTipRequest request(5, "Click me", TipAtOnce | flags);
        request.clickCommand = 32771;
        f.tip->Show(request);
        ASSERT_TRUE(f.tip->isVisible());
        QTest::mouseClick(f.tip, Qt::LeftButton, {}, f.tip->rect().center());
        // Any click hides the tip, but commandClicked is emitted, with the request's command, only
        // under TipClickCommand.
        EXPECT_FALSE(f.tip->isVisible());
        ASSERT_EQ(spy.count(), commands);
        if (commands) {
            EXPECT_EQ(spy.at(0).at(0).toUInt(), 32771u);
        }
    }
}

TEST(XInfoTip, TimeOutAndNoAutoHide)
{
    TipFixture f;
    f.tip->Show({1, "brief", TipAtOnce, 20});
    // The time-out passes even though the injected cursor rests on the tip.
    f.cursor = f.tip->geometry().center(); // resting on the tip does not keep it
    ASSERT_TRUE(f.tip->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f.tip->isVisible(); }, 2000));
    // Forgotten: its key shows again at once.
    f.tip->Show({1, "brief again", TipAtOnce, 20});
    EXPECT_EQ(balloonText(*f.tip), QStringLiteral("brief again")) << "the tip is forgotten";

    // TipNoAutoHide keeps the tip past the same time-out; only Hide takes it away.
    f.tip->Show({2, "sticky", TipAtOnce | TipNoAutoHide, 20});
    QTest::qWait(100);
    EXPECT_TRUE(f.tip->isVisible());
    f.tip->Hide(true);
    EXPECT_FALSE(f.tip->isVisible());
}

TEST(XInfoTip, DelayedTipNotShownWhenTheCursorLeftItsRectangle)
{
    // A show delay of 10 instead of the default.
    TipFixture f(10);
    const QRect cell(300, 300, 50, 20);
    f.cursor = cell.center();
    f.tip->Show(InfoTipRequest(1, "late").withAnchor(cell));
    EXPECT_FALSE(f.tip->isVisible());
    f.cursor = QPoint(10, 10);
    QTest::qWait(200); // twenty times the delay
    EXPECT_FALSE(f.tip->isVisible());
    // Dropped, not waiting: its key shows again, once its delay has passed.
    f.cursor = cell.center();
    f.tip->Show(InfoTipRequest(1, "late again").withAnchor(cell));
    EXPECT_TRUE(QTest::qWaitFor([&] { return balloonText(*f.tip) == QLatin1String("late again"); }, 2000));
}

TEST(XInfoTip, FrameIsDrawnInsideTheOutline)
{
    TipFixture f;
    f.tip->setColors(Qt::white, Qt::black);
    f.tip->Show({1, "Saved", TipAtOnce | TipNoWrap});
    const QImage image = f.tip->grab().toImage();
    // From the top edge inward: the dark line at y 0, the frame at y 2 and the background at y 4.
    // Their colours are those InfoTipLayout derives from white.
    const int middle = image.width() / 2;
    EXPECT_EQ(image.pixelColor(middle, 0), QColor(202, 202, 202)); // the dark outer line
    EXPECT_EQ(image.pixelColor(middle, 2), QColor(234, 234, 234)); // the frame
    EXPECT_EQ(image.pixelColor(middle, 4), QColor(Qt::white));
}
