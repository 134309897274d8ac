/*
 * Keeps the engine program's path in a mutex-guarded global, so any thread may set or read it.
 * programProblem explains from the file why an engine cannot start, and prepare is passed on to
 * EngineProcess.
 */
#include "platform/browser/PageEngine.h"

#include "platform/browser/EngineProcess.h"

#include <QFileInfo>

#include <mutex>

namespace PageEngine {
namespace {

std::mutex g_mutex;
QString g_program; // guarded by g_mutex

} // namespace

void setProgram(const QString &path)
{
    std::lock_guard lock(g_mutex);
    g_program = path;
}

QString program()
{
    std::lock_guard lock(g_mutex);
    return g_program;
}

QString programProblem()
{
    // This reads through program(), so the lock is held only while copying; the file checks run on
    // the copy.
    const QString path = program();
    if (path.isEmpty())
        return QStringLiteral("no page engine program is set");
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("the page engine %1 is missing").arg(path);
    if (!info.isFile() || !info.isExecutable())
        return QStringLiteral("the page engine %1 cannot be run: it is not an executable program").arg(path);
    return {};
}

void prepare()
{
    platform::browser::EngineProcess::prepare();
}

} // namespace PageEngine
