#pragma once

#include <cstdint>
#include <optional>
#include <vector>

class CMediaFile;
class QMenu;
class QPoint;
class QString;

// What the file list and the info pane ask of the tag editor pane: the editor keeps the selected
// files (its selection list, holding each through the editor's holder bit) and answers for them.
// The editor registers itself when it is created; until then selecting rows reaches no editor and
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
    // A file of the editor's selection that this program renamed or moved left the list because
    // another program deleted or moved it away: its rename can no longer be undone, and the next
    // Undo Rename of the selection says so.
    virtual void renamedFileGone(const QString &path, const QString &original) = 0;

    // --- the selection, as the info pane shows it
    virtual std::vector<CMediaFile *> selectedFiles() const = 0;
    // The first file of the selection; null when none is selected.
    virtual CMediaFile *firstSelected() const = 0;
    // The real tag kinds (TagKind bits) of the selected files; a file with no tag of its own adds
    // no bit.
    virtual uint32_t selectedTagKinds() const = 0;
    // Whether a selected file is a virtual one (a CD track, a playlist entry).
    virtual bool selectionHasVirtualFiles() const = 0;
    // Whether a selected file has any of the media file's flags of `mask`.
    virtual bool anySelectedHas(uint32_t mask) const = 0;

    // --- the editor's rows, by attribute
    // The row's text for the selection (the common value, or what stands for different values).
    virtual QString rowText(int attribute) = 0;
    // Whether the row's text is known without reading the files again.
    virtual bool hasRowText(int attribute) const = 0;
    // Keeps a text worked out elsewhere as the row's (`common` false: the values differ).
    virtual void keepRowText(int attribute, bool common, const QString &text) = 0;
    // Sets what `text` yields (it may name other attributes) for every selected file.
    virtual void setFieldValue(int attribute, const QString &text) = 0;
    // Puts back the selection's saved value of the attribute.
    virtual void revertField(int attribute) = 0;

    // --- the attribute menus and the suggestion menu, which other panes show for a cell or row
    // Shows the attribute's menu at `screenPoint` and runs what is chosen.
    virtual void showFieldMenu(int attribute, const QPoint &screenPoint) = 0;
    // Adds the attribute's commands to `menu`, their ids offset by `idBase`; `clicked` is the
    // value of the cell the menu is for.
    virtual void appendFieldCommands(QMenu *menu, int attribute, uint32_t idBase,
                                     const std::optional<QString> &clicked) = 0;
    // Runs an attribute command (its id without the offset) for the selection.
    virtual void runFieldCommand(uint32_t command, int attribute, const std::optional<QString> &text) = 0;
    // Shows the suggestions for the attribute below a cell (or a row) `width` pixels wide;
    // true with the chosen text in `text`. `file` is the file the cell shows, else the selection's.
    virtual bool showSuggestionMenu(int attribute, const QPoint &screenPoint, int width, QString &text,
                                    CMediaFile *file) = 0;
    // The values changed elsewhere (an edit in the list): the rows are read again soon.
    virtual void scheduleRefresh() = 0;

    static void setInstance(EditorLink *editor);
    static EditorLink *instance();
    // The rows the editor has switched off, for any thread (a save on a worker leaves them out)
    // without reaching the editor, which the window may be destroying: published by the editor on
    // each change, none once it has gone.
    static void publishDisabledRows(uint32_t rows);
    static bool isRowDisabled(int row);
};

// The editor's selection as another pane reads it, through the link. UI thread only.
class EditorSelectionView {
public:
    explicit EditorSelectionView(const EditorLink &editor)
        : m_editor(editor)
    {}
    int count() const { return m_editor.selectionCount(); }
    bool HasSelection() const { return count() > 0; }
    bool HasMultiSelection() const { return count() > 1; }
    CMediaFile *GetFirstSelected() const { return m_editor.firstSelected(); }
    std::vector<CMediaFile *> files() const { return m_editor.selectedFiles(); }
    uint32_t tagKindUnion() const { return m_editor.selectedTagKinds(); }
    bool hasVirtualFiles() const { return m_editor.selectionHasVirtualFiles(); }
    // Whether some selected file has a flag of `mask`.
    bool anyHas(uint32_t mask) const { return m_editor.anySelectedHas(mask); }
    bool contains(const CMediaFile *file) const { return m_editor.selectionOrderOf(file) != 0; }

private:
    const EditorLink &m_editor;
};
