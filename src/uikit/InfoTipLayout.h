#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstdint>

class QFont;
class QString;

namespace MiscMFC {

// The balloon's outline, size and text box for one text.
struct InfoTipShape {
    QSize size;           // the window, tail included
    QPainterPath outline; // rounded body joined with the tail, window coordinates
    QRect textRect;       // where the text is drawn
    int textFlags = 0;    // Qt::AlignmentFlag | Qt::TextFlag for QPainter::drawText
};

// Geometry and colours of a balloon, without a window: the shape from the text and flags,
// the window position from the anchor, and the frame colours from the background.
class InfoTipLayout {
public:
    static constexpr int kWrapWidth = 400;
    static constexpr int kTailHeight = 30;

    static InfoTipShape shape(uint32_t flags, const QString &text, const QFont &font,
                              const QRect &anchorRect);

    // Top-left of the window for a tip of `size`: beside the anchor point (its right edge there
    // unless TipLeftEdge, above it), or over the anchor rectangle with TipCoverAnchor. A position
    // left of or above `screen` is moved onto it.
    static QPoint position(uint32_t flags, const QPoint &anchorPoint, const QRect &anchorRect,
                           const QSize &size, const QRect &screen);

    static QColor frameColor(const QColor &background);  // 21 darker per channel
    static QColor darkColor(const QColor &background);   // 53 darker per channel
    static QColor gradientEnd(const QColor &background); // 37 darker per channel

    // Line breaks as the program writes them ("\r\n") become the ones Qt draws.
    static QString displayText(const QString &text);
};

} // namespace MiscMFC
