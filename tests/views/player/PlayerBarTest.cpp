#include "views/player/PlayerSkin.h"
#include "views/player/ViewPlayer.h"

#include "PaintedText.h"
#include "expressions/MediaDynamicString.h"
#include "platform/media/DShowPlayer.h"
#include "views/player/PlayerController.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

TEST(PlayerSkin, ShapesAndSkins)
{
    struct Case {
        QSize proposed;
        QSize limited;
        PlayerSkin::SkinId skin;
    };
    const Case cases[] = {
        {{300, 30}, {300, 50}, PlayerSkin::SkinLarge},    {{300, 10}, {300, 16}, PlayerSkin::SkinSmall},
        {{40, 300}, {50, 300}, PlayerSkin::SkinVertical}, {{100, 50}, {170, 50}, PlayerSkin::SkinLarge},
        {{100, 16}, {180, 16}, PlayerSkin::SkinSmall},    {{50, 60}, {50, 145}, PlayerSkin::SkinVertical},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.proposed.width() << "x" << c.proposed.height());
        EXPECT_EQ(PlayerSkin::limitSize(c.proposed), c.limited);
        EXPECT_EQ(PlayerSkin::skinFor(c.limited.width(), c.limited.height()), c.skin);
    }
    EXPECT_EQ(PlayerSkin::skinFor(300, 16), PlayerSkin::SkinSmall);
    EXPECT_EQ(PlayerSkin::skinFor(300, 17), PlayerSkin::SkinLarge);
    EXPECT_EQ(PlayerSkin::skinFor(50, 50), PlayerSkin::SkinVertical);
}

TEST(PlayerSkin, PolygonsSkipWhatIsNotAPoint)
{
    EXPECT_EQ(PlayerSkin::parsePolygon("131,3;160,3;160,14;131;14").size(), 3);
    EXPECT_EQ(PlayerSkin::parsePolygon("26,79;45,75;45,92;26,91;").size(), 4);
    EXPECT_EQ(PlayerSkin::parsePolygon("x,1;2,y;3,3").size(), 1);
    QByteArray many;
    for (int i = 0; i < 30; ++i)
        many += QByteArray::number(i) + "," + QByteArray::number(i) + ";";
    EXPECT_EQ(PlayerSkin::parsePolygon(many.constData()).size(), 20);
    // The small skin's time display has all four corners.
    PlayerSkin skin;
    skin.layout(200, 16);
    EXPECT_EQ(skin.element(PlayerSkin::Time).polygon.size(), 4);
    EXPECT_EQ(skin.element(PlayerSkin::Time).box, (PlayerSkin::Box{131, 3, 160, 14}));
}

TEST(PlayerSkin, ElementsFollowTheirAnchors)
{
    // Large skin: the play button stays with the start, the time moves with the end, the title
    // and the progress line stretch with the strip.
    PlayerSkin skin;
    skin.layout(200, 50);
    EXPECT_EQ(skin.element(PlayerSkin::PlayPause).anchor, PlayerSkin::AnchorStart);
    EXPECT_EQ(skin.element(PlayerSkin::Time).anchor, PlayerSkin::AnchorEnd);
    EXPECT_EQ(skin.element(PlayerSkin::Close).anchor, PlayerSkin::AnchorEnd);
    EXPECT_EQ(skin.element(PlayerSkin::Title).anchor, PlayerSkin::AnchorStrip);
    EXPECT_EQ(skin.element(PlayerSkin::Progress).anchor, PlayerSkin::AnchorStrip);
    EXPECT_EQ(skin.element(PlayerSkin::Progress).box, (PlayerSkin::Box{89, 24, 179, 32})); // widened by 3
    for (int width : {200, 300, 1000, 150}) {
        SCOPED_TRACE(width);
        skin.layout(width, 50);
        // Below the skin's width the end part starts where the start part ends.
        const int shift = std::max(width - 200, 122 - 152);
        EXPECT_EQ(skin.placedEnd().left, 152 + shift);
        EXPECT_EQ(skin.element(PlayerSkin::PlayPause).placed, (PlayerSkin::Box{2, 1, 49, 48}));
        EXPECT_EQ(skin.element(PlayerSkin::Time).placed, (PlayerSkin::Box{149 + shift, 15, 178 + shift, 26}));
        EXPECT_EQ(skin.element(PlayerSkin::Title).placed, (PlayerSkin::Box{55, 34, 192 + shift, 46}));
        EXPECT_EQ(skin.element(PlayerSkin::Close).placed, (PlayerSkin::Box{187 + shift, 1, 198 + shift, 12}));
    }
    skin.layout(50, 300); // vertical: along y
    EXPECT_EQ(skin.skin(), PlayerSkin::SkinVertical);
    EXPECT_EQ(skin.element(PlayerSkin::Time).placed, (PlayerSkin::Box{26, 270, 46, 280}));
    EXPECT_FALSE(skin.element(PlayerSkin::Minimize).exists);
}

