/*
 * Runs a progress window on the UI thread while workers report into shared state: bar values in
 * atomics, the status text under a mutex, and log text through a queue that delivers to
 * appendToLog. A one-second timer copies the bars and status onto the widgets. Restart and Finish
 * reset the shared values on the caller's thread, then apply the widget changes directly or
 * through a queued call. Cancel goes through decideCancel, which may only mark the work finished,
 * so that workers polling isFinished or PumpMessage stop, before a later press closes the window.
 */
#include "uikit/DlgProgressLog.h"

#include "platform/threads/HandOff.h"
#include "uikit/ControlName.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>

namespace MiscMFC {

namespace {

constexpr const char *kQuestion = "Are you sure you want to cancel?";

// Restart and Finish touch widgets only on the dialog's thread; from any other thread they post
// the widget part as a queued call.
bool onOwnThread(const QObject *object)
{
    return QThread::currentThread() == object->thread();
}

} // namespace

CancelStep decideCancel(bool finished, bool closable, const std::function<bool()> &confirm)
{
    // Traces: running and No gives Nothing; running, Yes and not closable gives MarkFinished;
    // running, Yes and closable gives Close; already finished gives Close without asking.
    if (!finished && !confirm())
        return CancelStep::Nothing;
    if (!closable && !finished)
        return CancelStep::MarkFinished;
    return CancelStep::Close;
}

bool CDlgProgressLog::askUser(QWidget *dialog, const QString &question)
{
    return QMessageBox::question(dialog, dialog->windowTitle(), question, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

CDlgProgressLog::CDlgProgressLog(QWidget *parent, Confirm confirm)
    : QDialog(parent)
    , m_confirm(std::move(confirm))
    , m_queued(this, [this](const QString &text) { appendToLog(text); })
{
    setWindowTitle(QStringLiteral("In progress..."));
    setModal(false);
    m_status = new QLabel(QStringLiteral("Ready"), this);
    m_status->setObjectName(ControlName(1201));
    m_bars[0] = new QProgressBar(this);
    m_bars[0]->setObjectName(ControlName(1199));
    m_bars[1] = new QProgressBar(this);
    m_bars[1]->setObjectName(ControlName(1202));
    for (QProgressBar *bar : m_bars) {
        bar->setRange(0, kFull);
        bar->setValue(0);
        bar->setTextVisible(false);
    }
    m_log = new QPlainTextEdit(this);
    m_log->setObjectName(ControlName(1200));
    m_log->setReadOnly(true);
    m_log->setUndoRedoEnabled(false); // an undo record per append would only cost memory
    m_button = new QPushButton(QStringLiteral("Cancel"), this);
    m_button->setObjectName(ControlName(2));
    m_button->setAutoDefault(false);
    connect(m_button, &QPushButton::clicked, this, &CDlgProgressLog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_status, 1);
    buttons->addWidget(m_button);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_bars[0]);
    layout->addWidget(m_bars[1]);
    layout->addLayout(buttons);
    layout->addWidget(m_log, 1);
    resize(440, 260);

    m_timer.setInterval(kTimerMs);
    connect(&m_timer, &QTimer::timeout, this, &CDlgProgressLog::timerStep);
}

CDlgProgressLog::~CDlgProgressLog() = default;

void CDlgProgressLog::Start(const QString &title, bool closable, QWidget *parent)
{
    if (parent && parent != parentWidget())
        setParent(parent, windowFlags() | Qt::Dialog);
    setWindowTitle(title);
    m_closable.store(closable);
    m_progress[0].store(0);
    m_progress[1].store(0);
    m_finished.store(false);
    applyRestart();
    show();
    // repaint draws at once, before control returns to the event loop, so the window appears even
    // when work starts on the UI thread straight after.
    repaint();
}

void CDlgProgressLog::Restart()
{
    m_progress[0].store(0);
    m_progress[1].store(0);
    m_finished.store(false);
    if (onOwnThread(this))
        applyRestart();
    else
        QMetaObject::invokeMethod(this, platform::handOff([this] { applyRestart(); }), Qt::QueuedConnection);
}

void CDlgProgressLog::applyRestart()
{
    // The values were reset by the caller; a Cancel the user gave since then stays given.
    m_button->setText(m_finished.load() ? QStringLiteral("Close") : QStringLiteral("Cancel"));
    m_timer.start();
}

void CDlgProgressLog::Finish(const QString &statusText, const QString &buttonText)
{
    SetStatusText(statusText);
    m_progress[0].store(kFull);
    m_progress[1].store(kFull);
    m_finished.store(true);
    if (onOwnThread(this))
        applyFinish(buttonText);
    else
        QMetaObject::invokeMethod(this, platform::handOff([this, buttonText] { applyFinish(buttonText); }),
                                  Qt::QueuedConnection);
}

void CDlgProgressLog::applyFinish(const QString &buttonText)
{
    // The log written before Finish shows with the final state.
    m_queued.deliverAll();
    m_button->setText(buttonText);
    // One last step puts the full bars and the final status on screen before the timer stops;
    // without it they would wait for a timer that no longer fires.
    timerStep();
    m_timer.stop();
}

uint8_t CDlgProgressLog::scaled(int done, int total)
{
    // A total of 0 or less has no share to show; negative or excess counts stay inside the bar.
    if (total <= 0)
        return 0;
    // The 64-bit product keeps done times 255 from overflowing. For example, 3 of 4 gives 765 / 4
    // = 191, 10 of 4 is clamped to 4 and gives 255, and -5 gives 0.
    const int64_t value = int64_t(std::clamp(done, 0, total)) * kFull / total;
    return uint8_t(value);
}

void CDlgProgressLog::SetProgress(int bar, int done, int total)
{
    // Any other bar number is reported and ignored, since m_progress has only two slots.
    if (bar != 0 && bar != 1) {
        qWarning("progress log: no bar %d", bar);
        return;
    }
    m_progress[size_t(bar)].store(scaled(done, total));
}

void CDlgProgressLog::SetStatusText(const QString &text)
{
    const std::lock_guard<std::mutex> hold(m_statusLock);
    m_statusText = text;
}

void CDlgProgressLog::Log(const QString &text)
{
    // The caller's "\r\n" ends a line; the log keeps plain line breaks.
    QString lines = text;
    // For example "a\r\nb\r\n" becomes "a\nb\n"; a lone "\r" is kept.
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    m_queued.add(lines);
}

void CDlgProgressLog::appendToLog(const QString &text)
{
    // Appended at the end, never rewritten: the cost of a line does not grow with the log.
    QScrollBar *scroll = m_log->verticalScrollBar();
    QTextCursor end(m_log->document());
    end.movePosition(QTextCursor::End);
    // One edit for the whole piece: the layout then follows once, not once per line.
    end.beginEditBlock();
    end.insertText(text);
    end.endEditBlock();
    scroll->setValue(scroll->maximum());
}

void CDlgProgressLog::timerStep()
{
    // Bar 1 first, then bar 0, each only when it shows another value.
    for (int bar : {1, 0}) {
        const int value = m_progress[size_t(bar)].load();
        if (m_bars[bar]->value() != value)
            m_bars[bar]->setValue(value);
    }
    QString status;
    {
        const std::lock_guard<std::mutex> hold(m_statusLock);
        // The text is copied under the lock and compared outside it, so a worker's SetStatusText
        // waits only for the copy.
        status = m_statusText;
    }
    if (m_status->text() != status)
        m_status->setText(status);
}

bool CDlgProgressLog::PumpMessage()
{
    QCoreApplication::processEvents();
    // processEvents may run reject, so the flag is read after it.
    return !m_finished.load();
}

void CDlgProgressLog::SetAutoDelete()
{
    m_autoDelete = true;
}

void CDlgProgressLog::reject()
{
    const bool finished = m_finished.load();
    const CancelStep step = decideCancel(finished, m_closable.load(),
                                         [this] { return m_confirm(this, QLatin1String(kQuestion)); });
    switch (step) {
    case CancelStep::Nothing:
        return;
    case CancelStep::MarkFinished:
        // Running work learns of the cancel through this flag (isFinished, PumpMessage); the
        // window stays open to be read.
        m_finished.store(true);
        m_button->setText(QStringLiteral("Close"));
        return;
    case CancelStep::Close:
        closeWindow();
        return;
    }
}

void CDlgProgressLog::closeWindow()
{
    m_timer.stop();
    QDialog::reject(); // hides
    // deleteLater waits for the event loop, so the dialog outlives the click or key handler that
    // is calling reject.
    if (m_autoDelete)
        deleteLater();
}

} // namespace MiscMFC
