/*
 * Paints the tag editor pane's rounded rows and buttons with QPainter, hit-tests them, and tracks
 * the row under the mouse. Colours are 0x00BBGGRR values, turned into QColor by
 * PaneColors::toColor. A button face is built by DrawGradientRoundRect from nested two-pixel
 * outlines, whose colours GradientRingColor blends between the face colour and an end colour, and
 * is then filled. PaneHotRow keeps a single hot row and its window shared by every pane. set
 * repaints the new and the old row, including the label strip above each box; forget drops both
 * without repainting.
 */
#include "EditorPaneButton.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

using PaneColors::toColor;

// A rounded outline or face inside `box` with a `width`-pixel pen, the way a framed rounded
// rectangle stays within its box. Corner sizes are the full ellipse sizes.
void roundedBox(QPainter &painter, const QRect &box, int cornerWidth, int cornerHeight, int width)
{
    // A pen is centred on the path, so insetting by half its width keeps the stroke inside the
    // box: a 2-pixel pen insets 1 pixel on each side. The radii are half the given ellipse sizes,
    // so 6 gives 3.
    const double inset = width / 2.0;
    const QRectF r = QRectF(box).adjusted(inset, inset, -inset, -inset);
    painter.drawRoundedRect(r, cornerWidth / 2.0, cornerHeight / 2.0);
}

// Qt's alignment and wrapping for a row's text format.
int textFlags(uint32_t format)
{
    // Format bits: 0x20 single line, 0x4 vertical centre (single line only), 0x10 word wrap
    // (multi-line only), 0x1 horizontal centre.
    int flags = 0; // Qt shows "&" as it is, as the rows want
    if (format & 0x20) {
        flags |= Qt::TextSingleLine;
        flags |= (format & 0x4) ? Qt::AlignVCenter : Qt::AlignTop;
    } else {
        flags |= Qt::AlignTop;
        if (format & 0x10)
            flags |= Qt::TextWordWrap;
    }
    flags |= (format & 0x1) ? Qt::AlignHCenter : Qt::AlignLeft;
    return flags;
}

void drawText(QPainter &painter, const QRect &rect, uint32_t format, const QString &text)
{
    // Empty rectangles draw nothing; the clip keeps long text from spilling into neighbouring
    // rows.
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    painter.save();
    painter.setClipRect(rect);
    painter.drawText(rect, textFlags(format), text);
    painter.restore();
}

} // namespace

QColor PaneColors::toColor(Misc::ColorRef colour)
{
    // The low byte is red: 0x000000FF gives pure red, 0x00FF0000 pure blue.
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

void DrawFocusRing(QPainter &painter, const QRect &rect)
{
    painter.setPen(QPen(toColor(PaneColors::kHover), 2));
    painter.setBrush(Qt::NoBrush);
    // A 2-pixel pen centred on a rectangle inset by 1 stays inside `rect`.
    painter.drawRect(QRectF(rect).adjusted(1, 1, -1, -1));
}

QRect paneBox(int left, int top, int right, int bottom)
{
    // Edges become a size with right and bottom exclusive: (10, 20, 30, 25) gives 20 by 5 at (10,
    // 20).
    return QRect(left, top, right - left, bottom - top);
}

QRect PaneButton::markRect() const
{
    // A 5-by-5 square above the box's top-right corner, 3 pixels in from the right and 3 above the
    // top.
    return paneBox(right() - 8, rect.y() - 8, right() - 3, rect.y() - 3);
}

Misc::ColorRef GradientRingColor(int ring, int rings, double percent, double exponent, Misc::ColorRef base,
                                 Misc::ColorRef end)
{
    double m = percent;
    if (rings > 1)
        m = percent - percent * std::pow(double(ring), exponent) / std::pow(double(rings - 1), exponent);
    Misc::ColorRef result = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const double b = double((base >> shift) & 0xFF);
        const double e = double((end >> shift) & 0xFF);
        // `m` is the end colour's share in percent per channel: with end 0 and m 30, a channel of
        // 200 becomes 140.
        const int channel = int((b * (100.0 - m) + e * m) / 100.0);
        result |= Misc::ColorRef(std::clamp(channel, 0, 255)) << shift;
    }
    return result;
}

