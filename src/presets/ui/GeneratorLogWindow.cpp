/*
 * Adapts the generator's log interface to the program's progress-log window. Nothing is shown
 * until start; every later call goes to that window through a QPointer, which Qt clears once the
 * window is deleted, so calls before start or after the window has gone do nothing, and keepGoing
 * then reports false.
 */
#include "GeneratorLogWindow.h"

#include "uikit/DlgProgressLog.h"

#include <QPointer>

namespace Playlists {

namespace {

class LogWindow final : public GeneratorLog {
public:
    explicit LogWindow(QWidget *parent)
        : m_parent(parent)
    {}

    void start(const QString &title) override
    {
        // Each start makes a new window; one made by an earlier start is not deleted here.
        m_window = new MiscMFC::CDlgProgressLog(m_parent);
        m_window->SetAutoDelete();
        m_window->Start(title, true, m_parent);
    }
    void setProgress(int bar, int done, int total) override
    {
        if (m_window)
            m_window->SetProgress(bar, done, total);
    }
    void setStatus(const QString &text) override
    {
        if (m_window)
            m_window->SetStatusText(text);
    }
    void log(const QString &text) override
    {
        if (m_window)
            m_window->Log(text);
    }
    // A window the user closed counts as a cancel.
    bool keepGoing() override { return m_window && m_window->PumpMessage(); }
    void finish(const QString &statusText, const QString &buttonText) override
    {
        if (m_window)
            m_window->Finish(statusText, buttonText);
    }

private:
    QPointer<QWidget> m_parent;
    // Holds no ownership; it only tracks whether the window still exists.
    QPointer<MiscMFC::CDlgProgressLog> m_window;
};

} // namespace

std::unique_ptr<GeneratorLog> MakeGeneratorLogWindow(QWidget *parent)
{
    return std::make_unique<LogWindow>(parent);
}

} // namespace Playlists
