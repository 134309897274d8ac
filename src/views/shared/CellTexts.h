#pragma once

#include <QCache>
#include <QFont>
#include <QStaticText>
#include <QString>

class QFontMetrics;
class QPainter;
class QRect;

// Draws the one-line texts of a list's cells as QPainter::drawText does, elided at the right
// where they do not fit, but lays each text out once: a list repaints the same texts again and
// again (a scroll back, a row refreshed while the queue works, a sort that keeps rows in view),
// and laying text out is most of what a paint costs. A text that does not fit is laid out a
// second time, elided, for the width it was last drawn in. Texts that a one-line layout would
// show apart from drawText (line breaks, tabs, other control characters) are drawn by drawText.
// UI thread only.
class CellTexts {
public:
    explicit CellTexts(int capacity = 4096);

    void draw(QPainter &painter, const QRect &area, int alignment, const QString &text,
              const QFont &font, const QFontMetrics &metrics);

    // Texts laid out and kept (for tests).
    int kept() const { return int(m_texts.size()); }

private:
    struct Laid {
        QStaticText whole;
        qreal width = 0;
        int elidedFor = -1;
        QStaticText elided;
    };

    static bool drawnAsOneLine(const QString &text);
    static QStaticText laidOut(const QString &text, const QFont &font);

    QCache<QString, Laid> m_texts;
    bool m_fontKnown = false;
    QFont m_font;
    qreal m_leading = 0;
    qreal m_lineHeight = 0;
};
