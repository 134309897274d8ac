/*
 * Draws and drives the player bar's windows. CViewPlayer paints one player from a PlayerSkin laid
 * out for its current size, using skin art drawn at run time, and turns mouse input into hover
 * fades, tooltips, clicks sent to the PlayerController, dragging and resizing of the stand-alone
 * window, and the context menu. PlayerBar owns the docked band, a toolbar holding one CViewPlayer,
 * and creates the frameless stand-alone CViewPlayer on first use. It serves as the controller's
 * PlayerDisplay, routing title and progress to whichever window is active, and runs the 50-ms
 * timer that calls the controller's tick. Settings keep the remaining-time flag, the client size,
 * the stand-alone rectangle, the band height and the shown and stand-alone states, each written as
 * it changes.
 */
#include "ViewPlayer.h"
#include "platform/threads/HandOff.h"
#include "settings/SettingIds.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QToolBar>
#include <QToolTip>
#include <QWindow>

#include <algorithm>

namespace {

constexpr uint32_t kSettingRemaining = SettingIds::PlayerRemaining.id;
constexpr uint32_t kSettingClientSize = SettingIds::PlayerClientSize.id;
constexpr uint32_t kSettingStandAloneRect = SettingIds::PlayerStandAloneRect.id;
constexpr uint32_t kSettingShown = SettingIds::PlayerShown.id;
constexpr uint32_t kSettingStandAlone = SettingIds::PlayerStandAlone.id;
constexpr uint32_t kSettingBandHeight = SettingIds::PlayerBandHeight.id;
constexpr int kTickMs = 50;
constexpr int kFadeMs = 100;
constexpr int kMenuDebounceMs = 500;
// The grip is the square within 10 pixels of the stand-alone window's bottom-right corner.
constexpr int kGripZone = 10;
// setBandHeight clamps the band between the small skin's 16 pixels and this.
constexpr int kMaxBandHeight = 51;

const QColor kTextColour(0x4B, 0x5B, 0x6B);
const QColor kProgressColour(0xFF, 0xFF, 0x00);
const QColor kGripColour(0x7D, 0x5F, 0x00);

QFont skinFont(int pixelHeight, bool bold)
{
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif); // Liberation Sans where Arial is not installed
    // Boxes only a few pixels high still get a font of at least 6 pixels.
    font.setPixelSize(std::max(pixelHeight, 6));
    font.setBold(bold);
    return font;
}

// The glyph a button carries, drawn into its box.
void drawGlyph(QPainter &p, int element, const QRectF &box, const QColor &colour)
{
    const QPointF c = box.center();
    // r is a quarter of the box's shorter side, at least 2; triangle(x, dir) points right for dir
    // 1 and left for -1, with its tip at x + dir * 0.8 * r.
    const qreal r = std::max<qreal>(2, std::min(box.width(), box.height()) / 4);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    auto triangle = [&](qreal x, qreal dir) {
        p.drawPolygon(QPolygonF{QPointF(x - dir * r * 0.6, c.y() - r), QPointF(x + dir * r * 0.8, c.y()),
                                QPointF(x - dir * r * 0.6, c.y() + r)});
    };
    switch (element) {
    case PlayerSkin::PlayPause:
        triangle(c.x() - r * 0.4, 1);
        p.drawRect(QRectF(c.x() + r * 0.6, c.y() - r, r * 0.3, 2 * r));
        p.drawRect(QRectF(c.x() + r * 1.1, c.y() - r, r * 0.3, 2 * r));
        break;
    case PlayerSkin::Stop:
        p.drawRect(QRectF(c.x() - r * 0.8, c.y() - r * 0.8, r * 1.6, r * 1.6));
        break;
    case PlayerSkin::Previous:
        p.drawRect(QRectF(c.x() - r * 1.2, c.y() - r, r * 0.35, 2 * r));
        triangle(c.x() + r * 0.1, -1);
        break;
    case PlayerSkin::Next:
        triangle(c.x() - r * 0.1, 1);
        p.drawRect(QRectF(c.x() + r * 0.85, c.y() - r, r * 0.35, 2 * r));
        break;
    case PlayerSkin::SkipBack:
        triangle(c.x() - r * 0.3, -1);
        triangle(c.x() + r * 0.6, -1);
        break;
    case PlayerSkin::SkipForward:
        triangle(c.x() - r * 0.6, 1);
        triangle(c.x() + r * 0.3, 1);
        break;
    case PlayerSkin::Menu:
        p.drawPolygon(QPolygonF{QPointF(c.x() - r, c.y() - r * 0.5), QPointF(c.x() + r, c.y() - r * 0.5),
                                QPointF(c.x(), c.y() + r * 0.6)});
        break;
    case PlayerSkin::Close:
        p.setPen(QPen(colour, std::max<qreal>(1.2, r * 0.45)));
        p.drawLine(QPointF(c.x() - r, c.y() - r), QPointF(c.x() + r, c.y() + r));
        p.drawLine(QPointF(c.x() + r, c.y() - r), QPointF(c.x() - r, c.y() + r));
        break;
    case PlayerSkin::Minimize:
        p.drawRect(QRectF(c.x() - r, c.y() + r * 0.2, 2 * r, std::max<qreal>(1.5, r * 0.45)));
        break;
    default:
        break;
    }
}

