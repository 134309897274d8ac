// The tag editor's commands on the selected files as wholes: Copy To, Move To and delete, the
// clean-up of folders that moves leave empty, renaming by expression and its undo, track
// numbering, and showing a file in the file manager.

#include "ViewEdit.h"

#include "DlgEnumTracks.h"
#include "DlgPreviewRename.h"
#include "TrackNumbering.h"
#include "expressions/ExpressionPaths.h"
#include "expressions/MediaDynamicString.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "media/MediaServices.h"
#include "views/shared/BehindProgress.h"
#include "views/shared/DesktopFileManager.h"
#include "views/shared/FileOperationDialogs.h"
#include "views/shared/WaitCursor.h"

#include <QFileInfo>
#include <QThread>

#include <functional>
#include <memory>
#include <stop_token>
#include <utility>

namespace {

QString progressLabel(FileOperations::Operation operation)
{
    switch (operation) {
    case FileOperations::Operation::Move:
        return QStringLiteral("Moving files...");
    case FileOperations::Operation::Copy:
        return QStringLiteral("Copying files...");
    case FileOperations::Operation::Delete:
        break;
    }
    return QStringLiteral("Moving files to the trash...");
}

} // namespace

void CViewEdit::fillDialogHooks()
{
    m_hooks.renamePreview = [this](const QString &expression, const std::vector<CMediaFile *> &files) {
        CDlgPreviewRename preview(expression, files, this, m_settingsRoot);
        return preview.exec() == QDialog::Accepted;
    };
    m_hooks.enumerateDialog = [this](QString &format, int &start, bool &makeDefault) {
        CDlgEnumTracks dialog(this);
        dialog.setValues(format, start, makeDefault);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        format = dialog.format();
        start = dialog.start();
        makeDefault = dialog.makeDefault();
        return true;
    };
    m_hooks.showInFileManager = DesktopFileManager::showFile;
}

FileOperations::Prompts &CViewEdit::filePrompts()
{
    if (m_hooks.filePrompts)
        return *m_hooks.filePrompts;
    if (!m_ownPrompts)
        m_ownPrompts = std::make_unique<FileOperationDialogs>(this);
    return *m_ownPrompts;
}

bool CViewEdit::CopyMoveTo(int operation, const QString &folder)
{
    if (operation < 1 || operation > 3)
        return false;
    const auto op = FileOperations::Operation(operation);
    const std::vector<CMediaFile *> files = m_Selection.files();
    if (files.empty())
        return false;
    // The files stay alive while workers look and act for them, whatever the list does meanwhile.
    const struct Pins {
        const std::vector<CMediaFile *> &files;
        explicit Pins(const std::vector<CMediaFile *> &pinned)
            : files(pinned)
        {
            for (CMediaFile *file : files)
                file->Pin();
        }
        ~Pins()
        {
            for (CMediaFile *file : files)
                file->Unpin();
        }
    } pins(files);
    FileOperations::Prompts &prompts = filePrompts();
    // The plan's looks at the destination (is it a folder, which names are taken there) may take
    // seconds a file on a slow disk: on a worker behind the progress dialog, between the
    // questions the plan asks here.
    const std::optional<FileOperations::Plan> plan = FileOperations::plan(
        op, files, folder, prompts, *m_recentFolders, [this](const std::function<void()> &looks) {
            BehindProgress::run(
                this, QStringLiteral("Looking at the destination folder..."), 0,
                [&looks](std::stop_token, const std::function<void(int)> &) { looks(); }, false);
        });
    if (!plan)
        return false;
    if (plan->steps.empty())
        return true;

    FileOperations::Outcome outcome;
    BehindProgress::run(this, progressLabel(op), int(plan->steps.size()),
                        [&](std::stop_token stop, const std::function<void(int)> &done) {
                            outcome = FileOperations::run(*plan, stop, done);
                        });
    if (!outcome.failures.isEmpty())
        prompts.reportFailures(op, outcome.attempted, outcome.failures);
    ScheduleRefresh();
    return true;
}

void CViewEdit::folderLeft(const QString &folder)
{
    if (QThread::currentThread() == thread()) {
        DeleteEmptyFolders(folder, false);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, folder] { DeleteEmptyFolders(folder, false); }, Qt::QueuedConnection);
}

void CViewEdit::DeleteEmptyFolders(const QString &folder, bool now)
{
    m_cleanup.add(folder);
    if (!now) {
        m_cleanupTimer.start();
        return;
    }
    m_cleanupTimer.stop();
    if (m_cleanup.pending().isEmpty())
        return;
    // One clean-up at a time: folders left meanwhile wait for the next.
    if (m_cleaningUp) {
        m_cleanupTimer.start();
        return;
    }
    const EmptyFolderCleanup::Rules rules{*m_emptyFolderFiles,
                                          EmptyFolderCleanup::extensionsOf(*m_emptyFolderTypes)};
    // Each look into a folder and each move to the trash may wait for its disk: on a worker,
    // behind the progress dialog, while the window answers.
    EmptyFolderCleanup cleanup = m_cleanup.takePending();
    EmptyFolderCleanup::Report report;
    m_cleaningUp = true;
    BehindProgress::run(
        this, QStringLiteral("Removing empty folders..."), 0,
        [&](std::stop_token, const std::function<void(int)> &) { report = cleanup.run(rules); }, false);
    m_cleaningUp = false;
    for (const QString &failure : report.failures)
        qWarning("%s", qPrintable(failure));
}

