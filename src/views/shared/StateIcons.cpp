#include "StateIcons.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <array>

namespace StateIcons {

namespace {

enum class Shape { None, Badge, Circle, Triangle, Check, Play, Lock, Pin, Disc };

struct Look {
    Shape shape;
    QRgb fill;
    const char *symbol; // drawn in white (black on light fills) over the shape
};

// One look per icon number; what each shows follows the text the media files give the number.
constexpr Look kLooks[kCount] = {
    {Shape::None, 0, ""},                  // 0 none
    {Shape::Badge, 0xFFE08A00, "*"},       // 1 modified, not saved
    {Shape::Check, 0xFF2E9A3E, ""},        // 2 saved
    {Shape::Badge, 0xFF9AA3AD, "?"},       // 3 missing attributes
    {Shape::None, 0, ""},                  // 4 unused
    {Shape::None, 0, ""},                  // 5 unused
    {Shape::Circle, 0xFF2F6FD0, "\u2026"}, // 6 processing
    {Shape::Badge, 0xFF7A8794, "1"},       // 7 ID3v1
    {Shape::Badge, 0xFF3C5A99, "2"},       // 8 ID3v2
    {Shape::Badge, 0xFF6B4FA0, "L"},       // 9 lyrics
    {Shape::Badge, 0xFF2E8B8B, "P"},       // 10 picture
    {Shape::Play, 0xFF2060E0, ""},         // 11 playing
    {Shape::Badge, 0xFF8A6D3B, "\u2192"},  // 12 moved out of its folder
    {Shape::Triangle, 0xFFD07020, "!"},    // 13 play error
    {Shape::Lock, 0xFF6E6E6E, ""},         // 14 read-only or locked
    {Shape::Disc, 0xFF3E8C02, ""},         // 15 CD track
    {Shape::Disc, 0xFFC02020, ""},         // 16 rip error
    {Shape::Badge, 0xFF3E8C02, "~"},       // 17 suggested
    {Shape::Badge, 0xFF1F5FA0, "W"},       // 18 Windows Media tag
    {Shape::Badge, 0xFF805020, "A"},       // 19 APE tag
    {Shape::Badge, 0xFFB04020, "X"},       // 20 Xiph tag
    {Shape::Badge, 0xFF5A7D2A, "4"},       // 21 MP4 tag
    {Shape::Circle, 0xFF808080, "\u21BB"}, // 22 being converted
    {Shape::Circle, 0xFFC02020, "\u00D7"}, // 23 conversion failed
    {Shape::Pin, 0xFF0C2D85, ""},          // 24 pinned
    {Shape::Badge, 0xFFC04040, "p"},       // 25 picture search failed
    {Shape::Badge, 0xFFC04040, "l"},       // 26 lyrics search failed
    {Shape::Check, 0xFF1E7FB0, ""},        // 27 saved by Auto-Update
    {Shape::Triangle, 0xFFD02020, "!"},    // 28 error
    {Shape::Badge, 0xFFC89000, "e"},       // 29 empty or damaged tag
};

void drawSymbol(QPainter &p, const QRectF &area, const char *symbol, QColor ink)
{
    if (!*symbol)
        return;
    QFont font = p.font();
    font.setPixelSize(10);
    font.setBold(true);
    p.setFont(font);
    p.setPen(ink);
    p.drawText(area, Qt::AlignCenter, QString::fromUtf8(symbol));
}

QPixmap draw(const Look &look)
{
    QPixmap pixmap(kWidth, kHeight);
    pixmap.fill(Qt::transparent);
    if (look.shape == Shape::None)
        return pixmap;
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = QColor::fromRgba(look.fill);
    const QRectF box(1.5, 1.5, 12, 12);
    p.setPen(QPen(fill.darker(140), 1));
    p.setBrush(fill);
    switch (look.shape) {
    case Shape::Badge:
        p.drawRoundedRect(box, 2.5, 2.5);
        drawSymbol(p, box, look.symbol, Qt::white);
        break;
    case Shape::Circle:
        p.drawEllipse(box);
        drawSymbol(p, box, look.symbol, Qt::white);
        break;
    case Shape::Triangle: {
        QPainterPath path;
        path.moveTo(7.5, 1.5);
        path.lineTo(14, 13.5);
        path.lineTo(1, 13.5);
        path.closeSubpath();
        p.drawPath(path);
        drawSymbol(p, box.adjusted(0, 2, 0, 0), look.symbol, Qt::white);
        break;
    }
    case Shape::Check:
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(fill, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(2.5, 8), QPointF(6, 11.5), QPointF(13, 3)}));
        break;
    case Shape::Play:
        p.drawPolygon(QPolygonF({QPointF(3, 2), QPointF(13, 7.5), QPointF(3, 13)}));
        break;
    case Shape::Lock:
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(4.5, 1.5, 7, 8), 0, 180 * 16);
        p.setBrush(fill);
        p.drawRect(QRectF(3.5, 6.5, 9, 7));
        break;
    case Shape::Pin:
        p.drawEllipse(QRectF(4.5, 1.5, 7, 7));
        p.setPen(QPen(fill, 1.6));
        p.drawLine(QPointF(8, 8), QPointF(8, 14));
        break;
    case Shape::Disc:
        p.drawEllipse(box);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(6, 6, 3, 3));
        break;
    case Shape::None:
        break;
    }
    return pixmap;
}

} // namespace

const QPixmap &icon(int number)
{
    // Kept to the end of the process: pixmaps must not be freed after the application object.
    static const auto *icons = [] {
        auto *made = new std::array<QPixmap, kCount + 1>; // the last one stays null
        for (int i = 0; i < kCount; ++i)
            if (kLooks[i].shape != Shape::None)
                (*made)[size_t(i)] = draw(kLooks[i]);
        return made;
    }();
    return (*icons)[number > 0 && number < kCount ? size_t(number) : size_t(kCount)];
}

} // namespace StateIcons
