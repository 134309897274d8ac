/*
 * Supplies the presets and macros code with what it needs from the main window. Host is created as
 * a child of the frame, registers itself as the global Presets host, and on destruction
 * unregisters only if it is still the registered host. Each request looks its file list, editor or
 * tree pane up by kind through the frame's QPointer and does nothing when the pane or the frame is
 * missing. install also plugs the preset editor, the tool dialogs, the detail texts, the "Presets
 * »" menus of the converter, the expression editor and the export table, the favourite-added hook
 * and the macro form maker into the presets and transcoding code.
 */
#include "FramePresetHost.h"

#include "MainFrame.h"
#include "media/MediaFile.h"
#include "presets/FavoriteOps.h"
#include "presets/PresetHost.h"
#include "presets/ui/DlgAdvancedPlaylistsGen.h"
#include "presets/ui/DlgPresetEditor.h"
#include "presets/ui/MacroFormWindow.h"
#include "presets/ui/PanelPresets.h"
#include "presets/ui/PanelServices.h"
#include "presets/ui/PresetEditorHooks.h"
#include "presets/ui/PresetMenus.h"
#include "transcoding/Converter.h"
#include "transcoding/ConverterHost.h"
#include "transcoding/ui/ConversionLogWindow.h"
#include "transcoding/ui/ConvertDialogLogic.h"
#include "transcoding/ui/ConverterText.h"
#include "transcoding/ui/DlgConvertEncoder.h"
#include "uikit/DlgSimpleLog.h"
#include "views/filelist/DlgExportList.h"
#include "views/filelist/FileListModel.h"
#include "views/tree/FolderTreeChecks.h"
#include "views/filelist/PlaylistReader.h"
#include "views/editor/ViewEdit.h"
#include "views/filelist/ViewFiles.h"
#include "views/tree/ViewTree.h"
#include "views/expressioneditor/DlgDynStringEditor.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

namespace FramePresetHost {

namespace {

// Answers the presets layer's requests with the frame's panes and dialogs.
class Host final : public QObject, public Presets::Host {
public:
    Host(CMainFrame &frame, Settings::RootPtr settings)
        : QObject(&frame)
        , m_frame(&frame)
        , m_settings(std::move(settings))
    {
        Presets::SetHost(this);
    }
    ~Host() override
    {
        if (Presets::GetHost() == this)
            Presets::SetHost(nullptr);
    }

