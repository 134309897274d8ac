#pragma once

#include "views/shared/EditorPaneButton.h"

#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

class CMediaFile;

// The ten rows of the tag editor without a widget: the row table, the layout for a client
// size, the hit test, the texts each row shows for the selected files (their common value, or
// the attribute's keyword in angle brackets when they differ) with the cache of those texts,
// and the rows' flags. Rows 1 to 8 are indexed by their attribute code. UI thread only, except
// IsRowDisabled.
class EditorRows {
public:
    enum Row {
        RowTrack = 1,
        RowTitle,
        RowArtist,
        RowAlbum,
        RowGenre,
        RowYear,
        RowComment,
        RowRename,
        RowUpdate,
        RowMacro,
    };
    static constexpr int kRowCount = 11; // index 0 holds no row
    static constexpr int kLastFieldRow = RowRename;

    EditorRows();

    PaneButton &row(int index) { return m_rows[size_t(index)]; }
    const PaneButton &row(int index) const { return m_rows[size_t(index)]; }
    static bool isRow(int index) { return index >= 1 && index < kRowCount; }

    // Places the boxes for a client area of cx x cy pixels.
    void layout(int cx, int cy);
    // The first row whose hit test succeeds, with the part hit; 0 and HitNone when none.
    int HitTestRows(const QPoint &point, PaneButton::HitPart *part) const;

    // The value all files share, ignoring letter case and empty values; false when they differ
    // (the text is then empty).
    static bool GetCommonValue(const std::vector<CMediaFile *> &files, int attribute, QString &text);
    // Without `differs`: the cached text when there is one. Otherwise computes it, caches it and
    // reports whether the files differ.
    QString GetRowText(const std::vector<CMediaFile *> &files, int attribute, bool *differs);
    // Caches the text GetRowText gives for a common value worked out elsewhere (`common` false:
    // the files differ).
    void cacheRowText(int attribute, bool common, const QString &text);
    bool hasCachedText(int attribute) const { return m_texts.count(attribute) != 0; }
    // Caches `text` as the attribute's display text and shows it in the attribute's row.
    void setDisplayText(int attribute, const QString &text);

    // Recomputes every row for the selected files: texts, colours and the flags that depend on
    // the selection (arrows, the Enum button).
    void recompute(const std::vector<CMediaFile *> &files);
    // The same in steps, for a large selection: begin takes the files (which must stay
    // selected until the work is done or dropped), each step reads their values for about
    // `budgetMs` and says whether the rows are done. The rows keep their old texts meanwhile.
    void beginRecompute(std::vector<CMediaFile *> files);
    bool recomputeStep(double budgetMs);
    bool recomputing() const { return m_pending.active; }
    // Drops a recompute in steps (the selection changed).
    void dropRecompute() { m_pending = {}; }

    // Whether editor row 1 to 10 (= attribute 1 to 10) is switched off; false for others. From
    // any thread: media files ask while they save.
    bool IsRowDisabled(int attribute) const;
    void setRowDisabled(int index, bool disabled);
    // The rows switched off are published through EditorLink from now on (or no longer).
    void publishDisabledRows(bool on);
    void setRowActive(int index, bool active);

    // The row Tab moves to from `edited`: the next of rows 1 to 7 that is neither switched off
    // nor a button, wrapping around; -1 when there is none but the edited row.
    int nextTabRow(int edited) const;

private:
    // A recompute in steps: each row's common value so far (empty values skipped) and whether
    // the files differ.
    struct Pending {
        bool active = false;
        std::vector<CMediaFile *> files;
        size_t next = 0;
        std::array<QString, kLastFieldRow + 1> common;
        std::array<bool, kLastFieldRow + 1> differs{};
    };
    void finishRows(const std::vector<CMediaFile *> &files, const std::array<bool, kLastFieldRow + 1> &differs);

    std::array<PaneButton, kRowCount> m_rows;
    Pending m_pending;
    std::map<int, QString> m_texts;      // display text by attribute code
    std::atomic<uint32_t> m_disabled{0}; // bit n: row n is switched off
    bool m_publishes = false;
};
