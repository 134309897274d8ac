#pragma once

#include "uikit/ButtonStrip.h"

#include <QAbstractButton>

namespace MiscMFC {

// A push button drawn from one column of a strip, one row per look. Only the visible pixels
// of the current image take the mouse; the hand cursor shows while the mouse is over them.
// Made by CDlgToolBar::AddButton; clicked() is its command. UI thread only.
class CButtonBitmap : public QAbstractButton {
    Q_OBJECT
public:
    CButtonBitmap(unsigned id, const ButtonStrip &strip, int column, QWidget *parent = nullptr);

    unsigned id() const { return m_id; }
    const ButtonStrip &strip() const { return m_strip; }
    ButtonLook look() const;
    int currentRow() const { return m_strip.rowFor(look()); }

    QSize sizeHint() const override { return m_strip.cell(); }

protected:
    bool hitButton(const QPoint &pos) const override;
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setHover(bool hover);

    unsigned m_id;
    ButtonStrip m_strip;
    int m_column;
    bool m_hover = false;
};

} // namespace MiscMFC
