#pragma once
// Another program run to the end, as the tests run the outside readers (ffprobe, mkvmerge, ...)
// that judge what the program wrote.
#include "ProgramRun.h"

#include <QStandardPaths>
#include <QStringList>

#include <initializer_list>

struct ToolOutput {
    int exitCode = -1; // -1: did not start or did not end normally
    QByteArray out;
    QByteArray err;
};

inline ToolOutput runTool(const QString &program, const QStringList &args)
{
    const ProgramResult run = runProgram(program, args);
    ToolOutput o;
    if (!run.started) {
        o.err = "cannot start " + program.toUtf8() + ": " + run.whyNotStarted.toUtf8();
        return o;
    }
    o.exitCode = run.exitedNormally() ? run.exitCode : -1;
    o.out = run.out;
    o.err = run.err;
    return o;
}

// Whether every one of these programs is on the PATH.
inline bool haveTools(std::initializer_list<const char *> tools)
{
    for (const char *tool : tools) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            return false;
    }
    return true;
}
