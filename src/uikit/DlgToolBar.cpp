/*
 * Builds a floating bar of bitmap buttons that grows by one cell per AddButton, with ToolBarLayout
 * working out the bar and button rectangles. Each button's click becomes command(id). Buttons keep
 * their insertion order, which ShowButton relies on when it repacks them.
 */
#include "uikit/DlgToolBar.h"

#include "uikit/ButtonBitmap.h"
#include "uikit/ToolBarLayout.h"

namespace MiscMFC {

CDlgToolBar::CDlgToolBar(QWidget *parent, int spacing)
    : QWidget(parent)
    , m_spacing(spacing)
{
    // Empty and hidden until the first button gives it a size.
    setGeometry(0, 0, 0, 0);
    hide();
}

void CDlgToolBar::setBackground(const QColor &colour)
{
    QPalette look = palette();
    look.setColor(QPalette::Window, colour);
    setPalette(look);
    // An invalid colour turns background filling off, so the parent shows through.
    setAutoFillBackground(colour.isValid());
}

CButtonBitmap *CDlgToolBar::AddButton(unsigned id, const QString &tooltip, int column, const QImage &strip,
                                      int width, int height, const QColor &transparent)
{
    const CButtonBitmap *previous = m_buttons.isEmpty() ? nullptr : m_buttons.last();
    if (previous) {
        // A size of 0 takes the previous button's cell size; a null strip reuses the previous
        // strip and its cell size, ignoring the size given.
        if (width == 0)
            width = previous->strip().cell().width();
        if (height == 0)
            height = previous->strip().cell().height();
    }
    // Buttons after the first share its strip unless given one of their own.
    const ButtonStrip shared = strip.isNull() && previous
                                   ? previous->strip()
                                   : ButtonStrip(strip, QSize(width, height), transparent);

    const ToolBarLayout::Growth growth = ToolBarLayout::addButton(geometry(), m_spacing, shared.cell());
    setGeometry(growth.bar);
    raise();
    show();

    auto *button = new CButtonBitmap(id, shared, column, this);
    button->setGeometry(growth.button);
    button->setToolTip(tooltip);
    button->show();
    connect(button, &CButtonBitmap::clicked, this, [this, id] { emit command(id); });
    m_buttons.append(button);
    return button;
}

void CDlgToolBar::MoveTo(int x, int y)
{
    const std::optional<QPoint> topLeft = ToolBarLayout::placed(size(), x, y);
    if (!topLeft) {
        hide();
        return;
    }
    move(*topLeft);
    raise();
    show();
}

void CDlgToolBar::ShowButton(unsigned id, bool show)
{
    QList<QRect> rects;
    QList<bool> visible;
    for (CButtonBitmap *button : m_buttons) {
        // Every button with this id changes; button() finds only the first one.
        if (button->id() == id)
            button->setVisible(show);
        rects.append(button->geometry());
        visible.append(!button->isHidden());
    }
    // Geometries and visibility are gathered in button order; the rects, as relayout leaves them,
    // go back onto the buttons by the same index.
    setGeometry(ToolBarLayout::relayout(geometry(), m_spacing, rects, visible));
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setGeometry(rects[i]);
    raise();
    // Qualified because the parameter show hides the member function.
    QWidget::show();
}

CButtonBitmap *CDlgToolBar::button(unsigned id) const
{
    for (CButtonBitmap *button : m_buttons) {
        if (button->id() == id)
            return button;
    }
    return nullptr;
}

} // namespace MiscMFC
