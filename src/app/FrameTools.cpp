#include "FrameTools.h"

#include "DlgOptions.h"
#include "FrameStatusBar.h"
#include "MainFrame.h"
#include "media/MediaFile.h"
#include "uikit/DlgSimpleLog.h"
#include "uikit/WndBar.h"

#include <QPointer>

namespace FrameTools {

namespace {

constexpr uint32_t kOptionsCommand = 32844;
constexpr uint32_t kPresetsPanelCommand = 33020;
constexpr uint32_t kFavoritesPanelCommand = 33021;

uint32_t commandOf(Panel panel)
{
    return panel == Panel::Presets ? kPresetsPanelCommand : kFavoritesPanelCommand;
}

QString titleOf(Panel panel)
{
    return panel == Panel::Presets ? QStringLiteral("Presets and Macros") : QStringLiteral("Favorites");
}

} // namespace

void runOptions(CMainFrame &frame, const Settings::RootPtr &settings, int pageKey)
{
    const bool suggestedBefore = *settings->GetBoolById(1005);
    CDlgOptions dialog(settings, pageKey, &frame);
    dialog.exec();
    frame.UpdateStatusPane(FrameStatusBar::kAutoUpdatePane, true);
    if (frame.hooks().redrawStateColumn)
        frame.hooks().redrawStateColumn();
    if (*settings->GetBoolById(1005) != suggestedBefore)
        CMediaFile::ApplyAutoSuggestToAll();
}

CWndBar *panelBar(const CMainFrame &frame, Panel panel)
{
    return frame.findChild<CWndBar *>(CWndBar::objectNameFor(commandOf(panel)));
}

CWndBar *attachPanel(CMainFrame &frame, Panel panel, QWidget *child)
{
    if (CWndBar *bar = panelBar(frame, panel)) {
        delete bar->widget();
        bar->SetChild(child);
        return bar;
    }
    auto *bar = new CWndBar(&frame);
    bar->Create(&frame, child, titleOf(panel), commandOf(panel), Qt::LeftDockWidgetArea);
    const QPointer<CWndBar> held(bar);
    frame.commands().setHandler(
        commandOf(panel),
        [held](uint32_t) {
            if (held)
                held->setVisible(held->isHidden());
        },
        [held] { return !held.isNull(); });
    frame.hooks().stateSources.push_back([held, panel](CommandRules::State &state) {
        const bool shown = held && !held->isHidden();
        if (panel == Panel::Presets)
            state.presetsPanelVisible = shown;
        else
            state.favoritesPanelVisible = shown;
    });
    QObject::connect(bar, &QDockWidget::visibilityChanged, &frame, [&frame] { frame.updateCommandStates(); });
    return bar;
}

void install(CMainFrame &frame, const Settings::RootPtr &settings)
{
    frame.commands().setHandler(kOptionsCommand, [&frame, settings](uint32_t) {
        runOptions(frame, settings, CDlgOptions::kGeneralKey);
    });

    auto *macrosOutput = new MiscMFC::CDlgSimpleLog(QStringLiteral("Macros Output"), &frame);
    macrosOutput->setOwnerWindow(&frame);
    MiscMFC::CDlgSimpleLog::setMacrosOutput(macrosOutput);
}

} // namespace FrameTools
