#pragma once

#include <QHash>

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

class CMediaFile;

// The tag editor's selection: the media files selected in the file list, in the order they
// were selected, each held through the editor's holder bit. It is the working set of every
// editing command. A file is in it at most once (the holder is one bit, so a second entry
// would outlive the claim). Adding and removing cost constant time, so selecting or
// deselecting a whole long list stays linear; positions are renumbered once after a burst of
// removals. Changes happen on the UI thread; the count, the position of a file and copies of
// the list may be asked from any thread.
class EditorSelection {
public:
    EditorSelection() = default;
    // Lets go of the files as clear() does.
    ~EditorSelection() { clear(); }
    EditorSelection(const EditorSelection &) = delete;
    EditorSelection &operator=(const EditorSelection &) = delete;

    // Whether the editor takes a file: its tag has been read and it is available.
    static bool IsSelectable(const CMediaFile *file);
    // Appends the file and sets its editor holder bit; false when the file is refused or is
    // already in the selection.
    bool add(CMediaFile *file);
    // Takes the file out and clears its editor holder bit, which may delete the file; false
    // when the file was not in the selection.
    bool remove(CMediaFile *file);
    // Empties the list and clears the files' editor holder bits; a file no one else holds is
    // deleted.
    void clear();

    CMediaFile *GetSelectedFileAt(int index) const;
    CMediaFile *GetFirstSelected() const;
    bool HasSelection() const { return count() > 0; }
    bool HasMultiSelection() const { return count() > 1; }
    // all: every file has every bit of `mask` (true when empty); otherwise: some file has.
    bool TestSelectionFlags(uint32_t mask, bool all) const;
    // The real tag kinds of the selected files; files with no tag of their own add no bit.
    uint32_t tagKindUnion() const;
    bool hasVirtualFiles() const;

    // From any thread.
    int count() const;
    // 1-based position in selection order, 0 when not selected.
    int orderOf(const CMediaFile *file) const;
    bool contains(const CMediaFile *file) const;
    // A copy of the list in selection order. The files stay alive only while the editor holds
    // them: callers on other threads must hold them themselves.
    std::vector<CMediaFile *> files() const;

private:
    struct Entry {
        CMediaFile *file; // null once removed, until the next renumbering
        uint8_t kind;     // the tag kind counted for the file when it was added
    };
    void compactLocked() const;

    mutable std::mutex m_mutex;
    mutable std::vector<Entry> m_entries;
    mutable QHash<const CMediaFile *, qsizetype> m_slots; // file -> index in m_entries
    mutable qsizetype m_holes = 0;
    int m_count = 0;
    std::array<int, 8> m_kindCounts{}; // per bit of the real tag kinds' low byte
    int m_virtualCount = 0;            // files of the virtual kind
};
