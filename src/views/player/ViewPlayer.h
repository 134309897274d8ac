#pragma once

#include "PlayerController.h"
#include "PlayerSkin.h"
#include "platform/process/HookTable.h"
#include "settings/VarMap.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class PlayerBar;
class QMenu;
class QToolBar;

// One player window: the band in the main window's tool bar area, or the stand-alone window
// that floats on top and turns into a vertical bar at a screen edge. It paints the skin, the
// title, the time and the progress, fades its buttons and turns clicks into player commands.
// UI thread only.
class CViewPlayer final : public QWidget {
    Q_OBJECT
public:
    CViewPlayer(PlayerBar &bar, bool standAlone, QWidget *parent = nullptr);

    const QString &titleText() const { return m_title; }
    // The tooltip of an element as the bar shows it.
    QString toolTipOf(int element) const;

    void setTitle(const QString &title);
    void UpdateProgress(int64_t position, int64_t duration, bool full);
    // Element 11: the large skin becomes small and the small one large.
    void toggleMinimized();
    // Runs the click action of an element as a release over it would.
    void clickElement(int element, QPoint at);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void updateHit(QPoint point, bool pressed);
    void stepFades();
    void showMenu(QPoint globalAt);
    void paintButtons(class QPainter &painter, const QRegion &clip);
    bool nearGrip(QPoint point) const;
    // The skin's picture, drawn again when the skin changes.
    const QImage &currentArt();

    PlayerBar &m_bar;
    const bool m_standAlone;
    PlayerSkin m_skin;
    PlayerProgress m_progress;
    PlayerFades m_fades;
    QString m_title;
    QImage m_art;
    int m_artSkin = 0;
    int m_hot = -1;
    int m_captured = -1;
    bool m_pressed = false;
    QTimer m_fadeTimer;
    QElapsedTimer m_menuClosed;
    // Moving or resizing the stand-alone window.
    enum class Drag { None, Move, Resize } m_drag = Drag::None;
    QRect m_pressRect;
    QPoint m_grab;
    bool m_pressHorizontal = true;
};

// The two player windows, which of them is active, their settings (5003 to 5010), the 50-ms
// timer, the menu, and the window side of the controller. UI thread only, except post().
class PlayerBar final : public QObject, public PlayerDisplay {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void(const QString &)> showError; // the "Failed To Play" balloon
        std::function<void()> customizeTitle;
        std::function<void()> raiseMainWindow;

        // Every member once (HookTable): the start-up must fill the required ones.
        static constexpr auto table()
        {
            using namespace HookTable;
            // One entry a line, so that a new member's entry merges as a line of its own.
            // clang-format off
            return list<Hooks>(
                required("showError", &Hooks::showError),
                required("customizeTitle", &Hooks::customizeTitle),
                required("raiseMainWindow", &Hooks::raiseMainWindow));
            // clang-format on
        }
    };

    PlayerBar(PlayerController &controller, const Settings::RootPtr &settings, QWidget *mainWindow);
    ~PlayerBar() override;

    PlayerController &controller() { return m_controller; }
    Settings::RootPtr settings() const;
    Hooks &hooks() { return m_hooks; }
    // The band's tool bar, for the main window to place.
    QToolBar *band() const { return m_band; }
    CViewPlayer *standAlonePlayer() const { return m_standAlonePlayer; }
    CViewPlayer *active() const;
    bool remainingTime() const;
    void setRemainingTime(bool on);

    // Applies settings 5008 to 5010 once the main window shows the band.
    void InitBar();
    void ToggleBar();
    bool IsBarVisible() const;
    void setBandHeight(int height);
    // The context menu's entries with their check marks.
    QMenu *buildMenu(QWidget *parent);

    // PlayerDisplay
    void setTitle(const QString &title) override;
    void showProgress(int64_t position, int64_t duration, bool full) override;
    void setTicking(bool on) override;
    void showOpenError(const QString &text) override;
    void toggleStandAlone() override;
    void customizeTitle() override;
    void post(std::function<void()> call) override;

private:
    void createStandAlone();

    PlayerController &m_controller;
    Settings::RootPtr m_settings;
    QPointer<QWidget> m_mainWindow;
    Hooks m_hooks;
    QToolBar *m_band = nullptr;
    CViewPlayer *m_bandPlayer = nullptr;
    CViewPlayer *m_standAlonePlayer = nullptr; // made at the first switch to it
    bool m_standAloneActive = false;
    QTimer m_tick;
};
