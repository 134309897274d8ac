// Loading and saving a settings file of 10,000 entries, beside the bare zlib work on the same
// archive bytes (the floor any implementation of the file format pays).
#include "settings/FileEncrypt.h"
#include "settings/SettingsFile.h"
#include "settings/VarMap.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <zlib.h>

using namespace Settings;

namespace {

constexpr int kEntries = 10000;

// Cycles the five value types by id % 5, so each type gets 2,000 entries; for example id 7 falls
// on case 2 and gets the string ending in "7".
void fill(CVarMap &root)
{
    for (uint32_t id = 0; id < kEntries; ++id) {
        switch (id % 5) {
        case 0: *static_cast<int32_t *>(root.SetVar(id, TypeInt)->GetValuePtr()) = int32_t(id); break;
        case 1: *static_cast<bool *>(root.SetVar(id, TypeBool)->GetValuePtr()) = true; break;
        case 2:
            *static_cast<QString *>(root.SetVar(id, TypeString)->GetValuePtr())
                = QStringLiteral("<artist> - <album>\\<track> <title> %1").arg(id);
            break;
        case 3:
            *static_cast<Rect *>(root.SetVar(id, TypeRect)->GetValuePtr()) = Rect{1, 2, 300, 400};
            break;
        case 4:
            *static_cast<QStringList *>(root.SetVar(id, TypeStringList)->GetValuePtr())
                = {"recent one", "recent two", "recent three"};
            break;
        }
    }
}

// Built once, it saves the map to Settings.dat so the load benchmark has a file to read, and
// stores the same map into memory to get the archive bytes that the zlib benchmark packs.
struct Fixture {
    QTemporaryDir dir;
    CVarMap root;
    QString path;
    QByteArray archive;
    Fixture()
    {
        fill(root);
        path = dir.filePath("Settings.dat");
        if (!SaveFile(root, path))
            qFatal("cannot save the bench settings");
        // Only collects what the archive writes; reading is never asked of it, so read returns 0.
        struct Sink : ArchiveStream {
            QByteArray bytes;
            uint32_t read(void *, uint32_t) override { return 0; }
            void write(const void *d, uint32_t n) override { bytes.append(static_cast<const char *>(d), n); }
        } sink;
        Archive ar(sink, Archive::Mode::Store, 512);
        root.Store(ar);
        // The bytes are copied only after Close, so anything Close writes is included.
        ar.Close();
        archive = sink.bytes;
    }
};

Fixture &fixture()
{
    // A function-local static: the fixture is built on the first call, outside any timed loop, and
    // shared by all three benchmarks.
    static Fixture f;
    return f;
}

void BM_SaveSettings10k(benchmark::State &state)
{
    Fixture &f = fixture();
    // Each iteration overwrites the same file with the same map.
    for (auto _ : state)
        benchmark::DoNotOptimize(SaveFile(f.root, f.path));
    state.counters["archive_bytes"] = double(f.archive.size());
}

void BM_LoadSettings10k(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        // A fresh, empty map each iteration, so every load fills it from nothing.
        CVarMap root;
        benchmark::DoNotOptimize(LoadFile(root, f.path));
    }
}

void BM_BareZlibRoundTrip(benchmark::State &state)
{
    Fixture &f = fixture();
    // Buffers are sized once, outside the timed loop; compressBound gives the largest size the
    // packed bytes can take.
    QByteArray packed(compressBound(f.archive.size()), 0);
    QByteArray unpacked(f.archive.size(), 0);
    for (auto _ : state) {
        // Reset each pass because compress2 overwrites it with the packed length, which uncompress
        // then reads.
        uLongf size = packed.size();
        compress2(reinterpret_cast<Bytef *>(packed.data()), &size,
                  reinterpret_cast<const Bytef *>(f.archive.constData()), f.archive.size(), 1);
        uLongf out = unpacked.size();
        uncompress(reinterpret_cast<Bytef *>(unpacked.data()), &out, reinterpret_cast<const Bytef *>(packed.constData()),
                   size);
        benchmark::DoNotOptimize(out);
    }
}

} // namespace

BENCHMARK(BM_SaveSettings10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSettings10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareZlibRoundTrip)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
