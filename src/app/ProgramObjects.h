#pragma once

#include "platform/process/HookTable.h"
#include "settings/MVar.h"
#include "settings/VarMap.h"

#include <functional>
#include <memory>

class CMediaDynamicString;
class CMediaFileMap;
class CQueueThread;
class ProgramExpressions;
namespace WebFinder {
class WebFinders;
}

// The objects that live for the whole run, created in one fixed order once the settings are
// loaded and their defaults bound, and cleaned up in the reverse order at exit. main() owns the
// one instance; nothing here is a static object. Objects of layers that do not exist yet have
// their place marked in the constructor and the destructor. Window objects (the balloon tip, the
// bars, the player windows) belong to the main frame, which creates them with its window.
class ProgramObjects {
public:
    explicit ProgramObjects(const Settings::RootPtr &settings);
    ~ProgramObjects();
    ProgramObjects(const ProgramObjects &) = delete;
    ProgramObjects &operator=(const ProgramObjects &) = delete;

    // Ends the background workers: the first step of shutdown, before the settings are saved, so
    // nothing changes them while they are written. Safe to call twice.
    void stopWorkers();

    // Empty until the player compiles its title expression (setting 5002) into it.
    CMediaDynamicString &playerTitleExpression() const { return *m_playerTitleExpression; }
    CQueueThread &queue() const { return *m_queue; }

    // What these objects call up through once the frame exists, filled by the start-up.
    struct Hooks {
        // Where the web finders report (the lyrics service's overload); set with the frame,
        // before any worker runs.
        std::function<void(int stringId)> reportError;

        // Every member once (HookTable): the start-up must fill the required ones.
        static constexpr auto table()
        {
            using namespace HookTable;
            return list<Hooks>(required("reportError", &Hooks::reportError));
        }
    };
    const Hooks &hooks() const { return m_hooks; }
    void setErrorReporter(std::function<void(int stringId)> report) { m_hooks.reportError = std::move(report); }

private:
    Settings::RootPtr m_settings;
    std::unique_ptr<CMediaDynamicString> m_playerTitleExpression;
    CMediaFileMap *m_files = nullptr;
    std::unique_ptr<ProgramExpressions> m_expressions;
    CQueueThread *m_queue = nullptr;
    Hooks m_hooks;
    std::unique_ptr<WebFinder::WebFinders> m_webFinders;
};