TEST(PlayerSkin, HitTestsThroughTheOutlines)
{
    PlayerSkin skin;
    skin.layout(300, 50);
    struct Case {
        QPoint at;
        int element;
    };
    const Case cases[] = {
        {{25, 25}, PlayerSkin::PlayPause},
        {{3, 2}, -1},                      // inside the play button's box, outside its round outline
        {{100, 25}, PlayerSkin::Progress}, // the widened line
        {{230, 20}, -1},                   // the strip between
        {{260, 20}, PlayerSkin::Time},     // moved with the end part
        {{290, 5}, PlayerSkin::Close},
        {{60, 40}, -1}, // the title is no element to click
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x() << "," << c.at.y());
        EXPECT_EQ(skin.hitTest(c.at), c.element);
    }
    const PlayerSkin::Box bar = skin.element(PlayerSkin::Progress).placed;
    EXPECT_EQ(skin.seekFraction(QPoint(bar.left, 28)), 0);
    EXPECT_EQ(skin.seekFraction(QPoint((bar.left + bar.right) / 2, 28)), 5000);
    EXPECT_EQ(skin.seekFraction(QPoint(bar.right + 50, 28)), 10000);
    EXPECT_EQ(skin.seekFraction(QPoint(0, 28)), 0);
}

TEST(PlayerProgress, TimeTextsAndRepaints)
{
    constexpr int64_t s = 10'000'000;
    EXPECT_EQ(PlayerSkin::timeText(3725 * s, 3800 * s, false), QStringLiteral(" 62:05"));
    EXPECT_EQ(PlayerSkin::timeText(3725 * s, 3800 * s, true), QStringLiteral("-01:15"));
    PlayerProgress progress;
    PlayerProgress::Change change = progress.update(10 * s, 0, false, false);
    EXPECT_FALSE(change.progress || change.time || change.full) << "no duration, nothing moves";
    change = progress.update(100 * s, 400 * s, false, false);
    EXPECT_TRUE(change.progress && change.time);
    EXPECT_FALSE(change.full);
    EXPECT_EQ(progress.progress(), 2500);
    // A long track: the bar does not move within a second, the time does.
    PlayerProgress longTrack;
    longTrack.update(20000 * s, 40000 * s, false, false);
    change = longTrack.update(20001 * s, 40000 * s, false, false);
    EXPECT_FALSE(change.progress);
    EXPECT_TRUE(change.time);
    EXPECT_EQ(longTrack.time(), QStringLiteral(" 333:21"));
    // Going back repaints the whole bar; past the end stays at the end.
    change = progress.update(50 * s, 400 * s, false, false);
    EXPECT_TRUE(change.full);
    progress.update(500 * s, 400 * s, false, false);
    EXPECT_EQ(progress.progress(), 10000);
    EXPECT_EQ(progress.time(), QStringLiteral(" 06:40"));
}

