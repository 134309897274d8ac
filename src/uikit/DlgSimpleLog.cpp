/*
 * Keeps a tool window with a read-only log, made on first use, that lines from any thread reach in
 * order. AddLine queues text, and the queue calls append on the object's thread, which creates and
 * shows the window if needed and writes at the end. Closing the window or choosing Clear empties
 * both the log and any text still queued. One instance can be registered in an atomic global for
 * other code to print into.
 */
#include "uikit/DlgSimpleLog.h"

#include "uikit/ControlName.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

#include <atomic>

namespace MiscMFC {

namespace {

std::atomic<CDlgSimpleLog *> g_macrosOutput{nullptr};

// The tool window: its close box hides it and empties its log rather than destroying it.
class SimpleLogWindow final : public QWidget {
public:
    SimpleLogWindow(QWidget *owner, std::function<void()> onClose)
        : QWidget(owner, Qt::Tool)
        , m_onClose(std::move(onClose))
    {}

protected:
    void closeEvent(QCloseEvent *event) override
    {
        // Runs clear, so a closed window comes back empty when the next line shows it.
        m_onClose();
        event->accept(); // hides: the window is not deleted on close
    }

private:
    std::function<void()> m_onClose;
};

QFont logFont()
{
    QFont font(QStringLiteral("Courier New"), 8);
    font.setStyleHint(QFont::TypeWriter);
    // QFontInfo reports the font actually matched; when that is not fixed-pitch, the system's
    // fixed font at 8 points is used instead.
    if (!QFontInfo(font).fixedPitch()) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSize(8);
    }
    return font;
}

} // namespace

CDlgSimpleLog::CDlgSimpleLog(const QString &title, QObject *parent)
    : QObject(parent)
    , m_title(title)
    , m_queued(this, [this](const QString &text) { append(text); })
{}

CDlgSimpleLog::~CDlgSimpleLog()
{
    CDlgSimpleLog *self = this;
    // Clears the registration only while it still points at this log, leaving any other registered
    // log untouched.
    g_macrosOutput.compare_exchange_strong(self, nullptr);
    // The window's parent is the owner window, not this object, so it is deleted here; the
    // QPointer is null if the owner has already deleted it.
    delete m_window.data();
}

void CDlgSimpleLog::EnsureWindow()
{
    if (m_window)
        return;
    auto *window = new SimpleLogWindow(m_owner, [this] { clear(); });
    window->setObjectName(QStringLiteral("SimpleLogWindow"));
    window->setWindowTitle(m_title);
    // Showing the window does not take the focus from the window the user works in.
    window->setAttribute(Qt::WA_ShowWithoutActivating);

    auto *menu = new QMenuBar(window);
    // The two commands sit at the right end of the bar, as a corner widget would place them.
    auto *commands = new QMenuBar(menu);
    QAction *clearAction = commands->addAction(QStringLiteral("Clear"));
    clearAction->setObjectName(QStringLiteral("Clear"));
    QAction *copyAction = commands->addAction(QStringLiteral("Copy"));
    copyAction->setObjectName(QStringLiteral("Copy"));
    menu->setCornerWidget(commands, Qt::TopRightCorner);

    m_log = new QPlainTextEdit(window);
    m_log->setObjectName(ControlName(111));
    m_log->setReadOnly(true);
    m_log->setUndoRedoEnabled(false);
    m_log->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_log->setFont(logFont());
    connect(clearAction, &QAction::triggered, this, &CDlgSimpleLog::clear);
    connect(copyAction, &QAction::triggered, this,
            [this] { QGuiApplication::clipboard()->setText(m_log->toPlainText()); });

    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(menu);
    layout->addWidget(m_log);

    const QScreen *screen = m_owner ? m_owner->screen() : QGuiApplication::primaryScreen();
    const QRect desktop = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // Placed 400 from the right edge and 200 below the top of the owner's screen. For example, an
    // available area of 1920 by 1040 at the origin puts it at (1520, 200), 300 by 200 in size.
    window->setGeometry(desktop.left() + desktop.width() - 400, desktop.top() + 200, kWidth, kHeight);
    m_window = window;
}

void CDlgSimpleLog::AddLine(const QString &text)
{
    m_queued.add(text + QLatin1Char('\n'));
}

void CDlgSimpleLog::append(const QString &text)
{
    EnsureWindow();
    if (m_window->isHidden())
        m_window->show();
    QScrollBar *scroll = m_log->verticalScrollBar();
    QTextCursor end(m_log->document());
    end.movePosition(QTextCursor::End);
    // One edit for the whole piece: the layout then follows once, not once per line.
    end.beginEditBlock();
    end.insertText(text);
    end.endEditBlock();
    scroll->setValue(scroll->maximum());
}

void CDlgSimpleLog::clear()
{
    // Discarding queued text keeps lines added before the clear from reappearing after it; m_log
    // is null until the window has been made.
    m_queued.discard();
    if (m_log)
        m_log->clear();
}

void CDlgSimpleLog::setMacrosOutput(CDlgSimpleLog *log)
{
    g_macrosOutput.store(log);
}

CDlgSimpleLog *CDlgSimpleLog::macrosOutput()
{
    return g_macrosOutput.load();
}

} // namespace MiscMFC