void CViewEdit::RenameSelection(const QString &expression)
{
    const std::vector<CMediaFile *> files = m_Selection.files();
    if (files.empty() || EditorCommit::isRenameNoOp(expression))
        return;
    if (files.size() > 1) {
        if (!m_hooks.renamePreview(expression, files))
            return;
    }
    // Each file's new name may need values not read yet, which waits for the file's lock while a
    // save holds it, and for its disk: worked out on a worker behind a progress dialog while the
    // window answers. The moves themselves queue. The files stay alive meanwhile, whatever the
    // list does; Cancel leaves the files not reached yet as they are.
    for (CMediaFile *file : files)
        file->Pin();
    CMediaDynamicString compiled(expression, FieldFileName, true);
    BehindProgress::run(this, QStringLiteral("Renaming files..."), int(files.size()),
                        [&files, &compiled](std::stop_token stop, const std::function<void(int)> &done) {
                            int count = 0;
                            for (CMediaFile *file : files) {
                                if (stop.stop_requested())
                                    break;
                                QString target;
                                bool nameCut = false;
                                compiled.Evaluate(file, target, &nameCut);
                                // The user sees which names did not come out as the expression
                                // wrote them.
                                if (!ExpressionPaths::MoveToEvaluatedPath(file, target, nameCut, false))
                                    qWarning("cannot rename '%s'", qPrintable(file->GetFilePath()));
                                file->UpdateViews();
                                done(++count);
                            }
                        });
    for (CMediaFile *file : files)
        file->Unpin();
    m_rows.setDisplayText(FieldFileName, QString());
    update();
}

void CViewEdit::RevertField(int attribute)
{
    const std::vector<CMediaFile *> files = m_Selection.files();
    if (attribute == FieldFileName) {
        // Each file moves back through the queue, as its rename did. A renamed file that another
        // program deleted or moved away meanwhile cannot be put back: the user is told which,
        // whether its row is still listed or has left the list.
        for (const auto &[path, original] : std::exchange(m_goneRenames, {}))
            sayNotPutBack(path, original);
        // Whether each file is still there is asked of its disk, which may take seconds a file
        // (a disk waking up, a share far away): on a worker, the window answering meanwhile. The
        // files stay alive while it looks, whatever the list does.
        for (CMediaFile *file : files)
            file->Pin();
        BehindProgress::run(this, QStringLiteral("Putting files back..."), int(files.size()),
                            [&files](std::stop_token stop, const std::function<void(int)> &done) {
                                int count = 0;
                                for (CMediaFile *file : files) {
                                    if (stop.stop_requested())
                                        break;
                                    putBack(file);
                                    done(++count);
                                }
                            });
        for (CMediaFile *file : files)
            file->Unpin();
        return;
    }
    WaitCursor wait;
    for (CMediaFile *file : files) {
        if (file->RevertField(attribute))
            file->UpdateViews();
    }
}

void CViewEdit::putBack(CMediaFile *file)
{
    QString original;
    const QString now = file->GetFilePath();
    if (file->GetOriginalValue(FieldFileName, original) && original != now &&
        (file->IsUnavailable() || !QFileInfo::exists(now))) {
        sayNotPutBack(now, original);
        return;
    }
    file->RevertField(FieldFileName);
}

void CViewEdit::sayNotPutBack(const QString &path, const QString &original)
{
    if (MediaServices::Errors *errors = MediaServices::errors())
        errors->notPutBack(QStringLiteral("%1 could not be put back as %2: the file is gone (another program "
                                          "deleted or moved it)")
                               .arg(path, QFileInfo(original).fileName()));
}

void CViewEdit::renamedFileGone(const QString &path, const QString &original)
{
    constexpr qsizetype kMaxGone = 10000; // a folder of renamed files deleted at once is said whole
    if (m_goneRenames.size() < kMaxGone)
        m_goneRenames.append({path, original});
}

void CViewEdit::EnumerateTracks(bool withDialog)
{
    const std::vector<CMediaFile *> files = m_Selection.files();
    if (files.empty())
        return;
    int start = TrackNumbering::startNumber(files.front()->GetField(FieldTrack));
    QString format = *m_enumDefaultFormat;
    if (withDialog) {
        QString chosen = *m_enumFormat;
        bool makeDefault = *m_enumFormat == *m_enumDefaultFormat;
        if (!m_hooks.enumerateDialog(chosen, start, makeDefault))
            return;
        format = chosen;
        *m_enumFormat = chosen;
        if (makeDefault)
            *m_enumDefaultFormat = chosen;
    }
    WaitCursor wait;
    for (size_t i = 0; i < files.size(); ++i) {
        if (files[i]->SetField(FieldTrack, TrackNumbering::trackText(format, start, int(i))))
            files[i]->UpdateViews();
    }
}

void CViewEdit::GoToFile()
{
    if (const CMediaFile *file = m_Selection.GetFirstSelected())
        m_hooks.showInFileManager(file->GetFilePath(), false);
}

void CViewEdit::ShowProperties()
{
    if (const CMediaFile *file = m_Selection.GetFirstSelected())
        m_hooks.showInFileManager(file->GetFilePath(), true);
}
