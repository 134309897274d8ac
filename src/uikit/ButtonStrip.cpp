/*
 * Cuts a strip image into equal cells, one column per button and one row per look, for drawing and
 * hit-testing. The constructor converts the image to ARGB32 and builds a pixmap copy in which
 * pixels matching the transparent colour are cleared. cellPixmap cuts from that copy, while
 * isOpaque tests the unchanged image against alpha and the same colour key.
 */
#include "uikit/ButtonStrip.h"

#include <algorithm>

namespace MiscMFC {

ButtonStrip::ButtonStrip(const QImage &image, const QSize &cell, const QColor &transparent)
    : m_image(image.convertToFormat(QImage::Format_ARGB32))
    , m_cell(cell)
    , m_transparent(transparent)
{
    QImage drawn = m_image;
    if (m_transparent.isValid()) {
        const QRgb key = m_transparent.rgb() & 0xFFFFFF;
        for (int y = 0; y < drawn.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(drawn.scanLine(y));
            for (int x = 0; x < drawn.width(); ++x) {
                // Alpha is masked off on both sides, so a pixel matches the key whatever its
                // alpha, and it becomes fully transparent black.
                if ((line[x] & 0xFFFFFF) == key)
                    line[x] = 0;
            }
        }
    }
    m_drawn = QPixmap::fromImage(drawn);
}

int ButtonStrip::rows() const
{
    return m_cell.height() > 0 ? m_image.height() / m_cell.height() : 0;
}

int ButtonStrip::rowFor(ButtonLook look, int rows)
{
    const int row = int(look);
    // Pressed on a one-row strip gives min(2, 0) = row 0; with rows 0 the look's own number comes
    // back unclamped.
    return rows > 0 ? std::min(row, rows - 1) : row;
}

bool ButtonStrip::isOpaque(int column, int row, const QPoint &point) const
{
    if (point.x() < 0 || point.y() < 0 || point.x() >= m_cell.width() || point.y() >= m_cell.height())
        return false;
    const QPoint pixel(point.x() + column * m_cell.width(), point.y() + row * m_cell.height());
    if (!m_image.valid(pixel))
        return false;
    const QRgb rgb = m_image.pixel(pixel);
    if (qAlpha(rgb) == 0)
        return false;
    return !m_transparent.isValid() || (rgb & 0xFFFFFF) != (m_transparent.rgb() & 0xFFFFFF);
}

QPixmap ButtonStrip::cellPixmap(int column, int row) const
{
    return m_drawn.copy(column * m_cell.width(), row * m_cell.height(), m_cell.width(), m_cell.height());
}

} // namespace MiscMFC
