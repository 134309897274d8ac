/*
 * Holds the tag editor's rows as PaneButtons built from a static table, places them for a client
 * size, hit-tests them and computes the text each field row shows for the selection. Row texts are
 * cached in m_texts by attribute. recompute fills the cache at once, while beginRecompute and
 * repeated recomputeStep calls fill it in time-bounded slices. Both paths end in finishRows, which
 * copies the cached texts into the rows and sets the flags that depend on the selection. The
 * disabled-row mask is atomic, so IsRowDisabled can be read from other threads, and the mask can
 * be published through EditorLink.
 */
#include "EditorRows.h"

#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "settings/CommandIds.h"
#include "views/shared/EditorLink.h"

#include <QElapsedTimer>

#include <algorithm>

namespace {

// One entry per row index, copied by the constructor into the PaneButton with the same index;
// entry 0 is unused.
struct RowDefinition {
    const char *label;
    const char *tip;
    uint32_t promptId;
    uint32_t flags;
};

constexpr uint32_t kAttribute = PaneButton::RF_NEEDS_FILES | PaneButton::RF_TOGGLE;

// clang-format off
const RowDefinition kRowDefinitions[EditorRows::kRowCount] = {
    {"", "", 0, 0},
    {"Track", "Enumerate tracks", Cmd::FieldEnumerate, PaneButton::FormatCentred | kAttribute | PaneButton::RF_LABEL_ON_BUTTON},
    {"Title", "", 0, PaneButton::FormatLeft | kAttribute},
    {"Artist", "", 0, PaneButton::FormatLeft | kAttribute},
    {"Album", "", 0, PaneButton::FormatLeft | kAttribute},
    {"Genre", "", 0, PaneButton::FormatLeft | kAttribute | PaneButton::RF_ARROW},
    {"Year", "", 0, PaneButton::FormatCentred | kAttribute},
    {"Comment", "", 0, PaneButton::FormatWordBreak | kAttribute},
    {"Rename / Move File", "", 0, PaneButton::FormatLeft | PaneButton::RF_ARROW | PaneButton::RF_NEEDS_FILES},
    {"Update", "Apply and Save", Cmd::Update, PaneButton::FormatCentred | PaneButton::RF_BUTTON | PaneButton::RF_NEEDS_FILES},
    {"Macro", "Run macro", 166,
     PaneButton::FormatCentred | PaneButton::RF_ARROW | PaneButton::RF_BUTTON | PaneButton::RF_NEEDS_FILES},
};
// clang-format on

// A box from its edges; a window too small for the layout gives empty boxes, never inverted
// ones (an inverted box would still take clicks).
QRect box(int left, int top, int right, int bottom)
{
    // Right and bottom are raised to left and top, so box(10, 0, 5, 20) passes a right edge of 10,
    // the same as its left edge.
    return paneBox(left, top, std::max(left, right), std::max(top, bottom));
}

bool isEmptyOrSuggested(const CMediaFile *file, int attribute)
{
    return file->GetField(attribute).isEmpty() || (file->GetRowState(attribute) & CMediaFile::StateSuggested);
}

} // namespace

EditorRows::EditorRows()
{
    for (int i = 1; i < kRowCount; ++i) {
        PaneButton &r = m_rows[size_t(i)];
        r.label = QString::fromLatin1(kRowDefinitions[i].label);
        r.tip = QString::fromLatin1(kRowDefinitions[i].tip);
        r.promptId = kRowDefinitions[i].promptId;
        r.attribute = i;
        r.flags = kRowDefinitions[i].flags;
        // Only rows 1 to 8 start with a value; Update and Macro do not show one.
        r.hasValue = i <= kLastFieldRow;
    }
}

void EditorRows::layout(int cx, int cy)
{
    // Sets the boundary between Artist and Genre, which never lies left of 190. For cx 500 it is
    // 307, so Genre runs from 310 to 490; for cx 300 it is 190.
    const int split = std::max(cx - 203, 180) + 10;
    row(RowTrack).rect = box(10, 22, 65, 42);
    row(RowTitle).rect = box(68, 22, cx - 10, 42);
    row(RowArtist).rect = box(10, 57, split, 77);
    row(RowGenre).rect = box(split + 3, 57, cx - 10, 77);
    row(RowAlbum).rect = box(10, 92, cx - 93, 112);
    row(RowYear).rect = box(cx - 90, 92, cx - 10, 112);
    // Comment takes all the height left between the top rows and the bottom buttons.
    row(RowComment).rect = box(10, 127, cx - 10, cy - 65);
    row(RowUpdate).rect = box(cx - 70, cy - 57, cx - 10, cy - 37);
    row(RowMacro).rect = box(cx - 70, cy - 30, cx - 10, cy - 10);
    row(RowRename).rect = box(10, cy - 30, cx - 73, cy - 10);
}

