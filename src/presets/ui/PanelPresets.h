#pragma once

#include "settings/Preset.h"
#include "settings/SettingIds.h"
#include "uikit/WndBar.h"

#include <QRect>

class QMainWindow;

namespace Presets {

class CDlgPresets;

// Settings of the panels: the floating place of panel n (a rectangle) and whether it is shown.
constexpr uint32_t kPanelRectSetting = SettingIds::PanelRectBase.id;
constexpr uint32_t kPanelVisibleSetting = SettingIds::PanelVisibleBase.id;

// One of the two docking panels of the main window, "Presets & Macros" (index 0) and
// "Favorites" (index 1), holding an organizer: the program's resizable bars. A panel is made
// on first use and kept until the frame goes; hiding it keeps its window. Its floating place and its being shown are kept in
// the settings. UI thread.
class CPanelPresets final : public CWndBar {
    Q_OBJECT
public:
    // The frame the panels dock in; set once the frame exists, before any panel is shown.
    static void SetFrame(QMainWindow *frame);
    static QMainWindow *Frame();
    // The panel of index 0 or 1, made (without its window content) when missing and `create`;
    // null otherwise.
    static CPanelPresets *GetPanel(int index, bool create);

    ~CPanelPresets() override;

    CDlgPresets *organizer() const { return m_organizer; }

    // Shows the panel (making its content on first show), marks it shown in the settings and
    // selects the category folder of an organize command (0: none).
    void ShowAndSelect(uint32_t command);
    // Shows the Apply button only while it can apply the selected node.
    void UpdateApplyButton();
    // The place a panel is made at: its stored one, or beside the main window; kept on the
    // desktop.
    QRect initialPlace() const;
    // Keeps the floating place in the settings.
    void storePlace();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CPanelPresets(int index, QMainWindow *frame);
    void createPanel();

    int m_index = 0;
    QMainWindow *m_frame = nullptr;
    CDlgPresets *m_organizer = nullptr;
    bool m_frameClosing = false; // the frame's close is under way: panels closing with it stay marked shown
};

// The frame's calls on the panels.
void ShowPanelFor(int index, uint32_t command);
void TogglePanel(int index);
bool IsPanelVisible(int index);
void UpdatePanelButtons(int index);
// Keeps the panels' places in the settings; the frame calls it as it closes, before the
// settings are saved.
void StorePanelPlaces();
// Shows a node added to a tree outside the organizers, in the panels that show its parent.
void AddNodeItem(const PPtr &parent, const PPtr &node);
// At start-up: shows the panels the settings say were shown, then asks for the macro form
// windows (SetMacroFormMaker).
void RestorePanelsAndMacroForm();

} // namespace Presets
