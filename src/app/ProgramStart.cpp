/*
 * Registers the services that lower layers call up through, and takes each back when it ends. The
 * constructor gives the options and the preset editor the Expression Editor, the options the
 * maker's base address, and the transcoder, the CD code and the list's drop handler the objects
 * this class owns or the fetch function. attach() then gives the drives an info lookup through the
 * application's frame. It also gives the application an installer that fills the frame with its
 * panes, points the program objects' error hook at the frame and puts the frame, the file list and
 * the presets on the program's queue.
 */
#include "ProgramStart.h"

#include "AppPlintor.h"
#include "CdAudioDrives.h"
#include "CdInfoService.h"
#include "FrameConvert.h"
#include "FrameOnline.h"
#include "FramePanes.h"
#include "FramePlayer.h"
#include "FramePresetPanels.h"
#include "FrameTagWeb.h"
#include "FrameTools.h"
#include "MainFrame.h"
#include "MakerSite.h"
#include "OptionsServices.h"
#include "ProgramObjects.h"
#include "actions/QueueThread.h"
#include "platform/http/HttpFetch.h"
#include "platform/http/UserAgents.h"
#include "presets/PresetHost.h"
#include "presets/ui/PresetEditorHooks.h"
#include "transcoding/WmaBackendFfmpeg.h"
#include "views/filelist/ListDrop.h"
#include "views/filelist/ViewFiles.h"
#include "views/expressioneditor/ExpressionEditing.h"

namespace {

// A picture dragged from a web page arrives as its address: one capped GET, on the list's
// fetching thread, never holding the window.
std::optional<QByteArray> fetchDroppedPicture(const QUrl &url, const std::atomic<bool> &abort)
{
    // The request carries a pointer to the caller's abort flag, not a copy, so the list's thread
    // can stop the GET midway; the flag must outlive this call.
    platform::http::FetchRequest request;
    request.url = url.toString(QUrl::FullyEncoded);
    request.agent = platform::http::defaultAgent();
    request.options.abort = &abort;
    const platform::http::FetchResult result = platform::http::fetchUrl(request);
    // Any failed fetch is logged and gives no picture, so the drop adds nothing rather than
    // blocking or raising an error.
    if (!result.isOk()) {
        qWarning("the dropped picture is not fetched: %s", qPrintable(result.error));
        return std::nullopt;
    }
    return result.body;
}

} // namespace

ProgramStart::ProgramStart(const Settings::RootPtr &settings, ProgramObjects &objects)
    : m_settings(settings), m_objects(objects),
      m_wmaBackend(std::make_unique<Transcoding::WmaBackendFfmpeg>()), m_cdDrives(std::make_unique<CdAudioDrives>())
{
    // The options pass the mode as an int: any nonzero mode opens the editor in parse mode.
    OptionsServices::setExpressionEditor([](int attribute, QString &text, int mode, QWidget *parent) {
        return EditExpression(parent, text, attribute, mode != 0);
    });
    // The preset editor's and the macro forms' expression fields open the Expression Editor too.
    Presets::editorHooks().editExpression = [](QWidget *parent, QString &text, int attribute, bool parseMode) {
        return EditExpression(parent, text, attribute, parseMode);
    };
    // The address is worked out from the settings once, here at construction.
    OptionsServices::setBaseAddress(MakerSite::address(settings));
    Transcoding::SetWmaBackend(m_wmaBackend.get()); // WMA is encoded over FFmpeg
    CdAudio::setDrives(m_cdDrives.get());           // the file list lists audio CDs through it
    ListDrop::setPictureFetcher(fetchDroppedPicture);
}

ProgramStart::~ProgramStart()
{
    // The queue is set only by the panes installer, but cleared here with the other registrations,
    // before ProgramRun resets the program objects whose queue it is.
    Presets::SetQueue(nullptr);
    // The rest undo the constructor's registrations; the drives and WMA registrations point into
    // members destroyed right after this body.
    ListDrop::setPictureFetcher({});
    CdAudio::setDrives(nullptr);
    Transcoding::SetWmaBackend(nullptr);
    OptionsServices::setBaseAddress({});
    OptionsServices::setExpressionEditor({});
    Presets::editorHooks().editExpression = {};
}

void ProgramStart::attach(CAppPlintor &app)
{
    // The application is captured by reference, so it must outlive the drives' hook; with no frame
    // yet, or none any more, a lookup does nothing.
    m_cdDrives->hooks().infoLookup = [&app](const QString &root) {
        if (CMainFrame *frame = app.mainFrame())
            CdInfoService::request(*frame, root);
    };
    // Local copies let the installer capture the settings and the objects without capturing this
    // object.
    const Settings::RootPtr settings = m_settings;
    ProgramObjects &objects = m_objects;
    app.setPanesInstaller([settings, &objects](CMainFrame &frame) {
        FramePanes::install(frame, settings);
        FramePlayer::install(frame, settings, objects.playerTitleExpression());
        FrameOnline::install(frame, settings,
                             FrameOnline::Services{MakerSite::webFetch(), CdInfoService::makeLookup(frame)});
        FrameTools::install(frame, settings);
        FrameConvert::install(frame, settings);
        FrameTagWeb::install(frame, settings);
        FramePresetPanels::install(frame, settings);
        // The reporter holds the frame by reference, so errors reach it only while that frame
        // lives.
        objects.setErrorReporter([&frame](int stringId) { frame.ReportError(unsigned(stringId)); });
        // The window, its file list and the presets run their actions on the program's queue.
        CQueueThread &queue = objects.queue();
        frame.setQueue(&queue);
        // When the file list pane is not a CViewFiles it gets no queue, and StartUpCheck names
        // "FileList queue" unfilled.
        if (auto *list = qobject_cast<CViewFiles *>(frame.pane(CMainFrame::Pane::FileList)))
            list->setQueue(&queue);
        Presets::SetQueue(&queue);
    });
}