// The skin's picture, drawn here rather than shipped: its three state frames (normal, hot,
// pressed), stacked downwards for the horizontal skins and side by side for the vertical one.
QImage skinArt(const PlayerSkin &skin)
{
    const QSize frame = skin.frameSize();
    const bool vertical = skin.isVertical();
    // Example: the large skin's 200x50 frame gives a 200x150 image with the hot frame at y
    // 50..100; the vertical skin's 50x200 frame gives a 150x200 image.
    QImage art(vertical ? QSize(frame.width() * 3, frame.height()) : QSize(frame.width(), frame.height() * 3),
               QImage::Format_ARGB32_Premultiplied);
    art.fill(Qt::transparent);
    QPainter p(&art);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor faces[3] = {QColor(0x5A, 0x7D, 0xA6), QColor(0x7B, 0xA4, 0xD4), QColor(0x35, 0x52, 0x75)};
    for (int state = 0; state < 3; ++state) {
        p.save();
        p.translate(vertical ? frame.width() * state : 0, vertical ? 0 : frame.height() * state);
        QLinearGradient ground(0, 0, vertical ? frame.width() : 0, vertical ? 0 : frame.height());
        ground.setColorAt(0, QColor(0xEE, 0xF1, 0xF5));
        ground.setColorAt(1, QColor(0xC3, 0xCB, 0xD6));
        p.fillRect(QRect(QPoint(0, 0), frame), ground);
        // Panels of the title and the time, and the track of the progress line.
        // The stretch strip is repeated across the bar, so only what runs straight through it
        // may touch it: the time panel keeps to the end part.
        for (int e : {PlayerSkin::Title, PlayerSkin::Time}) {
            if (!skin.element(e).exists)
                continue;
            QRect panel = skin.element(e).box.rect();
            if (e == PlayerSkin::Time)
                panel = panel.intersected(skin.endPart().rect());
            p.setPen(QColor(0xA9, 0xB4, 0xC2));
            p.setBrush(QColor(0xF8, 0xFA, 0xFC));
            p.drawRoundedRect(QRectF(panel).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
        }
        if (skin.element(PlayerSkin::Progress).exists) {
            QRect track = skin.element(PlayerSkin::Progress).box.rect();
            track = vertical ? track.adjusted(3, 0, -3, 0) : track.adjusted(0, 3, 0, -3);
            p.fillRect(track, QColor(0x8D, 0x99, 0xA8));
        }
        for (int e = PlayerSkin::PlayPause; e < PlayerSkin::kElements; ++e) {
            const PlayerSkin::SkinElement &el = skin.element(e);
            if (!el.exists)
                continue;
            // Every button is drawn into all three frames; only the face colour and the glyph
            // colour (white in the hot frame) differ.
            p.setPen(QPen(QColor(0x2E, 0x3F, 0x55), 0.8));
            p.setBrush(faces[state]);
            p.drawPolygon(el.polygon, Qt::OddEvenFill);
            drawGlyph(p, e, QRectF(el.box.rect()),
                      state == 1 ? QColor(0xFF, 0xFF, 0xFF) : QColor(0xF0, 0xF4, 0xF8));
        }
        p.restore();
    }
    return art;
}

QRect frameRect(const PlayerSkin &skin, const PlayerSkin::Box &box, int state)
{
    // Example: the large skin's time box (149,15)-(178,26) in state 2 maps to the same box 100
    // pixels lower in the art.
    const QSize frame = skin.frameSize();
    return box.rect().translated(skin.isVertical() ? frame.width() * state : 0,
                                 skin.isVertical() ? 0 : frame.height() * state);
}

} // namespace

