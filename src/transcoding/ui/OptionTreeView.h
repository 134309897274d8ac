#pragma once

#include <QElapsedTimer>
#include <QMenu>
#include <QPointer>
#include <QWidget>

class CCtrlOptionTree;
class QScrollBar;

// Paints an option tree (rows of label and value, a divider, expanders, a description pane
// underneath) and forwards keys and mouse to it. Decisions live in the tree; this only shows
// them. UI thread only; the tree outlives the view.
class OptionTreeView : public QWidget {
    Q_OBJECT
public:
    static constexpr int RowHeight = 21;
    static constexpr int InfoHeight = 52;

    explicit OptionTreeView(CCtrlOptionTree *tree, QWidget *parent = nullptr);
    ~OptionTreeView() override;

    QRect rowsRect() const;
    // The value area of a drawn row, for tests and the menu position.
    QRect valueRect(int row) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool focusNextPrevChild(bool) override { return false; } // Tab moves between rows

private:
    enum class Hit { Nothing, Divider, Value, Expander, Label };
    struct HitResult {
        Hit hit = Hit::Nothing;
        int row = -1;
    };
    HitResult hitTest(const QPoint &pos) const;
    int indentOf(int row) const;
    void activate(int row);
    void showMenu(int row);
    void endNumberDrag();
    void updateScrollRange();
    void ensureSelectionVisible();
    void paintRow(QPainter &p, int row, int y);
    void paintInfo(QPainter &p);

    CCtrlOptionTree *m_tree;
    QScrollBar *m_scroll;
    QPointer<QMenu> m_menu;
    QElapsedTimer m_menuClosed;
    bool m_dividerDrag = false;
    int m_dragX = 0;
    int m_numberRow = -1; // the row whose number is being dragged
    QPoint m_dragAnchor;
};
