#pragma once

#include "settings/VarMap.h"

#include <QMainWindow>

class CXInfoTip;

// The main window. For now it holds the balloon tip and the bar layout; the panes, bars and
// commands are added to it as they are built. It writes the running version into the
// last-run setting when it closes, and half a second after start lists the start folders
// unless the program was started with a folder of its own. UI thread only.
class CMainFrame final : public QMainWindow {
    Q_OBJECT
public:
    enum class Start { Normal, WithFolder };
    static constexpr int kStartFoldersDelayMs = 500;

    CMainFrame(const Settings::RootPtr &settings, Start start, QWidget *parent = nullptr);
    ~CMainFrame() override;

    // Shows the window in front of the others, restored when it was minimised. The desktop may
    // only mark it as wanting attention instead.
    void bringToFront();
    CXInfoTip *infoTip() const { return m_infoTip; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void openStartFolders();
    void restoreBarLayout();
    void saveBarLayout();

    Settings::Setting<uint32_t> m_lastRunVersion{1013};
    Settings::Setting<QString> m_startFolders{1001};
    CXInfoTip *m_infoTip = nullptr;
    const Start m_start;
};
