/*
 * Paints the vector motifs that program icons are built from. Each function draws one shape with
 * QPainter into a given rectangle, around a centre, or, for house, pin, bulb, windowPanes and
 * transport, at fixed coordinates inside a 32-unit square. Each function sets its own pen and
 * brush, so it leaves the painter with whatever its shape last set. Only note and pencil save and
 * restore around their transforms. The colours come from the header's palette, and outline() is
 * the pen that most strokes use.
 */
#include "IconShapes.h"

#include <QFont>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace IconShapes {

namespace {
constexpr double kPi = std::numbers::pi;
} // namespace

QPen outline(const QColor &color, double width)
{
    // Round joins and caps make corners and line ends round instead of mitred or square.
    QPen pen(color, width);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

void page(QPainter &p, const QRectF &r)
{
    // The dog-ear is 30% of the width, cut diagonally from the top edge to the right edge. On a
    // page 20 wide it takes 6 units on each side.
    const double fold = r.width() * 0.3;
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(outline(kPaperEdge));
    p.setBrush(Qt::white);
    p.drawPath(path);
    // The fold is left open. drawPath fills it as if it were closed but strokes only its two inner
    // sides.
    QPainterPath corner;
    corner.moveTo(r.right() - fold, r.top());
    corner.lineTo(r.right() - fold, r.top() + fold);
    corner.lineTo(r.right(), r.top() + fold);
    p.setBrush(QColor(0xD3, 0xD7, 0xCF));
    p.drawPath(corner);
}

void textLines(QPainter &p, const QRectF &r, int count, const QColor &color)
{
    p.setPen(outline(color, 1.5));
    // The first line sits on the top edge and the last on the bottom. With count 3 and height 10,
    // the lines fall at top, top+5 and top+10. A single line gets step 0 and sits at the top.
    const double step = count > 1 ? r.height() / (count - 1) : 0;
    for (int i = 0; i < count; ++i) {
        const double y = r.top() + i * step;
        // The last line stops at 60% of the width.
        const double right = i == count - 1 ? r.left() + r.width() * 0.6 : r.right();
        p.drawLine(QPointF(r.left(), y), QPointF(right, y));
    }
}

void folder(QPainter &p, const QRectF &r, const QColor &color)
{
    // The back panel carries the tab. The tab edge slopes from 38% to 48% of the width, and the
    // panel's top edge past it lies 16% down.
    QPainterPath back;
    back.moveTo(r.left(), r.bottom());
    back.lineTo(r.left(), r.top());
    back.lineTo(r.left() + r.width() * 0.38, r.top());
    back.lineTo(r.left() + r.width() * 0.48, r.top() + r.height() * 0.16);
    back.lineTo(r.right(), r.top() + r.height() * 0.16);
    back.lineTo(r.right(), r.bottom());
    back.closeSubpath();
    p.setPen(outline(kFolderDark));
    p.setBrush(color.darker(115));
    p.drawPath(back);
    QLinearGradient front(r.topLeft(), r.bottomLeft());
    front.setColorAt(0, color.lighter(115));
    front.setColorAt(1, color);
    p.setBrush(front);
    // The front flap covers the lower 68%, leaving the tab showing. Its gradient runs from 15%
    // lighter at the top down to the base colour.
    p.drawRoundedRect(QRectF(r.left(), r.top() + r.height() * 0.32, r.width(), r.height() * 0.68), 1.5, 1.5);
}

void note(QPainter &p, const QPointF &at, double scale, const QColor &color)
{
    // Two beamed eighth notes; `at` is the left note head's centre.
    p.save();
    // Translating and then scaling puts the coordinates below in unscaled units around the left
    // head. The restore undoes both for the caller.
    p.translate(at);
    p.scale(scale, scale);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QPointF(0, 0), 3.2, 2.4);
    p.drawEllipse(QPointF(9, -2), 3.2, 2.4);
    p.setPen(outline(color, 1.6));
    // Each stem rises 12 units from x 2.8 or 11.8, just inside the right edge of a head that is
    // 3.2 wide on each side of its centre.
    p.drawLine(QPointF(2.8, 0), QPointF(2.8, -12));
    p.drawLine(QPointF(11.8, -2), QPointF(11.8, -14));
    // The beam is a band 3 units deep joining the stem tops, and it climbs 2 units as the heads
    // do.
    QPainterPath beam;
    beam.moveTo(2.8, -12);
    beam.lineTo(11.8, -14);
    beam.lineTo(11.8, -11);
    beam.lineTo(2.8, -9);
    beam.closeSubpath();
    p.setPen(Qt::NoPen);
    p.drawPath(beam);
    p.restore();
}

