/*
 * Builds the player and wires it into the main frame. install creates a PlayerParts parented to
 * the frame; it makes the playback engine (a fake clock when PLINTOR_PLAYER_OUTPUT is "fake",
 * otherwise a real device with a video window) and a controller that reads rows through ListRows.
 * install then adds the PlayerBar on a tool bar row of its own. The bar's hooks, the frame's
 * command handlers and state sources, and the file list's double-click and folder-removal signals
 * all lead into the controller, while engine notifications are handed to the bar, which later
 * calls the controller. On teardown PlayerParts unhooks the services, then deletes the bar, the
 * controller, the engine and the viewer, in that order.
 */
#include "FramePlayer.h"

#include "MainFrame.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "media/OperationServices.h"
#include "platform/media/DShowPlayer.h"
#include "settings/CommandIds.h"
#include "settings/SettingIds.h"
#include "views/expressioneditor/ExpressionEditing.h"
#include "views/filelist/FileListChanges.h"
#include "views/filelist/FileListModel.h"
#include "views/filelist/ViewFiles.h"
#include "views/player/PlayerController.h"
#include "views/player/VideoViewer.h"
#include "views/player/ViewPlayer.h"

#include <QPointer>
#include <QToolBar>

#include <memory>

namespace FramePlayer {

namespace {

// Both ids go to ShowErrorTip together with the error text when playback reports a failure.
constexpr unsigned kStringFailedToPlay = 225;
constexpr unsigned kStringNoPlugin = 226;

// The file list as the player sees it.
class ListRows final : public PlayerList {
public:
    explicit ListRows(CMainFrame &frame)
        : m_frame(frame)
    {}
    // Each accessor looks the file list pane up again on every call. A missing pane therefore
    // gives 0 rows, a null file or row -1, and no pointer to a deleted pane is ever kept.
    int rowCount() const override { return list() ? list()->fileModel().rowCount() : 0; }
    CMediaFile *fileAt(int row) const override { return list() ? list()->GetItemFile(row) : nullptr; }
    int rowOf(const CMediaFile *file) const override
    {
        // A null file gives -1 without asking the model.
        return list() && file ? list()->fileModel().rowOf(file) : -1;
    }
    // The current index's row serves as the selection mark; with no current index, row() of the
    // invalid index is -1.
    int selectionMark() const override { return list() ? list()->currentIndex().row() : -1; }

private:
    // qobject_cast gives null both when the pane is absent and when it is not a CViewFiles, and
    // every accessor above checks for that.
    CViewFiles *list() const { return qobject_cast<CViewFiles *>(m_frame.pane(CMainFrame::Pane::FileList)); }
    CMainFrame &m_frame;
};

// Owns the engine and the controller for the frame's life; the bar goes first, then the
// controller lets go of its file, then the engine.
class PlayerParts final : public QObject {
public:
    // Parented to the frame, so Qt deletes this object, and the player with it, when the frame is
    // destroyed.
    PlayerParts(CMainFrame &frame, const Settings::RootPtr &settings, CMediaDynamicString &titleExpression)
        : QObject(&frame)
        , rows(frame)
    {
        // No sound device where tests and screenshots run: the player plays to nothing then.
        const bool fake = qEnvironmentVariable("PLINTOR_PLAYER_OUTPUT") == QLatin1String("fake");
        // The engine has to exist before the controller, which is given it by reference.
        engine = std::make_unique<CDShowPlayer>(fake ? CDShowPlayer::Output::FakeClock
                                                     : CDShowPlayer::Output::Device);
        controller = std::make_unique<PlayerController>(*engine, settings, titleExpression);
        // rows is a member, so the pointer handed over stays valid for the controller's whole
        // life; the destructor resets the controller before the members go.
        controller->setList(&rows);
        // With the fake output no video window is made, and viewer stays null.
        if (!fake) {
            viewer = std::make_unique<VideoViewer>(&frame);
            VideoViewer *window = viewer.get();
            // The callback captures the raw viewer pointer. That is why the destructor resets the
            // engine before the viewer, so no late request reaches a deleted window.
            engine->setVideoWindow([window] { return window->prepareForVideo(); });
        }
    }
    ~PlayerParts() override
    {
        // The controller is unregistered first, so no operation reaches it while it is being taken
        // apart.
        OperationServices::setPlayer(nullptr);
        // The notify callback captures raw pointers to the bar and the controller, so it is
        // cleared before either is deleted.
        engine->SetNotify({});
        // bar is a QPointer, so this does nothing if the bar is already gone. The bar was built
        // over the controller, so it goes before it.
        delete bar;
        // The controller goes before the engine it holds by reference.
        controller.reset();
        engine.reset(); // no streaming thread asks for the window after this
        viewer.reset();
    }
    ListRows rows;
    std::unique_ptr<CDShowPlayer> engine;
    std::unique_ptr<PlayerController> controller;
    std::unique_ptr<VideoViewer> viewer;
    // QPointer, because the bar is also a child of the frame and may already have been deleted
    // when this destructor runs.
    QPointer<PlayerBar> bar;
};

} // namespace

void install(CMainFrame &frame, const Settings::RootPtr &settings, CMediaDynamicString &titleExpression)
{
    // Not deleted here: the frame owns it as its QObject parent.
    auto *parts = new PlayerParts(frame, settings, titleExpression);
    PlayerController &controller = *parts->controller;
    auto *bar = new PlayerBar(controller, settings, &frame);
    // Kept so the destructor can delete the bar ahead of the controller.
    parts->bar = bar;
    // A row of its own, so that the title has the window's width.
    frame.addToolBarBreak(Qt::TopToolBarArea);
    frame.addToolBar(Qt::TopToolBarArea, bar->band());
    PlayerBar::Hooks &hooks = bar->hooks();
    // The error tip gets the two string ids above along with the text.
    hooks.showError = [&frame](const QString &text) {
        frame.ShowErrorTip(text, kStringNoPlugin, kStringFailedToPlay);
    };
    hooks.raiseMainWindow = [&frame] { frame.bringToFront(); };
    // Opens the expression editor on the stored title expression and passes along the editor's
    // selected files, but only when the frame supplies a selection hook. Only an accepted edit is
    // written back and shown through UpdateTitle.
    hooks.customizeTitle = [&frame, settings, &controller] {
        QString text = *settings->Get(SettingIds::PlayerTitle);
        std::vector<CMediaFile *> files;
        if (frame.hooks().editorSelection)
            for (CMediaFile *file : frame.hooks().editorSelection())
                files.push_back(file);
        if (EditExpression(&frame, text, FieldNone, false, files)) {
            *settings->Get(SettingIds::PlayerTitle) = text;
            controller.UpdateTitle();
        }
    };
    // The engine's notification is not handled at once: it is posted through the bar, which later
    // calls OnGraphEvent. Both captures are raw, which is why the destructor clears this callback
    // first.
    parts->engine->SetNotify([bar, &controller] { bar->post([&controller] { controller.OnGraphEvent(); }); });
    OperationServices::setPlayer(&controller);

    // Every id in this list gets the same handler. OnPlayerCommand is given the id and tells the
    // commands apart.
    const uint32_t commands[] = {Cmd::Play,
                                 Cmd::Stop,
                                 Cmd::Pause,
                                 Cmd::NextTrack,
                                 Cmd::PreviousTrack,
                                 Cmd::SkipForward,
                                 Cmd::SkipBack,
                                 Cmd::PlayOneSongOnly,
                                 Cmd::PlayAll,
                                 Cmd::PlayMarkedOnly,
                                 Cmd::Repeat,
                                 Cmd::Shuffle,
                                 Cmd::Restart,
                                 Cmd::StandAlonePlayer,
                                 Cmd::CustomizePlayerTitle,
                                 Cmd::Mute,
                                 Cmd::Volume25,
                                 Cmd::Volume50,
                                 Cmd::Volume75,
                                 Cmd::Volume100};
    for (uint32_t id : commands)
        frame.commands().setHandler(id,
                                    [&controller](uint32_t command) { controller.OnPlayerCommand(command); });
    // Showing or hiding the bar is handled by the bar itself, not by the controller.
    frame.commands().setHandler(Cmd::ShowPlayerBar, [bar](uint32_t) { bar->ToggleBar(); });

    CMainFrame::Hooks &frameHooks = frame.hooks();
    frameHooks.stopPlayer = [&controller] { controller.StopPlayback(); };
    // Called on each command state refresh to copy the player's current modes into the state the
    // command rules read.
    frameHooks.stateSources.push_back([&controller, bar](CommandRules::State &state) {
        const int last = controller.lastState();
        // lastState 0 maps to Stopped, 1 to Paused, and any other value to Playing; for example 2
        // and -1 both read as Playing.
        state.player = last == 0   ? CommandRules::Player::Stopped
                       : last == 1 ? CommandRules::Player::Paused
                                   : CommandRules::Player::Playing;
        state.playMode = controller.GetPlayMode();
        state.volumeCommand = controller.GetVolumeCommand();
        state.repeat = controller.IsRepeatOn();
        state.shuffle = controller.IsShuffleOn();
        state.playerBarVisible = bar->IsBarVisible();
        // Stand-alone means the bar's active part is its stand-alone player.
        state.playerStandAlone = bar->active() == bar->standAlonePlayer();
    });

    // Without a file list pane, the double-click and folder-removal connections are skipped and
    // everything else stays installed.
    if (auto *list = qobject_cast<CViewFiles *>(frame.pane(CMainFrame::Pane::FileList))) {
        // The bar is the context object, so these connections end when the bar is deleted, which
        // happens before the controller they capture.
        QObject::connect(list, &QAbstractItemView::doubleClicked, bar,
                         [&controller] { controller.PlayListSelection(); });
        QObject::connect(&list->changes(), &FileListChanges::folderRemoved, bar,
                         [&controller](const QString &folder) { controller.StopIfInside(folder); });
    }
    // Runs last, once the hooks, handlers and notify callback are in place.
    bar->InitBar();
}

} // namespace FramePlayer
