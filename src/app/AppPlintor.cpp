#include "AppPlintor.h"

#include "BrowseCommand.h"
#include "BrowseWith.h"
#include "InstanceChannel.h"
#include "MainFrame.h"
#include "SettingDefaults.h"
#include "media/StringIds.h"
#include "media/StringTable.h"
#include "platform/browser/PageEngine.h"
#include "platform/files/Paths.h"
#include "platform/http/CurlLibrary.h"
#include "platform/http/UserAgents.h"
#include "platform/process/Trace.h"
#include "uikit/FolderBrowser.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <utility>

namespace {

// Reports the frame's first paint: the moment the user sees a window.
class FirstPaintTrace final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            platform::trace("window painted");
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};

void traceFirstPaint(QWidget &frame)
{
    frame.installEventFilter(new FirstPaintTrace(&frame));
}

// Runs an action once, as soon as the window has finished its first paint: work that is not
// needed to show the window (listing a folder) then does not delay it or compete with it for the
// processor. A window that is not painted within the given time (started minimised) gets the
// action then. Dropped with the window.
class AfterFirstPaint final : public QObject {
public:
    AfterFirstPaint(QWidget &window, int latestMs, std::function<void()> action)
        : QObject(&window)
        , m_action(std::move(action))
    {
        window.installEventFilter(this);
        QTimer::singleShot(latestMs, this, [this] { run(); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // Queued: the paint of the children and its flush to the screen end first.
            QMetaObject::invokeMethod(this, [this] { run(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void run()
    {
        if (!m_action)
            return;
        const std::function<void()> action = std::exchange(m_action, {});
        deleteLater();
        action();
    }

    std::function<void()> m_action;
};

} // namespace

CAppPlintor::CAppPlintor(const Settings::RootPtr &settings)
    : m_settings(settings)
{
    setStopMessage([](const QString &text) {
        QMessageBox box(QMessageBox::Critical, Strings::text(StringId::AppTitle), text, QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    });
    setChannelPath(InstanceChannel::socketPath());
    m_lastRunVersion.Bind(m_settings);
    // Its owner writes the default when the id was missing; the defaults table has bound it
    // already at start-up, so this only matters for a root that skipped the table.
    if (m_browseWithSubfolders.Bind(m_settings))
        *m_browseWithSubfolders = false;
}

CAppPlintor::~CAppPlintor()
{
    ExitInstance();
}

bool CAppPlintor::InitInstance(const QString &commandLineFolder)
{
    if (!platformReady()) {
        m_showStopMessage(Strings::text(StringId::SystemResourcesWarning));
        return false;
    }
    // The downloads' agent is fixed before any thread may download.
    platform::http::ReadIEUserAgent();
    repairFolderAction();

    const bool withFolder = !commandLineFolder.isEmpty();
    m_frame = std::make_unique<CMainFrame>(m_settings, withFolder ? CMainFrame::Start::WithFolder
                                                                  : CMainFrame::Start::Normal);
    if (m_installPanes)
        m_installPanes(*m_frame);
    // The panes brought their commands: a key pressed as the window appears finds them enabled,
    // not only after the next refresh.
    m_frame->updateCommandStates();
    if (platform::traceEnabled())
        traceFirstPaint(*m_frame);
    m_frame->show();
    // Commands are carried out by the event loop, so the channel may open last: a second start
    // that finds it then finds a program that has finished starting.
    m_channel = std::make_unique<InstanceChannel>([this](const QString &command) {
        // A start without a folder asks only for the window.
        if (command.isEmpty()) {
            if (m_frame)
                m_frame->bringToFront();
            return m_frame != nullptr;
        }
        return OnDDECommand(command);
    });
    if (!m_channel->listen(m_channelPath))
        qWarning("no single-instance channel at %s: a later start waits for this program to end",
                 qPrintable(m_channelPath));
    // The folder is listed once the window shows, as a Browse command arriving then would be.
    if (withFolder)
        m_startFolder = commandLineFolder;
    if (!m_startFolder.isEmpty())
        new AfterFirstPaint(*m_frame, kStartFolderLatestMs, [this] { browseStartFolder(); });
    // Lookup engines and the download library are loaded once the window is filled, so that the
    // first Tag From Web (or lyrics, picture) lookup finds them ready instead of waiting for a
    // program and a library to load.
    new AfterFirstPaint(*m_frame, kStartFolderLatestMs, [this] {
        // Queued: the start folder's listing, begun on the same paint, is under way by then.
        QTimer::singleShot(0, m_frame.get(), [this] {
            if (FolderBrowser *browser = FolderBrowser::instance())
                browser->whenListed([this] { prepareLookups(); });
            else
                prepareLookups();
        });
    });
    return true;
}

void CAppPlintor::prepareLookups()
{
    // Nothing is loaded for a window that is closing or gone.
    if (!m_frame || m_frame->hasClosed())
        return;
    PageEngine::prepare();
    // After the engines' starts and the listing's threads: while the library loads, a thread
    // that starts waits for it.
    if (!m_downloadsAhead)
        m_downloadsAhead = std::make_unique<platform::http::curl::LoadAhead>();
}

void CAppPlintor::SetUnusableStartPath(const QString &shown, const QString &reason)
{
    m_startFolder = shown;
    m_startFolderReason = reason;
}

void CAppPlintor::browseStartFolder()
{
    const QString folder = std::exchange(m_startFolder, QString());
    const QString known = std::exchange(m_startFolderReason, QString());
    // Nothing is listed into a window that is closing or gone.
    if (folder.isEmpty() || !m_frame || m_frame->hasClosed() || !m_frame->isVisible())
        return;
    if (known.isEmpty() && OnDDECommand(BrowseCommand::format(folder)))
        return;
    // Said in the window, where the user looks for the folder, as well as on the terminal.
    const QString reason = !known.isEmpty()            ? known
                           : QFileInfo::exists(folder) ? QStringLiteral("it is not a folder")
                                                       : QStringLiteral("there is no such folder");
    qWarning("cannot open %s: %s", qPrintable(folder), qPrintable(reason));
    m_frame->ShowPathProblems(QStringLiteral("Cannot open %1: %2.").arg(folder, reason));
}

int CAppPlintor::ExitInstance()
{
    m_channel.reset(); // removes the socket: a later start becomes the running program
    return 0;
}

bool CAppPlintor::platformReady() const
{
    // Without a screen no window can be shown; without the settings folder nothing the user
    // does could be kept.
    if (!QGuiApplication::primaryScreen())
        return false;
    const QString settings = platform::settingsFolder();
    return !settings.isEmpty() && QDir().mkpath(settings);
}

void CAppPlintor::repairFolderAction()
{
    // Earlier versions registered the action differently; the first run registers it too. The
    // results do not matter here: the Options dialog reports them when the user asks.
    if (*m_lastRunVersion < SettingDefaults::kFolderActionVersion) {
        RegisterBrowseWith(false);
        RegisterBrowseWith(true);
    }
}

bool CAppPlintor::OnDDECommand(const QString &command)
{
    // A command that arrives before the start folder is listed comes after it, as it would have
    // had the folder been listed before the window showed.
    browseStartFolder();
    const std::optional<QString> written = BrowseCommand::parse(command);
    const std::optional<QString> folder = written ? BrowseCommand::checkedFolder(*written) : std::nullopt;
    if (!folder)
        return false;
    if (FolderBrowser *browser = FolderBrowser::instance()) {
        // The list takes no folder while it is being filled (a command arrives from the event
        // loop a listing runs): the folder waits for the end, as the second start was told
        // it would be opened.
        if (browser->isListing()) {
            m_handedOver.append(*folder);
            if (m_handedOver.size() == 1)
                browser->whenListed([this] { browseHandedOver(); });
        } else {
            browse(*folder);
        }
    }
    if (m_frame)
        m_frame->bringToFront();
    return true;
}

void CAppPlintor::browse(const QString &folder)
{
    if (FolderBrowser *browser = FolderBrowser::instance())
        browser->browseFolder(folder,
                              *m_browseWithSubfolders ? FolderBrowser::Depth::WithSubfolders
                                                      : FolderBrowser::Depth::Folder,
                              FolderBrowser::ListMode::Keep);
}

void CAppPlintor::browseHandedOver()
{
    while (!m_handedOver.isEmpty()) {
        FolderBrowser *browser = FolderBrowser::instance();
        // Nothing is listed into a window that is closing or gone.
        if (!browser || !m_frame || m_frame->hasClosed()) {
            m_handedOver.clear();
            return;
        }
        // Another listing began first (the start folders): wait for that one too.
        if (browser->isListing()) {
            browser->whenListed([this] { browseHandedOver(); });
            return;
        }
        // Taken before it is listed: a folder handed over during this listing joins the list.
        browse(m_handedOver.takeFirst());
    }
}
