#pragma once

#include "settings/VarMap.h"

#include <QString>

#include <memory>

class CAppPlintor;
class ProgramObjects;
class ProgramStart;

// The program from its settings to its window and back, in one order: main() runs it, and so do
// the tests that drive the real window, so a registration main() stops making fails them.
// UI thread.
class ProgramRun {
public:
    // The attribute keywords and the shipped presets: before the settings are read (stored
    // presets name attributes by their keywords; the preset trees are made from the settings).
    static void registerBuiltIns();

    // The settings' defaults (`musicFolder` is where a first run lists from), the program-wide
    // objects, the services the lower layers call up through and the application object.
    ProgramRun(const Settings::RootPtr &settings, const QString &musicFolder);
    // The application object, the registrations, then the program-wide objects.
    ~ProgramRun();
    ProgramRun(const ProgramRun &) = delete;
    ProgramRun &operator=(const ProgramRun &) = delete;

    // Makes and shows the main window, listing `folder` (the command line's; empty for none);
    // false when the program cannot start here, or when the start-up left a hook or a
    // registration empty (StartUpCheck; each is named on stderr).
    bool open(const QString &folder);
    // Ends the run: the instance channel closes, then the workers stop and the converter's
    // supervisor is joined, so that nothing changes the settings while they are saved. Safe to
    // call twice.
    void close();

    CAppPlintor &app() const { return *m_app; }
    ProgramObjects &objects() const { return *m_objects; }

private:
    std::unique_ptr<ProgramObjects> m_objects;
    std::unique_ptr<ProgramStart> m_start;
    std::unique_ptr<CAppPlintor> m_app;
};