// --- one window

CViewPlayer::CViewPlayer(PlayerBar &bar, bool standAlone, QWidget *parent)
    : QWidget(parent)
    , m_bar(bar)
    , m_standAlone(standAlone)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_fadeTimer.setInterval(kFadeMs);
    // When the cursor has left the window, each tick clears the hot and pressed element, so the
    // fades run towards the normal state.
    connect(&m_fadeTimer, &QTimer::timeout, this, [this] {
        if (!underMouse())
            m_hot = -1, m_pressed = false;
        stepFades();
    });
    if (standAlone) {
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        setWindowTitle(QString());
    }
    // The skin is placed at the large frame size so that painting and hit tests work before the
    // first resize event.
    m_skin.layout(200, 50);
}

QSize CViewPlayer::sizeHint() const
{
    // The preferred height follows the skin: 50 for the large skin, 16 for the small one, 200 for
    // the vertical one.
    return {400, m_skin.isVertical() ? 200 : m_skin.frameSize().height()};
}

QSize CViewPlayer::minimumSizeHint() const
{
    // limitSize turns (0,50) into (50,145), the smallest vertical shape, the smallest shape a
    // stand-alone window can take.
    return m_standAlone ? PlayerSkin::limitSize(QSize(0, 50))
                        : QSize(PlayerSkin::kMinBandWidth, PlayerSkin::kSmallHeight);
}

QString CViewPlayer::toolTipOf(int element) const
{
    switch (element) {
    case PlayerSkin::PlayPause:
        return m_bar.controller().IsActive() ? QStringLiteral("Pause") : QStringLiteral("Play");
    case PlayerSkin::Stop:
        return QStringLiteral("Stop");
    case PlayerSkin::Previous:
        return QStringLiteral("Previous");
    case PlayerSkin::Next:
        return QStringLiteral("Next");
    case PlayerSkin::SkipBack:
        return QStringLiteral("Seek BW");
    case PlayerSkin::SkipForward:
        return QStringLiteral("Seek FW");
    case PlayerSkin::Menu:
        return QStringLiteral("Menu");
    case PlayerSkin::Close:
        return QStringLiteral("Close Bar");
    case PlayerSkin::Minimize:
        // On the small skin the button reads Restore, since toggleMinimized takes that skin back
        // to the large height.
        return m_skin.skin() == PlayerSkin::SkinSmall ? QStringLiteral("Restore")
                                                      : QStringLiteral("Minimize");
    default:
        return QString();
    }
}

void CViewPlayer::setTitle(const QString &title)
{
    m_title = title;
    // Resetting the progress also empties the time text, so a cleared title leaves neither time
    // nor fill on screen.
    if (title.isEmpty())
        m_progress.reset();
    update();
}

void CViewPlayer::UpdateProgress(int64_t position, int64_t duration, bool full)
{
    // Unless the whole bar must be redrawn, only the union of the progress line and time display
    // is repainted.
    const PlayerProgress::Change change = m_progress.update(position, duration, full, m_bar.remainingTime());
    if (change.full)
        update();
    else if (change.progress || change.time)
        update(m_skin.element(PlayerSkin::Progress)
                   .placed.rect()
                   .united(m_skin.element(PlayerSkin::Time).placed.rect()));
}

void CViewPlayer::toggleMinimized()
{
    int height = 0;
    // Large and small skins swap by height alone; the vertical skin has no minimized form and is
    // left as it is.
    if (m_skin.skin() == PlayerSkin::SkinLarge)
        height = PlayerSkin::kSmallHeight;
    else if (m_skin.skin() == PlayerSkin::SkinSmall)
        height = PlayerSkin::kLargeHeight;
    else
        return;
    // The docked player goes through PlayerBar, which clamps the height and stores it in the
    // settings.
    if (m_standAlone)
        resize(width(), height);
    else
        m_bar.setBandHeight(height);
}

void CViewPlayer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Layout may switch skins, so the hot, captured and fading element indices are cleared rather
    // than left pointing at elements that have moved.
    m_skin.layout(width(), height());
    m_hot = m_captured = -1;
    m_pressed = false;
    m_fades.reset();
    *m_bar.settings()->GetById<Settings::Size>(kSettingClientSize) = Settings::Size{width(), height()};
}

