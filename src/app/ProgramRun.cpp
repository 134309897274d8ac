#include "ProgramRun.h"

#include "AppPlintor.h"
#include "ProgramObjects.h"
#include "ProgramStart.h"
#include "SettingDefaults.h"
#include "StartUpCheck.h"
#include "fields/Fields.h"
#include "presets/builtin/BuiltInPresets.h"
#include "transcoding/Converter.h"

#include <cstdio>

void ProgramRun::registerBuiltIns()
{
    RegisterFieldKeywords();
    Presets::RegisterBuiltInPresets(); // before the preset trees are first made
}

ProgramRun::ProgramRun(const Settings::RootPtr &settings, const QString &musicFolder)
{
    SettingDefaults::Apply(settings, musicFolder);
    m_objects = std::make_unique<ProgramObjects>(settings);
    m_start = std::make_unique<ProgramStart>(settings, *m_objects);
    m_app = std::make_unique<CAppPlintor>(settings);
    m_start->attach(*m_app);
}

ProgramRun::~ProgramRun()
{
    // The frame with its panes goes first, then what it called through, in the reverse order
    // of their creation.
    m_app.reset();
    m_start.reset();
    m_objects.reset();
}

bool ProgramRun::open(const QString &folder)
{
    if (!m_app->InitInstance(folder))
        return false;
    // A build that left a part unconnected would run with a feature silently missing.
    const StartUpCheck::Report report = StartUpCheck::run(*m_objects, m_start->cdDrives(), *m_app->mainFrame());
    for (const QString &name : report.unfilled)
        std::fprintf(stderr, "plintor: the start-up left %s unconnected\n", qPrintable(name));
    for (const QString &name : report.duplicate)
        std::fprintf(stderr, "plintor: %s is listed twice in its hooks table\n", qPrintable(name));
    for (const QString &problem : report.missing)
        std::fprintf(stderr, "plintor: %s\n", qPrintable(problem));
    return report.isComplete();
}

void ProgramRun::close()
{
    m_app->ExitInstance();
    m_objects->stopWorkers();
    // The converter's supervisor thread is joined even when its run has ended.
    Transcoding::CancelAndWaitForConversions();
}