void tag(QPainter &p, const QRectF &r, const QColor &color)
{
    // The point is half the height deep, so its slopes run at 45°. On a tag 10 high it takes 5
    // units at the left.
    const double point = r.height() / 2;
    QPainterPath path;
    path.moveTo(r.left(), r.center().y());
    path.lineTo(r.left() + point, r.top());
    path.lineTo(r.right(), r.top());
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left() + point, r.bottom());
    path.closeSubpath();
    QLinearGradient fill(r.topLeft(), r.bottomLeft());
    fill.setColorAt(0, color.lighter(130));
    fill.setColorAt(1, color);
    p.setPen(outline(color.darker(150)));
    p.setBrush(fill);
    p.drawPath(path);
    p.setBrush(Qt::white);
    // The hole sits at 90% of the point's depth from the left edge.
    p.drawEllipse(QPointF(r.left() + point * 0.9, r.center().y()), 1.6, 1.6);
}

void globe(QPainter &p, const QPointF &c, double radius)
{
    // The highlight is offset up and left by a third of the radius. The 1.4× spread keeps the far
    // rim in the base blue.
    QRadialGradient sea(c - QPointF(radius / 3, radius / 3), radius * 1.4);
    sea.setColorAt(0, kBlueLight.lighter(120));
    sea.setColorAt(1, kBlue);
    p.setPen(outline(kBlue.darker(140)));
    p.setBrush(sea);
    p.drawEllipse(c, radius, radius);
    p.setPen(outline(QColor(255, 255, 255, 170), 1.0));
    p.setBrush(Qt::NoBrush);
    // A narrow ellipse, 45% as wide as the globe, draws the meridians. The straight lines that
    // follow are the equator and the central meridian.
    p.drawEllipse(c, radius * 0.45, radius);
    p.drawLine(QPointF(c.x() - radius, c.y()), QPointF(c.x() + radius, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - radius), QPointF(c.x(), c.y() + radius));
    // The parallels sit half a radius above and below the centre. Each half-length is sqrt(r² −
    // (r/2)²), so its ends touch the rim: 8.66 for radius 10.
    const double dy = radius * 0.5;
    const double dx = std::sqrt(radius * radius - dy * dy);
    p.drawLine(QPointF(c.x() - dx, c.y() - dy), QPointF(c.x() + dx, c.y() - dy));
    p.drawLine(QPointF(c.x() - dx, c.y() + dy), QPointF(c.x() + dx, c.y() + dy));
}

void disc(QPainter &p, const QPointF &c, double radius)
{
    // The sweep starts at 45°, and its first and last stops share one grey, so the sheen shows no
    // seam.
    QConicalGradient shine(c, 45);
    shine.setColorAt(0.0, QColor(0xEE, 0xEE, 0xEC));
    shine.setColorAt(0.15, QColor(0xAD, 0xD8, 0xE6));
    shine.setColorAt(0.3, QColor(0xF0, 0xE6, 0x8C));
    shine.setColorAt(0.5, QColor(0xEE, 0xEE, 0xEC));
    shine.setColorAt(0.65, QColor(0xDD, 0xA0, 0xDD));
    shine.setColorAt(0.8, QColor(0xAD, 0xD8, 0xE6));
    shine.setColorAt(1.0, QColor(0xEE, 0xEE, 0xEC));
    p.setPen(outline(kPaperEdge));
    p.setBrush(shine);
    p.drawEllipse(c, radius, radius);
    // The white hub (30% of the radius) and the grey hole (12%) keep the edge pen.
    p.setBrush(Qt::white);
    p.drawEllipse(c, radius * 0.3, radius * 0.3);
    p.setBrush(kGreyLight);
    p.drawEllipse(c, radius * 0.12, radius * 0.12);
}