TEST(PlayerFades, HoverFadesInAndLeavingFadesOut)
{
    // What is drawn over the button: {frame, opacity}, frame 1 hot and 2 pressed.
    using Drawn = std::pair<int, int>;
    PlayerFades fades;
    const int button = PlayerSkin::Next;
    EXPECT_TRUE(fades.step(button, false));
    std::vector<Drawn> in{fades.blend(button)};
    while (fades.step(button, false))
        in.push_back(fades.blend(button));
    EXPECT_EQ(in, (std::vector<Drawn>{
                      {1, 0}, {1, 128}, {1, 192}, {1, 224}, {1, 240}, {1, 248}, {1, 252}, {1, 254}}));
    EXPECT_EQ(fades.blend(button), (Drawn{1, 255})); // fully hot
    EXPECT_TRUE(fades.step(-1, false));
    std::vector<Drawn> out{fades.blend(button)};
    while (fades.step(-1, false))
        out.push_back(fades.blend(button));
    EXPECT_EQ(out.front(), (Drawn{1, 255})); // the hot frame fades out
    EXPECT_EQ(out[1], (Drawn{1, 212}));
    EXPECT_GT(out.size(), in.size()); // slower out than in
    EXPECT_EQ(fades.blend(button).second, 0);
    // Press and release over the button: the pressed frame at half, then the hot one fades in.
    fades.step(button, false);
    fades.step(button, true);
    EXPECT_EQ(fades.blend(button), (Drawn{2, 128}));
    fades.step(button, false);
    EXPECT_EQ(fades.blend(button), (Drawn{1, 0}));
    EXPECT_EQ((fades.step(button, false), fades.blend(button)), (Drawn{1, 128}));
    // Released away from the button, the pressed frame is the one that fades out.
    fades.step(button, true);
    fades.step(-1, false);
    EXPECT_EQ(fades.blend(button), (Drawn{2, 255}));
}

TEST(PlayerSnap, TurnsAtAnEdgeAndStaysOnTheScreen)
{
    const QRect screen(0, 0, 1920, 1080);
    const QRect start(800, 500, 300, 50);
    const QPoint grab(150, 25);
    // 100 pixels from the right edge: a 50-wide bar along it, 300 high.
    const QRect snapped = PlayerSnap::move(start, grab, QPoint(1820, 600), true, screen);
    EXPECT_EQ(snapped, QRect(1870, 600 - 150, 50, 300));
    // Near the left edge: at 0.
    EXPECT_EQ(PlayerSnap::move(start, grab, QPoint(100, 600), true, screen).left(), 0);
    // In the middle: just moved.
    EXPECT_EQ(PlayerSnap::move(start, grab, QPoint(900, 300), true, screen), QRect(750, 275, 300, 50));
    // Pushed past the bottom: shifted back up.
    EXPECT_EQ(PlayerSnap::move(start, grab, QPoint(900, 1075), true, screen), QRect(750, 1030, 300, 50));
    // A vertical bar near the bottom becomes a 16-high bar along it.
    const QRect vertical(1870, 300, 50, 300);
    const QRect turned = PlayerSnap::move(vertical, QPoint(25, 150), QPoint(1000, 1000), false, screen);
    EXPECT_EQ(turned, QRect(1000 - 150, 1064, 300, 16));
    // The first stand-alone window lies inside the screen.
    EXPECT_EQ(PlayerSnap::clampToScreen(QRect(1800, 1050, 300, 50), screen), QRect(1620, 1030, 300, 50));
}

class PlayerBarWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings = Settings::RootPtr(new Settings::CVarMap);
        *settings->GetBoolById(5008) = true; // the bar's default: shown
        controller = std::make_unique<PlayerController>(engine, settings, title);
        window = std::make_unique<QMainWindow>();
        bar = new PlayerBar(*controller, settings, window.get());
        window->addToolBar(bar->band());
        window->resize(800, 300);
        window->show();
        bar->InitBar();
    }
    void TearDown() override
    {
        window.reset();
        controller.reset();
    }
    // The band's player, as the main window holds it.
    CViewPlayer *bandPlayer() const { return bar->band()->findChild<CViewPlayer *>(); }

    CDShowPlayer engine{CDShowPlayer::Output::FakeFast};
    CMediaDynamicString title;
    Settings::RootPtr settings;
    std::unique_ptr<PlayerController> controller;
    std::unique_ptr<QMainWindow> window;
    PlayerBar *bar = nullptr;
};

