#pragma once

#include "ProgramRun.h"
#include "TempDir.h"

#include <memory>

// The BIN/CUE images of tests/data/gen-cd-images.py, made once per test program in a temporary
// folder; empty when no Python is there to make them.
inline QString cdImageFolder()
{
    static const std::unique_ptr<TempDir> dir = []() -> std::unique_ptr<TempDir> {
        auto made = std::make_unique<TempDir>();
        ProgramOptions options;
        options.output = ProgramOptions::Output::Forwarded;
        const bool ok = runProgram(QStringLiteral("python3"),
                                   {fixturePath(QStringLiteral("gen-cd-images.py")), made->path()}, options)
                            .succeeded();
        return ok ? std::move(made) : nullptr;
    }();
    return dir ? dir->path() : QString();
}