void star(QPainter &p, const QPointF &c, double radius, const QColor &color)
{
    QPainterPath path;
    // Ten vertices, 36° apart, alternate between the full radius and 45% of it. They start at
    // −90°, which puts the first point straight above the centre because y grows downward.
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 ? radius * 0.45 : radius;
        const double angle = -kPi / 2 + i * kPi / 5;
        const QPointF point(c.x() + r * std::cos(angle), c.y() + r * std::sin(angle));
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    QRadialGradient fill(c, radius);
    fill.setColorAt(0, kYellowLight);
    fill.setColorAt(1, color);
    p.setPen(outline(QColor(0xC4, 0xA0, 0x00)));
    p.setBrush(fill);
    p.drawPath(path);
}

void gear(QPainter &p, const QPointF &c, double radius, const QColor &color)
{
    QPainterPath path;
    const int teeth = 8;
    // Each tooth has four vertices: two at the full radius, then two at 74%. With 8 teeth that
    // makes 32 points, 11.25° apart, so every tooth top and every gap spans one step.
    for (int i = 0; i < teeth * 4; ++i) {
        const double angle = i * 2 * kPi / (teeth * 4);
        const double r = (i % 4 < 2) ? radius : radius * 0.74;
        const QPointF point(c.x() + r * std::cos(angle), c.y() + r * std::sin(angle));
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    QRadialGradient fill(c - QPointF(radius / 3, radius / 3), radius * 1.5);
    fill.setColorAt(0, color.lighter(170));
    fill.setColorAt(1, color);
    p.setPen(outline(color.darker(140)));
    p.setBrush(fill);
    p.drawPath(path);
    p.setBrush(Qt::white);
    p.drawEllipse(c, radius * 0.3, radius * 0.3);
}

void arrow(QPainter &p, const QPointF &from, const QPointF &to, const QColor &color, double width)
{
    const QLineF line(from, to);
    // The head is 2.2 shaft widths long. The shaft stops 0.8 of a head short of the tip, so its
    // round cap ends under the head.
    const double head = width * 2.2;
    const QLineF back(to, from);
    QLineF shaft = line;
    shaft.setLength(line.length() - head * 0.8);
    p.setPen(outline(color, width));
    p.drawLine(shaft);
    // Each barb starts at the tip along the reversed line and is turned 35° either way. QLineF
    // angles are degrees, counter-clockwise.
    QLineF side1 = back;
    side1.setLength(head);
    side1.setAngle(back.angle() + 35);
    QLineF side2 = back;
    side2.setLength(head);
    side2.setAngle(back.angle() - 35);
    QPainterPath tip;
    tip.moveTo(to);
    tip.lineTo(side1.p2());
    tip.lineTo(side2.p2());
    tip.closeSubpath();
    p.setPen(outline(color, 1));
    p.setBrush(color);
    p.drawPath(tip);
}

// A round badge in the bottom-right corner carrying a sign.
void badge(QPainter &p, Sign sign, const QColor &color, const QPointF &c, double radius)
{
    p.setPen(outline(color.darker(140)));
    p.setBrush(color);
    p.drawEllipse(c, radius, radius);
    p.setPen(outline(Qt::white, 2.0));
    // The sign's strokes reach 55% of the badge radius from its centre.
    const double a = radius * 0.55;
    switch (sign) {
    case Sign::Plus:
        p.drawLine(QPointF(c.x() - a, c.y()), QPointF(c.x() + a, c.y()));
        p.drawLine(QPointF(c.x(), c.y() - a), QPointF(c.x(), c.y() + a));
        break;
    case Sign::Minus:
        p.drawLine(QPointF(c.x() - a, c.y()), QPointF(c.x() + a, c.y()));
        break;
    case Sign::Check:
        // The check runs from the left, down to a low vertex a third of the way left of centre,
        // then up to the upper right.
        p.drawPolyline(QPolygonF{QPointF(c.x() - a, c.y()), QPointF(c.x() - a / 3, c.y() + a * 0.7),
                                 QPointF(c.x() + a, c.y() - a * 0.7)});
        break;
    case Sign::Cross:
        p.drawLine(QPointF(c.x() - a * 0.8, c.y() - a * 0.8), QPointF(c.x() + a * 0.8, c.y() + a * 0.8));
        p.drawLine(QPointF(c.x() - a * 0.8, c.y() + a * 0.8), QPointF(c.x() + a * 0.8, c.y() - a * 0.8));
        break;
    case Sign::Info: {
        // The stem runs from just above the centre downward. The dot is a penless circle of radius
        // 1.2, placed 75% of the stroke reach above the centre.
        p.drawLine(QPointF(c.x(), c.y() - a * 0.1), QPointF(c.x(), c.y() + a));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(c.x(), c.y() - a * 0.75), 1.2, 1.2);
        break;
    }
    }
}

