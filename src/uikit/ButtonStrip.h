#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QSize>

namespace MiscMFC {

// A button's look.
enum class ButtonLook { Normal = 0, Hover = 1, Pressed = 2 };

// A strip of button images: one column per button, one row per look (normal, hover,
// pressed). A pixel that is fully transparent, or equal to the transparent colour when one is
// given, is not part of the button: it is not drawn and does not take clicks. Buttons sharing
// a strip share its (implicitly shared) images.
class ButtonStrip {
public:
    ButtonStrip() = default;
    ButtonStrip(const QImage &image, const QSize &cell, const QColor &transparent = QColor());

    QSize cell() const { return m_cell; }
    int rows() const;

    // The strip row a look shows: a strip with fewer rows shows its last one.
    static int rowFor(ButtonLook look, int rows);
    int rowFor(ButtonLook look) const { return rowFor(look, rows()); }

    // Is `point` (button coordinates) on a visible pixel of that column's image in that row?
    bool isOpaque(int column, int row, const QPoint &point) const;

    // The image of one cell, transparent pixels see-through, ready to draw.
    QPixmap cellPixmap(int column, int row) const;

private:
    QImage m_image;
    QPixmap m_drawn; // m_image with the transparent colour masked out
    QSize m_cell;
    QColor m_transparent;
};

} // namespace MiscMFC
