#include "views/shared/CellTexts.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <string>

namespace {

// The cell as the list drew it before texts were kept laid out: elided, then drawText.
QImage drawnByDrawText(const QString &text, const QRect &area, int alignment, const QFont &font)
{
    QImage image(area.right() + 20, area.bottom() + 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    painter.drawText(area, alignment, metrics.elidedText(text, Qt::ElideRight, area.width()));
    return image;
}

QImage drawnByCellTexts(CellTexts &texts, const QString &text, const QRect &area, int alignment,
                        const QFont &font)
{
    QImage image(area.right() + 20, area.bottom() + 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    texts.draw(painter, area, alignment, text, font, QFontMetrics(font));
    return image;
}

// Where two paintings differ, for the failure's message: the first pixel apart, or "same".
std::string difference(const QImage &actual, const QImage &expected)
{
    if (actual.size() != expected.size())
        return "sizes differ";
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x)
            if (actual.pixel(x, y) != expected.pixel(x, y))
                return "first apart at " + std::to_string(x) + "," + std::to_string(y);
    return "same";
}

} // namespace

// A kept layout paints the very pixels drawText paints, the first time and when drawn again, for
// texts that fit and texts elided, in each alignment the list uses, right-to-left and combining
// texts, and texts a one-line layout would not show as drawText does.
TEST(CellTexts, PaintTheSamePixelsAsDrawText)
{
    const QString longTitle = QStringLiteral("A Title Much Too Long For The Narrow Column It Sits In");
    struct Case {
        const char *name;
        QString text;
        int width;
        int height;
        int alignment;
    };
    const Case cases[] = {
        {"fits, left", QStringLiteral("Song 01"), 200, 17, Qt::AlignLeft | Qt::AlignVCenter},
        {"fits, right", QStringLiteral("3:45"), 60, 17, Qt::AlignRight | Qt::AlignVCenter},
        {"fits, centred", QStringLiteral("128"), 60, 17, Qt::AlignHCenter | Qt::AlignVCenter},
        {"odd height", QStringLiteral("Song 01"), 200, 18, Qt::AlignLeft | Qt::AlignVCenter},
        {"elided, left", longTitle, 90, 17, Qt::AlignLeft | Qt::AlignVCenter},
        {"elided, right", longTitle, 90, 17, Qt::AlignRight | Qt::AlignVCenter},
        {"narrower than the ellipsis", longTitle, 4, 17, Qt::AlignLeft | Qt::AlignVCenter},
        {"right to left", QString::fromUtf8("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xd7\xa2\xd7\x95\xd7\x9c\xd7\x9d"), 200,
         17, Qt::AlignLeft | Qt::AlignVCenter},
        {"combining marks", QString::fromUtf8("Cafe\xcc\x81 Ame\xcc\x81lie"), 200, 17,
         Qt::AlignLeft | Qt::AlignVCenter},
        {"line breaks", QStringLiteral("first line\nsecond line"), 200, 17, Qt::AlignLeft | Qt::AlignVCenter},
        {"tab", QStringLiteral("a\tb"), 200, 17, Qt::AlignLeft | Qt::AlignVCenter},
        {"markup is text", QStringLiteral("<b>bold</b> &amp;"), 200, 17, Qt::AlignLeft | Qt::AlignVCenter},
    };
    QFont font = QApplication::font();
    CellTexts texts;
    for (const Case &c : cases) {
        const QRect area(7, 3, c.width, c.height);
        const QImage expected = drawnByDrawText(c.text, area, c.alignment, font);
        EXPECT_EQ(difference(drawnByCellTexts(texts, c.text, area, c.alignment, font), expected), "same") << c.name;
        EXPECT_EQ(difference(drawnByCellTexts(texts, c.text, area, c.alignment, font), expected), "same")
            << c.name << ", drawn again";
    }
    // A text drawn wide, then in a narrow column, then wide again follows the width each time.
    const QRect wide(7, 3, 600, 17), narrow(7, 3, 90, 17);
    for (const QRect &area : {wide, narrow, wide, narrow})
        EXPECT_EQ(difference(drawnByCellTexts(texts, longTitle, area, Qt::AlignLeft | Qt::AlignVCenter, font),
                             drawnByDrawText(longTitle, area, Qt::AlignLeft | Qt::AlignVCenter, font)),
                  "same")
            << area.width();
    // Another font lays the texts out anew.
    font.setPointSize(font.pointSize() + 5);
    font.setBold(true);
    const QRect area(7, 3, 300, 26);
    EXPECT_EQ(difference(drawnByCellTexts(texts, QStringLiteral("Song 01"), area, Qt::AlignLeft | Qt::AlignVCenter,
                                          font),
                         drawnByDrawText(QStringLiteral("Song 01"), area, Qt::AlignLeft | Qt::AlignVCenter, font)),
              "same");
}

// The kept layouts are bounded: a list of many different texts keeps no more than its capacity.
TEST(CellTexts, KeepNoMoreThanTheirCapacity)
{
    CellTexts texts(50);
    QImage image(300, 30, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    const QFont font = QApplication::font();
    for (int k = 0; k < 500; ++k)
        texts.draw(painter, QRect(0, 0, 280, 17), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Title %1").arg(k), font, QFontMetrics(font));
    EXPECT_LE(texts.kept(), 50);
    EXPECT_GT(texts.kept(), 0);
}
