#include "FramePanes.h"

#include "CommandTable.h"
#include "FrameListHooks.h"
#include "FrameListTools.h"
#include "FramePlaylists.h"
#include "FramePresetMenus.h"
#include "FrameStatusBar.h"
#include "HelpPages.h"
#include "MainFrame.h"
#include "MakerSite.h"
#include "actions/QueueThread.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "media/WebLookups.h"
#include "platform/threads/HandOff.h"
#include "platform/watch/ChangeWatcher.h"
#include "presets/PresetTrees.h"
#include "settings/CommandIds.h"
#include "settings/SettingIds.h"
#include "uikit/FolderBrowser.h"
#include "uikit/XInfoTip.h"
#include "views/editor/ViewEdit.h"
#include "views/expressioneditor/ExpressionEditing.h"
#include "views/filelist/CdDrives.h"
#include "views/filelist/DlgCustCols.h"
#include "views/filelist/FileListChanges.h"
#include "views/filelist/FileListModel.h"
#include "views/filelist/MediaInsertedTip.h"
#include "views/filelist/ViewFiles.h"
#include "views/info/InfoBrowserLoader.h"
#include "views/info/ViewDyn.h"
#include "views/tree/ViewTree.h"

#include <QImageReader>
#include <QImageWriter>
#include <QPointer>

#include <functional>
#include <utility>

