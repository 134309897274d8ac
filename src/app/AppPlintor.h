#pragma once

#include "settings/SettingIds.h"
#include "settings/VarMap.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class CMainFrame;
class InstanceChannel;
namespace platform::http::curl {
class LoadAhead;
}

// The application object: prepares what the program needs from the desktop, repairs the
// folder action after an upgrade, creates and shows the main frame, and carries out the Browse
// commands that arrive through the single-instance channel. main() creates it after the
// program-wide objects and destroys it (with the frame) after saving the settings. UI thread
// only.
class CAppPlintor {
public:
    explicit CAppPlintor(const Settings::RootPtr &settings);
    ~CAppPlintor();
    CAppPlintor(const CAppPlintor &) = delete;
    CAppPlintor &operator=(const CAppPlintor &) = delete;

    // Start-up; false ends the program. `commandLineFolder` is the folder the program was
    // started with (empty for none): it is opened as a Browse command once the frame has first
    // painted (at the latest after kStartFolderLatestMs), or before the first Browse command
    // that comes earlier; the start folders are then not listed.
    bool InitInstance(const QString &commandLineFolder = QString());
    static constexpr int kStartFolderLatestMs = 500;
    // The program was started with a path that names no folder it can open (an empty name, one
    // that is not valid UTF-8): `shown` and `reason` are said in the window once it has first
    // painted, and the program starts as without a path. Before InitInstance.
    void SetUnusableStartPath(const QString &shown, const QString &reason);
    // Closes the single-instance channel; the frame stays until the object is destroyed.
    int ExitInstance();

    // Carries out a Browse command: the text must be exactly [Browse("FOLDER")] with FOLDER an
    // absolute path of an existing folder. The file list (when it exists) lists the folder,
    // with its sub-folders when setting 1018 says so, keeping what it lists; a folder that
    // arrives while the list is being filled is listed once that ends. The window comes to the
    // front. False, with nothing done, for any other text.
    bool OnDDECommand(const QString &command);

    CMainFrame *mainFrame() const { return m_frame.get(); }

    // Shows a message that stops the program; the constructor sets a message box.
    void setStopMessage(std::function<void(const QString &)> show) { m_showStopMessage = std::move(show); }
    // The channel's socket; the constructor sets InstanceChannel::socketPath().
    void setChannelPath(const QString &path) { m_channelPath = path; }
    // Puts the panes into the frame once it exists, before any folder is listed; without one
    // the frame keeps its placeholders (tests).
    void setPanesInstaller(std::function<void(CMainFrame &)> install) { m_installPanes = std::move(install); }

private:
    bool platformReady() const;
    void repairFolderAction();
    void browseStartFolder(); // the folder InitInstance was given, once
    void browse(const QString &folder);
    void browseHandedOver(); // the folders that came while the list was being filled, in order
    void prepareLookups();   // the engines and the download library, loaded ahead of a lookup

    Settings::RootPtr m_settings;
    Settings::Setting<uint32_t> m_lastRunVersion{SettingIds::LastRunVersion};
    Settings::Setting<bool> m_browseWithSubfolders{SettingIds::BrowseWithSubfolders};
    std::unique_ptr<InstanceChannel> m_channel;
    std::unique_ptr<CMainFrame> m_frame;
    std::function<void(const QString &)> m_showStopMessage;
    std::function<void(CMainFrame &)> m_installPanes;
    QString m_channelPath;
    QString m_startFolder;       // the command-line folder until it is listed
    QString m_startFolderReason; // why the command-line path cannot be opened, when known at start
    QStringList m_handedOver;    // Browse folders waiting for the listing in progress to end
    // The download library, loaded once the window is filled; waited for by the destructor.
    std::unique_ptr<platform::http::curl::LoadAhead> m_downloadsAhead;
};