void floppy(QPainter &p, const QRectF &r, const QColor &color)
{
    // The clipped top-right corner is 18% of the width.
    const double cut = r.width() * 0.18;
    QPainterPath body;
    body.moveTo(r.left(), r.top());
    body.lineTo(r.right() - cut, r.top());
    body.lineTo(r.right(), r.top() + cut);
    body.lineTo(r.right(), r.bottom());
    body.lineTo(r.left(), r.bottom());
    body.closeSubpath();
    p.setPen(outline(color.darker(150)));
    p.setBrush(color);
    p.drawPath(body);
    // The shutter and the label.
    p.setBrush(QColor(0xD3, 0xD7, 0xCF));
    // The shutter spans 25% to 70% of the width over the top 32%, with a darker slot inside it.
    // The white label below carries two text lines.
    p.drawRect(QRectF(r.left() + r.width() * 0.25, r.top(), r.width() * 0.45, r.height() * 0.32));
    p.setBrush(color.darker(130));
    p.drawRect(
        QRectF(r.left() + r.width() * 0.52, r.top() + r.height() * 0.05, r.width() * 0.1, r.height() * 0.2));
    p.setBrush(Qt::white);
    p.drawRect(
        QRectF(r.left() + r.width() * 0.15, r.top() + r.height() * 0.5, r.width() * 0.7, r.height() * 0.42));
    textLines(
        p,
        QRectF(r.left() + r.width() * 0.25, r.top() + r.height() * 0.62, r.width() * 0.5, r.height() * 0.18),
        2);
}

void listRows(QPainter &p, const QRectF &r, const QList<bool> &selected)
{
    p.setPen(outline(kPaperEdge));
    p.setBrush(Qt::white);
    p.drawRect(r);
    // Each entry in `selected` is one row, and the rows share the height equally. An empty list
    // draws only the frame.
    const int rows = int(selected.size());
    const double h = r.height() / rows;
    for (int i = 0; i < rows; ++i) {
        // Rows are inset 1 unit from the sides and 0.8 from each neighbour, so adjacent highlights
        // stay apart.
        const QRectF row(r.left() + 1, r.top() + i * h + 0.8, r.width() - 2, h - 1.6);
        if (selected[i]) {
            p.setPen(Qt::NoPen);
            p.setBrush(kBlueLight);
            p.drawRect(row);
        }
        p.setPen(outline(selected[i] ? Qt::white : kGrey, 1.2));
        p.drawLine(QPointF(row.left() + 2, row.center().y()), QPointF(row.right() - 3, row.center().y()));
    }
}

