#pragma once

#include "transcoding/WmaBackend.h"

#include <QStringList>

// A WMA back-end with a fixed codec list, for the format choice and the settings page.
struct FakeWmaBackend : Transcoding::WmaBackend {
    QStringList names;
    std::vector<std::vector<Transcoding::WmaWaveFormat>> cbr, vbr;
    int codecCount() const override { return int(names.size()); }
    QString codecName(int codec) const override { return names[codec]; }
    bool formats(int codec, bool isVbr, std::vector<Transcoding::WmaWaveFormat> *out) const override
    {
        *out = (isVbr ? vbr : cbr)[std::size_t(codec)];
        return true;
    }
    std::unique_ptr<Transcoding::WmaOutput> createOutput() const override { return nullptr; }
};

// Registers a back-end for one test.
struct BackendScope {
    explicit BackendScope(const Transcoding::WmaBackend *b) { Transcoding::SetWmaBackend(b); }
    ~BackendScope() { Transcoding::SetWmaBackend(nullptr); }
};
