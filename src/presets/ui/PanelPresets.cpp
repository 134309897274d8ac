#include "PanelPresets.h"

#include "DlgPresets.h"
#include "PanelServices.h"
#include "PresetTreeModel.h"
#include "settings/CommandIds.h"

#include "fields/Fields.h"
#include "presets/OrganizerRules.h"
#include "presets/PresetTrees.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QTreeView>

namespace Presets {

namespace {

QPointer<QMainWindow> g_frame;
QPointer<CPanelPresets> g_panels[2];

// The panels' bar ids, 2000 + index; they key the panels' places in the frame's saved layout.
constexpr unsigned kPanelBarId = 2000;

QString titleOf(int index)
{
    return index == 0 ? QStringLiteral("Presets & Macros") : QStringLiteral("Favorites");
}

// The category folder an organize command opens the panel at; empty for none.
PPtr folderOfCommand(uint32_t command)
{
    const std::shared_ptr<PresetTrees> trees = GetPresetTrees();
    if (!trees)
        return {};
    switch (command) {
    case Cmd::OrganizeRenamePresets:
        return trees->GetCategoryFolder(TypeSetAttribute, FieldFileName);
    case Cmd::OrganizeParsePresets:
        return trees->GetCategoryFolder(TypeParseAttribute, FieldFileName);
    case Cmd::OrganizeMacros:
        return trees->GetCategoryFolder(TypeMacro, 0);
    case Cmd::OrganizeTagPresets:
        return trees->GetCategoryFolder(TypeSetAttribute, FieldTitle);
    case Cmd::OrganizeOtherPresets:
        return FindCategoryFolder(trees->presetsRoot(), KeyOther);
    default:
        return {};
    }
}

// The parent of `node` in the tree of `root`, for a folder made while the panel was hidden.
PPtr parentIn(const PPtr &root, const PPtr &node)
{
    if (!root)
        return {};
    for (const PPtr &child : root->snapshot().children) {
        if (child == node)
            return root;
        if (child && child->isContainer()) {
            if (PPtr found = parentIn(child, node))
                return found;
        }
    }
    return {};
}

} // namespace

void CPanelPresets::SetFrame(QMainWindow *frame)
{
    g_frame = frame;
}

QMainWindow *CPanelPresets::Frame()
{
    return g_frame;
}

CPanelPresets *CPanelPresets::GetPanel(int index, bool create)
{
    if (index < 0 || index > 1)
        return nullptr;
    if (!g_panels[index] && create && g_frame)
        g_panels[index] = new CPanelPresets(index, g_frame);
    return g_panels[index];
}

CPanelPresets::CPanelPresets(int index, QMainWindow *frame)
    : CWndBar(frame)
    , m_index(index)
    , m_frame(frame)
{
    setWindowTitle(titleOf(index));
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    hide();
    if (m_frame)
        m_frame->installEventFilter(this);
}

bool CPanelPresets::eventFilter(QObject *watched, QEvent *event)
{
    // The frame's close closes its floating panels on the way; should the user cancel it, the
    // frame stays and later closes are the user's again.
    if (watched == m_frame && event->type() == QEvent::Close) {
        m_frameClosing = true;
        QTimer::singleShot(0, this, [this] { m_frameClosing = m_frame && !m_frame->isVisible(); });
    }
    return CWndBar::eventFilter(watched, event);
}

CPanelPresets::~CPanelPresets()
{
    storePlace();
}

QRect CPanelPresets::initialPlace() const
{
    QRect place;
    Settings::VarPtr var;
    const Settings::RootPtr settings = PanelSettings();
    if (settings && settings->LookupVar(kPanelRectSetting + uint32_t(m_index), var))
        place = FromSettingsRect(*settings->GetRectById(kPanelRectSetting + uint32_t(m_index)));
    if (place.width() <= 0 || place.height() <= 0)
        place = DefaultPanelRect(m_frame ? m_frame->frameGeometry() : QRect(0, 0, 800, 600), m_index);
    const QScreen *screen =
        m_frame && m_frame->screen() ? m_frame->screen() : QGuiApplication::primaryScreen();
    return screen ? KeepOnDesktop(place, screen->availableGeometry()) : place;
}

void CPanelPresets::createPanel()
{
    if (m_organizer)
        return;
    const QRect place = initialPlace();
    m_organizer = new CDlgPresets(m_index, PPtr(), this);
    m_organizer->resize(place.size());
    // Docked once so the frame knows the panel (and its saved layout can place it), then
    // floating at its own place.
    if (!Create(m_frame, m_organizer, titleOf(m_index), kPanelBarId + unsigned(m_index),
                Qt::RightDockWidgetArea))
        SetChild(m_organizer);
    setFloating(true);
    setGeometry(place);
}

void CPanelPresets::storePlace()
{
    if (!m_organizer || !isFloating())
        return;
    if (const Settings::RootPtr settings = PanelSettings())
        *settings->GetRectById(kPanelRectSetting + uint32_t(m_index)) = ToSettingsRect(geometry());
}

void CPanelPresets::closeEvent(QCloseEvent *event)
{
    // The close button hides the panel; the next start leaves it hidden. A close that comes with
    // the main window's (the program ending) keeps it as it is, for the next start to show.
    storePlace();
    const bool withTheFrame = m_frame && (!m_frame->isVisible() || m_frameClosing);
    if (!withTheFrame)
        if (const Settings::RootPtr settings = PanelSettings())
            *settings->GetBoolById(kPanelVisibleSetting + uint32_t(m_index)) = false;
    CWndBar::closeEvent(event);
}

void CPanelPresets::ShowAndSelect(uint32_t command)
{
    createPanel();
    show();
    raise();
    m_organizer->treeView()->setFocus();
    if (const Settings::RootPtr settings = PanelSettings())
        *settings->GetBoolById(kPanelVisibleSetting + uint32_t(m_index)) = true;
    if (const PPtr folder = m_index == 0 ? folderOfCommand(command) : PPtr()) {
        PresetTreeModel *model = m_organizer->model();
        QModelIndex item = model->findNode(model->rootIndex(), folder);
        if (!item.isValid()) // made just now by the lookup
            item = m_organizer->AddNodeItem(parentIn(model->root(), folder), folder);
        if (item.isValid()) {
            m_organizer->selectItem(item);
            m_organizer->treeView()->expand(item);
        }
    }
    UpdateApplyButton();
}

void CPanelPresets::UpdateApplyButton()
{
    if (m_index != 0 || !m_organizer || !isVisible())
        return;
    m_organizer->UpdateButtons();
}

void ShowPanelFor(int index, uint32_t command)
{
    if (CPanelPresets *panel = CPanelPresets::GetPanel(index, true))
        panel->ShowAndSelect(command);
}

void TogglePanel(int index)
{
    if (IsPanelVisible(index)) {
        CPanelPresets *panel = CPanelPresets::GetPanel(index, false);
        panel->hide();
        if (const Settings::RootPtr settings = PanelSettings())
            *settings->GetBoolById(kPanelVisibleSetting + uint32_t(index)) = false;
        return;
    }
    ShowPanelFor(index, 0);
}

bool IsPanelVisible(int index)
{
    const CPanelPresets *panel = CPanelPresets::GetPanel(index, false);
    return panel && panel->organizer() && panel->isVisible();
}

void UpdatePanelButtons(int index)
{
    if (CPanelPresets *panel = CPanelPresets::GetPanel(index, false))
        panel->UpdateApplyButton();
}

void StorePanelPlaces()
{
    for (int index : {0, 1}) {
        if (CPanelPresets *panel = CPanelPresets::GetPanel(index, false))
            panel->storePlace();
    }
}

void AddNodeItem(const PPtr &parent, const PPtr &node)
{
    for (int index : {0, 1}) {
        const CPanelPresets *panel = CPanelPresets::GetPanel(index, false);
        if (panel && panel->organizer())
            panel->organizer()->AddNodeItem(parent, node);
    }
}

void RestorePanelsAndMacroForm()
{
    const Settings::RootPtr settings = PanelSettings();
    for (int index : {0, 1}) {
        Settings::VarPtr var;
        const uint32_t id = kPanelVisibleSetting + uint32_t(index);
        if (settings && settings->LookupVar(id, var) && *settings->GetBoolById(id))
            ShowPanelFor(index, 0);
    }
    // The macro form window comes with the macro forms; the frame registers its maker.
    MakeMacroForm();
}

} // namespace Presets