void trash(QPainter &p, const QRectF &r)
{
    QLinearGradient metal(r.topLeft(), r.topRight());
    metal.setColorAt(0, QColor(0xBA, 0xBD, 0xB6));
    metal.setColorAt(0.5, QColor(0xEE, 0xEE, 0xEC));
    metal.setColorAt(1, QColor(0x88, 0x8A, 0x85));
    QPainterPath can;
    // The can's body starts 5 units down, below the lid, and narrows by 2 units on each side
    // toward the bottom.
    can.moveTo(r.left() + 2, r.top() + 5);
    can.lineTo(r.right() - 2, r.top() + 5);
    can.lineTo(r.right() - 4, r.bottom());
    can.lineTo(r.left() + 4, r.bottom());
    can.closeSubpath();
    p.setPen(outline(kGrey));
    p.setBrush(metal);
    p.drawPath(can);
    // The lid is 3.5 high starting 1.5 down. The handle is 6 wide and centred above it.
    p.drawRoundedRect(QRectF(r.left(), r.top() + 1.5, r.width(), 3.5), 1, 1);
    p.drawRect(QRectF(r.center().x() - 3, r.top(), 6, 1.5));
    p.setPen(outline(kGrey, 1.2));
    // Three ribs, at 35%, 50% and 65% of the width.
    for (double x : {0.35, 0.5, 0.65})
        p.drawLine(QPointF(r.left() + r.width() * x, r.top() + 8),
                   QPointF(r.left() + r.width() * x, r.bottom() - 2.5));
}

void magnifier(QPainter &p, const QPointF &c, double radius)
{
    p.setPen(outline(kGrey, 4));
    // The handle is drawn first, running from 0.7 to 1.7 radii down and to the right, so the lens
    // covers its inner end.
    p.drawLine(c + QPointF(radius * 0.7, radius * 0.7), c + QPointF(radius * 1.7, radius * 1.7));
    p.setPen(outline(kGrey, 2));
    p.setBrush(QColor(0xDD, 0xEE, 0xFF, 220));
    p.drawEllipse(c, radius, radius);
}

void pencil(QPainter &p, const QPointF &tip, const QPointF &end)
{
    const QLineF axis(tip, end);
    p.save();
    p.translate(tip);
    // The pencil is drawn along +x from the tip. axis.angle() counts counter-clockwise while
    // rotate() turns clockwise on screen, hence the minus.
    p.rotate(-axis.angle());
    const double length = axis.length();
    QPainterPath wood;
    wood.moveTo(0, 0);
    wood.lineTo(5, -2.5);
    wood.lineTo(5, 2.5);
    wood.closeSubpath();
    p.setPen(outline(kFolderDark));
    p.setBrush(kFolder);
    p.drawPath(wood);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(0.8, 0), 0.9, 0.9);
    p.setBrush(kYellow);
    // The wood cone takes 0 to 5, the body 5 to length−3, and the red end the last 3 units, so the
    // three parts fill the length exactly.
    p.drawRect(QRectF(5, -2.5, length - 8, 5));
    p.setBrush(QColor(0xEF, 0x29, 0x29));
    p.drawRect(QRectF(length - 3, -2.5, 3, 5));
    p.restore();
}

void picture(QPainter &p, const QRectF &r)
{
    p.setPen(outline(kGrey));
    p.setBrush(Qt::white);
    p.drawRect(r);
    // The scene sits 2 units inside the frame on every side, and the sun is centred 5 units in
    // from its top-right corner.
    const QRectF inner = r.adjusted(2, 2, -2, -2);
    QLinearGradient sky(inner.topLeft(), inner.bottomLeft());
    sky.setColorAt(0, kBlueLight);
    sky.setColorAt(1, QColor(0xDD, 0xEE, 0xFF));
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    p.drawRect(inner);
    p.setBrush(kYellow);
    p.drawEllipse(QPointF(inner.right() - 5, inner.top() + 5), 2.5, 2.5);
    QPainterPath hills;
    // The hills run from bottom-left over peaks at 35% and 75% of the width to bottom-right.
    // Closing the path fills the area under them.
    hills.moveTo(inner.bottomLeft());
    hills.lineTo(inner.left() + inner.width() * 0.35, inner.top() + inner.height() * 0.4);
    hills.lineTo(inner.left() + inner.width() * 0.6, inner.top() + inner.height() * 0.75);
    hills.lineTo(inner.left() + inner.width() * 0.75, inner.top() + inner.height() * 0.55);
    hills.lineTo(inner.bottomRight());
    hills.closeSubpath();
    p.setBrush(kGreen);
    p.drawPath(hills);
}