namespace FramePanes {

namespace {

// The file list: it lists the folders the application and the frame ask for.
void installFileList(CMainFrame &frame, const Settings::RootPtr &settings)
{
    auto *list = new CViewFiles(settings);
    delete frame.replacePane(CMainFrame::Pane::FileList, list);
    FolderBrowser::setInstance(list);
    QObject::connect(list, &QObject::destroyed, [] { FolderBrowser::setInstance(nullptr); });
    FramePlaylists::install(frame, list);
    FramePlaylists::installFindReplace(frame, list, settings);
    FramePlaylists::installGenerator(frame, list, settings);
    FrameListTools::install(frame, list);
    QObject::connect(list, &CViewFiles::titleChanged, &frame, &QWidget::setWindowTitle);
    QObject::connect(list, &CViewFiles::statusText, &frame,
                     [&frame](const QString &text) { frame.frameStatusBar()->setMessage(text); });
    // Said in the window, as a start folder that is not there is: a list left short without a
    // word would look like a folder without music.
    QObject::connect(list, &CViewFiles::listingProblems, &frame, &CMainFrame::ShowPathProblems);
    QObject::connect(list, &CViewFiles::fileCountChanged, &frame,
                     [&frame] { frame.UpdateStatusPane(FrameStatusBar::kFilesPane, false); });

    // The close sequence: the open folders become the start folders, the list is emptied (the
    // user may cancel over unsaved files), the columns are stored.
    const QPointer<CViewFiles> pane(list);
    CMainFrame::Hooks &hooks = frame.hooks();
    // With no folder open (closed before the start folders were listed, or after Remove All) the
    // start folders stay as they are rather than being erased.
    hooks.openedLocations = [pane, settings] {
        const QString opened = pane ? pane->GetOpenedPaths(QString(), false) : QString();
        return !opened.isEmpty() || !settings ? opened : *settings->Get(SettingIds::StartFolders);
    };
    hooks.clearListForClose = [pane](CMainFrame::CloseBy by) {
        return !pane || pane->ClearList(by == CMainFrame::CloseBy::Session ? FileListRemoval::Ask::ForSession
                                                                           : FileListRemoval::Ask::Closing);
    };
    hooks.storeColumnLayout = [pane] {
        if (pane)
            pane->SaveColumnLayout();
    };
    hooks.listedFiles = [pane] {
        QList<CMediaFile *> files;
        if (pane)
            for (int row = 0, n = pane->fileModel().rowCount(); row < n; ++row)
                files.append(pane->GetItemFile(row));
        return files;
    };

    // Remove Selected and Add To Favorites follow the list's selected rows and opened folders.
    hooks.stateSources.push_back([pane](CommandRules::State &state) {
        if (!pane)
            return;
        state.selectedRows = pane->selectedRowCount();
        state.openFolders = int(pane->openedFolders().size());
    });

    const auto hasPane = [pane] { return !pane.isNull(); };
    const std::pair<uint32_t, std::function<void(CViewFiles &)>> commands[] = {
        {Cmd::SelectAll, [](CViewFiles &l) { l.SelectAll(false); }},
        {Cmd::InvertSelection, [](CViewFiles &l) { l.SelectAll(true); }},
        {Cmd::RemoveSelected, [](CViewFiles &l) { l.RemoveSelectedFiles(); }},
        {Cmd::RemoveAll, [](CViewFiles &l) { l.ClearList(); }},
        {Cmd::AddMediaFiles, [](CViewFiles &l) { l.AddFilesDialog(); }},
        {Cmd::ImportPlaylists, [](CViewFiles &l) { l.ImportPlaylist(); }},
        {Cmd::CustomizeColumns, [](CViewFiles &l) { CDlgCustCols(l).exec(); }},
    };
    for (const auto &[id, run] : commands)
        frame.commands().setHandler(
            id,
            [pane, run = run](uint32_t) {
                if (pane)
                    run(*pane);
            },
            hasPane);
}

// The tag editor: Update and the pin toggle, the selection the frame's commands work on, and
// the menus and commands of its rows that the frame owns.
void installEditor(CMainFrame &frame, const Settings::RootPtr &settings)
{
    auto *editor = new CViewEdit(settings);
    delete frame.replacePane(CMainFrame::Pane::Editor, editor);
    const QPointer<CViewEdit> pane(editor);

    CMainFrame::Hooks &hooks = frame.hooks();
    hooks.editorSelection = [pane] {
        QList<CMediaFile *> files;
        if (pane)
            for (CMediaFile *file : pane->selection().files())
                files.append(file);
        return files;
    };
    const auto hasPane = [pane] { return !pane.isNull(); };
    frame.commands().setHandler(
        Cmd::Update, [pane](uint32_t) { pane->UpdateFiles(); }, hasPane);
    frame.commands().setHandler(
        Cmd::TogglePin, [pane](uint32_t) { pane->TogglePin(); }, hasPane);
    // Whole files: copy, move, rename, undo, numbering, the file manager.
    const std::pair<uint32_t, std::function<void(CViewEdit &)>> fileCommands[] = {
        {Cmd::CopyToSelectFolder, [](CViewEdit &e) { e.CopyMoveTo(2); }},
        {Cmd::MoveToSelectFolder, [](CViewEdit &e) { e.CopyMoveTo(1); }},
        {Cmd::RenameDefault,
         [settings](CViewEdit &e) { e.RenameSelection(*settings->Get(SettingIds::RenameExpression)); }},
        {Cmd::UndoRename, [](CViewEdit &e) { e.RevertField(FieldFileName); }},
        {Cmd::EnumerateTracks, [](CViewEdit &e) { e.EnumerateTracks(false); }},
        {Cmd::GoToFolder, [](CViewEdit &e) { e.GoToFile(); }},
        {Cmd::Properties, [](CViewEdit &e) { e.ShowProperties(); }},
        {Cmd::RenameMoveTo,
         [](CViewEdit &e) { e.OnFieldCommand(FieldCommandMenu::CmdExpressionEditor, FieldFileName); }},
        {Cmd::ParseFilename,
         [](CViewEdit &e) { e.OnFieldCommand(FieldCommandMenu::CmdParse, FieldFileName); }},
    };
    for (const auto &[id, run] : fileCommands)
        frame.commands().setHandler(
            id,
            [pane, run = run](uint32_t) {
                if (pane)
                    run(*pane);
            },
            hasPane);
    // Paste Picture puts the clipboard's picture on the selection through the info pane.
    frame.commands().setHandler(
        CommandTable::kEditPaste,
        [pane](uint32_t) {
            if (pane)
                pane->PastePicture();
        },
        [pane] { return pane && pane->canPastePicture(); });

    CViewEdit::Hooks &own = editor->hooks();
    own.ripSelection = [&frame] { frame.ExecuteCommand(Cmd::RipCd); };
    own.openHelp = [] { HelpPages::open(QLatin1String(HelpPages::kEdit)); };
    ExpressionEditing::installInEditor(*editor);
    own.commandMenu = [&frame](uint32_t buttonId, QWidget *parent) {
        return frame.dropDownMenu(buttonId, parent);
    };
    own.flashPane = [&frame, pane](bool infoPane, bool flash) {
        QWidget *target = frame.pane(infoPane ? CMainFrame::Pane::Info : CMainFrame::Pane::Editor);
        if (!target && !infoPane)
            target = pane;
        if (target)
            frame.FlashPane(target, flash);
    };
    QObject::connect(editor, &CViewEdit::statusText, &frame,
                     [&frame](const QString &text) { frame.frameStatusBar()->setMessage(text); });
    QObject::connect(editor, &CViewEdit::statusPrompt, &frame, [&frame](const QString &text) {
        if (text.isEmpty())
            frame.frameStatusBar()->endPrompt();
        else
            frame.frameStatusBar()->showPrompt(text);
    });
}

} // namespace

// The folder tree beside the editor: it follows the list's folders and the changes on disk.
void installTree(CMainFrame &frame, const Settings::RootPtr &settings)
{
    auto *list = qobject_cast<CViewFiles *>(frame.pane(CMainFrame::Pane::FileList));
    if (!list)
        return;
    auto *tree = new CViewTree(*list);
    tree->recentDestinations = settings->Get(SettingIds::RecentFolders);
    tree->favoriteFolders = [] {
        const std::shared_ptr<Presets::PresetTrees> trees = Presets::GetPresetTrees();
        return trees ? trees->favoritesRoot() : Presets::PPtr();
    };
    delete frame.replacePane(CMainFrame::Pane::Tree, tree);
    QObject::connect(tree, &CViewTree::statusText, &frame,
                     [&frame](const QString &text) { frame.frameStatusBar()->setMessage(text); });
    QObject::connect(tree, &CViewTree::pathProblems, &frame, &CMainFrame::ShowPathProblems);
    tree->menuActsOnSelection = [&frame](bool acts) { frame.setMenusNeedSelection(acts); };
    FileListChanges &changes = list->changes();
    QObject::connect(&changes, &FileListChanges::folderChanged, tree, &CViewTree::RefreshPath);
    QObject::connect(&changes, &FileListChanges::folderRenamed, tree, &CViewTree::OnFolderRenamed);
    // An audio CD arriving in a drive whose files are not listed: tell where to find it.
    QObject::connect(&changes, &FileListChanges::mediaInserted, &frame, [&frame](const QString &root) {
        if (const QString tip = CdAudio::insertedMediaTip(root); !tip.isEmpty() && frame.infoTip())
            frame.infoTip()->Show(MiscMFC::InfoTipRequest(
                CdAudio::kMediaTipKey, tip, MiscMFC::TipParentCorner, CdAudio::kMediaTipMilliseconds));
    });
    // Audio discs are not mounted: the drive layer watches the drives for them itself.
    if (CdAudio::Drives *drives = CdAudio::drives()) {
        const QPointer<FileListChanges> guard(&changes);
        drives->watchForDiscs([guard](const QString &root) {
            if (guard)
                guard->OnShellNotify(ChangeMediaInserted, root, QString());
        });
    }
    // Files dragged from the list onto a folder go there as Move To or Copy To would take them.
    if (auto *editor = qobject_cast<CViewEdit *>(frame.pane(CMainFrame::Pane::Editor))) {
        const QPointer<CViewEdit> pane(editor);
        tree->deleteEmptyPath = [pane](const QString &folder) {
            if (pane)
                pane->DeleteEmptyFolders(folder, true);
        };
        QObject::connect(list, &CViewFiles::filesDroppedOnFolder, editor,
                         [pane](const QString &folder, bool copy) {
                             if (pane)
                                 pane->CopyMoveTo(copy ? 2 : 1, folder);
                         });
    }
}

// The info pane beside the editor: it describes the editor's selection and shows the
// attributes the editor has no row for.
void installInfo(CMainFrame &frame, const Settings::RootPtr &settings)
{
    auto *editor = qobject_cast<CViewEdit *>(frame.pane(CMainFrame::Pane::Editor));
    if (!editor)
        return;
    auto *info = new CViewDyn(*editor);
    delete frame.replacePane(CMainFrame::Pane::Info, info);
    const QPointer<CViewDyn> pane(info);
    const QPointer<CViewFiles> list(qobject_cast<CViewFiles *>(frame.pane(CMainFrame::Pane::FileList)));

    CViewDyn::Hooks &hooks = info->hooks();
    hooks.listHasItems = [list] { return list && list->fileModel().rowCount() > 0; };
    hooks.statusText = [&frame](const QString &text) { frame.frameStatusBar()->setMessage(text); };
    hooks.reportError = [&frame](int id) { frame.ReportError(unsigned(id)); };
    // Pictures are stored as JPEG: without Qt's JPEG plugin the Picture page cannot work.
    hooks.imagingUsable = [] {
        return QImageWriter::supportedImageFormats().contains("jpeg") &&
               QImageReader::supportedImageFormats().contains("jpeg");
    };

    hooks.openHelp = [] { HelpPages::open(QLatin1String(HelpPages::kInterface)); };
    hooks.executeCommand = [&frame](unsigned id) { frame.ExecuteCommand(id); };
    hooks.homePage = [settings] { return settings ? *settings->Get(SettingIds::HomePage) : QString(); };
    // The Web page's browser comes from its plug-in on the page's first visit.
    hooks.createBrowser = [](QWidget *parent, QString *notice) { return InfoBrowserLoader::create(parent, notice); };
    // Read at each use: Options may point it at a mirror while the program runs.
    hooks.makerSite = [settings] { return settings ? MakerSite::baseUrl(settings) : QString(); };
    hooks.queuePreset = [](CMediaFile *file, const Presets::PPtr &preset, bool front) {
        CQueueThread::instance().QueuePreset(file, preset, front);
    };
    hooks.lyricsBackingOff = [] {
        WebFinder::Finders *finders = WebFinder::finders();
        return finders && finders->lyricsBackingOff();
    };
    // Without the web layer's finders there is nothing to search with.
    hooks.lyricsFinderReady = [] { return WebFinder::finders() != nullptr; };
    // The queue has gone idle (said on a worker): the work-in-progress pane empties now rather
    // than at its next look a second later. The workers stop before the frame goes.
    hooks.queueStatusChanged = [&frame] {
        QMetaObject::invokeMethod(
            &frame, platform::handOff([&frame] { frame.UpdateStatusPane(FrameStatusBar::kBusyPane, false); }),
            Qt::QueuedConnection);
    };
    OperationServices::setPanes(info);
    // The lookup commands end in the pane: its page first, then the search.
    CommandRouter &commands = frame.commands();
    commands.setHandler(Cmd::PictureFromWeb, [pane](uint32_t) {
        if (pane) {
            pane->ShowPage(PagePicture);
            pane->FindPicturesForSelection(QString());
        }
    });
    commands.setHandler(Cmd::LyricsFromWeb, [pane](uint32_t) {
        if (pane) {
            pane->ShowPage(PageLyrics);
            pane->FindLyricsForSelection();
        }
    });
    commands.setHandler(Cmd::OnlineInfo, [pane](uint32_t) {
        if (pane) {
            pane->ShowPage(PageWeb);
            pane->OpenOnlineInfo(true, true);
        }
    });

    CViewEdit::Hooks &own = editor->hooks();
    own.refreshInfoPane = [pane](uint8_t bits) {
        if (pane)
            pane->UpdateSelectionInfo(bits);
    };
    own.showField = [pane](int attribute) {
        if (pane)
            pane->ShowField(attribute);
    };
    // Paste Picture: the picture page shows the pasted picture as it gives it to the selection.
    own.importPicture = [pane](const QByteArray &png) {
        if (!pane)
            return;
        pane->ShowPage(PagePicture);
        pane->ImportPicture(QString(), &png);
    };
    if (list)
        QObject::connect(list, &CViewFiles::fileCountChanged, info, [pane] {
            if (pane)
                pane->UpdateSelectionInfo(0);
        });
    info->UpdateSelectionInfo(true);
}

void install(CMainFrame &frame, const Settings::RootPtr &settings)
{
    installFileList(frame, settings);
    installEditor(frame, settings);
    installTree(frame, settings);
    installInfo(frame, settings);
    installListHooks(frame);
    FramePresetMenus::install(frame);
}

} // namespace FramePanes
