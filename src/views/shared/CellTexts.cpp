/*
 * Draws one-line cell texts through a cache of QStaticText layouts keyed by the text, so a text
 * drawn again skips layout. Texts with control or line-separator characters go straight to
 * drawText; others are looked up, or laid out once and inserted. A font change empties the cache
 * and recomputes the leading and line height that place every cached text. A text too wide for its
 * cell also keeps an elided layout, remembered with the width it was elided for.
 */
#include "CellTexts.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRect>
#include <QTransform>
#include <QtMath>

#include <algorithm>

CellTexts::CellTexts(int capacity)
    : m_texts(std::max(1, capacity))
{}

bool CellTexts::drawnAsOneLine(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // C0 controls (tab, newline), DEL and the Unicode line and paragraph separators lay out
        // differently in a static one-line layout than in drawText.
        if (u < 0x20 || u == 0x7f || u == 0x2028 || u == 0x2029)
            return false;
    }
    return true;
}

QStaticText CellTexts::laidOut(const QString &text, const QFont &font)
{
    QStaticText laid(text);
    laid.setTextFormat(Qt::PlainText);
    laid.prepare(QTransform(), font);
    return laid;
}

void CellTexts::draw(QPainter &painter, const QRect &area, int alignment, const QString &text,
                     const QFont &font, const QFontMetrics &metrics)
{
    if (!drawnAsOneLine(text)) {
        painter.drawText(area, alignment, metrics.elidedText(text, Qt::ElideRight, area.width()));
        return;
    }
    if (!m_fontKnown || !(font == m_font)) {
        m_fontKnown = true;
        // Every kept layout was made with the old font.
        m_texts.clear();
        m_font = font;
        const QFontMetricsF exact(font);
        m_leading = qCeil(exact.leading());
        m_lineHeight = exact.ascent() + exact.descent();
    }
    Laid *laid = m_texts.object(text);
    if (!laid) {
        laid = new Laid;
        laid->whole = laidOut(text, font);
        laid->width = laid->whole.size().width();
        // The cache owns the entry from here, and each entry costs 1, so the capacity counts
        // texts.
        m_texts.insert(text, laid);
    }
    const QStaticText *shown = &laid->whole;
    qreal width = laid->width;
    if (width > area.width()) {
        // elidedFor starts at -1, so the first overflow always lays out. A column resized from 120
        // to 100 pixels lays the elided text out again.
        if (laid->elidedFor != area.width()) {
            laid->elided = laidOut(metrics.elidedText(text, Qt::ElideRight, area.width()), font);
            laid->elidedFor = area.width();
        }
        shown = &laid->elided;
        width = shown->size().width();
    }
    // Placed as drawText places one line: the leading above it rounded up to a whole pixel, the
    // line's ascent and descent, centred in exact (not whole) pixels.
    qreal x = area.x();
    if (alignment & Qt::AlignRight)
        x = area.x() + area.width() - width;
    else if (alignment & Qt::AlignHCenter)
        x = area.x() + (area.width() - width) / 2;
    const qreal height = m_leading + m_lineHeight;
    qreal y = area.y();
    if (alignment & Qt::AlignBottom)
        y = area.y() + area.height() - height;
    else if (alignment & Qt::AlignVCenter)
        y = area.y() + (area.height() - height) / 2;
    // drawStaticText takes the top-left of the text, so the leading is skipped here.
    y += m_leading;
    painter.drawStaticText(QPointF(x, y), *shown);
}
