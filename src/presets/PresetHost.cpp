#include "PresetHost.h"

#include "FindReplaceSettings.h"
#include "GeneratorLog.h"
#include "GeneratorSettings.h"
#include "MacroForm.h"

#include "actions/QueueThread.h"
#include "media/MediaFile.h"
#include "media/OperationServices.h"

#include <QCoreApplication>
#include <QSet>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace Presets {

namespace {
std::atomic<Host *> g_host{nullptr};
std::atomic<CQueueThread *> g_queue{nullptr};

// One lock and one wake-up for every waiting UI call: calls are rare (a step that touches a
// window), and a refusal must wake them all.
std::mutex g_uiCallMutex;
std::condition_variable g_uiCallDone;
bool g_refuseUiCalls = false; // guarded by g_uiCallMutex

void warnUnavailable(const char *what)
{
    qWarning("a preset step needs %s, which this build does not offer yet; the step did nothing", what);
}
} // namespace

// --- tools of later layers

QString Host::confirmationText(const PPtr &node)
{
    QString text;
    if (node)
        node->GetConfirmationText(text);
    return text;
}

int Host::runForm(const PPtr &form, CMediaFile *file, const PPtr &top)
{
    return MacroForm().RunForm(form, file, top);
}

bool Host::confirmFindReplace(const PPtr &node, bool *selectedOnly)
{
    FindReplaceSettings settings;
    QString text = node ? node->snapshot().expression : QString();
    settings.Exchange(text, false);
    *selectedOnly = settings.m_selectedOnly != 0;
    return settings.ConfirmRename(
        [this](const QString &question) { return confirm(question, Icon::Question); });
}

bool Host::findReplace(const PPtr &node, CMediaFile *file)
{
    FindReplaceSettings settings;
    QString text = node ? node->snapshot().expression : QString();
    settings.Exchange(text, false);
    return settings.Apply(file, nullptr);
}

void Host::openPlaylist(const QString &)
{
    warnUnavailable("playlist reading");
}

void Host::generatePlaylists(const QString &parameters)
{
    Playlists::GeneratorSettings settings;
    QString text = parameters;
    settings.Exchange(text, false);
    QList<CMediaFile *> files = listedFiles();
    if (settings.m_selectedOnly) {
        // The selected rows in row order, as the file list shows them.
        const QList<CMediaFile *> selection = editorSelection();
        const QSet<CMediaFile *> chosen(selection.begin(), selection.end());
        files.removeIf([&chosen](CMediaFile *file) { return !chosen.contains(file); });
    }
    const std::unique_ptr<Playlists::GeneratorLog> log = Playlists::MakeGeneratorLog();
    if (settings.Generate(files, *log) == Playlists::GeneratorSettings::InvalidLocation)
        message(QStringLiteral("Invalid Path"));
}

bool Host::findAudioCd()
{
    warnUnavailable("audio CD access");
    return false;
}

void Host::convert(const QString &, bool, const QList<CMediaFile *> &)
{
    warnUnavailable("conversion");
}

// --- registration

void SetHost(Host *host)
{
    g_host = host;
}

Host *GetHost()
{
    return g_host;
}

void SetQueue(CQueueThread *queue)
{
    g_queue = queue;
}

CQueueThread *GetQueueOrNull()
{
    return g_queue;
}

CQueueThread &GetQueue()
{
    CQueueThread *queue = g_queue;
    return queue ? *queue : CQueueThread::instance();
}

bool CallOnUiThread(const std::function<void()> &call)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        call();
        return true;
    }
    enum class Stage { Waiting, Running, Done, Abandoned };
    // Posted under the lock, which the wait below releases: the UI thread takes the lock before
    // it touches anything of the call, so that it sees everything made here.
    std::unique_lock lock(g_uiCallMutex);
    if (g_refuseUiCalls)
        return false;
    auto stage = std::make_shared<Stage>(Stage::Waiting);
    // `call` lives on this worker's stack: the UI thread runs it only while the worker still
    // waits, and the worker abandons only a call that has not started.
    QMetaObject::invokeMethod(
        app,
        [stage, &call] {
            {
                std::lock_guard lock(g_uiCallMutex);
                if (*stage == Stage::Abandoned)
                    return;
                *stage = Stage::Running;
            }
            call();
            std::lock_guard lock(g_uiCallMutex);
            *stage = Stage::Done;
            g_uiCallDone.notify_all();
        },
        Qt::QueuedConnection);
    g_uiCallDone.wait(lock,
                      [&] { return *stage == Stage::Done || (*stage == Stage::Waiting && g_refuseUiCalls); });
    if (*stage == Stage::Done)
        return true;
    *stage = Stage::Abandoned;
    return false;
}

void RefuseUiCalls(bool refuse)
{
    {
        std::lock_guard lock(g_uiCallMutex);
        g_refuseUiCalls = refuse;
        g_uiCallDone.notify_all();
    }
    // A worker waiting for its form is a worker waiting for the UI thread too.
    if (refuse)
        MacroForm().Close();
    else
        MacroForm().Reopen();
}

// --- the queue

class QueueRunner final : public OperationServices::PresetRunner {
public:
    void run(const PPtr &preset, CMediaFile *file) override
    {
        if (preset)
            preset->Run(preset, file, preset);
    }
};

namespace {
QueueRunner &queueRunner()
{
    static QueueRunner runner;
    return runner;
}
} // namespace

void RegisterQueueRunner()
{
    OperationServices::setPresetRunner(&queueRunner());
}

void UnregisterQueueRunner()
{
    if (OperationServices::presetRunner() == &queueRunner())
        OperationServices::setPresetRunner(nullptr);
}

void RunOverFiles(const PPtr &node, bool selectedOnly)
{
    Host *host = GetHost();
    if (!node || !host)
        return;
    const QList<CMediaFile *> files = selectedOnly ? host->editorSelection() : host->listedFiles();
    CQueueThread &queue = GetQueue();
    for (CMediaFile *file : files) {
        if (file)
            queue.QueuePreset(file, node, false);
    }
}

} // namespace Presets