int EditorRows::HitTestRows(const QPoint &point, PaneButton::HitPart *part) const
{
    // Rows are tested in index order, so where boxes overlap the lower index wins.
    for (int i = 1; i < kRowCount; ++i) {
        const PaneButton::HitPart hit = m_rows[size_t(i)].HitTest(point);
        if (hit != PaneButton::HitNone) {
            if (part)
                *part = hit;
            return i;
        }
    }
    if (part)
        *part = PaneButton::HitNone;
    return 0;
}

bool EditorRows::GetCommonValue(const std::vector<CMediaFile *> &files, int attribute, QString &text)
{
    // No files, or only empty values, give true with an empty text; the first differing value ends
    // the scan.
    text.clear();
    for (const CMediaFile *file : files) {
        const QString value = file->GetField(attribute);
        if (value.isEmpty())
            continue;
        // Most values of a large selection are equal as they stand: the exact comparison answers
        // those without folding case.
        if (text.isEmpty()) {
            text = value;
        } else if (value != text && value.compare(text, Qt::CaseInsensitive) != 0) {
            text.clear();
            return false;
        }
    }
    return true;
}

QString EditorRows::GetRowText(const std::vector<CMediaFile *> &files, int attribute, bool *differs)
{
    // The cache is used only when differs is not asked for, because the cache does not record
    // whether the files differed.
    if (!differs) {
        const auto it = m_texts.find(attribute);
        if (it != m_texts.end())
            return it->second;
    }
    QString text;
    const bool common = GetCommonValue(files, attribute, text);
    if (!common)
        text = QLatin1Char('<') + QString::fromLatin1(GetFieldKeyword(attribute)) + QLatin1Char('>');
    m_texts[attribute] = text;
    if (differs)
        *differs = !common;
    return text;
}

void EditorRows::cacheRowText(int attribute, bool common, const QString &text)
{
    m_texts[attribute] =
        common ? text : QLatin1Char('<') + QString::fromLatin1(GetFieldKeyword(attribute)) + QLatin1Char('>');
}

void EditorRows::setDisplayText(int attribute, const QString &text)
{
    m_texts[attribute] = text;
    // A row that is a button (Track as Enum) keeps its caption.
    if (attribute >= 1 && attribute <= kLastFieldRow && !row(attribute).has(PaneButton::RF_BUTTON)) {
        row(attribute).valueText = text;
        row(attribute).hasValue = true;
    }
}

void EditorRows::recompute(const std::vector<CMediaFile *> &files)
{
    // A stepped recompute in progress is dropped, so a later step cannot overwrite these results.
    m_pending = {};
    m_texts.clear();
    std::array<bool, kLastFieldRow + 1> differs{};
    // Each field row is computed with differs given, so the cleared cache is refilled rather than
    // read; finishRows then takes the texts from it.
    for (int i = 1; i <= kLastFieldRow; ++i)
        GetRowText(files, i, &differs[size_t(i)]);
    finishRows(files, differs);
}

void EditorRows::beginRecompute(std::vector<CMediaFile *> files)
{
    m_pending = {};
    // No value is read here; the work happens in recomputeStep.
    m_pending.active = true;
    m_pending.files = std::move(files);
    // A text asked for meanwhile is worked out for the new selection, not taken from the old.
    m_texts.clear();
}

bool EditorRows::recomputeStep(double budgetMs)
{
    Pending &p = m_pending;
    // Returns true at once when nothing is pending, so a caller may keep stepping until it gets
    // true.
    if (!p.active)
        return true;
    QElapsedTimer clock;
    clock.start();
    const qint64 budgetNs = qint64(budgetMs * 1e6);
    // The values of a slice of files for every row, as GetCommonValue reads them; the clock is
    // looked at once per slice.
    constexpr size_t kSlice = 256;
    // At least one slice is read per call whatever the budget, and the clock is checked only after
    // a slice, so a step can overrun its budget by one slice. For example, 1000 files take four
    // slices, ending at 256, 512, 768 and 1000.
    while (p.next < p.files.size()) {
        const size_t end = std::min(p.files.size(), p.next + kSlice);
        bool allDiffer = true;
        for (int i = 1; i <= kLastFieldRow; ++i) {
            // A row already known to differ is not read again.
            if (p.differs[size_t(i)])
                continue;
            QString &text = p.common[size_t(i)];
            for (size_t f = p.next; f < end; ++f) {
                // Files that fail IsValidPointer are skipped as if their value were empty.
                if (!CMediaFile::IsValidPointer(p.files[f]))
                    continue;
                const QString value = p.files[f]->GetField(i);
                if (value.isEmpty())
                    continue;
                if (text.isEmpty()) {
                    text = value;
                } else if (value != text && value.compare(text, Qt::CaseInsensitive) != 0) {
                    p.differs[size_t(i)] = true;
                    text.clear();
                    break;
                }
            }
            allDiffer = allDiffer && p.differs[size_t(i)];
        }
        // Once every field row differs, no further file can change a result, so the remaining
        // files are skipped.
        p.next = allDiffer ? p.files.size() : end;
        if (p.next < p.files.size() && clock.nsecsElapsed() >= budgetNs)
            return false;
    }
    // The cache is rebuilt from the per-row results only now, replacing any texts GetRowText
    // worked out while the steps ran.
    m_texts.clear();
    for (int i = 1; i <= kLastFieldRow; ++i)
        cacheRowText(i, !p.differs[size_t(i)], p.common[size_t(i)]);
    // The pending state is moved out and reset before finishRows, so recomputing() is already
    // false while the rows are finished.
    const Pending done = std::move(p);
    m_pending = {};
    finishRows(done.files, done.differs);
    return true;
}

