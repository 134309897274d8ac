#pragma once

#include "TempDir.h"

#include <QFile>

#include <memory>

#include <sys/wait.h>
#include <unistd.h>

// The BIN/CUE images of tests/data/gen-cd-images.py, made once per test program in a temporary
// folder; empty when no Python is there to make them. Python runs by a plain fork and exec:
// QProcess starts children in a way ThreadSanitizer cannot follow (the child shares the test's
// memory), after which it reports locked accesses as races and ends the test at its next thread.
inline QString cdImageFolder()
{
    static const std::unique_ptr<TempDir> dir = []() -> std::unique_ptr<TempDir> {
        auto made = std::make_unique<TempDir>();
        QByteArray script = QFile::encodeName(fixturePath(QStringLiteral("gen-cd-images.py")));
        QByteArray folder = QFile::encodeName(made->path());
        char python[] = "python3";
        char *argv[] = {python, script.data(), folder.data(), nullptr};
        const pid_t child = ::fork();
        if (child == 0) {
            ::execvp(python, argv);
            ::_exit(127);
        }
        int status = 0;
        const bool ok = child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                        WEXITSTATUS(status) == 0;
        return ok ? std::move(made) : nullptr;
    }();
    return dir ? dir->path() : QString();
}
