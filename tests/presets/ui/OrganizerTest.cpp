#include "presets/OrganizerRules.h"
#include "presets/ui/DlgPresets.h"
#include "presets/ui/PanelPresets.h"
#include "presets/ui/PanelServices.h"
#include "presets/ui/PresetIcons.h"
#include "presets/ui/PresetTreeModel.h"

#include "fields/Fields.h"
#include "uikit/ButtonBitmap.h"
#include "uikit/DlgToolBar.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace Presets;

namespace {

struct Tree {
    PPtr root = CreatePreset(TypePresetsRoot, FlagFixed, "", 0, "Presets & Macros", "");
    PPtr rename = root->AddChild(TypeFolder, "Rename Presets", "", 0, "", KeyRename | FlagFixed);
    PPtr macros = root->AddChild(TypeFolder, "Macros", "", 0, "", KeyMacros | FlagFixed);
    PPtr preset = rename->AddChild(TypeSetAttribute, "", "<title>", FieldFileName, "", 0);
    PPtr macro = macros->AddChild(TypeMacro, "Tidy", "", 0, "", 0);
    PPtr step = macro->AddChild(TypeMarker, "", "", 0, "", 2);
};

// Services with a settings root of the test's own and a switch for the editor's selection.
struct Services {
    bool selected = false;
    QString status;
    QList<PPtr> previews;
    QStringList balloons;
    Settings::RootPtr settings = Settings::RootPtr(new Settings::CVarMap);
    Services()
    {
        PanelServices s;
        s.filesSelected = [this] { return selected; };
        s.askYesNo = [](QWidget *, const QString &) { return true; };
        s.setStatusText = [this](const QString &text) { status = text; };
        s.previewPreset = [this](const PPtr &node) { previews << node; };
        s.showBalloon = [this](const QString &text) { balloons << text; };
        s.settings = settings;
        SetPanelServices(s);
    }
    ~Services() { SetPanelServices({}); }
};

// Whether the panel's tool bar shows the command's button.
bool buttonShown(const CDlgPresets &panel, int command)
{
    const auto *bar = panel.findChild<MiscMFC::CDlgToolBar *>();
    const MiscMFC::CButtonBitmap *button = bar ? bar->button(unsigned(command)) : nullptr;
    return button && !button->isHidden();
}

TEST(Organizer, ShowsTheTreeWithLabelsAndIcons)
{
    Services services;
    Tree t;
    CDlgPresets organizer(0, t.root);
    PresetTreeModel *model = organizer.model();
    const QModelIndex root = model->rootIndex();
    ASSERT_EQ(model->rowCount(root), 2);
    const QModelIndex rename = model->index(0, 0, root);
    EXPECT_EQ(rename.data().toString(), "Rename Presets");
    // A node without a name shows its action text; a marker its swatch.
    EXPECT_EQ(model->index(0, 0, rename).data().toString(), "Rename to: <title>");
    const QModelIndex step = model->findNode(root, t.step);
    EXPECT_EQ(step.data().toString(), "Marker B");
    EXPECT_EQ(GetNodeImage(t.step), kMarkerImageBase + 2);
    EXPECT_FALSE(step.data(Qt::DecorationRole).value<QIcon>().isNull());
}

TEST(Organizer, ApplyIsShownOnlyWithSelectedFiles)
{
    Services services;
    Tree t;
    CDlgPresets organizer(0, t.root);
    organizer.resize(200, 320);
    PresetTreeModel *model = organizer.model();
    const QModelIndex preset = model->findNode(model->rootIndex(), t.preset);
    organizer.selectItem(preset);
    EXPECT_FALSE(buttonShown(organizer, CmdApply));
    EXPECT_TRUE(buttonShown(organizer, CmdEdit));
    EXPECT_FALSE(organizer.ExecuteCommand(CmdApply, preset)); // refused inside the command too
    services.selected = true;
    organizer.UpdateButtons();
    EXPECT_TRUE(buttonShown(organizer, CmdApply));
    // Not on the root, nor on a folder; a category folder offers neither Delete nor Rename.
    organizer.selectItem(model->rootIndex());
    EXPECT_FALSE(buttonShown(organizer, CmdApply));
    organizer.selectItem(model->findNode(model->rootIndex(), t.rename));
    EXPECT_FALSE(buttonShown(organizer, CmdApply));
    EXPECT_FALSE(buttonShown(organizer, CmdDelete));
    EXPECT_FALSE(buttonShown(organizer, CmdRename));
    EXPECT_TRUE(buttonShown(organizer, CmdInsert));

    // The Favorites panel opens bookmarks without selected files.
    services.selected = false;
    const PPtr favorites = CreatePreset(TypeFavoritesRoot, FlagFixed | KeyFavorites, "", 0, "Favorites", "");
    const PPtr bookmark = favorites->AddChild(TypeFolderBookmark, "Music", "/m", 0, "", 0);
    CDlgPresets favoritesPanel(1, favorites);
    favoritesPanel.selectItem(
        favoritesPanel.model()->findNode(favoritesPanel.model()->rootIndex(), bookmark));
    EXPECT_TRUE(buttonShown(favoritesPanel, CmdApply));
    EXPECT_TRUE(buttonShown(favoritesPanel, CmdAddOpenedFolders));
}

TEST(Organizer, CommandsChangeTreeAndRows)
{
    Services services;
    Tree t;
    CDlgPresets organizer(0, t.root);
    PresetTreeModel *model = organizer.model();
    const QModelIndex root = model->rootIndex();

    // Delete refuses a category folder whoever asks.
    const QModelIndex rename = model->findNode(root, t.rename);
    EXPECT_FALSE(organizer.ExecuteCommand(CmdDelete, rename));
    EXPECT_TRUE(t.root->m_children.contains(t.rename));
    EXPECT_EQ(model->rowCount(root), 2);
    EXPECT_FALSE(organizer.ExecuteCommand(CmdDelete, root));

    // A new folder goes last in the category folder, a row with it.
    ASSERT_TRUE(organizer.ExecuteCommand(CmdNewFolder, rename));
    ASSERT_EQ(t.rename->m_children.size(), 2);
    EXPECT_EQ(t.rename->m_children[1]->m_name, "New Folder");
    EXPECT_EQ(t.rename->m_children[1]->m_flags, uint32_t(KeyRename));
    EXPECT_EQ(model->index(1, 0, rename).data().toString(), "New Folder");
    // A step made on a step goes right after it.
    const QModelIndex step = model->findNode(root, t.step);
    ASSERT_TRUE(organizer.ExecuteCommand(CmdNewStopMacro, step));
    ASSERT_EQ(t.macro->m_children.size(), 2);
    EXPECT_EQ(model->index(1, 0, model->findNode(root, t.macro)).data().toString(), "Stop Macro");
    // Markers: the value of a marker step.
    ASSERT_TRUE(organizer.ExecuteCommand(CmdMarkerClear + 3, step));
    EXPECT_EQ(t.step->m_flags, 3u);
    EXPECT_EQ(step.data().toString(), "Marker C");

    // Duplicate and rename through the row, then delete the copy (the user says Yes).
    const QModelIndex macro = model->findNode(root, t.macro);
    ASSERT_TRUE(organizer.ExecuteCommand(CmdDuplicate, macro));
    ASSERT_EQ(t.macros->m_children.size(), 2);
    const PPtr copy = t.macros->m_children[1];
    EXPECT_EQ(copy->m_name, "Tidy (2)");
    const QModelIndex copyRow = model->findNode(root, copy);
    EXPECT_TRUE(model->setData(copyRow, "  Tidy  "));
    EXPECT_EQ(copy->m_name, "Tidy (2)"); // trimmed, then made unique again
    EXPECT_TRUE(model->setData(copyRow, "Clean"));
    EXPECT_EQ(copyRow.data().toString(), "Clean");
    EXPECT_FALSE(model->setData(copyRow, "   ")); // a macro keeps its name
    EXPECT_TRUE(organizer.ExecuteCommand(CmdDelete, copyRow));
    EXPECT_EQ(t.macros->m_children.size(), 1);
    EXPECT_EQ(model->rowCount(model->findNode(root, t.macros)), 1);

    // The default rename expression.
    EXPECT_TRUE(organizer.ExecuteCommand(CmdSetDefaultRename, model->findNode(root, t.preset)));
    EXPECT_EQ(*services.settings->GetStringById(kDefaultRenameSetting), "<title>");
}

TEST(Organizer, ContextMenuOfAStep)
{
    Services services;
    Tree t;
    CDlgPresets organizer(0, t.root);
    const QModelIndex step = organizer.model()->findNode(organizer.model()->rootIndex(), t.step);
    std::unique_ptr<QMenu> menu(organizer.buildContextMenu(step, nullptr));
    ASSERT_TRUE(menu);
    QStringList texts;
    for (QAction *action : menu->actions())
        if (!action->isSeparator())
            texts << action->text();
    EXPECT_EQ(texts, QStringList({"Apply", "Edit", "Delete", "Rename", "Duplicate", "Insert Next Action",
                                  "Skip Task (Comment Out Line)", "Set Marker"}));
    EXPECT_FALSE(menu->actions()[0]->isEnabled()); // no files selected
}

void moveTo(QTreeView *view, const QPoint &at)
{
    QMouseEvent move(QEvent::MouseMove, at, view->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &move);
}

TEST(Organizer, HoverPreviewsAndHints)
{
    Services services;
    Tree t;
    CDlgPresets organizer(0, t.root);
    organizer.resize(300, 400);
    organizer.show();
    QTreeView *view = organizer.treeView();
    const QModelIndex macro = organizer.model()->findNode(organizer.model()->rootIndex(), t.macro);
    view->expand(macro.parent());
    const QRect row = view->visualRect(macro);
    ASSERT_FALSE(row.isEmpty());

    // On the label: the hint, the node previewed, and once a run the tip about selecting files.
    moveTo(view, row.topLeft() + QPoint(row.height() + 6, row.height() / 2));
    EXPECT_EQ(services.status, "Double-click a preset or a macro to apply it on selected files. Roll-over to "
                               "preview preset on selected files. Right-click for options.");
    ASSERT_FALSE(services.previews.isEmpty());
    EXPECT_EQ(services.previews.last(), t.macro);
    EXPECT_EQ(services.balloons, QStringList({"Tip\r\nSelect files to instantly preview presets on them."}));
    moveTo(view, row.topLeft() + QPoint(row.height() + 8, row.height() / 2));
    EXPECT_EQ(services.balloons.size(), 1);
    // Far right of the label, or below the rows: the preview stops.
    moveTo(view, QPoint(view->viewport()->width() - 2, row.center().y()));
    EXPECT_FALSE(services.previews.last());
    moveTo(view, QPoint(10, view->viewport()->height() - 2));
    EXPECT_FALSE(services.previews.last());
}

TEST(Organizer, PanelPlaceDefaultsAndStaysOnTheDesktop)
{
    Services services;
    QMainWindow frame;
    const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
    frame.setGeometry(desktop.x() + 20, desktop.y() + 10, 300, 200);
    CPanelPresets::SetFrame(&frame);
    CPanelPresets *panel = CPanelPresets::GetPanel(1, true);
    ASSERT_TRUE(panel);
    EXPECT_EQ(CPanelPresets::GetPanel(1, false), panel);
    EXPECT_FALSE(CPanelPresets::GetPanel(2, true));

    // No stored place: right of the main window, 50 + 60 below its top, 160 x 320.
    const QRect main = frame.frameGeometry();
    const QRect want = KeepOnDesktop(QRect(main.x() + main.width(), main.y() + 110, 160, 320), desktop);
    EXPECT_EQ(panel->initialPlace(), want);
    EXPECT_EQ(panel->initialPlace().size(), QSize(160, 320));

    // A stored place partly off the desktop comes back inside.
    *services.settings->GetRectById(kPanelRectSetting + 1) =
        ToSettingsRect(QRect(desktop.right() - 50, desktop.y() - 30, 200, 250));
    const QRect kept = panel->initialPlace();
    EXPECT_EQ(kept.size(), QSize(200, 250));
    EXPECT_TRUE(desktop.contains(kept)) << kept.x() << "," << kept.y();

    // Shown: marked in the settings; the toggle hides it and clears the mark.
    ShowPanelFor(1, 0);
    EXPECT_TRUE(IsPanelVisible(1));
    EXPECT_TRUE(*services.settings->GetBoolById(kPanelVisibleSetting + 1));
    // Its floating place is kept for the next start.
    panel->setGeometry(QRect(desktop.x() + 30, desktop.y() + 40, 180, 300));
    StorePanelPlaces();
    EXPECT_EQ(FromSettingsRect(*services.settings->GetRectById(kPanelRectSetting + 1)), panel->geometry());
    TogglePanel(1);
    EXPECT_FALSE(IsPanelVisible(1));
    EXPECT_FALSE(*services.settings->GetBoolById(kPanelVisibleSetting + 1));
    delete panel;
    CPanelPresets::SetFrame(nullptr);
}

} // namespace
