/*
 * Gives the media layer, which may call from worker threads, access to the file list model and the
 * editor link. The model pointer and the drop callback are read under a shared lock and replaced
 * under an exclusive one, so a caller never sees one of them changed without the other. Questions
 * for the editor go to EditorLink::instance() and return 0 or false while no editor is registered.
 * detach removes a file at once when called on the model's thread and otherwise posts the removal
 * there.
 */
#include "FileListServices.h"

#include "FileListModel.h"
#include "platform/threads/HandOff.h"
#include "views/shared/EditorLink.h"

#include <QCoreApplication>
#include <QThread>

#include <mutex>

FileListServices &FileListServices::instance()
{
    // Never destroyed: a worker may still call in while the program ends.
    static FileListServices *services = new FileListServices;
    return *services;
}

void FileListServices::attach(FileListModel *model, std::function<void(CMediaFile *)> dropFile)
{
    {
        std::unique_lock lock(m_lock);
        m_model = model;
        m_dropFile = std::move(dropFile);
    }
    // Runs after the lock is released, and runs again on every attach with the same object.
    MediaServices::setViews(this);
}

void FileListServices::detachList(const FileListModel *model)
{
    std::unique_lock lock(m_lock);
    // A model other than the attached one is ignored, so a late detach from an older list cannot
    // clear a newer list's attachment.
    if (m_model != model)
        return;
    m_model = nullptr;
    m_dropFile = nullptr;
}

int FileListServices::listCount() const
{
    std::shared_lock lock(m_lock);
    return m_model ? m_model->count() : 0;
}

int FileListServices::listIndexOf(const CMediaFile *file) const
{
    std::shared_lock lock(m_lock);
    return m_model ? m_model->rowOf(file) : -1;
}

bool FileListServices::listRowHolds(int row, const CMediaFile *file) const
{
    std::shared_lock lock(m_lock);
    return m_model && m_model->rowHolds(row, file);
}

int FileListServices::selectionCount() const
{
    const EditorLink *editor = EditorLink::instance();
    return editor ? editor->selectionCount() : 0;
}

int FileListServices::selectionOrderOf(const CMediaFile *file) const
{
    const EditorLink *editor = EditorLink::instance();
    return editor ? editor->selectionOrderOf(file) : 0;
}

void FileListServices::refreshListRow(CMediaFile *file)
{
    std::shared_lock lock(m_lock);
    if (m_model && file)
        m_model->refreshFile(file);
}

void FileListServices::refreshEditor(CMediaFile *file)
{
    if (EditorLink *editor = EditorLink::instance())
        editor->refreshEditor(file);
}

void FileListServices::detach(CMediaFile *file)
{
    std::shared_lock lock(m_lock);
    if (!m_model || !file)
        return;
    if (QThread::currentThread() == m_model->thread()) {
        // The callback is copied before unlocking, so a detachList that runs during the removal
        // cannot destroy the function while it is running.
        const auto dropFile = m_dropFile;
        lock.unlock(); // the removal may ask the editor, which may ask back
        dropFile(file);
        return;
    }
    // The lambda keeps copies of the model pointer and the callback, both taken under the lock,
    // and runs later on the model's thread.
    QMetaObject::invokeMethod(m_model, platform::handOff([model = m_model, dropFile = m_dropFile, file] {
                                  // Only a listed file is certainly alive: the list's holder bit keeps it.
                                  if (model->rowOf(file) >= 0)
                                      dropFile(file);
                              }),
                              Qt::QueuedConnection);
}

bool FileListServices::isEditorRowDisabled(int row) const
{
    // Answered by a static EditorLink call, which does not need an editor instance.
    return EditorLink::isRowDisabled(row);
}
