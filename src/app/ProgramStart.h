#pragma once

#include "settings/VarMap.h"

#include <memory>

class CAppPlintor;
class CdAudioDrives;
class ProgramObjects;
namespace Transcoding {
class WmaBackendFfmpeg;
}

// What main() registers between the program-wide objects and the application object: the
// services that lower layers call up through (the Expression Editor, the maker's site, WMA over
// FFmpeg, the CD drives, the web fetch of dropped pictures), and the installer that fills the
// frame with its panes. Tests build the main window through it exactly as main() does. Lives
// from after the program-wide objects until after the application object; UI thread.
class ProgramStart {
public:
    ProgramStart(const Settings::RootPtr &settings, ProgramObjects &objects);
    ~ProgramStart(); // takes back every registration
    ProgramStart(const ProgramStart &) = delete;
    ProgramStart &operator=(const ProgramStart &) = delete;

    // Gives the application object the frame's panes and the CD drives their info lookup.
    void attach(CAppPlintor &app);

    CdAudioDrives &cdDrives() const { return *m_cdDrives; }

private:
    Settings::RootPtr m_settings;
    ProgramObjects &m_objects;
    std::unique_ptr<Transcoding::WmaBackendFfmpeg> m_wmaBackend;
    std::unique_ptr<CdAudioDrives> m_cdDrives;
};
