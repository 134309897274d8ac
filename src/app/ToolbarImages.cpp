/*
 * Draws the toolbar pictures in code and wraps them in icons that draw each size only when it is
 * first needed. draw() selects the shapes for an image index on a 32-unit grid, and paint() scales
 * that grid onto a square transparent pixmap. DrawnIconEngine calls a painting function for each
 * size in kSizes and collects the results in an ordinary QIcon, which then does the scaling and
 * the mode looks. icon() hands out one cached icon per index, and busyIcon() builds a single gear
 * icon the same way.
 */
#include "ToolbarImages.h"

#include "IconShapes.h"

#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <functional>
#include <iterator>

namespace ToolbarImages {

namespace {

using namespace IconShapes;

// Every picture is drawn on a 32 x 32 grid and scaled to the size asked for.
constexpr double kGrid = 32.0;

// Each case paints with the shape helpers in grid units, because the painter is already scaled.
// Shapes are painted in order, so a badge or arrow drawn after a page or folder lies over it. An
// index with no case draws nothing and leaves the pixmap transparent.
void draw(QPainter &p, int index)
{
    switch (index) {
    // Indices 0 and 20 share one picture.
    case 0:
    case 20:
        windowPanes(p);
        break;
    case 1:
        listRows(p, QRectF(4, 4, 22, 22), {true, true, true, true});
        badge(p, Sign::Check, kGreen);
        break;
    case 2:
        listRows(p, QRectF(4, 4, 22, 22), {true, false, true, false});
        arrow(p, QPointF(27, 9), QPointF(27, 24), kOrange, 2);
        break;
    case 3:
        listRows(p, QRectF(4, 4, 22, 22), {false, true, false, false});
        badge(p, Sign::Minus, kRed);
        break;
    case 4:
        letters(p, QRectF(0, 2, 32, 28), QStringLiteral("Aa"), kBlue, 19);
        p.setPen(outline(kOrange, 2));
        p.drawLine(QPointF(5, 27), QPointF(27, 27));
        break;
    case 5:
        floppy(p, QRectF(4, 3, 21, 21));
        badge(p, Sign::Check, kGreen);
        break;
    case 6:
        page(p, QRectF(5, 3, 18, 24));
        letters(p, QRectF(5, 5, 18, 14), QStringLiteral("ab"), kInk, 10);
        pencil(p, QPointF(13, 27), QPointF(29, 11));
        break;
    case 7:
        globe(p, QPointF(13, 13), 10);
        tag(p, QRectF(13, 18, 17, 10));
        break;
    case 8:
        page(p, QRectF(3, 3, 15, 19));
        page(p, QRectF(9, 9, 15, 19));
        arrow(p, QPointF(18, 25), QPointF(30, 25), kGreen, 2.5);
        break;
    case 9:
        page(p, QRectF(3, 3, 13, 17));
        folder(p, QRectF(16, 14, 14, 14));
        arrow(p, QPointF(9, 22), QPointF(19, 22), kGreen, 2.5);
        break;
    case 10:
        folder(p, QRectF(3, 8, 24, 20));
        arrow(p, QPointF(14, 22), QPointF(28, 6), kBlue, 2.8);
        break;
    case 11:
        trash(p, QRectF(7, 3, 18, 26));
        break;
    case 12:
        page(p, QRectF(4, 2, 20, 27));
        textLines(p, QRectF(7, 10, 13, 12), 4);
        note(p, QPointF(17, 26), 0.8, kPurple);
        break;
    case 13:
        picture(p, QRectF(3, 5, 26, 22));
        break;
    case 14:
        disc(p, QPointF(14, 14), 11);
        arrow(p, QPointF(25, 14), QPointF(25, 30), kGreen, 3);
        break;
    case 15:
        page(p, QRectF(4, 2, 20, 27));
        textLines(p, QRectF(8, 9, 12, 8), 3);
        p.setPen(outline(kGreen.darker(130)));
        p.setBrush(kGreen);
        p.drawPolygon(QPolygonF{QPointF(18, 18), QPointF(29, 24), QPointF(18, 30)});
        break;
    case 16:
        star(p, QPointF(14, 14), 12);
        badge(p, Sign::Plus, kGreen);
        break;
    case 17:
        gear(p, QPointF(16, 16), 12.5);
        break;
    case 18:
        house(p);
        break;
    case 19:
        folder(p, QRectF(2, 6, 24, 21));
        pencil(p, QPointF(16, 27), QPointF(30, 13));
        break;
    case 21:
        folder(p, QRectF(2, 4, 24, 21));
        tag(p, QRectF(12, 18, 18, 11));
        break;
    case 22:
        folder(p, QRectF(2, 4, 24, 21));
        p.setPen(outline(kGreen.darker(130)));
        p.setBrush(kGreen);
        p.drawPolygon(QPolygonF{QPointF(17, 17), QPointF(29, 23.5), QPointF(17, 30)});
        break;
    case 23:
        folder(p, QRectF(2, 4, 24, 21));
        arrow(p, QPointF(14, 24), QPointF(29, 17), kBlue, 2.2);
        arrow(p, QPointF(14, 24), QPointF(29, 30), kOrange, 2.2);
        break;
    case 24:
        page(p, QRectF(2, 2, 14, 18));
        letters(p, QRectF(2, 5, 14, 12), QStringLiteral("fn"), kInk, 8);
        arrow(p, QPointF(9, 22), QPointF(14, 27), kBlue, 2);
        tag(p, QRectF(14, 17, 17, 11));
        break;
    case 25:
        listRows(p, QRectF(3, 4, 20, 22), {false, false, false, false});
        note(p, QPointF(17, 26), 0.85, kBlue);
        break;
    case 26:
        pin(p);
        break;
    case 27:
        tag(p, QRectF(2, 7, 24, 15));
        badge(p, Sign::Cross, kRed);
        break;
    case 28:
        floppy(p, QRectF(9, 2, 20, 20), kBlueLight.darker(110));
        floppy(p, QRectF(3, 9, 20, 20));
        break;
    case 29:
        page(p, QRectF(5, 2, 22, 28));
        // Three numbered rows 7.5 units apart: the digits 1, 2 and 3 at y 5, 12.5 and 20, each
        // with one text line beside it.
        for (int i = 0; i < 3; ++i) {
            letters(p, QRectF(6, 5 + i * 7.5, 7, 8), QString::number(i + 1), kBlue, 7.5);
            textLines(p, QRectF(14, 9 + i * 7.5, 10, 0), 1);
        }
        break;
    // Seven consecutive indices map to transport's 0 to 6; for example, index 33 draws transport
    // 3.
    case 30:
    case 31:
    case 32:
    case 33:
    case 34:
    case 35:
    case 36:
        transport(p, index - 30);
        break;
    case 37:
        circularArrow(p, QPointF(16, 16), 10, kBlue, true);
        break;
    case 38:
        bulb(p);
        break;
    case 39:
        floppy(p, QRectF(3, 3, 21, 21));
        p.setPen(outline(Qt::white));
        p.setBrush(kGreen);
        // A green disc with a white outline in the lower right, with a small white circular arrow
        // drawn inside it.
        p.drawEllipse(QPointF(24, 24), 7.5, 7.5);
        circularArrow(p, QPointF(24, 24), 4, Qt::white, true);
        break;
    case 40:
        disc(p, QPointF(14, 14), 11);
        badge(p, Sign::Info, kBlue);
        break;
    case 41:
        note(p, QPointF(5, 14), 0.75, kBlue);
        note(p, QPointF(18, 28), 0.75, kGreen);
        arrow(p, QPointF(20, 6), QPointF(27, 13), kOrange, 2.2);
        arrow(p, QPointF(12, 26), QPointF(5, 19), kOrange, 2.2);
        break;
    case 42:
        note(p, QPointF(6, 24), 1.1, kBlue);
        badge(p, Sign::Plus, kGreen);
        break;
    case 43:
        letters(p, QRectF(2, 2, 14, 14), QStringLiteral("A"), kRed, 12);
        letters(p, QRectF(17, 15, 14, 15), QStringLiteral("B"), kGreen, 12);
        arrow(p, QPointF(11, 18), QPointF(18, 25), kGrey, 1.8);
        magnifier(p, QPointF(22, 9), 5.5);
        break;
    case 44:
        star(p, QPointF(16, 16), 14);
        break;
    case 45:
        grid(p, QRectF(3, 4, 20, 20));
        arrow(p, QPointF(16, 26), QPointF(30, 26), kGreen, 2.5);
        break;
    case 46:
        circularArrow(p, QPointF(16, 16), 10, kRed, false);
        break;
    case 47:
        listRows(p, QRectF(3, 3, 20, 20), {false, false, false, false});
        floppy(p, QRectF(16, 16, 14, 14));
        break;
    case 48:
        listRows(p, QRectF(9, 3, 20, 22), {false, false, false, false});
        arrow(p, QPointF(2, 25), QPointF(16, 25), kGreen, 2.5);
        break;
    case 49:
        p.setPen(outline(kBlue.darker(140)));
        p.setBrush(kBlue);
        p.drawEllipse(QPointF(16, 16), 13, 13);
        letters(p, QRectF(3, 3, 26, 26), QStringLiteral("i"), Qt::white, 18);
        break;
    case 50:
        p.setPen(outline(kBlue.darker(140)));
        p.setBrush(kBlueLight);
        p.drawEllipse(QPointF(16, 16), 13, 13);
        note(p, QPointF(10, 21), 0.75, Qt::white);
        break;
    case 51:
        tag(p, QRectF(2, 4, 22, 13), kOrange.lighter(115));
        tag(p, QRectF(8, 15, 22, 13));
        break;
    default:
        break;
    }
}

QPixmap paint(int index, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // A scale of size/32 makes one grid unit size/32 pixels: 0.75 pixel at 24, and 2 pixels at 64.
    p.scale(size / kGrid, size / kGrid);
    draw(p, index);
    return pixmap;
}

// The sizes every picture comes in; a request between them is met by scaling the next larger.
constexpr int kSizes[] = {16, 24, 32, 48, 64};

// An icon whose pictures are drawn when a size of it is first asked for: the frame makes an
// icon for every command at start-up, and drawing them all in all sizes up front took a good
// part of the time to the first paint. It answers as an icon holding all the sizes would: the
// size it draws for a request is the one such an icon would pick (the smallest at least as
// large, else the largest), and the pictures it has drawn sit in such an icon, which does the
// rest (the scaling, the disabled and selected looks).
class DrawnIconEngine final : public QIconEngine {
public:
    // paintAt is called with a side length from kSizes and returns the square picture for that
    // size.
    explicit DrawnIconEngine(std::function<QPixmap(int)> paintAt)
        : m_paintAt(std::move(paintAt))
    {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        // The rect is given in device-independent pixels, so it is multiplied by the device's
        // ratio; a 16x16 rect on a ratio-2 device asks for 32x32. A painter without a device
        // counts as ratio 1.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        drawFor(rect.size() * ratio);
        m_icon.paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        // The fitting size is drawn before m_icon is asked, so the answer reflects the picture
        // m_icon would pick.
        drawFor(size);
        return m_icon.actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        drawFor(size);
        return m_icon.pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // Every size is drawn first, because which one m_icon then picks depends on the scale. The
        // size is divided by the scale before it is passed on with that ratio.
        drawAll();
        return m_icon.pixmap(size / scale, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        // Drawing all sizes first makes the list independent of which requests came earlier; the
        // sort then puts the widths in ascending order.
        drawAll();
        QList<QSize> sizes = m_icon.availableSizes(mode, state); // in the order they were drawn
        std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
        return sizes;
    }
    // The copy shares the painting function and copies m_icon and m_drawn, so sizes drawn so far
    // come along and are not drawn again.
    QIconEngine *clone() const override { return new DrawnIconEngine(*this); }
    QString key() const override { return QStringLiteral("PlintorDrawnIcon"); }
    // Reports content even before any size is drawn, so callers go on to ask for pixmaps.
    bool isNull() override { return false; }

private:
    void drawFor(const QSize &size)
    {
        if (qApp && qApp->devicePixelRatio() > 1.0) { // the icon then scales requests itself
            drawAll();
            return;
        }
        // Compares the request's area with each size's square and takes the first square at least
        // as large, else the last. A 20x20 request (400) passes 16 (256) and stops at 24 (576). A
        // 16x40 request (640) passes 24 (576) and picks 32. A 100x100 request ends on 64. qint64
        // keeps large products from overflowing.
        const qint64 area = qint64(size.width()) * size.height();
        size_t index = 0;
        while (index + 1 < std::size(kSizes) && qint64(kSizes[index]) * kSizes[index] < area)
            ++index;
        draw(index);
    }
    void drawAll()
    {
        for (size_t index = 0; index < std::size(kSizes); ++index)
            draw(index);
    }
    void draw(size_t index)
    {
        // One bit per kSizes entry makes each size drawn at most once per engine.
        const int bit = 1 << index;
        if (m_drawn & bit)
            return;
        m_drawn |= bit;
        // addPixmap stores the picture in Normal mode and Off state; m_icon derives the other
        // looks from it.
        m_icon.addPixmap(m_paintAt(kSizes[index]));
    }

    std::function<QPixmap(int)> m_paintAt;
    QIcon m_icon;
    int m_drawn = 0; // a bit per entry of kSizes
};

QIcon makeIcon(std::function<QPixmap(int)> paintAt)
{
    // QIcon takes ownership of the engine.
    return QIcon(new DrawnIconEngine(std::move(paintAt)));
}

} // namespace

QIcon icon(int index)
{
    // An out-of-range index gives a null QIcon rather than an icon that draws nothing.
    if (index < 0 || index >= kCount)
        return QIcon();
    static QHash<int, QIcon> cache; // UI thread only, like every icon
    // Each index's icon is made once and handed out as implicitly shared copies, so sizes drawn
    // through one copy serve later callers too.
    auto found = cache.find(index);
    if (found == cache.end())
        found = cache.insert(index, makeIcon([index](int size) { return paint(index, size); }));
    return found.value();
}

QIcon busyIcon()
{
    // A function-local static, made on the first call and returned on every call after. It draws
    // one orange gear on the same 32-unit grid as paint(), without the text antialiasing hint.
    static const QIcon icon = makeIcon([](int size) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / kGrid, size / kGrid);
        gear(p, QPointF(16, 16), 13, kOrange);
        return pixmap;
    });
    return icon;
}

} // namespace ToolbarImages
