#pragma once

#include "TempDir.h"

#include <QFile>
#include <QProcess>

#include <memory>

// The BIN/CUE images of tests/data/gen-cd-images.py, made once per test program in a temporary
// folder; empty when no Python is there to make them.
inline QString cdImageFolder()
{
    static const std::unique_ptr<TempDir> dir = [] {
        auto made = std::make_unique<TempDir>();
        const int result = QProcess::execute(QStringLiteral("python3"),
                                             {fixturePath(QStringLiteral("gen-cd-images.py")), made->path()});
        return result == 0 ? std::move(made) : nullptr;
    }();
    return dir ? dir->path() : QString();
}
