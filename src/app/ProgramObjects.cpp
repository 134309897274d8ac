#include "ProgramObjects.h"

#include "ProgramExpressions.h"
#include "actions/QueueThread.h"
#include "expressions/FileNameParser.h"
#include "expressions/MediaDynamicString.h"
#include "media/MediaFileMap.h"
#include "media/MediaServices.h"
#include "media/OperationServices.h"
#include "platform/threads/Sync.h"
#include "presets/PresetHost.h"
#include "settings/SettingIds.h"
#include "web/WebFinders.h"

// The order below is the start-up order. Places marked "later" belong to layers that are not
// built yet; each creates its object there and cleans it up at the mirrored place in the
// destructor.
ProgramObjects::ProgramObjects(const Settings::RootPtr &settings)
    : m_settings(settings)
{
    // later: the Tag From Web source list (web layer), empty.
    // The balloon tip, the rebar and the toolbar are window objects: the main frame makes them.
    // The file list's column layout: the attribute and the width of each column (settings 3002
    // and 3001), created empty when the settings held none of the right type.
    if (m_settings) {
        m_settings->Get(SettingIds::ColumnFields);
        m_settings->Get(SettingIds::ColumnWidths);
    }
    // later: the playback engine and the two player windows (player).
    m_playerTitleExpression = std::make_unique<CMediaDynamicString>();
    // later: the converter's request queue (transcoding layer), empty.
    m_files = &CMediaFileMap::instance();
    m_expressions = std::make_unique<ProgramExpressions>();
    OperationServices::setExpressions(m_expressions.get());
    // The process-wide lock exists before any second thread does.
    platform::processLock();
    // The application object comes next; main() creates it once these objects exist.
    WebFinder::CLyricsFinder::Hooks lyricsHooks;
    lyricsHooks.report = [this](int stringId) {
        if (m_hooks.reportError)
            m_hooks.reportError(stringId);
    };
    m_webFinders = std::make_unique<WebFinder::WebFinders>(std::move(lyricsHooks));
    WebFinder::setFinders(m_webFinders.get());
    FileNameSuggestions::install();
    // The queue's preset actions run presets through the presets layer.
    Presets::RegisterQueueRunner();
    // later: the macro form and its output window, the menu-preset map (presets layer); the
    // preset trees are made on first use.
    m_queue = &CQueueThread::instance(); // its workers start with the first queued action
    // The queue outlives these objects: a start after an earlier one's stop takes work again.
    m_queue->Restart();
    Presets::RefuseUiCalls(false);
    m_queue->registerAsActions();
}

ProgramObjects::~ProgramObjects()
{
    stopWorkers();
    if (MediaServices::actions() == m_queue)
        MediaServices::setActions(nullptr);
    // later: the presets objects, in the reverse of their creation.
    Presets::UnregisterQueueRunner();
    FileNameSuggestions::uninstall();
    // The workers that asked the finders have ended above.
    if (WebFinder::finders() == m_webFinders.get())
        WebFinder::setFinders(nullptr);
    m_webFinders.reset();
    if (OperationServices::expressions() == m_expressions.get())
        OperationServices::setExpressions(nullptr);
    m_expressions.reset();
    // Files still registered are let go as their removal would; each goes when no one else
    // holds it.
    m_files->RemoveAll();
    m_playerTitleExpression.reset();
    // The column arrays stay in the settings, which main() saves and releases after this.
}

void ProgramObjects::stopWorkers()
{
    // The UI thread waits for the workers below: a macro step that would wait for it in turn
    // is skipped instead.
    Presets::RefuseUiCalls(true);
    if (m_queue)
        m_queue->StopThreads();
}
