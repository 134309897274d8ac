/*
 * Turns a balloon's flags, text and anchor into window geometry and frame colours, with no window
 * involved. shape measures the text, or takes the anchor's size under TipCoverAnchor, pads it, and
 * joins a rounded body with an optional tail; it also returns the text box and drawing flags.
 * position then places a window of that size beside or over the anchor. The colour functions
 * derive darker shades of the background one channel at a time.
 */
#include "uikit/InfoTipLayout.h"

#include "uikit/InfoTipState.h"

#include <QFont>
#include <QFontMetrics>
#include <QPolygonF>
#include <QString>

#include <algorithm>

namespace MiscMFC {

namespace {

// Each channel darkened on its own: one subtraction of the packed 24-bit value would borrow
// across channels and turn dark backgrounds into unrelated colours.
QColor darker(const QColor &colour, int amount)
{
    // Each channel is clamped at 0. Example: 0x102030 darkened by 0x15 gives red 0 (not -5), green
    // 0x0B, blue 0x1B.
    return QColor(std::max(0, colour.red() - amount), std::max(0, colour.green() - amount),
                  std::max(0, colour.blue() - amount));
}

} // namespace

QString InfoTipLayout::displayText(const QString &text)
{
    QString shown = text;
    // Pairs are replaced before lone carriage returns; in the other order each "\r\n" would become
    // two line breaks.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

InfoTipShape InfoTipLayout::shape(uint32_t flags, const QString &text, const QFont &font,
                                  const QRect &anchorRect)
{
    const bool tail = flags & TipTail;
    const bool wrap = !(flags & TipNoWrap);
    QSize body;
    if (flags & TipCoverAnchor) {
        body = anchorRect.size();
    } else {
        const int measureFlags = Qt::TextExpandTabs | (wrap ? Qt::TextWordWrap : 0);
        // A zero width makes boundingRect keep the text on its own lines; with wrapping, lines
        // break at kWrapWidth.
        const QRect bounds(0, 0, wrap ? kWrapWidth : 0, 0);
        body = QFontMetrics(font).boundingRect(bounds, measureFlags, displayText(text)).size();
    }
    const int padX = tail ? 12 : 10;
    const int padY = tail ? 12 : 8;
    // Example: a 100 x 20 text with a tail pads 12 on every side, giving a body of 124 x 44.
    const int width = body.width() + 2 * padX;
    const int height = body.height() + 2 * padY;

    InfoTipShape result;
    QPainterPath outline;
    outline.addRoundedRect(QRectF(0, 0, width, height), 2.5, 2.5);
    if (tail) {
        QPainterPath pointer;
        // The tail runs from just inside the bottom-right corner down to a point 40 pixels left of
        // the right edge and kTailHeight below the body; for a 124 x 44 body that is (119,39),
        // (84,74), (94,39).
        pointer.addPolygon(
            QPolygonF({QPointF(width - 5, height - 5), QPointF(width - 40, height + kTailHeight),
                       QPointF(width - 30, height - 5), QPointF(width - 5, height - 5)}));
        outline = outline.united(pointer);
        result.size = QSize(width, height + kTailHeight);
    } else {
        result.size = QSize(width, height);
    }
    result.outline = outline.simplified();
    result.textRect = QRect(QPoint(0, 0), result.size).adjusted(padX, padY, -padX, -padY);
    result.textFlags = Qt::TextExpandTabs | Qt::AlignLeft;
    if (flags & TipOneLine)
        result.textFlags |= Qt::TextSingleLine | Qt::AlignVCenter;
    else
        result.textFlags |= Qt::AlignTop;
    if (wrap)
        result.textFlags |= Qt::TextWordWrap;
    return result;
}

QPoint InfoTipLayout::position(uint32_t flags, const QPoint &anchorPoint, const QRect &anchorRect,
                               const QSize &size, const QRect &screen)
{
    if (flags & TipCoverAnchor)
        return anchorRect.topLeft();
    const bool tail = flags & TipTail;
    // Example: anchor (500,300) and a 124 x 74 tail tip give x = 535 - 124 = 411 and y = 300 - 74
    // = 226; without a tail the tip sits 5 pixels higher.
    int x = anchorPoint.x() + (tail ? 35 : 0);
    if (!(flags & TipLeftEdge))
        x -= size.width();
    int y = anchorPoint.y() - size.height() - (tail ? 0 : 5);
    // Kept on the anchor's screen rather than at 0: screens may lie left of or above the
    // primary one.
    const QPoint origin = screen.isValid() ? screen.topLeft() : QPoint(0, 0);
    // Only the left and top edges are clamped; the right and bottom of the screen are not checked.
    return QPoint(std::max(x, origin.x()), std::max(y, origin.y()));
}

QColor InfoTipLayout::frameColor(const QColor &background)
{
    return darker(background, 0x15);
}

QColor InfoTipLayout::darkColor(const QColor &background)
{
    return darker(background, 0x35);
}

QColor InfoTipLayout::gradientEnd(const QColor &background)
{
    return darker(background, 0x25);
}

} // namespace MiscMFC
