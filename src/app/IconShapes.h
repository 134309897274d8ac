#pragma once

#include <QColor>
#include <QList>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QString>

// The shapes the program's pictures are made of, drawn on a 32 x 32 grid (the painter scales
// it): pages, folders, notes, tags, arrows, badges and the like, in one palette of ours.
namespace IconShapes {

constexpr QColor kBlue(0x34, 0x65, 0xA4);
constexpr QColor kBlueLight(0x72, 0x9F, 0xCF);
constexpr QColor kGreen(0x4E, 0x9A, 0x06);
constexpr QColor kGreenLight(0x8A, 0xE2, 0x34);
constexpr QColor kRed(0xCC, 0x00, 0x00);
constexpr QColor kOrange(0xF5, 0x79, 0x00);
constexpr QColor kYellow(0xED, 0xD4, 0x00);
constexpr QColor kYellowLight(0xFC, 0xE9, 0x4F);
constexpr QColor kFolder(0xE9, 0xB9, 0x6E);
constexpr QColor kFolderDark(0x8F, 0x59, 0x02);
constexpr QColor kInk(0x2E, 0x34, 0x36);
constexpr QColor kGrey(0x55, 0x57, 0x53);
constexpr QColor kGreyLight(0xBA, 0xBD, 0xB6);
constexpr QColor kPaperEdge(0x88, 0x8A, 0x85);
constexpr QColor kPurple(0x75, 0x50, 0x7B);

QPen outline(const QColor &color, double width = 1.0);
void page(QPainter &p, const QRectF &r);
void textLines(QPainter &p, const QRectF &r, int count, const QColor &color = kGreyLight);
void folder(QPainter &p, const QRectF &r, const QColor &color = kFolder);
// Two beamed eighth notes; `at` is the left note head's centre.
void note(QPainter &p, const QPointF &at, double scale, const QColor &color = kBlue);
void tag(QPainter &p, const QRectF &r, const QColor &color = kOrange);
void globe(QPainter &p, const QPointF &c, double radius);
void disc(QPainter &p, const QPointF &c, double radius);
void star(QPainter &p, const QPointF &c, double radius, const QColor &color = kYellow);
void gear(QPainter &p, const QPointF &c, double radius, const QColor &color = kGrey);
void arrow(QPainter &p, const QPointF &from, const QPointF &to, const QColor &color = kGreen,
           double width = 3.0);
// A round badge, by default in the bottom-right corner, carrying a sign.
enum class Sign { Plus, Minus, Check, Cross, Info };
void badge(QPainter &p, Sign sign, const QColor &color, const QPointF &c = QPointF(24, 24),
           double radius = 6.5);
void floppy(QPainter &p, const QRectF &r, const QColor &color = kBlue);
void listRows(QPainter &p, const QRectF &r, const QList<bool> &selected);
void trash(QPainter &p, const QRectF &r);
void magnifier(QPainter &p, const QPointF &c, double radius);
void pencil(QPainter &p, const QPointF &tip, const QPointF &end);
void picture(QPainter &p, const QRectF &r);
void house(QPainter &p);
void pin(QPainter &p);
void bulb(QPainter &p);
void grid(QPainter &p, const QRectF &r);
void circularArrow(QPainter &p, const QPointF &c, double radius, const QColor &color, bool clockwise);
void windowPanes(QPainter &p);
void letters(QPainter &p, const QRectF &r, const QString &text, const QColor &color, double pixelSize,
             bool bold = true);
// The player's buttons: 0 play, 1 stop, 2 pause, 3 next, 4 previous, 5 forward, 6 back.
void transport(QPainter &p, int which);

} // namespace IconShapes
