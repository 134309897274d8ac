#pragma once

#include "uikit/ButtonStrip.h"

#include <QColor>
#include <QList>
#include <QWidget>

namespace MiscMFC {

class CButtonBitmap;

// A borderless child bar of bitmap buttons in a row, each with its tool tip. It grows to the
// left as buttons are added and is placed by its bottom-right corner, so it can sit against a
// field's edge whatever it holds. Starts hidden and 0 x 0. UI thread only.
class CDlgToolBar : public QWidget {
    Q_OBJECT
public:
    // `spacing`: the pixels between buttons and at the bar's ends.
    explicit CDlgToolBar(QWidget *parent, int spacing = 0);

    // The bar's own background; without one it shows its parent's.
    void setBackground(const QColor &colour);

    // Adds a button in the rightmost slot showing `column` of `strip`. A null strip, or a 0
    // width or height, takes the previous button's; a strip's cell is width x height and
    // `transparent` its see-through colour (invalid: only alpha counts). Shows the bar.
    CButtonBitmap *AddButton(unsigned id, const QString &tooltip, int column, const QImage &strip, int width,
                             int height, const QColor &transparent = QColor());

    // Bottom-right corner to (x, y) in the parent's coordinates and shown; x or y below 1 hides.
    void MoveTo(int x, int y);
    // Shows or hides one button and closes the row up again.
    void ShowButton(unsigned id, bool show);

    CButtonBitmap *button(unsigned id) const;

signals:
    // A button was clicked.
    void command(unsigned id);

private:
    QList<CButtonBitmap *> m_buttons; // in the order added, children of the bar
    int m_spacing;
};

} // namespace MiscMFC
