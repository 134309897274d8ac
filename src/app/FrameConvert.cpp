/*
 * Connects the file converter and CD ripper to the main frame. install creates a
 * ListConverterHost, which registers itself as the converter's host. It then fills
 * ConvertDialogServices with callbacks that reach the frame through a QPointer, sets the frame's
 * conversion hooks, and binds the Convert and Rip commands to runDialog. The helpers in the
 * anonymous namespace find or produce a selection of audio-CD tracks: a selection holding a track
 * is kept, else the listed tracks are selected, else the first audio disc is listed and the tracks
 * are selected again.
 */
#include "FrameConvert.h"

#include "CommandRouter.h"
#include "MainFrame.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "platform/cdrom/CdDriveRegistry.h"
#include "platform/threads/HandOff.h"
#include "settings/CommandIds.h"
#include "transcoding/Converter.h"
#include "transcoding/ConverterHost.h"
#include "transcoding/ui/ConversionLogWindow.h"
#include "transcoding/ui/DlgConvertEncoder.h"
#include "views/expressioneditor/ExpressionEditing.h"
#include "views/filelist/CdDrives.h"
#include "views/filelist/FileListModel.h"
#include "views/filelist/ViewFiles.h"

#include <QItemSelection>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QPointer>

namespace FrameConvert {

namespace {

constexpr uint32_t kConvertCommand = Cmd::Convert;
constexpr uint32_t kRipCommand = Cmd::RipCd;

QList<CMediaFile *> editorSelection(CMainFrame &frame)
{
    // An unset editorSelection hook gives an empty list.
    return frame.hooks().editorSelection ? frame.hooks().editorSelection() : QList<CMediaFile *>();
}

bool holdsCdTrack(const QList<CMediaFile *> &files)
{
    // One track is enough; null entries are skipped rather than dereferenced.
    return std::any_of(files.begin(), files.end(),
                       [](CMediaFile *f) { return f && f->HasFlag(CMediaFile::FlagCdTrack); });
}

// Selects the listed audio-CD tracks (and only them); false when the list holds none.
bool selectListedTracks(CViewFiles &list)
{
    if (!list.selectionModel())
        return false;
    QItemSelection tracks;
    // std::max keeps the range on column 0 even when the model has no columns.
    const int lastColumn = std::max(0, list.fileModel().columnCount() - 1);
    for (int row = 0, n = list.fileModel().rowCount(); row < n; ++row) {
        CMediaFile *file = list.GetItemFile(row);
        if (file && file->HasFlag(CMediaFile::FlagCdTrack))
            tracks.select(list.fileModel().index(row, 0), list.fileModel().index(row, lastColumn));
    }
    if (tracks.isEmpty())
        return false;
    // ClearAndSelect replaces any earlier selection, so afterwards only the tracks are selected.
    list.selectionModel()->select(tracks, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return true;
}

// Lists the tracks of the first drive holding an audio disc.
bool listFirstAudioDisc(CViewFiles &list)
{
    CdAudio::Drives *drives = CdAudio::drives();
    if (!drives)
        return false;
    drives->isCdDrive(QString()); // the machine's drives are looked for at the first question
    const cdrom::CdDriveRegistry &registry = cdrom::CdDriveRegistry::instance();
    // Drive letters are tried from A to Z. The first one with a known root that reads as an audio
    // disc is opened, and the result is that of OpenFolder.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const QString root = registry.rootOf(letter);
        if (!root.isEmpty() && drives->readAudioDisc(root))
            return list.OpenFolder(root, false);
    }
    return false;
}

// The ripper works on audio-CD tracks: a selection holding one is kept; otherwise the listed
// tracks become the selection, and with none listed the first audio disc is listed first.
bool selectAudioCdTracks(CMainFrame &frame)
{
    if (holdsCdTrack(editorSelection(frame)))
        return true;
    auto *list = qobject_cast<CViewFiles *>(frame.pane(CMainFrame::Pane::FileList));
    if (!list)
        return false;
    // Example: no tracks selected and none listed, so the first audio disc is listed and the
    // tracks are selected again. It returns false if no disc is found, OpenFolder fails, or the
    // new listing holds no tracks.
    return selectListedTracks(*list) || (listFirstAudioDisc(*list) && selectListedTracks(*list));
}

// What a running conversion asks of the window: its question, and the list's rows for new and
// replaced files. Calls from the converter's threads are queued to the UI thread; the files are
// only compared there, never read, as the converter may have let go of them meanwhile.
class ListConverterHost final : public QObject, public Transcoding::ConverterHost {
public:
    // Parented to the frame, so it is deleted with it. The destructor unregisters only while this
    // object is still the registered host.
    explicit ListConverterHost(CMainFrame &frame)
        : QObject(&frame)
        , m_frame(&frame)
    {
        Transcoding::SetConverterHost(this);
    }
    ~ListConverterHost() override
    {
        if (Transcoding::GetConverterHost() == this)
            Transcoding::SetConverterHost(nullptr);
    }

