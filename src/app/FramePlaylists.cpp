#include "FramePlaylists.h"

#include "CommandRouter.h"
#include "MainFrame.h"
#include "presets/PlayList.h"
#include "presets/ui/DlgFindReplace.h"
#include "views/FileListModel.h"
#include "views/PlaylistReader.h"
#include "views/ViewFiles.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>

namespace FramePlaylists {

namespace {

class ListPlaylistReader final : public PlaylistReader {
public:
    explicit ListPlaylistReader(CViewFiles *list)
        : m_list(list)
    {}

    bool openPlaylistIntoList(const QString &path) override
    {
        if (!m_list)
            return false;
        QString error;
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

void saveCurrentPlaylist(CViewFiles &list)
{
    QFileDialog dialog(&list, QStringLiteral("Save Current Playlist"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(PlaylistReader::fileDialogFilters().mid(1));
    dialog.setDefaultSuffix(QStringLiteral("m3u"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().first();
    QList<CMediaFile *> files;
    for (int row = 0, n = list.fileModel().rowCount(); row < n; ++row)
        files.append(list.GetItemFile(row));
    QString error;
    if (!Playlists::SaveListAsPlaylist(path, files, &error))
        QMessageBox::warning(&list, QStringLiteral("Plintor"),
                             QStringLiteral("Cannot save the playlist %1:\n%2").arg(path, error));
}

} // namespace

void install(CMainFrame &frame, CViewFiles *list)
{
    auto *reader = new ListPlaylistReader(list);
    PlaylistReader::setInstance(reader);
    QObject::connect(list, &QObject::destroyed, [reader] {
        if (PlaylistReader::instance() == reader)
            PlaylistReader::setInstance(nullptr);
        delete reader;
    });
    const QPointer<CViewFiles> pane(list);
    frame.commands().setHandler(
        32961,
        [pane](uint32_t) {
            if (pane)
                saveCurrentPlaylist(*pane);
        },
        [pane] { return !pane.isNull(); });
}

void installFindReplace(CMainFrame &frame, CViewFiles *list, const Settings::RootPtr &settings)
{
    const QPointer<CViewFiles> pane(list);
    frame.commands().setHandler(
        32876,
        [pane, settings](uint32_t) {
            // Nothing to replace in an empty list.
            if (!pane || !settings || pane->fileModel().rowCount() == 0)
                return;
            QString *text = settings->GetStringById(30001);
            if (!text)
                return;
            CDlgFindReplace dialog(text, QString(), QString(), 0, pane);
            dialog.exec();
        },
        [pane] { return !pane.isNull(); });
}

} // namespace FramePlaylists
