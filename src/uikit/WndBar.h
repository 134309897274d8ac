#pragma once

#include <QDockWidget>

class QMainWindow;

// A bar that docks on any side of the main window, floats, and closes with its close button,
// hosting one child (the preset and favourites panels). The child's minimum and maximum sizes
// bound the bar. Its place, docked size and floating state are part of the main window's saved
// state (the bar's object name keys it), also for a bar made after that state was restored.
// UI thread only.
class CWndBar : public QDockWidget {
    Q_OBJECT
public:
    // The docked height (top, bottom) or width (left, right) of a bar the saved state does not
    // know; also the floating size.
    static constexpr int kDefaultSize = 200;

    explicit CWndBar(QWidget *parent = nullptr);

    // Docks the bar in `frame` at `area` with `child` (may be null, then SetChild later). The
    // id names the bar in the saved state: one id per bar. False without a frame.
    bool Create(QMainWindow *frame, QWidget *child, const QString &title, unsigned id,
                Qt::DockWidgetArea area = Qt::LeftDockWidgetArea);
    void SetChild(QWidget *child);

    static QString objectNameFor(unsigned id);
};