    bool confirm(const QString &question) override
    {
        // Ok gives true; Cancel or closing the box gives false.
        return QMessageBox::question(m_frame, QStringLiteral("Plintor"), question,
                                     QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    }
    void insertFile(const QString &path, CMediaFile *at) override
    {
        QMetaObject::invokeMethod(this, platform::handOff([this, path, at] {
                                      CViewFiles *view = list();
                                      if (!view)
                                          return;
                                      // rowOf only compares the pointer. The new file goes after
                                      // the row of `at`, or AddFile gets -1 when `at` is no longer
                                      // listed.
                                      const int row = view->fileModel().rowOf(at);
                                      CMediaFile *file = view->AddFile(path, row >= 0 ? row + 1 : -1);
                                      if (file)
                                          file->CheckModifiedOnDisk(0); // a replaced source is read again
                                  }),
                                  Qt::QueuedConnection);
    }
    void removeFile(CMediaFile *file) override
    {
        QMetaObject::invokeMethod(this, platform::handOff([this, file] {
                                      if (CViewFiles *view = list())
                                          if (const int row = view->fileModel().rowOf(file); row >= 0)
                                              view->RemoveRow(row, FileListRemoval::Forget::Yes);
                                  }),
                                  Qt::QueuedConnection);
    }
    // The QPointer is null once the frame is destroyed, and the answer is then false.
    bool selectionHasCdTrack() override { return m_frame && holdsCdTrack(editorSelection(*m_frame)); }
    bool selectCdTracks() override
    {
        CViewFiles *view = list();
        return view && selectListedTracks(*view);
    }
    void openDrive(const QString &root) override
    {
        if (CViewFiles *view = list())
            view->OpenFolder(root, false);
    }

private:
    CViewFiles *list() const
    {
        return m_frame ? qobject_cast<CViewFiles *>(m_frame->pane(CMainFrame::Pane::FileList)) : nullptr;
    }
    QPointer<CMainFrame> m_frame;
};

void runDialog(CMainFrame &frame, const Settings::RootPtr &settings, bool ripper)
{
    // true opens the dialog in mode 1 (ripper), false in mode 0; exec blocks until it closes.
    Transcoding::CDlgConvertEncoder dialog(ripper ? 1 : 0, nullptr, &frame, settings);
    dialog.exec();
}

} // namespace

void install(CMainFrame &frame, const Settings::RootPtr &settings)
{
    // Not kept anywhere: the frame owns it as a QObject child.
    new ListConverterHost(frame);
    Transcoding::ConvertDialogServices services;
    // The services may outlive the frame, so every callback checks this pointer first.
    const QPointer<CMainFrame> owner(&frame);
    services.selection = [owner] { return owner ? editorSelection(*owner) : QList<CMediaFile *>(); };
    services.findAudioCD = [owner] { return owner && selectAudioCdTracks(*owner); };
    services.editExpression = [](QWidget *parent, QString &text) {
        // The expression is edited with the filename field as its context.
        return EditExpression(parent, text, FieldFileName);
    };
    services.accepted = [owner] {
        if (!owner)
            return;
        // After the dialog is accepted, the conversion log is shown and the focus goes back to the
        // file list.
        Transcoding::ShowConversionLogWindow(owner);
        if (QWidget *list = owner->pane(CMainFrame::Pane::FileList))
            list->setFocus();
    };
    Transcoding::SetConvertDialogServices(services);

    // The frame asks these hooks whether conversions are running and to cancel them and wait.
    frame.hooks().conversionsRunning = [] { return Transcoding::IsConverting(); };
    frame.hooks().cancelConversions = [] { Transcoding::CancelAndWaitForConversions(); };

    // Convert opens the ripper when the whole selection is audio-CD tracks.
    frame.commands().setHandler(kConvertCommand, [&frame, settings](uint32_t) {
        const QList<CMediaFile *> selection = editorSelection(frame);
        // An empty selection, or any null or non-track entry, opens the converter instead of the
        // ripper.
        const bool allTracks =
            !selection.isEmpty() && std::all_of(selection.begin(), selection.end(), [](CMediaFile *f) {
                return f && f->HasFlag(CMediaFile::FlagCdTrack);
            });
        runDialog(frame, settings, allTracks);
    });
    // Rip always opens the ripper. Both handlers hold the frame by reference and the settings by
    // value.
    frame.commands().setHandler(kRipCommand,
                                [&frame, settings](uint32_t) { runDialog(frame, settings, true); });
}

} // namespace FrameConvert
