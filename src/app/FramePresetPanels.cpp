/*
 * Sets up the Presets & Macros and Favorites panels on the frame. install first installs the
 * preset host, then gives the panels the frame and a PanelServices bundle whose callbacks reach
 * the frame through a QPointer and do nothing once it is gone. In the toggle, show, visibility and
 * button calls, panel 0 is Presets & Macros and panel 1 is Favorites. Commands toggle or open the
 * panels, a state source reports whether they are visible, their places are stored when the frame
 * closes, and the panels and macro form are restored last.
 */
#include "FramePresetPanels.h"

#include "FramePresetHost.h"
#include "FrameStatusBar.h"
#include "MainFrame.h"
#include "presets/ParamExchange.h"
#include "presets/PresetDescriptions.h"
#include "presets/ui/PanelPresets.h"
#include "presets/ui/PanelServices.h"
#include "settings/CommandIds.h"
#include "transcoding/Converter.h"
#include "transcoding/KeyExchange.h"
#include "uikit/XInfoTip.h"

#include <QMessageBox>
#include <QPointer>

namespace FramePresetPanels {

namespace {

constexpr uint32_t kPresetsPanelCommand = Cmd::ShowPresetsPanel;
constexpr uint32_t kFavoritesPanelCommand = Cmd::ShowFavoritesPanel;
constexpr uint32_t kFavoritesOrganize = Cmd::OrganizeFavorites;
// The organize commands that open the "Presets & Macros" panel at a category folder.
constexpr uint32_t kOrganizeCommands[] = {Cmd::OrganizeRenamePresets, Cmd::OrganizeParsePresets,
                                          Cmd::OrganizeMacros,        Cmd::OrganizeTagPresets,
                                          Cmd::OrganizeOtherPresets,  Cmd::OrganizePresets};
// These three values go into the info tip request together with the balloon text in showBalloon.
constexpr int kPreviewTipKey = 206;
constexpr uint32_t kPreviewTipFlags = 0x1A;
constexpr int kPreviewTipTimeoutMs = 10000;

// The converter and ripper presets are described by a request loaded from their text.
void describeEncoderPreset(uint32_t type, const QString &parameters, QString &text)
{
    // Other preset types leave text untouched.
    if (type != Presets::TypeConverter && type != Presets::TypeRipper)
        return;
    // Loading works on a copy, so the caller's parameters stay unchanged.
    QString copy = parameters;
    CParamExchange exchange(&copy, CParamExchange::Direction::Load);
    exchange.ParseText();
    Transcoding::KeyExchangeOver<CParamExchange> keys(&exchange);
    // The text is parsed into keys, the keys are loaded into a throwaway request of the preset's
    // kind, the request writes its description into text, and then it is discarded.
    SmPtr<Transcoding::CConverter> request =
        Transcoding::CConverter::Create(type == Presets::TypeRipper ? 1 : 0);
    request->SerializeSettings(&keys);
    request->DescribeRequest(text);
    request->Discard();
}

} // namespace

void install(CMainFrame &frame, const Settings::RootPtr &settings)
{
    // The host is installed first, ahead of the panel restore at the end.
    FramePresetHost::install(frame, settings);
    Presets::CPanelPresets::SetFrame(&frame);
    Presets::SetToolDescriber(describeEncoderPreset);

    Presets::PanelServices services;
    const QPointer<CMainFrame> held(&frame);
    // True only when the frame is alive, has a selection hook, and the selection is not empty.
    services.filesSelected = [held] {
        return held && held->hooks().editorSelection && !held->hooks().editorSelection().isEmpty();
    };
    services.setStatusText = [held](const QString &text) {
        if (held && held->frameStatusBar())
            held->frameStatusBar()->showPrompt(text);
    };
    services.showBalloon = [held](const QString &text) {
        if (held && held->infoTip())
            held->infoTip()->Show(
                MiscMFC::InfoTipRequest(kPreviewTipKey, text, kPreviewTipFlags, kPreviewTipTimeoutMs));
    };
    services.previewPreset = [held](const Presets::PPtr &node) {
        if (held && held->hooks().previewPreset)
            held->hooks().previewPreset(node);
    };
    services.askYesNo = [](QWidget *parent, const QString &text) {
        return QMessageBox::question(parent, QStringLiteral("Plintor"), text,
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    // The Favorites panel's "Add Opened Folders To Favorites" is the frame's Add To Favorites.
    services.addOpenedFoldersToFavorites = [held] {
        // Goes through the frame's command, so the handler registered for Add To Favorites does
        // the work.
        if (held)
            held->ExecuteCommand(Cmd::AddToFavorites);
    };
    services.settings = settings;
    Presets::SetPanelServices(services);

    frame.commands().setHandler(kPresetsPanelCommand, [](uint32_t) { Presets::TogglePanel(0); });
    frame.commands().setHandler(kFavoritesPanelCommand, [](uint32_t) { Presets::TogglePanel(1); });
    // The command id itself is passed on, so the panel can tell which organize command opened it.
    frame.commands().setHandler(kFavoritesOrganize, [](uint32_t id) { Presets::ShowPanelFor(1, id); });
    for (uint32_t id : kOrganizeCommands)
        frame.commands().setHandler(id, [](uint32_t command) { Presets::ShowPanelFor(0, command); });
    // The check marks follow the panels; the Apply button follows the editor's selection, which
    // the state refresh sees change.
    frame.hooks().stateSources.push_back([](CommandRules::State &state) {
        // Panel 0's buttons are refreshed on every state pass, not only when a panel's visibility
        // changes.
        state.presetsPanelVisible = Presets::IsPanelVisible(0);
        state.favoritesPanelVisible = Presets::IsPanelVisible(1);
        Presets::UpdatePanelButtons(0);
    });

    // The settings are saved after the close, before the panels go with the frame.
    QObject::connect(&frame, &CMainFrame::closed, &frame, [] { Presets::StorePanelPlaces(); });

    // Runs last, after the services and command handlers it may call are set.
    Presets::RestorePanelsAndMacroForm();
}

} // namespace FramePresetPanels