void CViewPlayer::paintEvent(QPaintEvent *event)
{
    const QImage &art = currentArt();
    QPainter p(this);
    p.setClipRegion(event->region());
    // The ground is filled first because the window is marked opaque: Qt does not clear it, and a
    // strip shorter than the frame leaves gaps.
    p.fillRect(rect(), QColor(0xC3, 0xCB, 0xD6));
    const bool vertical = m_skin.isVertical();
    // Background: the start and end parts, the stretch strip repeated between them.
    p.drawImage(m_skin.placedStart().rect(), art, frameRect(m_skin, m_skin.startPart(), 0));
    const QRect strip = m_skin.placedStrip().rect();
    const QRect stripSource = frameRect(m_skin, m_skin.stripPart(), 0);
    if (strip.isValid()) {
        p.save();
        p.setClipRect(strip, Qt::IntersectClip);
        const int step = vertical ? stripSource.height() : stripSource.width();
        // The strip's frame-0 image is tiled from the strip's start. Example: a 30-pixel source
        // strip and a 230-pixel placed strip give tiles at 0, 30, ..., 210, the last one cut off
        // by the clip; a zero step draws nothing.
        for (int at = 0; step > 0 && at < (vertical ? strip.height() : strip.width()); at += step)
            p.drawImage(vertical ? QPoint(strip.left(), strip.top() + at)
                                 : QPoint(strip.left() + at, strip.top()),
                        art, stripSource);
        p.restore();
    }
    p.drawImage(m_skin.placedEnd().rect(), art, frameRect(m_skin, m_skin.endPart(), 0));
    // Title, time, progress.
    const PlayerSkin::SkinElement &title = m_skin.element(PlayerSkin::Title);
    if (title.exists && !m_title.isEmpty()) {
        const QRect r = title.placed.rect();
        p.save();
        p.setClipRect(r, Qt::IntersectClip);
        p.setPen(kTextColour);
        if (vertical) {
            p.setFont(skinFont(r.width(), false));
            // Rotating by -90 about the box's bottom-left makes the title run upwards, with the
            // box's width as the font's height.
            p.translate(r.left(), r.bottom() + 1);
            p.rotate(-90);
            p.drawText(QRect(0, 0, r.height(), r.width()), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                       m_title);
        } else {
            p.setFont(skinFont(r.height(), false));
            p.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_title);
        }
        p.restore();
    }
    const PlayerSkin::SkinElement &time = m_skin.element(PlayerSkin::Time);
    if (time.exists && !m_progress.time().isEmpty()) {
        const QRect r = time.placed.rect();
        p.save();
        p.setClipRect(r, Qt::IntersectClip);
        p.setPen(kTextColour);
        // As high as the display, unless the text would not fit across it.
        QFont font = skinFont(r.height(), true);
        // The font shrinks one pixel at a time until the text fits across the display, but not
        // below 6 pixels.
        while (font.pixelSize() > 6 && QFontMetrics(font).horizontalAdvance(m_progress.time()) > r.width())
            font.setPixelSize(font.pixelSize() - 1);
        p.setFont(font);
        p.drawText(r, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, m_progress.time());
        p.restore();
    }
    if (m_skin.element(PlayerSkin::Progress).exists && m_progress.progress() > 0)
        p.fillRect(m_skin.progressFill(m_progress.progress()), kProgressColour);
    paintButtons(p, event->region());
    if (m_standAlone) {
        p.setPen(QPen(kGripColour, 5));
        const QRect r = rect();
        // The stand-alone window shows a corner mark where nearGrip starts a resize.
        p.drawPolyline(QPolygon{QPoint(r.right() - 5, r.bottom()), QPoint(r.right(), r.bottom()),
                                QPoint(r.right(), r.bottom() - 5)});
    }
}

const QImage &CViewPlayer::currentArt()
{
    // The art is redrawn only when layout has switched to another skin; resizes within one skin
    // reuse it.
    if (m_artSkin != m_skin.skin()) {
        m_art = skinArt(m_skin);
        m_artSkin = m_skin.skin();
    }
    return m_art;
}