void EditorRows::finishRows(const std::vector<CMediaFile *> &files, const std::array<bool, kLastFieldRow + 1> &differs)
{
    const CMediaFile *single = files.size() == 1 ? files.front() : nullptr;
    for (int i = 1; i <= kLastFieldRow; ++i) {
        PaneButton &r = row(i);
        // A single file gives each row its own field colour; any other number of files gives every
        // row the differing colour.
        r.valueColor = single ? Misc::ColorRef(single->GetFieldColor(i)) : PaneColors::kDiffers;
        r.valueText = m_texts[i];
        r.hasValue = true;
        // These three rows show an arrow exactly when the files differ.
        if (i == RowArtist || i == RowAlbum || i == RowYear)
            r.set(PaneButton::RF_ARROW, differs[size_t(i)]);
    }

    // With several files the Track row numbers them instead.
    PaneButton &track = row(RowTrack);
    const bool several = files.size() >= 2;
    // With one file or none the flags are cleared again, so Track goes back to being a field row.
    track.set(PaneButton::RF_BUTTON | PaneButton::RF_ARROW, several);
    if (several)
        track.valueText = QStringLiteral("Enum");

    // The suggestion menu is offered for one file whose value is missing or only suggested.
    row(RowTitle).set(PaneButton::RF_ARROW, single && isEmptyOrSuggested(single, FieldTitle));
    for (int i : {int(RowAlbum), int(RowArtist)}) {
        // An arrow already set because Album or Artist differ is kept; otherwise the one-file rule
        // decides.
        if (!row(i).has(PaneButton::RF_ARROW))
            row(i).set(PaneButton::RF_ARROW, single && isEmptyOrSuggested(single, i));
    }
}

bool EditorRows::IsRowDisabled(int attribute) const
{
    if (!isRow(attribute))
        return false;
    // An atomic load, so readers on other threads need no lock.
    return (m_disabled.load() >> attribute) & 1u;
}

void EditorRows::setRowDisabled(int index, bool disabled)
{
    if (!isRow(index))
        return;
    row(index).set(PaneButton::RF_DISABLED, disabled);
    // The mask is changed by atomic or and and, so a reader never sees a partly updated word;
    // indexes up to 10 fit in the 32 bits.
    if (disabled)
        m_disabled.fetch_or(1u << index);
    else
        m_disabled.fetch_and(~(1u << index));
    if (m_publishes)
        EditorLink::publishDisabledRows(m_disabled.load());
}

void EditorRows::publishDisabledRows(bool on)
{
    m_publishes = on;
    // Switching publishing off publishes an empty mask instead of the current one.
    EditorLink::publishDisabledRows(on ? m_disabled.load() : 0);
}

void EditorRows::setRowActive(int index, bool active)
{
    if (isRow(index))
        row(index).set(PaneButton::RF_ACTIVE, active);
}

int EditorRows::nextTabRow(int edited) const
{
    int next = edited;
    // Row 8 is never entered this way: the steps wrap at 8.
    for (int step = 0; step < kLastFieldRow; ++step) {
        // Indexes wrap modulo 8, so they run from 0 to 7 and row 0 is skipped. From 7 the next row
        // is 1, and from 3 with row 4 switched off it is 5.
        next = (next + 1) % kLastFieldRow;
        if (next == edited)
            return -1;
        if (next == 0 || row(next).has(PaneButton::RF_DISABLED) || row(next).has(PaneButton::RF_BUTTON))
            continue;
        return next;
    }
    return -1;
}
