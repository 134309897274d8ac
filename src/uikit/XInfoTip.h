#pragma once

#include "uikit/InfoTipLayout.h"
#include "uikit/InfoTipState.h"

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QTimer>
#include <QWidget>

#include <functional>

// The balloon tip: a borderless pop-up owned by a window that shows a short text near a
// point, over a rectangle or at the owner's bottom-left corner, after a delay or at once, and
// hides after its time-out or when the cursor leaves its rectangle. Show, Hide and the setters
// belong to the UI thread; a Show from another thread is queued to the tip's thread, as
// PostShow does. The tip must outlive every thread that posts to it.
class CXInfoTip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShowDelayMs = 700;
    static constexpr int kErrorTimeoutMs = 15000;
    static constexpr uint32_t kErrorFlags =
        MiscMFC::TipParentCorner | MiscMFC::TipAtOnce | MiscMFC::TipNoWrap;

    // `owner` is the window the tip belongs to; TipParentCorner places the tip at its corner.
    // `showDelayMs`: how long a tip without TipAtOnce waits before it appears.
    explicit CXInfoTip(QWidget *owner, int showDelayMs = kShowDelayMs);

    // Called off the tip's thread it is posted there, as PostShow does.
    void Show(const MiscMFC::InfoTipRequest &request);
    // Now: the tip goes at once; otherwise after the hide time-out. Nothing when no tip is up.
    void Hide(bool now = true);

    // Thread-safe: the request is carried out on the tip's thread.
    void PostShow(const MiscMFC::InfoTipRequest &request);
    // An error as the frame shows it, the title line then the message, at the owner's corner at
    // once for 15 s with the warning sound. The same key while that balloon is up shows nothing
    // new, so a burst of one error gives one balloon.
    static MiscMFC::InfoTipRequest errorRequest(int key, const QString &message, const QString &title);

    // Owner-set look; the frame gives the tooltip colours, the editor's font and a hand cursor.
    void setTipFont(const QFont &font) { m_font = font; }
    void setColors(const QColor &background, const QColor &text);
    void setLinkCursor(const QCursor &cursor) { m_linkCursor = cursor; }

    // Where the cursor is (screen coordinates) and how a named system sound plays; the
    // constructor gives the real cursor and sound.
    void setCursorSource(std::function<QPoint()> source) { m_cursorPos = std::move(source); }
    void setSoundPlayer(std::function<void(const QString &alias)> player) { m_playSound = std::move(player); }

    // The text shown or waiting to show; empty while no tip is up. The frame adds lines to a
    // balloon it still shows.
    QString currentText() const { return m_state.text(); }

signals:
    // A click on a tip shown with TipClickCommand; the owner runs the command.
    void commandClicked(unsigned command);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void display();
    void hideNow();
    void hideCheck();
    QRect ownerRect() const;

    MiscMFC::InfoTipState m_state;
    MiscMFC::InfoTipShape m_shape;
    QFont m_font;
    QColor m_background;
    QColor m_textColor;
    QCursor m_linkCursor{Qt::ArrowCursor};
    int m_showDelayMs;
    QTimer m_showTimer;
    QTimer m_hideTimer;
    std::function<QPoint()> m_cursorPos;
    std::function<void(const QString &)> m_playSound;
};
