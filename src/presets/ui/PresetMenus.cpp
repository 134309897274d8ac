/*
 * Builds Qt menus from preset menu items and runs them: a generic filler, a pop-up runner that
 * refuses to reopen right after a close, and the Presets menu of tool dialogs, which builds a
 * ToolPresetsMenu for the current preset and hands the chosen command back to it to apply. The
 * preset namer hook and a monotonic clock are kept as function-local statics.
 */
#include "PresetMenus.h"

#include "PanelPresets.h"

#include "presets/PresetTrees.h"
#include "presets/ToolPresetsMenu.h"

#include <QElapsedTimer>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>

namespace Presets {

namespace {

PresetNamer &namer()
{
    static PresetNamer hook;
    return hook;
}

int64_t nowMs()
{
    // Started on first use, so times count from then; only their differences matter to the
    // debounce.
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

bool askForName(QWidget *owner, const PPtr &preset)
{
    bool ok = false;
    const QString name = QInputDialog::getText(owner, QStringLiteral("Save Preset"), QStringLiteral("Name:"),
                                               QLineEdit::Normal, preset->snapshot().name, &ok)
                             .trimmed();
    // Cancelling or a blank name aborts the save and leaves the preset's name as it was.
    if (!ok || name.isEmpty())
        return false;
    preset->Edit([&name](Preset &p) { p.m_name = name; });
    return true;
}

} // namespace

void SetPresetNamer(PresetNamer hook)
{
    namer() = std::move(hook);
}

bool HasPresetNamer()
{
    return bool(namer());
}

void AddPresetMenuItems(QMenu *menu, const QList<PresetMenuItem> &items)
{
    for (const PresetMenuItem &item : items) {
        switch (item.kind) {
        case PresetMenuItem::Kind::Command: {
            QAction *action = menu->addAction(item.text);
            action->setData(item.id);
            if (item.isDefault) {
                QFont bold = action->font();
                bold.setBold(true);
                action->setFont(bold);
            }
            break;
        }
        case PresetMenuItem::Kind::Separator:
            menu->addSeparator();
            break;
        case PresetMenuItem::Kind::Greyed:
            menu->addAction(item.text)->setEnabled(false);
            break;
        case PresetMenuItem::Kind::Popup: {
            QMenu *sub = menu->addMenu(item.text);
            if (item.menuData)
                sub->setProperty("menuData", item.menuData);
            // Nested items fill the sub-menu through this same function, one level per Popup.
            AddPresetMenuItems(sub, item.children);
            break;
        }
        }
    }
}

QAction *TrackPopupMenuDebounced(QMenu *menu, const QPoint &pos)
{
    // One debounce for every caller, so closing any tracked menu holds back the next one from any
    // button.
    static MenuDebounce debounce;
    if (!menu || menu->isEmpty() || !debounce.mayOpen(nowMs()))
        return nullptr;
    QAction *chosen = menu->exec(pos);
    // Stamped whether or not an action was chosen; an empty or blocked menu never stamps.
    debounce.closed(nowMs());
    return chosen;
}

bool TrackToolPresetsMenu(QWidget *owner, const QPoint &point, PPtr &current)
{
    if (!current)
        return false;
    const std::shared_ptr<PresetTrees> trees = GetPresetTrees();
    const Preset::Fields f = current->snapshot();
    const PPtr folder = trees ? trees->GetCategoryFolder(f.type, f.field) : PPtr();
    QStringList recent;
    // Only set and parse attribute presets get the recent expressions.
    if (trees && f.type == TypeSetAttribute)
        recent = trees->recentSetExpressions();
    else if (trees && f.type == TypeParseAttribute)
        recent = trees->recentParseExpressions();
    ToolPresetsMenu model(GetMenuPresetMap(), current, folder, recent);
    QMenu menu(owner);
    AddPresetMenuItems(&menu, model.items());
    // Right-aligned at the point: the menu's right edge lies on it.
    const QAction *chosen = menu.exec(QPoint(point.x() - menu.sizeHint().width(), point.y()));
    if (!chosen)
        return false;
    const auto confirm = [owner](const QString &question) {
        return QMessageBox::question(owner, QStringLiteral("Plintor"), question,
                                     QMessageBox::Yes | QMessageBox::No) != QMessageBox::No;
    };
    const auto name = [owner](const PPtr &preset) {
        return namer() ? namer()(owner, preset) : askForName(owner, preset);
    };
    const bool reload = model.Apply(chosen->data().toUInt(), current, confirm, name);
    // A saved preset shows at once in an open presets panel.
    if (const PPtr folder = model.savedIn())
        AddNodeItem(folder, current);
    return reload;
}

} // namespace Presets
