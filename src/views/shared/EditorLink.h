#pragma once

class CMediaFile;
class QString;

// What the file list asks of the tag editor pane: the editor keeps the selected files (its
// selection list, holding each through the editor's holder bit) and answers for them. The
// editor registers itself when it is created; until then selecting rows reaches no editor and
// the questions below answer 0 or false. UI thread only, except where a function says so.
class EditorLink {
public:
    virtual ~EditorLink() = default;
    // A row became selected; the editor may refuse the file (unread or unavailable).
    virtual void addToSelection(CMediaFile *file) = 0;
    // A row was deselected or leaves the list; false when the editor did not hold the file.
    virtual bool removeFromSelection(CMediaFile *file) = 0;

    // From any thread.
    virtual int selectionCount() const = 0;
    // 1-based position in the editor's selection, 0 when not selected. From any thread.
    virtual int selectionOrderOf(const CMediaFile *file) const = 0;
    // The file changed; the editor refreshes itself soon. From any thread.
    virtual void refreshEditor(CMediaFile *file) = 0;
    // Whether the editor has switched the attribute's row off. From any thread.
    virtual bool isEditorRowDisabled(int row) const = 0;
    // A file of the editor's selection that this program renamed or moved left the list because
    // another program deleted or moved it away: its rename can no longer be undone, and the next
    // Undo Rename of the selection says so.
    virtual void renamedFileGone(const QString &path, const QString &original) = 0;

    static void setInstance(EditorLink *editor);
    static EditorLink *instance();
};