TEST_F(PlayerBarWindow, MinimizedBandShowsTheSmallSkinAndRestores)
{
    CViewPlayer *band = bandPlayer();
    EXPECT_EQ(band->height(), 50);
    EXPECT_EQ(band->sizeHint().height(), PlayerSkin::kLargeHeight) << "the large skin";
    EXPECT_EQ(band->toolTipOf(PlayerSkin::Minimize), QStringLiteral("Minimize"));
    band->clickElement(PlayerSkin::Minimize, QPoint());
    EXPECT_EQ(band->height(), 16);
    EXPECT_EQ(band->sizeHint().height(), PlayerSkin::kSmallHeight) << "the small skin";
    EXPECT_EQ(band->toolTipOf(PlayerSkin::Minimize), QStringLiteral("Restore"));
    EXPECT_EQ(*settings->GetById<int32_t>(5010), 16);
    band->clickElement(PlayerSkin::Minimize, QPoint());
    EXPECT_EQ(band->height(), 50);
    EXPECT_EQ(band->sizeHint().height(), PlayerSkin::kLargeHeight) << "the large skin";
    EXPECT_EQ(band->toolTipOf(PlayerSkin::PlayPause), QStringLiteral("Play"));
}

TEST_F(PlayerBarWindow, CloseAndStandAloneFollowTheirSettings)
{
    EXPECT_TRUE(bar->IsBarVisible());
    bandPlayer()->clickElement(PlayerSkin::Close, QPoint());
    EXPECT_FALSE(bar->IsBarVisible());
    EXPECT_FALSE(*settings->GetBoolById(5008));
    bar->ToggleBar();
    EXPECT_TRUE(*settings->GetBoolById(5008));

    const QRect band(bandPlayer()->mapToGlobal(QPoint(0, 0)), bandPlayer()->size());
    controller->OnPlayerCommand(PlayerController::CmdStandAlone);
    ASSERT_NE(bar->standAlonePlayer(), nullptr);
    EXPECT_EQ(bar->active(), bar->standAlonePlayer());
    EXPECT_TRUE(*settings->GetBoolById(5009));
    EXPECT_TRUE(bar->standAlonePlayer()->isVisible());
    EXPECT_TRUE(bar->band()->isHidden());
    // 15 pixels right of and below the band, kept on the screen.
    const QRect expected = PlayerSnap::clampToScreen(band.translated(15, 15),
                                                     QGuiApplication::primaryScreen()->availableGeometry());
    const Settings::Rect stored = *settings->GetRectById(5007);
    EXPECT_EQ(stored.left, expected.left());
    EXPECT_EQ(stored.top, expected.top());
    EXPECT_EQ(bar->standAlonePlayer()->geometry().topLeft(), expected.topLeft());
    controller->OnPlayerCommand(PlayerController::CmdStandAlone);
    EXPECT_EQ(bar->active(), bandPlayer());
    EXPECT_FALSE(bar->standAlonePlayer()->isVisible());
    EXPECT_FALSE(bar->band()->isHidden());
}

TEST_F(PlayerBarWindow, TimeClickTogglesRemainingTime)
{
    CViewPlayer *band = bandPlayer();
    band->setTitle(QStringLiteral("x"));
    band->UpdateProgress(3725 * 10'000'000LL, 3800 * 10'000'000LL, false);
    EXPECT_TRUE(paintedBy(*band).lines().contains(QStringLiteral("62:05"))) << "the time shown";
    EXPECT_FALSE(bar->remainingTime());
    band->clickElement(PlayerSkin::Time, QPoint());
    EXPECT_TRUE(*settings->GetBoolById(5003));
}

} // namespace
