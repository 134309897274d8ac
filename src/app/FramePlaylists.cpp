/*
 * Connects the file list to playlist reading and saving, Find and Replace, the playlists generator
 * and Add To Favorites. install registers a ListPlaylistReader as the global PlaylistReader, then
 * unregisters and deletes it when the list is destroyed. The command handlers hold the list
 * through a QPointer and check it on each call, and their enable checks report whether the list
 * still exists. saveCurrentPlaylist asks for a path, writes every listed row and returns the path,
 * which lets the bookmark command add it. Find and Replace and the generator each open a modal
 * dialog over a text setting.
 */
#include "FramePlaylists.h"

#include "CommandRouter.h"
#include "MainFrame.h"
#include "presets/FavoriteOps.h"
#include "presets/PlayList.h"
#include "presets/ui/DlgAdvancedPlaylistsGen.h"
#include "presets/ui/DlgFindReplace.h"
#include "presets/ui/GeneratorLogWindow.h"
#include "settings/CommandIds.h"
#include "settings/SettingIds.h"
#include "views/expressioneditor/DlgDynStringEditor.h"
#include "views/filelist/FileListModel.h"
#include "views/filelist/PlaylistReader.h"
#include "views/filelist/ViewFiles.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QSet>

namespace FramePlaylists {

namespace {

// Reads a playlist file into the list entry by entry and shows a warning over the list when
// reading fails.
class ListPlaylistReader final : public PlaylistReader {
public:
    explicit ListPlaylistReader(CViewFiles *list)
        : m_list(list)
    {}