    // True only when OK is pressed; Cancel or closing the box gives false. Every icon other than
    // Question is shown as a warning.
    bool confirm(const QString &text, Icon icon) override
    {
        const QMessageBox::Icon shown = icon == Icon::Question ? QMessageBox::Question : QMessageBox::Warning;
        QMessageBox box(shown, QStringLiteral("Plintor"), text, QMessageBox::Ok | QMessageBox::Cancel,
                        m_frame);
        return box.exec() == QMessageBox::Ok;
    }
    void message(const QString &text) override
    {
        QMessageBox::warning(m_frame, QStringLiteral("Plintor"), text);
    }
    // Empty when the frame is gone or has no selection hook.
    QList<CMediaFile *> editorSelection() override
    {
        if (!m_frame || !m_frame->hooks().editorSelection)
            return {};
        return m_frame->hooks().editorSelection();
    }
    // Files in row order; rows without a file are skipped.
    QList<CMediaFile *> listedFiles() override
    {
        QList<CMediaFile *> files;
        if (CViewFiles *view = list()) {
            const FileListModel &model = view->fileModel();
            files.reserve(model.rowCount());
            for (int row = 0; row < model.rowCount(); ++row)
                if (CMediaFile *file = model.fileAt(row))
                    files.append(file);
        }
        return files;
    }
    // Ignored when there is no editor pane.
    void renameSelection(const QString &expression) override
    {
        if (CViewEdit *view = editor())
            view->RenameSelection(expression);
    }
    // Ignored when there is no editor pane.
    void copyMoveTo(int mode, const QString &folder) override
    {
        if (CViewEdit *view = editor())
            view->CopyMoveTo(mode, folder);
    }
    void openFolder(const QString &path) override
    {
        if (CViewFiles *view = list())
            view->OpenFolder(path, false);
    }
    // False when there is no list, and when the list's ClearList returns false.
    bool clearList() override
    {
        CViewFiles *view = list();
        return view && view->ClearList();
    }
    // False when there is no list; otherwise whatever RemoveFile returns.
    bool removeFromList(CMediaFile *file) override
    {
        CViewFiles *view = list();
        return view && view->RemoveFile(file, FileListRemoval::Forget::No);
    }
    // The tree stays out of sight while a favourites group fills the list, and shows its marks
    // again once the group has run.
    void hideFolderTree() override
    {
        // Only painting stops. markListedFolders turns it back on, so the two calls need to come
        // in pairs.
        if (CViewTree *view = tree())
            view->setUpdatesEnabled(false);
    }
    void markListedFolders() override
    {
        if (CViewTree *view = tree()) {
            view->setUpdatesEnabled(true);
            // The marks are refreshed after painting has been turned back on.
            view->checks().MarkListedFolders();
        }
    }
    void output(const QString &line) override
    {
        // Lines are dropped while no Macros Output window exists.
        if (MiscMFC::CDlgSimpleLog *log = MiscMFC::CDlgSimpleLog::macrosOutput())
            log->AddLine(line);
    }
    // Qt stacks override cursors, so each call with on needs a matching call with off.
    void waitCursor(bool on) override
    {
        if (on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    }

    // The list reads the playlist as its Open and drops do, and reports what it cannot read.
    void openPlaylist(const QString &path) override
    {
        // When no reader is registered, because the list was never installed or is gone, the
        // request is dropped.
        if (PlaylistReader *reader = PlaylistReader::instance())
            reader->openPlaylistIntoList(path);
    }
    bool findAudioCd() override
    {
        // The listed CD tracks become the selection; the drive is not opened.
        return Transcoding::FindAudioCD(false);
    }
    void convert(const QString &parameters, bool ripper, const QList<CMediaFile *> &files) override
    {
        // Create is given 1 for the ripper and 0 for the converter, the same choice the tool
        // dialogs make below.
        SmPtr<Transcoding::CConverter> run = Transcoding::CConverter::Create(ripper ? 1 : 0);
        Transcoding::LoadConverterText(*run, parameters);
        // For the ripper, the loaded output expression is replaced by the one
        // RipperOutputExpression derives from it.
        if (ripper)
            run->m_exp = Transcoding::RipperOutputExpression(run->m_exp);
        // Only the files FilesToConvert returns for this mode are added to the request.
        for (CMediaFile *file : Transcoding::FilesToConvert(files, ripper))
            run->AddFile(file);
        QString whyNot;
        // A refused request is discarded and its reason shown; only a queued request opens the
        // conversion log window.
        if (!run->QueueRequest(&whyNot)) {
            run->Discard();
            message(whyNot);
            return;
        }
        if (m_frame)
            Transcoding::ShowConversionLogWindow(m_frame);
    }

private:
    CViewFiles *list() const
    {
        return m_frame ? qobject_cast<CViewFiles *>(m_frame->pane(CMainFrame::Pane::FileList)) : nullptr;
    }
    CViewEdit *editor() const
    {
        return m_frame ? qobject_cast<CViewEdit *>(m_frame->pane(CMainFrame::Pane::Editor)) : nullptr;
    }
    CViewTree *tree() const
    {
        return m_frame ? qobject_cast<CViewTree *>(m_frame->pane(CMainFrame::Pane::Tree)) : nullptr;
    }

    QPointer<CMainFrame> m_frame;
    Settings::RootPtr m_settings;
};

} // namespace

// The Host is not stored: the frame owns it as its parent.
void install(CMainFrame &frame, const Settings::RootPtr &settings)
{
    new Host(frame, settings);

    // The preset editor, for the organizer's Edit and new nodes, with the tool dialogs it opens
    // in preset mode.
    Presets::SetPresetEditor([](QWidget *parent, const Presets::PPtr &node) {
        // The same editor the namer below uses, but called with false where the namer passes true.
        return Presets::EditPresetNode(parent, node, false);
    });
    Presets::EditorHooks &hooks = Presets::editorHooks();
    // The generator dialog opens in EditPreset mode over the preset's parameter text, which it is
    // given by pointer.
    hooks.generatorDialog = [](QString *parameters, QWidget *parent) -> std::unique_ptr<QDialog> {
        return std::make_unique<Playlists::CDlgAdvancedPlaylistsGen>(
            parameters, Playlists::CDlgAdvancedPlaylistsGen::Mode::EditPreset, parent);
    };
    hooks.converterDialog = [settings](QString *parameters, bool ripper,
                                       QWidget *parent) -> std::unique_ptr<QDialog> {
        // The converter dialog also gets the settings, which the lambda holds by value.
        return std::make_unique<Transcoding::CDlgConvertEncoder>(ripper ? 1 : 0, parameters, parent,
                                                                 settings);
    };
    // Empty text for a null node.
    hooks.describeSettings = [](const Presets::PPtr &node) {
        QString text;
        if (node)
            node->GetDetails(text, false);
        return text;
    };
    hooks.shortText = [](const Presets::PPtr &node) { return node ? node->GetActionText() : QString(); };
    // A preset saved from a tool dialog's "Presets »" gets its name and comment in the editor.
    Presets::SetPresetNamer([](QWidget *owner, const Presets::PPtr &preset) {
        return Presets::EditPresetNode(owner, preset, true);
    });
    // The converter's and ripper's "Presets »".
    Transcoding::ConvertDialogServices convert = Transcoding::GetConvertDialogServices();
    // A temporary preset of the dialog's kind carries the current text into the menu. The
    // resulting preset's expression comes back, or nullopt when the menu returns false or leaves
    // no preset.
    convert.presetsMenu = [](QWidget *parent, const QPoint &pos, bool ripper,
                             const QString &text) -> std::optional<QString> {
        Presets::PPtr current = Presets::CreatePreset(ripper ? Presets::TypeRipper : Presets::TypeConverter,
                                                      0, text, 0, QString(), QString());
        if (!Presets::TrackToolPresetsMenu(parent, pos, current) || !current)
            return std::nullopt;
        return current->snapshot().expression;
    };
    // The whole copy is written back, so services this code did not change stay as they were.
    Transcoding::SetConvertDialogServices(convert);
    // The Expression Editor's "Presets »": the stored expressions (or patterns) of its attribute.
    CDlgDynStringEditor::defaultHooks().presetsMenu = [](int kind, int attribute, QString &text, QWidget *anchor) {
        // kind 2 picks parse-attribute presets and any other kind set-attribute presets. The menu
        // opens at the anchor's bottom-right corner.
        Presets::PPtr current =
            Presets::CreatePreset(kind == 2 ? Presets::TypeParseAttribute : Presets::TypeSetAttribute, 0, text,
                                  attribute, QString(), QString());
        if (!Presets::TrackToolPresetsMenu(anchor, anchor->mapToGlobal(anchor->rect().bottomRight()), current) ||
            !current)
            return false;
        // text is only rewritten on success; on failure the caller's text is left as it was.
        text = current->snapshot().expression;
        return true;
    };
    // Export Table's "Presets »": its settings travel in a find-and-replace kind preset's text.
    CDlgExportList::defaultHooks().toolPresetsMenu = [](const Presets::PPtr &settings, QWidget *anchor) {
        // current starts as the dialog's own settings preset. Only when the menu swaps in another
        // preset is that preset's expression copied into the dialog's one, so the dialog keeps
        // working on the same object.
        Presets::PPtr current = settings;
        if (!Presets::TrackToolPresetsMenu(anchor, anchor->mapToGlobal(anchor->rect().bottomRight()), current) ||
            !current)
            return false;
        if (current != settings) {
            const QString loaded = current->snapshot().expression;
            settings->Edit([&loaded](Presets::Preset &p) { p.m_expression = loaded; });
        }
        return true;
    };

    // Bookmarks added from the menus and the generator show in an open Favorites panel.
    Presets::SetFavoriteAddedHook(
        [](const Presets::PPtr &node, const Presets::PPtr &parent) { Presets::AddNodeItem(parent, node); });

    // The macro form window exists once, made when the panels are restored.
    const QPointer<CMainFrame> owner(&frame);
    // The static QPointer turns later calls into no-ops while the window exists, and lets a new
    // window be made after it has been deleted.
    Presets::SetMacroFormMaker([owner] {
        static QPointer<QWidget> window;
        if (owner && !window)
            window = Presets::CreateMacroFormWindow(owner);
    });
}

} // namespace FramePresetHost