void CViewPlayer::paintButtons(QPainter &p, const QRegion &)
{
    const QImage &art = currentArt();
    for (int e = PlayerSkin::PlayPause; e < PlayerSkin::kElements; ++e) {
        const PlayerSkin::SkinElement &el = m_skin.element(e);
        const auto [frame, alpha] = m_fades.blend(e);
        // Frame 0 is skipped because the background parts already show every button in its normal
        // state; a fade that has run out draws nothing.
        if (!el.exists || alpha <= 0 || frame == 0)
            continue;
        p.save();
        // Clipping to the button's region keeps the art's corners around a non-rectangular button
        // from being drawn.
        p.setClipRegion(el.placedRegion.isEmpty() ? QRegion(el.placed.rect()) : el.placedRegion,
                        Qt::IntersectClip);
        p.setOpacity(alpha / 255.0);
        p.drawImage(el.placed.rect(), art, frameRect(m_skin, el.box, frame));
        p.restore();
    }
}

bool CViewPlayer::nearGrip(QPoint point) const
{
    // Always false for the docked player, which is neither moved nor resized by hand.
    return m_standAlone && width() - point.x() < kGripZone && height() - point.y() < kGripZone;
}

void CViewPlayer::updateHit(QPoint point, bool pressed)
{
    m_pressed = pressed;
    // While the button is held on an element, that element stays hot even when the cursor leaves
    // it, so it keeps its pressed look; the release hit-tests again and the click goes to the
    // element under the release point.
    if (!pressed || m_captured < 0) {
        m_hot = m_skin.hitTest(point);
        m_captured = pressed ? m_hot : -1;
    }
}

void CViewPlayer::stepFades()
{
    if (!m_fades.step(m_hot, m_pressed))
        m_fadeTimer.stop();
    update();
}

void CViewPlayer::mousePressEvent(QMouseEvent *event)
{
    QToolTip::hideText();
    if (event->button() == Qt::RightButton) {
        showMenu(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    updateHit(event->position().toPoint(), true);
    stepFades();
    // A press on a button, or anywhere on the docked player, starts no drag.
    if (m_hot >= 0 || !m_standAlone)
        return;
    if (QGuiApplication::platformName() == QLatin1String("wayland")) {
        // A Wayland client cannot place its windows: the compositor moves it, without snapping.
        if (QWindow *w = windowHandle())
            nearGrip(event->position().toPoint()) ? w->startSystemResize(Qt::BottomEdge | Qt::RightEdge)
                                                  : w->startSystemMove();
        return;
    }
    // For a resize the grab is the offset from the bottom-right corner, so that corner follows the
    // cursor; for a move it is the offset from the top-left.
    m_drag = nearGrip(event->position().toPoint()) ? Drag::Resize : Drag::Move;
    m_pressRect = geometry();
    m_grab = event->globalPosition().toPoint() - m_pressRect.topLeft();
    if (m_drag == Drag::Resize)
        m_grab = event->globalPosition().toPoint() - m_pressRect.bottomRight();
    // The skin at the press fixes the snap thickness for the whole drag, even after the window has
    // turned.
    m_pressHorizontal = !m_skin.isVertical();
    // Grabbing the mouse keeps move events coming while the cursor runs ahead of the window.
    grabMouse();
}

void CViewPlayer::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint global = event->globalPosition().toPoint();
    if (m_drag == Drag::Resize) {
        const QPoint corner = global - m_grab;
        // QRect's right and bottom are inclusive, hence the +1. Example: a window at x 100 with
        // width 400 (right 499) dragged 20 pixels right gives corner x 519 and width 420, which
        // limitSize then shapes.
        setGeometry(
            QRect(m_pressRect.topLeft(), PlayerSkin::limitSize(QSize(corner.x() - m_pressRect.left() + 1,
                                                                     corner.y() - m_pressRect.top() + 1))));
        return;
    }
    if (m_drag == Drag::Move) {
        QScreen *screen = QGuiApplication::screenAt(global);
        // Without a screen under the cursor, the area falls back to a 1x1 rectangle at the press
        // position.
        const QRect area = screen ? screen->availableGeometry() : QRect(m_pressRect.topLeft(), QSize(1, 1));
        setGeometry(PlayerSnap::move(m_pressRect, m_grab, global, m_pressHorizontal, area));
        return;
    }
    updateHit(event->position().toPoint(), event->buttons() & Qt::LeftButton);
    if (m_hot < 0) {
        QToolTip::hideText();
    } else {
        // An idle fade timer is started and stepped at once, so hovering shows without waiting 100
        // ms.
        if (!m_fadeTimer.isActive()) {
            m_fadeTimer.start();
            stepFades();
        }
        const QString tip = toolTipOf(m_hot);
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(mapToGlobal(m_skin.element(m_hot).placed.rect().bottomRight()), tip, this);
    }
    setCursor(nearGrip(event->position().toPoint()) ? Qt::SizeFDiagCursor
              : m_hot >= 0                          ? Qt::PointingHandCursor
                                                    : Qt::ArrowCursor);
}

void CViewPlayer::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_drag != Drag::None) {
        m_drag = Drag::None;
        releaseMouse();
        // The stored rectangle keeps right and bottom outside, as the settings tables do, hence
        // the +1.
        const QRect r = geometry();
        *m_bar.settings()->GetRectById(kSettingStandAloneRect) =
            Settings::Rect{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    updateHit(event->position().toPoint(), false);
    stepFades();
    clickElement(m_hot, event->position().toPoint());
}

void CViewPlayer::clickElement(int element, QPoint at)
{
    PlayerController &c = m_bar.controller();
    switch (element) {
    case PlayerSkin::Time:
        m_bar.setRemainingTime(!m_bar.remainingTime());
        // Resetting the progress makes the next update see a changed time text, so the display
        // switches between elapsed and remaining at once.
        m_progress.reset();
        UpdateProgress(c.position(), c.duration(), true);
        break;
    case PlayerSkin::Progress:
        c.seekToFraction(m_skin.seekFraction(at));
        break;
    case PlayerSkin::PlayPause:
        c.PlayPause();
        break;
    case PlayerSkin::Stop:
        c.StopPlayback();
        break;
    case PlayerSkin::Previous:
        c.PlayNext(true);
        break;
    case PlayerSkin::Next:
        c.PlayNext(false);
        break;
    case PlayerSkin::SkipBack:
        c.OnPlayerCommand(PlayerController::CmdSkipBack);
        break;
    case PlayerSkin::SkipForward:
        c.OnPlayerCommand(PlayerController::CmdSkipForward);
        break;
    case PlayerSkin::Menu:
        showMenu(mapToGlobal(at));
        break;
    case PlayerSkin::Close:
        // Close only hides the bar; it never shows one that is hidden.
        if (m_bar.IsBarVisible())
            m_bar.ToggleBar();
        break;
    case PlayerSkin::Minimize:
        toggleMinimized();
        break;
    default:
        break;
    }
}

void CViewPlayer::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double click away from every element switches between the docked and the stand-alone
    // player.
    if (event->button() == Qt::LeftButton && m_skin.hitTest(event->position().toPoint()) < 0)
        m_bar.toggleStandAlone();
}

