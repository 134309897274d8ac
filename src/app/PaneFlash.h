#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

// Draws attention to a pane: a 4-pixel ring over the pane's border blinks every 100 ms for
// 800 ms. A transparent overlay on the frame draws it, so the user can go on working meanwhile.
// UI thread only.
class PaneFlash final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBlinkMs = 100;
    static constexpr int kDurationMs = 800;

    explicit PaneFlash(QWidget *frame);

    // `pane` is a widget inside the frame; a new flash replaces a running one.
    void flash(QWidget *pane);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void tick();

    QTimer m_timer;
    QElapsedTimer m_elapsed;
    bool m_lit = false;
};
