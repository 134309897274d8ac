#include "MainFrame.h"

#include "AppProfile.h"
#include "FolderBrowser.h"
#include "SettingDefaults.h"
#include "media/StringTable.h"
#include "uikit/XInfoTip.h"

#include <QCloseEvent>
#include <QSettings>
#include <QTimer>

CMainFrame::CMainFrame(const Settings::RootPtr &settings, Start start, QWidget *parent)
    : QMainWindow(parent)
    , m_start(start)
{
    m_lastRunVersion.Bind(settings);
    m_startFolders.Bind(settings);
    setWindowTitle(Strings::text(57344));
    setObjectName(QStringLiteral("MainFrame"));
    resize(1000, 700);
    restoreBarLayout();
    m_infoTip = new CXInfoTip(this);
    QTimer::singleShot(kStartFoldersDelayMs, this, &CMainFrame::openStartFolders);
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::bringToFront()
{
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void CMainFrame::closeEvent(QCloseEvent *event)
{
    saveBarLayout();
    *m_lastRunVersion = SettingDefaults::kVersionNumber;
    event->accept();
}

void CMainFrame::openStartFolders()
{
    // A folder given on the command line arrives as a Browse command instead.
    if (m_start == Start::WithFolder)
        return;
    if (FolderBrowser *browser = FolderBrowser::instance())
        browser->browseLocation(*m_startFolders, FolderBrowser::ListMode::Clear);
}

void CMainFrame::restoreBarLayout()
{
    if (const std::unique_ptr<QSettings> profile = AppProfile::open()) {
        profile->beginGroup(QLatin1String(AppProfile::kBarStateGroup));
        restoreState(profile->value(QStringLiteral("State")).toByteArray());
        profile->endGroup();
    }
}

void CMainFrame::saveBarLayout()
{
    if (const std::unique_ptr<QSettings> profile = AppProfile::open()) {
        profile->beginGroup(QLatin1String(AppProfile::kBarStateGroup));
        profile->setValue(QStringLiteral("State"), saveState());
        profile->endGroup();
    }
}