void CViewPlayer::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hot = -1;
    m_pressed = false;
    QToolTip::hideText();
    // Starting the timer lets the fades of the element just left run out after the cursor has
    // gone.
    if (!m_fadeTimer.isActive())
        m_fadeTimer.start();
    stepFades();
}

void CViewPlayer::showMenu(QPoint globalAt)
{
    // A click on Menu while the menu is open only closes it.
    if (m_menuClosed.isValid() && m_menuClosed.elapsed() < kMenuDebounceMs)
        return;
    QMenu *menu = m_bar.buildMenu(this);
    menu->exec(globalAt);
    // exec returns when the menu closes; the closing time is then recorded for the check above.
    delete menu;
    m_menuClosed.start();
}

// --- the pair of windows

PlayerBar::PlayerBar(PlayerController &controller, const Settings::RootPtr &settings, QWidget *mainWindow)
    : QObject(mainWindow)
    , m_controller(controller)
    , m_settings(settings)
    , m_mainWindow(mainWindow)
{
    // The band is a fixed toolbar of the main window; its player stretches across it and takes its
    // height from setBandHeight.
    m_band = new QToolBar(QStringLiteral("Player"), mainWindow);
    m_band->setObjectName(QStringLiteral("PlayerBand"));
    m_band->setMovable(false);
    m_band->setFloatable(false);
    m_bandPlayer = new CViewPlayer(*this, false, m_band);
    m_bandPlayer->setMinimumWidth(PlayerSkin::kMinBandWidth);
    m_bandPlayer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_band->addWidget(m_bandPlayer);
    m_tick.setInterval(kTickMs);
    connect(&m_tick, &QTimer::timeout, this, [this] { m_controller.tick(); });
    // From here the controller sends its title, progress and ticking to this bar, which passes
    // them on to the active window.
    m_controller.setDisplay(this);
}