    // Returns false when there is no list, and also when reading fails, after the warning has been
    // shown.
    bool openPlaylistIntoList(const QString &path) override
    {
        if (!m_list)
            return false;
        QString error;
        // The entry callback takes its own QPointer copy, so an entry that arrives after the list
        // is gone is dropped instead of being added to a deleted widget.
        const QPointer<CViewFiles> list = m_list;
        if (Playlists::OpenPlaylistIntoList(
                path,
                [list](const QString &entry) {
                    if (list)
                        list->AddFile(entry);
                },
                &error))
            return true;
        QMessageBox::warning(m_list, QStringLiteral("Plintor"),
                             QStringLiteral("Cannot read the playlist %1:\n%2").arg(path, error));
        return false;
    }

private:
    QPointer<CViewFiles> m_list;
};

// The path written; empty when the user cancelled or the write failed (and was reported).
QString saveCurrentPlaylist(CViewFiles &list)
{
    QFileDialog dialog(&list, QStringLiteral("Save Current Playlist"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // mid(1) leaves out the first of the reader's filters. The default suffix is added when the
    // user types a name without one.
    dialog.setNameFilters(PlaylistReader::fileDialogFilters().mid(1));
    dialog.setDefaultSuffix(QStringLiteral("m3u"));
    // A cancel or an empty selection returns the empty path, which callers read as nothing
    // written.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString path = dialog.selectedFiles().first();
    QList<CMediaFile *> files;
    // Every row in model order, selected or not, goes into the playlist.
    for (int row = 0, n = list.fileModel().rowCount(); row < n; ++row)
        files.append(list.GetItemFile(row));
    QString error;
    // A failed write is reported here and returns empty, so callers need no report of their own.
    if (!Playlists::SaveListAsPlaylist(path, files, &error)) {
        QMessageBox::warning(&list, QStringLiteral("Plintor"),
                             QStringLiteral("Cannot save the playlist %1:\n%2").arg(path, error));
        return {};
    }
    return path;
}

} // namespace

void install(CMainFrame &frame, CViewFiles *list)
{
    // The reader lives until the list's destroyed signal. The instance is cleared only if it is
    // still this reader, so a reader registered later is left in place.
    auto *reader = new ListPlaylistReader(list);
    PlaylistReader::setInstance(reader);
    QObject::connect(list, &QObject::destroyed, [reader] {
        if (PlaylistReader::instance() == reader)
            PlaylistReader::setInstance(nullptr);
        delete reader;
    });
    // QPointer, so the handlers notice when the list has been deleted; each second lambda disables
    // its command in that case.
    const QPointer<CViewFiles> pane(list);
    frame.commands().setHandler(
        Cmd::SavePlaylist,
        [pane](uint32_t) {
            if (pane)
                saveCurrentPlaylist(*pane);
        },
        [pane] { return !pane.isNull(); });
    frame.commands().setHandler(
        Cmd::SaveAndBookmarkPlaylist,
        [pane](uint32_t) {
            if (!pane)
                return;
            const QString path = saveCurrentPlaylist(*pane);
            // Only a path that was actually written is bookmarked; a cancel or a failure returns
            // empty.
            if (!path.isEmpty())
                Presets::AddPlaylistBookmark(path, QString());
        },
        [pane] { return !pane.isNull(); });
}

void installFindReplace(CMainFrame &frame, CViewFiles *list, const Settings::RootPtr &settings)
{
    const QPointer<CViewFiles> pane(list);
    frame.commands().setHandler(
        Cmd::FindAndReplace,
        [pane, settings](uint32_t) {
            // Nothing to replace in an empty list.
            if (!pane || !settings || pane->fileModel().rowCount() == 0)
                return;
            // The dialog works on the stored text through this pointer, and a missing setting ends
            // the command.
            QString *text = settings->Get(SettingIds::FindReplaceText);
            if (!text)
                return;
            // Opened with no find text and attribute 0, unlike the cell hook below, which fills
            // both.
            CDlgFindReplace dialog(text, QString(), QString(), 0, pane);
            dialog.exec();
        },
        [pane] { return !pane.isNull(); });
    // A picked part of a cell's text: Find and Replace with it, on the cell's attribute.
    list->hooks().findReplace = [pane, settings](const QString &find, int attribute) {
        // Here the find string is the text picked in the cell, and the attribute is the cell's
        // own.
        QString *text = settings ? settings->Get(SettingIds::FindReplaceText) : nullptr;
        if (!pane || !text)
            return;
        CDlgFindReplace dialog(text, find, QString(), attribute, pane);
        dialog.exec();
    };
}

void installGenerator(CMainFrame &frame, CViewFiles *list, const Settings::RootPtr &settings)
{
    const QPointer<CMainFrame> owner(&frame);
    // Generator presets run from menus and macros report into the program's log window too.
    Playlists::SetGeneratorLogFactory([owner] { return Playlists::MakeGeneratorLogWindow(owner); });
    // Expression fields in the generator dialog open the dynamic string editor on their line edit.
    Playlists::CDlgAdvancedPlaylistsGen::setExpressionEditor(
        [](QLineEdit *edit) { CDlgDynStringEditor::EditDlgItem(edit, 0, false); });
    const QPointer<CViewFiles> pane(list);
    frame.commands().setHandler(
        Cmd::PlaylistsGenerator,
        [pane, settings](uint32_t) {
            if (!pane || !settings)
                return;
            // The dialog is given the stored generator text through a pointer, and a missing
            // setting ends the command.
            QString *text = settings->Get(SettingIds::GeneratorText);
            if (!text)
                return;
            Playlists::CDlgAdvancedPlaylistsGen dialog(
                text, Playlists::CDlgAdvancedPlaylistsGen::Mode::Generate, pane);
            // The dialog calls this when it generates. It returns all listed files, or with
            // selectedOnly only the selected ones, and an empty list once the pane is gone.
            dialog.setFileSource([pane](bool selectedOnly) {
                QList<CMediaFile *> files;
                if (!pane)
                    return files;
                // The set makes each row's check a lookup. For example, with rows A, B and C and
                // the selection made as C then A, the result is A, C.
                QSet<CMediaFile *> selected;
                if (selectedOnly)
                    for (CMediaFile *file : pane->selectedFiles())
                        selected.insert(file);
                // Rows in row order, whatever order they were selected in.
                for (int row = 0, n = pane->fileModel().rowCount(); row < n; ++row)
                    if (CMediaFile *file = pane->GetItemFile(row);
                        file && (!selectedOnly || selected.contains(file)))
                        files.append(file);
                return files;
            });
            dialog.execAndGenerate();
        },
        [pane] { return !pane.isNull(); });
    // Enabled only while the list exists and has opened folders to add.
    frame.commands().setHandler(
        Cmd::AddToFavorites,
        [pane](uint32_t) {
            if (pane)
                Presets::AddCurrentFoldersToFavorites(pane->openedFolders());
        },
        [pane] { return pane && !pane->openedFolders().isEmpty(); });
}

} // namespace FramePlaylists
