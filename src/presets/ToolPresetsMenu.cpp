/*
 * Builds the "Presets" menu of a tool dialog as plain item data, then turns a chosen id back into
 * an action. The constructor binds ids through the shared MenuPresetMap in a fixed order: the
 * folder picker for saving first, then the loadable presets, then the reset item. It records the
 * first load id and the reset id, and choiceOf relies on that order to classify an id. Apply acts
 * on the result: Load replaces the caller's preset, Reset clears its expression, and Save inserts
 * it into a folder.
 */
#include "ToolPresetsMenu.h"

#include "fields/Fields.h"

namespace Presets {

const QString ToolPresetsMenu::kDiscardQuestion =
    QStringLiteral("Are you sure you want to discard current settings?");

namespace {

// True for the two attribute tool types, the ones whose field chooses the load filter and adds the
// recent-expressions submenu.
bool isAttributeKind(uint32_t type)
{
    return type == TypeSetAttribute || type == TypeParseAttribute;
}

} // namespace

bool NodeNeedsName(uint32_t type)
{
    // Tool types with settings of their own need a name; every other type defers to MayHoldSteps,
    // so a type that may hold steps needs one too.
    switch (type) {
    case TypeForm:
    case TypeGenerator:
    case TypeFindReplace:
    case TypeRipper:
    case TypeConverter:
        return true;
    default:
        return MayHoldSteps(type);
    }
}

ToolPresetsMenu::ToolPresetsMenu(MenuPresetMap &map, const PPtr &current, const PPtr &folder,
                                 const QStringList &recent)
    : m_map(map)
    , m_folder(folder)
{
    m_map.ResetMenuIds();
    // A null current preset yields default Fields, so the save check and the load filter then use
    // the default type and field.
    const Preset::Fields f = current ? current->snapshot() : Preset::Fields();
    // An attribute preset without its attribute could not be run once saved.
    if (!(isAttributeKind(f.type) && f.field == 0)) {
        QList<PresetMenuItem> picker = m_map.AppendFolderPickerMenu(folder);
        m_items.append(PresetMenuItem::popup(QStringLiteral("Save Preset..."), std::move(picker)));
        m_items.append(PresetMenuItem::separator());
    }
    // The next id bound starts the loadable ones.
    m_loadBoundary = m_map.nextId();
    // Presets on the file name are loaded only where the file name is edited, and the others only
    // elsewhere.
    QList<PresetMenuItem> load =
        m_map.AppendFolderPresetsMenu(folder, f.type, QString(), f.field == FieldFileName ? 'o' : 'e');
    // When no preset matches, a greyed placeholder keeps the Load popup from being empty.
    if (load.isEmpty()) {
        PresetMenuItem empty;
        empty.kind = PresetMenuItem::Kind::Greyed;
        empty.text = QStringLiteral("(empty)");
        load.append(empty);
    }
    m_items.append(PresetMenuItem::popup(QStringLiteral("Load Preset..."), std::move(load)));
    if (isAttributeKind(f.type))
        m_items.append(m_map.AppendRecentExpressionsMenu(recent, f.type, 0));
    // This id is bound after every other item, so it is at or above m_loadBoundary. A zero id
    // leaves the reset item out.
    m_resetId = m_map.Bind(current);
    if (m_resetId) {
        PresetMenuItem reset;
        reset.text = QStringLiteral("Reset to default...");
        reset.id = m_resetId;
        m_items.append(reset);
    }
}

ToolPresetsMenu::Choice ToolPresetsMenu::choiceOf(uint32_t id) const
{
    if (!m_map.IsPresetMenuId(id))
        return Choice::None;
    // This test must come before the boundary test, because the reset id is bound last and would
    // otherwise count as Load. For example, with picker ids 1–3, boundary 4 and load ids 4–6, the
    // reset id is 7.
    if (id == m_resetId)
        return Choice::Reset;
    return id >= m_loadBoundary ? Choice::Load : Choice::Save;
}

bool ToolPresetsMenu::Apply(uint32_t id, PPtr &current, const std::function<bool(const QString &)> &confirm,
                            const std::function<bool(const PPtr &)> &name)
{
    switch (choiceOf(id)) {
    case Choice::None:
        return false;
    case Choice::Reset:
        // If the user declines, current is left untouched and false is returned.
        if (!confirm(kDiscardQuestion))
            return false;
        current->Edit([](Preset &p) { p.m_expression.clear(); });
        return true;
    case Choice::Load: {
        const PPtr chosen = m_map.LookupMenuPreset(id);
        // The question is asked only when the id resolves to a preset.
        if (!chosen || !confirm(kDiscardQuestion))
            return false;
        current = chosen;
        return true;
    }
    case Choice::Save: {
        if (!current)
            return false;
        // A null name callback cancels the save for any type that needs a name.
        if (NodeNeedsName(current->snapshot().type) && !(name && name(current)))
            return false;
        PPtr folder = m_map.LookupMenuPreset(id);
        // An id that resolves to no preset falls back to the category folder given at
        // construction.
        if (!folder)
            folder = m_folder;
        if (folder) {
            folder->InsertChild(current, PPtr());
            m_savedIn = folder;
        }
        // Saving never asks the caller to reload; the caller reads savedIn() to learn where the
        // preset went.
        return false;
    }
    }
    return false;
}

} // namespace Presets