PlayerBar::~PlayerBar()
{
    m_controller.setDisplay(nullptr);
    // The stand-alone window has no parent, so it is not deleted with the main window and must be
    // deleted here; the controller loses its display first.
    delete m_standAlonePlayer;
}

Settings::RootPtr PlayerBar::settings() const
{
    return m_settings;
}

CViewPlayer *PlayerBar::active() const
{
    // The stand-alone window counts only once it exists and is the active one; otherwise the
    // band's player is used.
    return m_standAloneActive && m_standAlonePlayer ? m_standAlonePlayer : m_bandPlayer;
}

bool PlayerBar::remainingTime() const
{
    return *m_settings->GetBoolById(kSettingRemaining);
}

void PlayerBar::setRemainingTime(bool on)
{
    *m_settings->GetBoolById(kSettingRemaining) = on;
}

void PlayerBar::setBandHeight(int height)
{
    // Examples: 50 stays 50, 0 becomes 16 and 100 becomes 51.
    height = std::clamp(height, int(PlayerSkin::kSmallHeight), kMaxBandHeight);
    m_bandPlayer->setFixedHeight(height);
    *m_settings->GetById<int32_t>(kSettingBandHeight) = height;
}

void PlayerBar::InitBar()
{
    bool created = false;
    int32_t *height = m_settings->GetById<int32_t>(kSettingBandHeight, &created);
    // A height never stored, or stored as zero or less, starts at the large skin's 50.
    if (created || *height <= 0)
        *height = PlayerSkin::kLargeHeight;
    setBandHeight(*height);
    // The stand-alone state is restored first, since IsBarVisible and ToggleBar act on whichever
    // window is active.
    if (*m_settings->GetBoolById(kSettingStandAlone) != m_standAloneActive)
        toggleStandAlone();
    if (*m_settings->GetBoolById(kSettingShown) != IsBarVisible())
        ToggleBar();
}

bool PlayerBar::IsBarVisible() const
{
    // A stand-alone window not yet created counts as hidden.
    if (m_standAloneActive)
        return m_standAlonePlayer && m_standAlonePlayer->isVisible();
    // The band is judged by its own hidden flag, so the answer holds while the main window itself
    // is not shown.
    return !m_band->isHidden();
}

void PlayerBar::ToggleBar()
{
    if (m_standAloneActive && m_standAlonePlayer)
        m_standAlonePlayer->setVisible(!m_standAlonePlayer->isVisible());
    else
        m_band->setVisible(m_band->isHidden());
    *m_settings->GetBoolById(kSettingShown) = IsBarVisible();
}