void house(QPainter &p)
{
    QPainterPath roof;
    // The roof is an open chevron stroked 3 wide with no brush.
    roof.moveTo(3, 16);
    roof.lineTo(16, 4);
    roof.lineTo(29, 16);
    p.setPen(outline(kRed.darker(130), 3));
    p.setBrush(Qt::NoBrush);
    p.drawPath(roof);
    p.setPen(outline(kGrey));
    p.setBrush(QColor(0xEE, 0xEE, 0xEC));
    p.drawRect(QRectF(7, 15, 18, 13));
    p.setBrush(kFolderDark);
    p.drawRect(QRectF(13, 20, 6, 8));
    p.setBrush(kBlueLight);
    p.drawRect(QRectF(20, 18, 3.5, 3.5));
}

void pin(QPainter &p)
{
    p.setPen(outline(kGrey, 1.6));
    // The needle is drawn first, so the diamond body covers its upper end at (14,19).
    p.drawLine(QPointF(14, 19), QPointF(6, 27));
    p.setPen(outline(kRed.darker(140)));
    QRadialGradient head(QPointF(18, 9), 9);
    head.setColorAt(0, QColor(0xEF, 0x29, 0x29).lighter(140));
    head.setColorAt(1, kRed);
    p.setBrush(head);
    QPainterPath body;
    body.moveTo(9, 17);
    body.lineTo(15, 11);
    body.lineTo(21, 17);
    body.lineTo(15, 23);
    body.closeSubpath();
    p.drawPath(body);
    p.drawEllipse(QPointF(20, 10), 6.5, 6.5);
}

void bulb(QPainter &p)
{
    QRadialGradient glass(QPointF(14, 10), 12);
    glass.setColorAt(0, Qt::white);
    glass.setColorAt(0.5, kYellowLight);
    glass.setColorAt(1, kYellow);
    p.setPen(outline(QColor(0xC4, 0xA0, 0x00)));
    p.setBrush(glass);
    QPainterPath shape;
    // The glass is a circle of radius 9 at (16,12). The gradient's white centre sits up and left
    // of it, at (14,10).
    shape.addEllipse(QPointF(16, 12), 9, 9);
    p.drawPath(shape);
    p.setPen(outline(kGrey));
    p.setBrush(kGreyLight);
    // The base starts at y 20, overlapping the glass, which ends at 21. Two thread lines cross it.
    p.drawRoundedRect(QRectF(11.5, 20, 9, 7), 1.5, 1.5);
    p.setPen(outline(kGrey, 1));
    p.drawLine(QPointF(11.5, 22.5), QPointF(20.5, 22.5));
    p.drawLine(QPointF(11.5, 25), QPointF(20.5, 25));
}

void grid(QPainter &p, const QRectF &r)
{
    p.setPen(outline(kGrey));
    p.setBrush(Qt::white);
    p.drawRect(r);
    p.setPen(Qt::NoPen);
    p.setBrush(kBlueLight);
    // The header row is the top quarter, inset half a unit so the frame stroke stays visible.
    p.drawRect(QRectF(r.left() + 0.5, r.top() + 0.5, r.width() - 1, r.height() / 4));
    p.setPen(outline(kGrey, 1));
    // Three horizontal lines give four rows, and two vertical lines give three columns.
    for (int i = 1; i < 4; ++i)
        p.drawLine(QPointF(r.left(), r.top() + i * r.height() / 4),
                   QPointF(r.right(), r.top() + i * r.height() / 4));
    for (int i = 1; i < 3; ++i)
        p.drawLine(QPointF(r.left() + i * r.width() / 3, r.top()),
                   QPointF(r.left() + i * r.width() / 3, r.bottom()));
}

