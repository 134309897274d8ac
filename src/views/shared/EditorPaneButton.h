#pragma once

#include "fields/TextUtils.h"

#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>

class QColor;
class QFont;
class QPainter;
class QWidget;

// One rounded row of the tag editor and of the info pane: its box, label, tip, status prompt,
// attribute, flags and the value it shows, with the painter and the hit test both panes use.
// Plain data apart from those two; the panes own their rows and touch them on the UI thread.
struct PaneButton {
    // Row flags, in the high bits of `flags`; the low bits hold the value's text format.
    enum Flag : uint32_t {
        RF_ARROW = 0x00400000,           // a drop-down arrow in the rightmost 15 pixels
        RF_DISABLED = 0x00800000,        // the attribute is switched off
        RF_BUTTON = 0x01000000,          // a push button
        RF_NEEDS_FILES = 0x02000000,     // dimmed while no file is selected
        RF_LABEL_ON_BUTTON = 0x04000000, // the label is drawn while the row is a button too
        RF_TOGGLE = 0x08000000,          // the enable/disable mark is drawn and can be clicked
        RF_ACTIVE = 0x10000000,          // being edited in place: highlighted, never hot
    };
    // Text formats of the value, as the row table gives them.
    static constexpr uint32_t FormatCentred = 0x25;   // one line, vertically centred, centred
    static constexpr uint32_t FormatLeft = 0x24;      // one line, vertically centred, left
    static constexpr uint32_t FormatWordBreak = 0x10; // several lines, broken at words
    static constexpr uint32_t kFormatMask = 0xFFFF;

    // Where a point falls on a row.
    enum HitPart { HitNone = 0, HitField = 1, HitMark = 2, HitArrow = 3, HitButton = 4 };

    // The width of the arrow zone at the box's right end.
    static constexpr int kArrowWidth = 15;

    QRect rect; // the box; right() and bottom() are the box's last pixels
    QString label;
    QString tip;           // tracking tip of the button or arrow zone; empty for none
    uint32_t promptId = 0; // status-bar text over the button or arrow zone; 0 for none
    int attribute = 0;
    uint32_t flags = 0;
    Misc::ColorRef valueColor = 0; // 0 keeps the painter's current colour
    QString valueText;
    bool hasValue = false; // whether valueText is shown (a row can show the empty text)

    bool has(uint32_t flag) const { return (flags & flag) != 0; }
    void set(uint32_t flag, bool on) { flags = on ? (flags | flag) : (flags & ~flag); }
    uint32_t format() const { return flags & kFormatMask; }

    // The box's exclusive right and bottom edges, as the layout gives them.
    int right() const { return rect.x() + rect.width(); }
    int bottom() const { return rect.y() + rect.height(); }
    // The enable/disable mark above the box's top-right corner.
    QRect markRect() const;

    // `hot`: the row under the pointer or in edit; `filesSelected`: whether the editor has files.
    void Paint(QPainter &painter, bool hot, bool filesSelected, const QFont &labelFont,
               const QFont &valueFont) const;
    HitPart HitTest(const QPoint &point) const;
};

// The box of a row from its edges; `right` and `bottom` are exclusive.
QRect paneBox(int left, int top, int right, int bottom);

// The panes' palette.
namespace PaneColors {
constexpr Misc::ColorRef kBackground = Misc::Rgb(124, 148, 175);
constexpr Misc::ColorRef kBox = Misc::Rgb(242, 246, 245);
constexpr Misc::ColorRef kInk = Misc::Rgb(12, 45, 133);
constexpr Misc::ColorRef kHover = Misc::Rgb(253, 206, 47);
constexpr Misc::ColorRef kDiffers = Misc::Rgb(200, 200, 200);
// A 0x00BBGGRR colour for painting.
QColor toColor(Misc::ColorRef colour);
} // namespace PaneColors

// The colour of ring `ring` of a gradient round rectangle of `rings` rings: the first ring is
// `percent` of the way from `base` to `end`, the last one `base`, with `exponent` shaping the
// way between.
Misc::ColorRef GradientRingColor(int ring, int rings, double percent, double exponent, Misc::ColorRef base,
                                 Misc::ColorRef end);

// The focus of a pane: a ring inside the edges of `rect` (the pane's own), in the hover colour.
// The painter's pen and brush are changed.
void DrawFocusRing(QPainter &painter, const QRect &rect);

// Draws nested rounded outlines from the darkest at the edge to `base` inside, then fills what is
// left with `base`. The painter's pen and brush are kept.
void DrawGradientRoundRect(QPainter &painter, QRect rect, int cornerWidth, int cornerHeight, int rings,
                           Misc::ColorRef end, Misc::ColorRef base, double percent, double exponent);

// The one row under the pointer across the tag editor and the info pane, which share the hover:
// a row being edited in place is never hot, and only the two rows concerned are repainted, so the
// panes do not flicker. UI thread only.
namespace PaneHotRow {
// `row` of `window` becomes the hot row; null clears it.
void set(PaneButton *row, QWidget *window);
const PaneButton *get();
// The pointer left `window`: a row of it is hot no more.
void leave(QWidget *window);
// `window` goes away: a row of it is forgotten, and nothing is repainted.
void forget(const QWidget *window);
} // namespace PaneHotRow