void PlayerBar::createStandAlone()
{
    m_standAlonePlayer = new CViewPlayer(*this, true, nullptr);
    bool created = false;
    Settings::Rect *stored = m_settings->GetRectById(kSettingStandAloneRect, &created);
    // With no stored rectangle, or an empty one, the window starts at the band's screen position
    // moved 15 pixels right and down.
    if (created || stored->right <= stored->left) {
        const QRect band(m_bandPlayer->mapToGlobal(QPoint(0, 0)), m_bandPlayer->size());
        const QRect first = band.translated(15, 15);
        *stored = Settings::Rect{first.left(), first.top(), first.right() + 1, first.bottom() + 1};
    }
    // The stored right and bottom lie outside, so one is taken off to build QRect's inclusive
    // corners.
    QRect r(QPoint(stored->left, stored->top), QPoint(stored->right - 1, stored->bottom - 1));
    r.setSize(PlayerSkin::limitSize(r.size()));
    // The screen under the rectangle's centre, or else the primary screen, keeps the window within
    // its available area; the result is stored back.
    if (QScreen *screen = QGuiApplication::screenAt(r.center()) ? QGuiApplication::screenAt(r.center())
                                                                : QGuiApplication::primaryScreen())
        r = PlayerSnap::clampToScreen(r, screen->availableGeometry());
    *stored = Settings::Rect{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
    m_standAlonePlayer->setGeometry(r);
}

void PlayerBar::toggleStandAlone()
{
    const bool playing = m_controller.IsActive();
    // The window being left is hidden first, and the other one is shown at the end through
    // ToggleBar, which also stores the shown flag.
    if (IsBarVisible())
        ToggleBar();
    // The tick pauses during the switch; the title is sent again afterwards because setTitle and
    // showProgress reach only the window active at the time of the call.
    if (playing)
        m_tick.stop();
    const QString title = active()->titleText();
    if (!m_standAloneActive) {
        if (!m_standAlonePlayer)
            createStandAlone();
        m_standAloneActive = true;
    } else {
        m_standAloneActive = false;
        // Going back to the band brings the main window forward when the hook is set.
        if (m_hooks.raiseMainWindow)
            m_hooks.raiseMainWindow();
    }
    *m_settings->GetBoolById(kSettingStandAlone) = m_standAloneActive;
    if (playing) {
        m_controller.UpdateTitle();
        m_tick.start();
    }
    if (!IsBarVisible())
        ToggleBar();
    Q_UNUSED(title);
}

QMenu *PlayerBar::buildMenu(QWidget *parent)
{
    // The caller owns the returned menu; showMenu deletes it after exec. Each action sends its id
    // to OnPlayerCommand when triggered, and the check marks show the mode, repeat, shuffle and
    // volume at the time the menu is built.
    auto *menu = new QMenu(parent);
    auto add = [&](QMenu *to, const QString &text, uint32_t id, bool checked, bool checkable = true) {
        QAction *a = to->addAction(text);
        a->setCheckable(checkable);
        a->setChecked(checked);
        connect(a, &QAction::triggered, this, [this, id] { m_controller.OnPlayerCommand(id); });
    };
    const uint32_t mode = m_controller.GetPlayMode();
    add(menu, QStringLiteral("Play Single Track"), PlayerController::CmdOneSongOnly,
        mode == PlayerController::CmdOneSongOnly);
    add(menu, QStringLiteral("Play Marked Tracks"), PlayerController::CmdMarkedOnly,
        mode == PlayerController::CmdMarkedOnly);
    add(menu, QStringLiteral("Play All"), PlayerController::CmdPlayAll, mode == PlayerController::CmdPlayAll);
    menu->addSeparator();
    add(menu, QStringLiteral("Repeat"), PlayerController::CmdRepeat, m_controller.IsRepeatOn());
    add(menu, QStringLiteral("Shuffle"), PlayerController::CmdShuffle, m_controller.IsShuffleOn());
    menu->addSeparator();
    QMenu *volume = menu->addMenu(QStringLiteral("Volume"));
    const uint32_t checked = m_controller.GetVolumeCommand();
    add(volume, QStringLiteral("Mute\tCtrl+Shift+M"), PlayerController::CmdMute,
        checked == PlayerController::CmdMute);
    add(volume, QStringLiteral("25%"), PlayerController::CmdVolume25,
        checked == PlayerController::CmdVolume25);
    add(volume, QStringLiteral("50%"), PlayerController::CmdVolume50,
        checked == PlayerController::CmdVolume50);
    add(volume, QStringLiteral("75%"), PlayerController::CmdVolume75,
        checked == PlayerController::CmdVolume75);
    add(volume, QStringLiteral("100%"), PlayerController::CmdVolume100,
        checked == PlayerController::CmdVolume100);
    menu->addSeparator();
    add(menu, QStringLiteral("Stand Alone"), PlayerController::CmdStandAlone, m_standAloneActive);
    // Customize Title is a plain action, never checked.
    add(menu, QStringLiteral("Customize Title..."), PlayerController::CmdCustomizeTitle, false, false);
    return menu;
}

void PlayerBar::setTitle(const QString &title)
{
    active()->setTitle(title);
}

void PlayerBar::showProgress(int64_t position, int64_t duration, bool full)
{
    active()->UpdateProgress(position, duration, full);
}

void PlayerBar::setTicking(bool on)
{
    if (on)
        m_tick.start();
    else
        m_tick.stop();
    // The repaint lets the active window redraw at once when ticking starts or stops.
    active()->update();
}

void PlayerBar::showOpenError(const QString &text)
{
    // With no hook set, the failure text is dropped.
    if (m_hooks.showError)
        m_hooks.showError(text);
}

void PlayerBar::customizeTitle()
{
    if (m_hooks.customizeTitle)
        m_hooks.customizeTitle();
}

void PlayerBar::post(std::function<void()> call)
{
    // The queued invocation on the bar runs the call later from the bar's event loop, never inside
    // this call.
    QMetaObject::invokeMethod(this, platform::handOff(std::move(call)), Qt::QueuedConnection);
}
