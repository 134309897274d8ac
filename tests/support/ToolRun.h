#pragma once
// Another program run to the end, as the tests run the outside readers (ffprobe, mkvmerge, ...)
// that judge what the program wrote.
#include <QProcess>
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
    QProcess p;
    p.start(program, args);
    ToolOutput o;
    if (!p.waitForStarted(10000)) {
        o.err = "cannot start " + program.toUtf8();
        return o;
    }
    p.waitForFinished(60000);
    o.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    o.out = p.readAllStandardOutput();
    o.err = p.readAllStandardError();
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
