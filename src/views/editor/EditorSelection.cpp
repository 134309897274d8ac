/*
 * Keeps the editor's selected files in selection order in m_entries, with m_slots mapping each
 * file to its index there, so add, remove and contains each cost one hash lookup. A removal only
 * nulls its entry and counts a hole. compactLocked() closes the holes lazily, and only the readers
 * of positions (GetSelectedFileAt, orderOf) run it, so a burst of removals is renumbered once. add
 * and remove keep the per-bit kind counters and the virtual count in step, so tagKindUnion and
 * hasVirtualFiles never walk the list. One mutex guards all of this state, and the file's holder
 * bit is changed only after the lock is released.
 */
#include "EditorSelection.h"

#include "fields/Fields.h"
#include "media/MediaFile.h"

bool EditorSelection::IsSelectable(const CMediaFile *file)
{
    return file && file->HasFlag(CMediaFile::FlagRead) && !file->HasFlag(CMediaFile::kUnavailableFlags);
}

bool EditorSelection::add(CMediaFile *file)
{
    if (!IsSelectable(file))
        return false;
    {
        std::lock_guard lock(m_mutex);
        if (m_slots.contains(file))
            return false;
        // The kind is stored with the entry so that remove() undoes exactly the bits counted here,
        // even if the file's tag kind changes while it is selected.
        const uint8_t kind = uint8_t(file->GetTagType(true));
        m_slots.insert(file, qsizetype(m_entries.size()));
        m_entries.push_back({file, kind});
        ++m_count;
        // A file with no tag of its own is counted apart: its kind, every bit of the low byte,
        // would otherwise read as every real kind at once.
        if (kind == uint8_t(TagKindVirtual))
            ++m_virtualCount;
        else
            for (int bit = 0; bit < 8; ++bit)
                if (kind & (1u << bit))
                    ++m_kindCounts[size_t(bit)];
    }
    file->AddHolder(CMediaFile::HolderEditor);
    return true;
}

bool EditorSelection::remove(CMediaFile *file)
{
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_slots.constFind(file);
        if (it == m_slots.constEnd())
            return false;
        Entry &entry = m_entries[size_t(it.value())];
        if (entry.kind == uint8_t(TagKindVirtual))
            --m_virtualCount;
        else
            for (int bit = 0; bit < 8; ++bit)
                if (entry.kind & (1u << bit))
                    --m_kindCounts[size_t(bit)];
        // The entry stays as a null hole instead of being erased, so the indices m_slots holds for
        // later entries stay right without renumbering.
        entry.file = nullptr;
        m_slots.erase(it);
        ++m_holes;
        --m_count;
        // With no live file left, dropping the vector removes every hole at once, and no
        // compaction is owed.
        if (m_count == 0) {
            m_entries.clear();
            m_holes = 0;
        }
    }
    // Outside the lock: the file may delete itself, and a refresh it causes may ask us back.
    file->RemoveHolder(CMediaFile::HolderEditor);
    return true;
}

void EditorSelection::clear()
{
    // The entries are swapped out under the lock, so the selection already reads as empty while
    // their holders are released on this private copy.
    std::vector<Entry> entries;
    {
        std::lock_guard lock(m_mutex);
        entries.swap(m_entries);
        m_slots.clear();
        m_holes = 0;
        m_count = 0;
        m_kindCounts.fill(0);
        m_virtualCount = 0;
    }
    // Outside the lock, as remove() does: a file may delete itself.
    for (const Entry &entry : entries)
        if (entry.file)
            entry.file->RemoveHolder(CMediaFile::HolderEditor);
}

// Const readers call this under the lock, hence the mutable members. Worked: [A, null, B, null, C]
// becomes [A, B, C] with slots 0, 1, 2; the write index never runs ahead of the entry being read.
void EditorSelection::compactLocked() const
{
    if (m_holes == 0)
        return;
    qsizetype to = 0;
    for (const Entry &entry : m_entries) {
        if (!entry.file)
            continue;
        m_entries[size_t(to)] = entry;
        m_slots[entry.file] = to;
        ++to;
    }
    m_entries.resize(size_t(to));
    m_holes = 0;
}

CMediaFile *EditorSelection::GetSelectedFileAt(int index) const
{
    std::lock_guard lock(m_mutex);
    compactLocked();
    if (index < 0 || size_t(index) >= m_entries.size())
        return nullptr;
    return m_entries[size_t(index)].file;
}

CMediaFile *EditorSelection::GetFirstSelected() const
{
    return GetSelectedFileAt(0);
}

// A file matches only when its flags hold every bit of the mask, so a zero mask matches any file;
// in the "some" mode an empty selection gives false.
bool EditorSelection::TestSelectionFlags(uint32_t mask, bool all) const
{
    std::lock_guard lock(m_mutex);
    for (const Entry &entry : m_entries) {
        if (!entry.file)
            continue;
        const bool has = (entry.file->flags() & mask) == mask;
        if (all && !has)
            return false;
        if (!all && has)
            return true;
    }
    return all;
}

uint32_t EditorSelection::tagKindUnion() const
{
    std::lock_guard lock(m_mutex);
    uint32_t kinds = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (m_kindCounts[size_t(bit)] > 0)
            kinds |= 1u << bit;
    return kinds;
}

bool EditorSelection::hasVirtualFiles() const
{
    std::lock_guard lock(m_mutex);
    return m_virtualCount > 0;
}

int EditorSelection::count() const
{
    std::lock_guard lock(m_mutex);
    return m_count;
}

int EditorSelection::orderOf(const CMediaFile *file) const
{
    std::lock_guard lock(m_mutex);
    // Without compaction, a hole before the file would inflate its position: select A, B, C and
    // remove B, and C still sits in slot 2, giving 3 instead of 2.
    compactLocked();
    const auto it = m_slots.constFind(file);
    return it == m_slots.constEnd() ? 0 : int(it.value()) + 1;
}

bool EditorSelection::contains(const CMediaFile *file) const
{
    std::lock_guard lock(m_mutex);
    return m_slots.contains(file);
}

std::vector<CMediaFile *> EditorSelection::files() const
{
    std::lock_guard lock(m_mutex);
    std::vector<CMediaFile *> out;
    out.reserve(size_t(m_count));
    for (const Entry &entry : m_entries)
        if (entry.file)
            out.push_back(entry.file);
    return out;
}
