/*
 * A balloon pop-up that leaves its decisions to InfoTipState and its shape and position to
 * InfoTipLayout. Show asks the state what a request means. It then hides the current tip, plays
 * the sound, and displays the new tip either now or after m_showDelayMs. display lays out the
 * balloon, masks the window to its outline and arms the hide timer. Each tick of the hide timer
 * runs hideCheck, which asks the state whether the tip must go. hideNow clears the state first, so
 * currentText is empty once a tip is gone.
 */
#include "uikit/XInfoTip.h"

#include <QApplication>
#include <QBrush>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QRegion>
#include <QScreen>
#include <QThread>

using namespace MiscMFC;

CXInfoTip::CXInfoTip(QWidget *owner, int showDelayMs)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint)
    , m_font(QApplication::font())
    , m_background(palette().color(QPalette::Base))
    , m_textColor(palette().color(QPalette::Text))
    , m_showDelayMs(showDelayMs)
{
    setCursorSource([] { return QCursor::pos(); });
    setSoundPlayer([](const QString &) { QApplication::beep(); });
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_showTimer.setSingleShot(true);
    connect(&m_showTimer, &QTimer::timeout, this, &CXInfoTip::display);
    connect(&m_hideTimer, &QTimer::timeout, this, &CXInfoTip::hideCheck);
}

void CXInfoTip::setColors(const QColor &background, const QColor &text)
{
    m_background = background;
    m_textColor = text;
    update();
}

QRect CXInfoTip::ownerRect() const
{
    const QWidget *owner = parentWidget();
    if (!owner)
        return QRect();
    if (owner->isWindow())
        return owner->frameGeometry();
    return QRect(owner->mapToGlobal(QPoint(0, 0)), owner->size());
}

void CXInfoTip::Show(const InfoTipRequest &request)
{
    if (QThread::currentThread() != thread()) {
        // Windows and timers belong to the tip's thread; a call from elsewhere is carried there.
        PostShow(request);
        return;
    }
    const InfoTipState::ShowOutcome outcome = m_state.show(request, m_cursorPos(), ownerRect());
    if (outcome.ignored)
        return;
    if (outcome.hideCurrent) {
        m_showTimer.stop();
        m_hideTimer.stop();
        hide();
    }
    if (outcome.playSound && m_playSound)
        m_playSound(request.soundAlias);
    if (outcome.next == InfoTipState::Next::DisplayNow)
        display();
    else if (outcome.next == InfoTipState::Next::WaitForDelay)
        m_showTimer.start(m_showDelayMs);
}

void CXInfoTip::Hide(bool now)
{
    // With no active tip there is nothing to hide and no hide timer to arm.
    if (!m_state.isActive())
        return;
    if (now)
        hideNow();
    else
        m_hideTimer.start(m_state.timeoutMs());
}

void CXInfoTip::PostShow(const InfoTipRequest &request)
{
    // The request is captured by value, and the queued functor runs Show in the thread this object
    // lives in.
    QMetaObject::invokeMethod(
        this, [this, request] { Show(request); }, Qt::QueuedConnection);
}

InfoTipRequest CXInfoTip::errorRequest(int key, const QString &message, const QString &title)
{
    // The title and the message become two lines joined by CR LF.
    return InfoTipRequest(key, title + QLatin1String("\r\n") + message, kErrorFlags, kErrorTimeoutMs)
        .withSound(QStringLiteral("SystemExclamation"));
}

void CXInfoTip::display()
{
    m_showTimer.stop();
    const QPoint cursor = m_cursorPos();
    // When the state rejects the display for the current cursor, the tip is dropped, not
    // postponed.
    if (!m_state.mayDisplay(cursor)) {
        hideNow();
        return;
    }
    hide();
    const uint32_t flags = m_state.flags();
    m_shape = InfoTipLayout::shape(flags, m_state.text(), m_font, m_state.anchorRect());
    // The window mask is the outline's filled polygon, so the window has the balloon's shape and
    // clicks outside it are not received.
    setMask(QRegion(m_shape.outline.toFillPolygon().toPolygon()));
    QScreen *screen = QGuiApplication::screenAt(m_state.anchorPoint());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // Positioned against the whole screen under the anchor point, falling back to the primary
    // screen, or against an empty rectangle when no screen exists.
    const QRect screenRect = screen ? screen->geometry() : QRect();
    setGeometry(QRect(
        InfoTipLayout::position(flags, m_state.anchorPoint(), m_state.anchorRect(), m_shape.size, screenRect),
        m_shape.size));
    setCursor(m_state.clickCommand() ? m_linkCursor : QCursor(Qt::ArrowCursor));
    raise();
    show();
    update();
    // TipNoAutoHide tips stay until Hide or a click; all others are checked once per timeoutMs by
    // the repeating hide timer.
    if (!(flags & TipNoAutoHide))
        m_hideTimer.start(m_state.timeoutMs());
}

void CXInfoTip::hideCheck()
{
    if (m_state.mustHide(m_cursorPos()))
        hideNow();
}

void CXInfoTip::hideNow()
{
    m_state.clear();
    m_showTimer.stop();
    m_hideTimer.stop();
    hide();
}

void CXInfoTip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setClipPath(m_shape.outline);
    if (m_state.flags() & TipGradient) {
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0.0, m_background);
        gradient.setColorAt(0.8, InfoTipLayout::gradientEnd(m_background));
        gradient.setColorAt(1.0, InfoTipLayout::gradientEnd(m_background));
        painter.fillRect(rect(), gradient);
    } else {
        painter.fillPath(m_shape.outline, m_background);
    }
    // Clipped to the outline, a stroke twice as wide leaves a frame of the width inside it.
    painter.strokePath(m_shape.outline, QPen(InfoTipLayout::frameColor(m_background), 6));
    // Clipped the same way, this 2-pixel stroke leaves a 1-pixel dark edge inside the 3-pixel
    // frame that the first stroke painted.
    painter.strokePath(m_shape.outline, QPen(InfoTipLayout::darkColor(m_background), 2));
    painter.setFont(m_font);
    painter.setPen(m_textColor);
    painter.drawText(m_shape.textRect, m_shape.textFlags, InfoTipLayout::displayText(m_state.text()));
}

void CXInfoTip::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Read before hideNow, which clears the state and the command with it.
    const unsigned command = m_state.clickedCommand();
    hideNow();
    if (command)
        emit commandClicked(command);
}