void DrawGradientRoundRect(QPainter &painter, QRect rect, int cornerWidth, int cornerHeight, int rings,
                           Misc::ColorRef end, Misc::ColorRef base, double percent, double exponent)
{
    painter.save();
    painter.setBrush(Qt::NoBrush);
    // Each ring steps in 1 pixel left and right, and every second ring also 1 top and bottom.
    // Rings stop once the rectangle is empty.
    for (int i = 0; i < rings && rect.width() > 0 && rect.height() > 0; ++i) {
        painter.setPen(QPen(toColor(GradientRingColor(i, rings, percent, exponent, base, end)), 2));
        roundedBox(painter, rect, cornerWidth, cornerHeight, 2);
        rect.adjust(1, 0, -1, 0);
        if (i % 2 == 0)
            rect.adjust(0, 1, 0, -1);
    }
    // The interior left after the rings is filled with the base colour, with no outline.
    if (rect.width() > 0 && rect.height() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(toColor(base));
        roundedBox(painter, rect, cornerWidth, cornerHeight, 0);
    }
    painter.restore();
}

void PaneButton::Paint(QPainter &painter, bool hot, bool filesSelected, const QFont &labelFont,
                       const QFont &valueFont) const
{
    // An active row is always drawn hot.
    hot = hot || has(RF_ACTIVE);
    // A row is dim when disabled, or when it needs files and none is selected.
    const bool dim = has(RF_DISABLED) || (!filesSelected && has(RF_NEEDS_FILES));
    const bool button = has(RF_BUTTON);
    const QPen thinPen(toColor(PaneColors::kInk), 1);
    const QPen hotPen(toColor(PaneColors::kHover), 1);

    painter.save();
    // The face.
    if (dim) {
        painter.setBrush(toColor(PaneColors::kBackground));
        painter.setPen(thinPen);
        roundedBox(painter, rect, 6, 6, 1);
    } else if (button) {
        const Misc::ColorRef face = Misc::BlendColors(Misc::Rgb(159, 183, 191), 0, 99);
        painter.setBrush(Qt::NoBrush);
        if (hot) {
            // The end colour is black, so the percent is how much the outer rings darken: 30
            // percent, falling off by square root, for a hot button; 10 percent, falling off
            // linearly, otherwise.
            DrawGradientRoundRect(painter, rect, 6, 6, 15, 0, face, 30, 0.5);
            painter.setPen(
                QPen(toColor(Misc::BlendColors(Misc::Rgb(100, 0, 0), Misc::Rgb(159, 183, 191), 50)), 1));
            roundedBox(painter, rect.adjusted(0, 0, -1, -1), 6, 6, 1);
            painter.setPen(hotPen);
        } else {
            DrawGradientRoundRect(painter, rect, 6, 6, 18, 0, face, 10, 1.0);
            painter.setPen(thinPen);
        }
        // The pen is the hot or thin one chosen above.
        roundedBox(painter, rect, 6, 6, 1);
    } else {
        painter.setBrush(toColor(PaneColors::kBox));
        painter.setPen(hot ? hotPen : thinPen);
        roundedBox(painter, rect, 6, 6, 1);
    }

    // The label above the box.
    if (!button || has(RF_LABEL_ON_BUTTON)) {
        painter.setFont(labelFont);
        painter.setPen(toColor(PaneColors::kBox));
        // A single-line strip 12 pixels tall directly above the box, starting 5 pixels in.
        drawText(painter, paneBox(rect.x() + 5, rect.y() - 12, right(), rect.y()), 0x20, label);
    }

    // The value, or a button's caption.
    painter.setFont(valueFont);
    // An arrow takes 10 pixels from the right of the text area.
    const int arrowRoom = has(RF_ARROW) ? 10 : 0;
    if (button) {
        painter.setPen(toColor(PaneColors::kInk));
        const QRect area = rect.adjusted(7, 4, -7 - arrowRoom, -4);
        drawText(painter, area, format(), hasValue ? valueText : label);
    } else if (hasValue && !has(RF_DISABLED)) {
        const QRect area = rect.adjusted(10, 4, -10 - arrowRoom, -4);
        // A value colour of 0 is drawn in the ink colour.
        painter.setPen(valueColor != 0 ? toColor(valueColor) : toColor(PaneColors::kInk));
        drawText(painter, area, format(), valueText);
    }

    // The drop-down arrow.
    if (has(RF_ARROW)) {
        const int mid = rect.y() + rect.height() / 2;
        // A downward triangle 8 pixels wide, reaching 4 pixels above and below the middle.
        const QPoint triangle[3] = {QPoint(right() - 15, mid - 4), QPoint(right() - 7, mid - 4),
                                    QPoint(right() - 11, mid + 4)};
        painter.setPen(Qt::NoPen);
        painter.setBrush(toColor(PaneColors::kBackground));
        painter.drawPolygon(triangle, 3);
    }

    // The enable/disable mark: a tick offers to enable the row, a cross to disable it.
    if (has(RF_TOGGLE) && filesSelected) {
        painter.setPen(QPen(toColor(PaneColors::kInk), 2));
        const int r = right();
        const int t = rect.y();
        if (has(RF_DISABLED)) {
            const QPoint tick[3] = {QPoint(r - 3, t - 8), QPoint(r - 8, t - 3),
                                    QPoint(r - 8, (2 * t - 11) / 2)};
            painter.drawPolyline(tick, 3);
        } else {
            painter.drawLine(QPoint(r - 8, t - 8), QPoint(r - 3, t - 3));
            painter.drawLine(QPoint(r - 3, t - 8), QPoint(r - 8, t - 3));
        }
    }
    painter.restore();
}

