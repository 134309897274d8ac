#pragma once

#include "media/MediaServices.h"

#include <functional>
#include <shared_mutex>

class FileListModel;

// The file list and the tag editor as the media layer sees them (MediaServices::Views). Queue
// workers may call in at any time, so the object lives for the whole process: the file list
// attaches its model when it is created and detaches before it goes, and the editor's questions
// go to the editor registered through EditorLink (0 or false until one is). Registers itself
// with the media layer on the first attach.
class FileListServices final : public MediaServices::Views {
public:
    static FileListServices &instance();

    // `dropFile` takes a file out of the list on the UI thread, whatever its state (a reload or
    // a deletion replaces it).
    void attach(FileListModel *model, std::function<void(CMediaFile *)> dropFile);
    void detachList(const FileListModel *model);

    int listCount() const override;
    int listIndexOf(const CMediaFile *file) const override;
    bool listRowHolds(int row, const CMediaFile *file) const override;
    int selectionCount() const override;
    int selectionOrderOf(const CMediaFile *file) const override;
    void refreshListRow(CMediaFile *file) override;
    void refreshEditor(CMediaFile *file) override;
    // On the UI thread at once; from another thread the removal is posted there (the list's
    // holder bit keeps the file alive until then).
    void detach(CMediaFile *file) override;
    bool isEditorRowDisabled(int row) const override;

private:
    FileListServices() = default;

    mutable std::shared_mutex m_lock; // guards the two members below against detachList
    FileListModel *m_model = nullptr;
    std::function<void(CMediaFile *)> m_dropFile;
};
