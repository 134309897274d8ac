#pragma once

#include <QPoint>
#include <QRect>

// How fast the file list scrolls while something is dragged near its edges, without a widget.
// The list scrolls only once the pointer is within 70 pixels of an edge and still moving towards
// it, faster the nearer it gets, and speeds change smoothly from tick to tick. UI thread only.
class AutoScrollSpeed {
public:
    static constexpr int kMargin = 70;
    static constexpr int kTickMs = 100;

    struct Speed {
        int x = 0; // pixels a tick
        int y = 0; // half rows a tick
        bool isZero() const { return x == 0 && y == 0; }
    };

    // `area` is the list's client area below the header.
    void start(const QRect &area, QPoint pointer);
    // One tick with the pointer at `pointer`: the smoothed speed.
    Speed tick(QPoint pointer);

private:
    static int raw(int distance, int lastMove);

    QRect m_inner;
    Speed m_speed;
    QPoint m_lastMove;
    QPoint m_lastPos;
};
