/*
 * Holds the one shared set of editor hooks and the fallbacks used when a hook is unset: the
 * desktop folder and warning dialogs, a plain text prompt for expressions, a save-file dialog for
 * playlists, and the attribute menu built from the field table. The expression and attribute
 * fallbacks first ask their hook and build their own dialog only when that hook is empty.
 */
#include "PresetEditorHooks.h"

#include "presets/FormFields.h"

#include "fields/Fields.h"
#include "uikit/MenuFixedWidth.h"

#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include <map>

namespace Presets {

namespace EditorDialogs {

QString chooseFolder(QWidget *parent, const QString &current)
{
    return QFileDialog::getExistingDirectory(parent, QStringLiteral("Please select Path:"), current);
}

void showMessage(QWidget *parent, const QString &text)
{
    QMessageBox::warning(parent, QStringLiteral("Plintor"), text);
}

} // namespace EditorDialogs

EditorHooks &editorHooks()
{
    // Made on first call with the member defaults, so the folder and message hooks hold the
    // desktop dialogs before start-up registers anything.
    static EditorHooks hooks;
    return hooks;
}

// The attribute menu by category in display order; each action's data is its row.
void AppendAttributeMenu(QMenu *menu, bool anyUsable)
{
    std::map<const char *, QMenu *> categories;
    for (int order = 0; order < kFieldCount; ++order) {
        const int row = g_FieldIndexByOrder[order];
        const FieldDef &def = g_Fields[row];
        // Row 0 is never offered, which lets 0 mean that no attribute was chosen.
        if (row == 0 || !def.IsVisible || row == FieldFileName || !def.Category)
            continue;
        if (anyUsable ? !def.IsWritable : !IsTagAttribute(row))
            continue;
        // Keyed by the Category pointer; a sub-menu is added the first time a key is met, so
        // sub-menus follow the display order of their first attribute.
        QMenu *&sub = categories[def.Category];
        if (!sub)
            sub = menu->addMenu(QString::fromUtf8(def.Category));
        sub->addAction(QString::fromUtf8(def.Name))->setData(row);
    }
}

// The defaults of the unset hooks.
namespace EditorDefaults {

bool editExpression(QWidget *parent, QString &text, int attribute, bool parseMode)
{
    if (const auto &hook = editorHooks().editExpression)
        return hook(parent, text, attribute, parseMode);
    bool ok = false;
    const QString edited = QInputDialog::getText(
        parent, parseMode ? QStringLiteral("Parser") : QStringLiteral("Expression Editor"),
        QStringLiteral("Expression"), QLineEdit::Normal, text, &ok);
    // On cancel `text` keeps its old value.
    if (ok)
        text = edited;
    return ok;
}

QString choosePlaylist(QWidget *parent, const QString &current)
{
    return QFileDialog::getSaveFileName(
        parent, QString(), current,
        QStringLiteral("All Supported Playlist Types (*.m3u *.pls *.b4s *.wpl);;MPEG3 Url Playlist (*.m3u);;"
                       "Generic Playlist (*.pls);;Windows Media Player Playlist (*.wpl);;"
                       "Winamp 3+ Playlist (*.b4s)"));
}

int chooseAttribute(QWidget *parent, const QPoint &where, int width, bool anyUsable)
{
    if (const auto &hook = editorHooks().chooseAttribute)
        return hook(parent, where, width, anyUsable);
    MiscMFC::CMenuFixedWidth menu(width, parent);
    AppendAttributeMenu(&menu, anyUsable);
    QAction *chosen = menu.exec(where);
    // Dismissing the menu yields no action and so 0.
    return chosen ? chosen->data().toInt() : 0;
}

} // namespace EditorDefaults

} // namespace Presets