PaneButton::HitPart PaneButton::HitTest(const QPoint &point) const
{
    // The mark sits above the box, so it is tried first.
    if (has(RF_TOGGLE) && markRect().adjusted(-2, -2, 2, 2).contains(point))
        return HitMark;
    if (!rect.contains(point))
        return HitNone;
    // The arrow zone is the rightmost kArrowWidth pixels over the box's full height.
    if (has(RF_ARROW) && paneBox(right() - kArrowWidth, rect.y(), right(), bottom()).contains(point))
        return HitArrow;
    return has(RF_BUTTON) ? HitButton : HitField;
}

namespace PaneHotRow {
namespace {
PaneButton *g_hotRow = nullptr;
QPointer<QWidget> g_hotWindow;
} // namespace

void set(PaneButton *row, QWidget *window)
{
    // An active row is already drawn hot, so it never becomes the hot row.
    if (row && row->has(PaneButton::RF_ACTIVE))
        row = nullptr;
    if (row == g_hotRow && window == g_hotWindow)
        return;
    const PaneButton *old = g_hotRow;
    QWidget *oldWindow = g_hotWindow;
    g_hotRow = row;
    g_hotWindow = window;
    // 14 pixels above take in the label strip and the mark; 2 on the sides and below take in the
    // outline.
    if (row && window)
        window->update(row->rect.adjusted(-2, -14, 2, 2));
    if (old && oldWindow && !old->has(PaneButton::RF_ACTIVE))
        oldWindow->update(old->rect.adjusted(-2, -14, 2, 2));
}

const PaneButton *get()
{
    return g_hotRow;
}

void leave(QWidget *window)
{
    // Leaving a window that is not the hot row's keeps the row hot.
    if (g_hotWindow == window)
        set(nullptr, window);
}

void forget(const QWidget *window)
{
    if (g_hotWindow == window) {
        g_hotRow = nullptr;
        g_hotWindow = nullptr;
    }
}

} // namespace PaneHotRow