void circularArrow(QPainter &p, const QPointF &c, double radius, const QColor &color, bool clockwise)
{
    const QRectF box(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius);
    p.setPen(outline(color, 3));
    p.setBrush(Qt::NoBrush);
    // Angles are in degrees, counter-clockwise from 3 o'clock, and the 280° sweep leaves an 80°
    // gap. Clockwise runs from 120° to −160°, and counter-clockwise from 60° to 340°.
    const double start = clockwise ? 120 : 60;
    const double span = clockwise ? -280 : 280;
    // drawArc takes sixteenths of a degree.
    p.drawArc(box, int(start * 16), int(span * 16));
    const double end = (start + span) * kPi / 180;
    // sin is negated because y grows downward on screen.
    const QPointF tip(c.x() + radius * std::cos(end), c.y() - radius * std::sin(end));
    // The tangent is the end angle turned back 90° for clockwise travel or forward 90° otherwise.
    // forward is its unit direction, and normal is perpendicular to it.
    const double tangent = end + (clockwise ? -kPi / 2 : kPi / 2);
    const QPointF forward(std::cos(tangent), -std::sin(tangent));
    const QPointF normal(-forward.y(), forward.x());
    QPainterPath head;
    // The head's point lies 5 units ahead of the arc's end, and its base is 9 units wide.
    head.moveTo(tip + forward * 5);
    head.lineTo(tip + normal * 4.5);
    head.lineTo(tip - normal * 4.5);
    head.closeSubpath();
    p.setPen(outline(color, 1));
    p.setBrush(color);
    p.drawPath(head);
}

void windowPanes(QPainter &p)
{
    p.setPen(outline(kGrey));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(3, 5, 26, 22), 1.5, 1.5);
    p.setBrush(kBlue);
    p.drawRect(QRectF(3, 5, 26, 4.5));
    p.setBrush(QColor(0xDD, 0xEE, 0xFF));
    p.drawRect(QRectF(5, 11.5, 22, 6));
    p.setBrush(QColor(124, 148, 175));
    p.drawRect(QRectF(5, 19.5, 6, 5.5));
    p.drawRect(QRectF(13, 19.5, 6, 5.5));
    p.drawRect(QRectF(21, 19.5, 6, 5.5));
}

void letters(QPainter &p, const QRectF &r, const QString &text, const QColor &color, double pixelSize,
             bool bold)
{
    // The family is only a request; the style hint lets Qt fall back to any sans-serif face. The
    // pixel size is truncated to an integer.
    QFont font(QStringLiteral("Sans Serif"));
    font.setPixelSize(int(pixelSize));
    font.setBold(bold);
    font.setStyleHint(QFont::SansSerif);
    p.setFont(font);
    p.setPen(color);
    p.drawText(r, Qt::AlignCenter, text);
}

// Transport glyphs on a rounded blue button.
void transport(QPainter &p, int which)
{
    QLinearGradient face(QPointF(0, 4), QPointF(0, 28));
    face.setColorAt(0, kBlueLight);
    face.setColorAt(1, kBlue);
    p.setPen(outline(kBlue.darker(140)));
    p.setBrush(face);
    p.drawRoundedRect(QRectF(3, 3, 26, 26), 6, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // Draws a triangle w wide spanning y 10 to 22, with its apex at x+w when pointing right or at
    // x when pointing left.
    const auto triangle = [&](double x, double w, bool right) {
        QPolygonF t = right ? QPolygonF{QPointF(x, 10), QPointF(x + w, 16), QPointF(x, 22)}
                            : QPolygonF{QPointF(x + w, 10), QPointF(x, 16), QPointF(x + w, 22)};
        p.drawPolygon(t);
    };
    // Any `which` outside 0 to 6 leaves the button blank.
    switch (which) {
    case 0: // play
        triangle(12, 10, true);
        break;
    case 1: // stop
        p.drawRect(QRectF(11, 11, 10, 10));
        break;
    case 2: // pause
        p.drawRect(QRectF(10.5, 10, 4, 12));
        p.drawRect(QRectF(17.5, 10, 4, 12));
        break;
    case 3: // next
        triangle(10, 9, true);
        p.drawRect(QRectF(19.5, 10, 2.5, 12));
        break;
    case 4: // previous
        p.drawRect(QRectF(10, 10, 2.5, 12));
        triangle(13, 9, false);
        break;
    case 5: // forward
        triangle(8, 8, true);
        triangle(16, 8, true);
        break;
    case 6: // back
        triangle(8, 8, false);
        triangle(16, 8, false);
        break;
    }
}

} // namespace IconShapes
