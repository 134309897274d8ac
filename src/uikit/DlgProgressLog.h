#pragma once

#include "uikit/QueuedText.h"

#include <QDialog>
#include <QTimer>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace MiscMFC {

// What Cancel does, from the dialog's state and the user's answer.
enum class CancelStep {
    Nothing,      // the user said No
    MarkFinished, // the running work is told to stop; the window stays to be read, as "Close"
    Close,
};
// `confirm` asks "Are you sure you want to cancel?" and is called only while the work runs.
CancelStep decideCancel(bool finished, bool closable, const std::function<bool()> &confirm);

// The modeless window of a long operation: two progress bars (0..255), a status line, a log and
// a Cancel button that turns into Close. The UI thread creates and runs it; workers report into
// it from any thread without ever waiting for the UI thread: progress values are atomics and the
// status text is handed over under a lock, all shown by a one-second timer; log text and the
// Restart and Finish changes travel as queued calls. The owner ends its workers before it
// deletes the dialog.
class CDlgProgressLog : public QDialog {
    Q_OBJECT
public:
    using Confirm = std::function<bool(QWidget *dialog, const QString &question)>;

    static constexpr int kTimerMs = 1000;
    static constexpr int kFull = 255;

    // Asks the user with a Yes/No message box over the dialog.
    static bool askUser(QWidget *dialog, const QString &question);

    // `confirm` asks whether a Cancel of running work is meant.
    explicit CDlgProgressLog(QWidget *parent = nullptr, Confirm confirm = &CDlgProgressLog::askUser);
    ~CDlgProgressLog() override;

    // --- UI thread
    // Shows the dialog (owned by `parent` when given) with `title`, bars at 0, the timer
    // running and the button "Cancel". A closable dialog closes at the first confirmed Cancel;
    // one that is not stays open as "Close" until the work has stopped.
    void Start(const QString &title, bool closable, QWidget *parent = nullptr);
    // Handles the events waiting; false once the user cancelled (or the dialog finished).
    // For work that runs on the UI thread between its steps.
    bool PumpMessage();
    // The dialog deletes itself when it closes; owners hold it in a QPointer, which then
    // turns null.
    void SetAutoDelete();

    // --- any thread
    // Bars to 0, timer and "Cancel" again; the log stays.
    void Restart();
    // Full bars, the status text and the button text, shown at once; the timer stops.
    void Finish(const QString &statusText, const QString &buttonText);
    // bar 0 or 1; done * 255 / total. Shown at the next timer step.
    void SetProgress(int bar, int done, int total);
    void SetStatusText(const QString &text);
    // Appends finished text (the caller supplies line breaks); never a format.
    void Log(const QString &text);
    // True once finished or cancelled: the work reads it to stop.
    bool isFinished() const { return m_finished.load(); }

    // The stored value's percentage of a full bar, as the timer shows it (tests, benches).
    static uint8_t scaled(int done, int total);

public slots:
    // Cancel, Esc and the close box.
    void reject() override;

private:
    void timerStep();
    void applyRestart();
    void applyFinish(const QString &buttonText);
    void appendToLog(const QString &text);
    void closeWindow();

    QProgressBar *m_bars[2];
    QLabel *m_status;
    QPlainTextEdit *m_log;
    QPushButton *m_button;
    QTimer m_timer;
    Confirm m_confirm;
    QueuedText m_queued;

    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_closable{true};
    std::array<std::atomic<uint8_t>, 2> m_progress{};
    std::mutex m_statusLock; // guards m_statusText
    QString m_statusText;
    bool m_autoDelete = false;
};

} // namespace MiscMFC
