// The Copy To and Move To destination menus and the tool dialogs' folder pickers, as menu items
// without widgets.
#include "MenuPresetMap.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>

namespace Presets {

namespace {

// The last component of a folder path; the whole path when it has none ("/").
QString lastComponent(const QString &path)
{
    // Trailing slashes are dropped first, so "/music/rock/" gives "rock"; the size check keeps "/"
    // itself, whose empty last part makes the function return the path unchanged.
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const QString last = trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
    return last.isEmpty() ? path : last;
}

QString labelOf(const Preset::Fields &f)
{
    // A preset with no name is labelled by its expression.
    return f.name.isEmpty() ? f.expression : f.name;
}

} // namespace

// Each destination is a new preset bound to a menu id; an id of 0 means none could be bound, and
// the caller stops listing. The popup holds only the folder's own command and is marked with
// kSubFoldersMenu.
std::optional<PresetMenuItem> MenuPresetMap::destination(uint32_t type, uint32_t flags, const QString &path,
                                                         const QString &label)
{
    const PPtr node = CreatePreset(type, flags, path, 0, label, QString());
    const uint32_t id = Bind(node);
    if (!id)
        return std::nullopt;
    PresetMenuItem item = PresetMenuItem::popup(label, {PresetMenuItem::command(label, id, true)});
    item.menuData = kSubFoldersMenu;
    return item;
}

// Empty entries are skipped. Flag 1 marks these folders as first-level, so their subfolder menus
// also offer the parent.
QList<PresetMenuItem> MenuPresetMap::AppendRecentFoldersMenu(const QStringList &folders, bool copy)
{
    QList<PresetMenuItem> items;
    for (const QString &folder : folders) {
        if (folder.isEmpty())
            continue;
        const std::optional<PresetMenuItem> item =
            destination(copy ? TypeCopyTo : TypeMoveTo, 1, folder, lastComponent(folder));
        if (!item)
            break;
        items.append(*item);
    }
    return items;
}

// Two passes over the children: containers become nested popups first, each showing a greyed
// "(empty)" when it yields nothing, and folder bookmarks follow. Containers therefore come before
// bookmarks whatever their order in the folder.
QList<PresetMenuItem> MenuPresetMap::AppendFavoritesMenu(const PPtr &folder, bool copy)
{
    QList<PresetMenuItem> items;
    if (!folder)
        return items;
    const QList<PPtr> children = folder->snapshot().children;
    for (const PPtr &child : children) {
        const Preset::Fields f = child->snapshot();
        if (!MayHoldSteps(f.type))
            continue;
        QList<PresetMenuItem> inner = AppendFavoritesMenu(child, copy);
        if (inner.isEmpty())
            inner.append(PresetMenuItem::greyed(QStringLiteral("(empty)")));
        items.append(PresetMenuItem::popup(labelOf(f), std::move(inner)));
    }
    for (const PPtr &child : children) {
        const Preset::Fields f = child->snapshot();
        if (f.type != TypeFolderBookmark || f.expression.isEmpty())
            continue;
        const std::optional<PresetMenuItem> item =
            destination(copy ? TypeCopyTo : TypeMoveTo, 1, f.expression, lastComponent(f.expression));
        if (!item)
            break;
        items.append(*item);
    }
    return items;
}

// Returns nullopt when the id is unknown or its path is not an existing folder. Any type other
// than TypeCopyTo lists Move To destinations.
std::optional<QList<PresetMenuItem>> MenuPresetMap::AppendSubfoldersMenu(uint32_t id)
{
    const PPtr node = LookupMenuPreset(id);
    if (!node)
        return std::nullopt;
    const Preset::Fields f = node->snapshot();
    const QString path = f.expression;
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return std::nullopt;
    const uint32_t type = f.type == TypeCopyTo ? TypeCopyTo : TypeMoveTo;
    QList<PresetMenuItem> items{PresetMenuItem::command(f.name, id, true)};
    QList<PresetMenuItem> more;
    // A folder offered at the first level also offers its parent.
    const QString parent = QFileInfo(path).absolutePath();
    // Only first-level folders other than the root offer a parent; "/music/rock" adds ".. (music)"
    // pointing at "/music".
    if ((f.flags & 1) && QDir::cleanPath(path) != QLatin1String("/")) {
        if (auto item = destination(type, 1, parent, QStringLiteral(".. (%1)").arg(lastComponent(parent))))
            more.append(*item);
    }
    // Numeric, case-insensitive collation puts "disc 2" before "Disc 10". Subfolders get flag 0,
    // so deeper menus offer no parent entry.
    QStringList names = QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    std::sort(names.begin(), names.end(), collator);
    for (const QString &name : names) {
        const std::optional<PresetMenuItem> item = destination(type, 0, QDir(path).filePath(name), name);
        if (!item)
            break; // the ids ran out: the rest stays unlisted
        more.append(*item);
    }
    // The separator appears only when a parent or subfolder entry follows it.
    if (!more.isEmpty()) {
        PresetMenuItem separator;
        separator.kind = PresetMenuItem::Kind::Separator;
        items.append(separator);
        items.append(more);
    }
    return items;
}

// Recurses through container children as popups, then adds "(Here)" for the node itself; a node
// that cannot be bound gets no "(Here)" entry.
QList<PresetMenuItem> MenuPresetMap::AppendFolderPickerMenu(const PPtr &node)
{
    QList<PresetMenuItem> items;
    if (!node)
        return items;
    for (const PPtr &child : node->snapshot().children) {
        const Preset::Fields f = child->snapshot();
        if (IsContainerType(f.type))
            items.append(PresetMenuItem::popup(labelOf(f), AppendFolderPickerMenu(child)));
    }
    if (const uint32_t id = Bind(node))
        items.append(PresetMenuItem::command(QStringLiteral("(Here)"), id));
    return items;
}

// Binds one preset per expression with the given type and attribute, and stops at the first failed
// binding. The result is always a separator followed by a "Recent" popup, which shows a greyed
// "Empty" when nothing was bound.
QList<PresetMenuItem> MenuPresetMap::AppendRecentExpressionsMenu(const QStringList &expressions,
                                                                 uint32_t type, int attribute)
{
    QList<PresetMenuItem> recent;
    for (const QString &expression : expressions) {
        const uint32_t id = Bind(CreatePreset(type, 0, expression, attribute, QString(), QString()));
        if (!id)
            break;
        recent.append(PresetMenuItem::command(expression, id));
    }
    if (recent.isEmpty())
        recent.append(PresetMenuItem::greyed(QStringLiteral("Empty")));
    return {PresetMenuItem::separator(), PresetMenuItem::popup(QStringLiteral("Recent"), std::move(recent))};
}

} // namespace Presets
