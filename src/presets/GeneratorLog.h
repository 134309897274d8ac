#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace Playlists {

// Where a playlist generator run reports: a window with two progress bars, a status line and a
// log, which the user may cancel. The dialogs' layer gives the program's progress-log window;
// tests record. Used on the thread of the run.
class GeneratorLog {
public:
    virtual ~GeneratorLog() = default;
    virtual void start(const QString &title) = 0;
    // bar 0 is the overall progress, bar 1 the progress within the current step.
    virtual void setProgress(int bar, int done, int total) = 0;
    virtual void setStatus(const QString &text) = 0;
    // Appends finished text; the caller supplies the line breaks.
    virtual void log(const QString &text) = 0;
    // Handles the events waiting; false once the user cancelled.
    virtual bool keepGoing() = 0;
    virtual void finish(const QString &statusText, const QString &buttonText) = 0;
};

// The log a run started from a preset reports into: the program registers its window at
// start-up; without one the run reports nowhere.
using GeneratorLogFactory = std::function<std::unique_ptr<GeneratorLog>()>;
void SetGeneratorLogFactory(GeneratorLogFactory factory);
bool HasGeneratorLogFactory(); // the start-up check
std::unique_ptr<GeneratorLog> MakeGeneratorLog();

} // namespace Playlists
