// Renders the file list's default expression for one file whose attributes are cached, the way
// each visible row is rendered on every repaint: compiled once, evaluated a million times into
// one reused buffer. Beside it, the same row built by hand with QString, reading the same values
// from the file, and the bare concatenation of values already at hand.
//
// Then compiling hostile text, the runs of unclosed openers a damaged or shared preset may hold,
// at 10,000, 100,000 and 1,000,000 characters in render and parse mode: the times must grow in
// proportion to the length ("--benchmark_filter=Hostile" runs these alone).
#include "expressions/MediaDynamicString.h"
#include "fields/CaseMaps.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "media/MediaFileMap.h"
#include "fields/TextUtils.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

namespace {

const QString kListExpression =
    QStringLiteral("{{<band|artist#40> - }{<track#4#nf:00> - }<title#60>|<fn>#cs:tt}");
constexpr int64_t kEvaluations = 1000000;

CMediaFile *g_file = nullptr;

void BM_DefaultListExpression(benchmark::State &state)
{
    const CMediaDynamicString list(kListExpression, 0, true);
    QString row;
    for (auto _ : state) {
        list.Evaluate(g_file, row);
        benchmark::DoNotOptimize(row.constData());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(row.toStdString());
}
BENCHMARK(BM_DefaultListExpression)->Iterations(kEvaluations)->Unit(benchmark::kNanosecond);

// The same row by hand: the same reads, fallbacks, number mask, cuts and title case.
void BM_HandWrittenRow(benchmark::State &state)
{
    QString row;
    QString value;
    for (auto _ : state) {
        row.resize(0);
        if (g_file->GetFieldIfSet(25, value, true) || g_file->GetFieldIfSet(FieldArtist, value, true)) {
            row += QStringView(value).left(40);
            row += QLatin1String(" - ");
        }
        if (g_file->GetFieldIfSet(FieldTrack, value, true)) {
            int number = 0;
            if (Misc::ExtractNumber(value, number))
                row += QStringView(Misc::FormatNumberWithMask(number, QStringLiteral("00"))).left(4);
            else
                row += QStringView(value).left(4);
            row += QLatin1String(" - ");
        }
        if (g_file->GetFieldIfSet(FieldTitle, value, true))
            row += QStringView(value).left(60);
        else if (g_file->GetFieldIfSet(FieldFileName, value, true))
            row = value;
        CaseMaps::TitleCase(row);
        benchmark::DoNotOptimize(row.constData());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(row.toStdString());
}
BENCHMARK(BM_HandWrittenRow)->Iterations(kEvaluations)->Unit(benchmark::kNanosecond);

// The floor: concatenating values already at hand, with no file reads and no case change.
void BM_BareConcatenation(benchmark::State &state)
{
    const QString band = g_file->GetField(25);
    const QString track = QStringLiteral("03");
    const QString title = g_file->GetField(FieldTitle);
    QString row;
    for (auto _ : state) {
        row.resize(0);
        row += band;
        row += QLatin1String(" - ");
        row += track;
        row += QLatin1String(" - ");
        row += title;
        benchmark::DoNotOptimize(row.constData());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareConcatenation)->Iterations(kEvaluations)->Unit(benchmark::kNanosecond);

void BM_CompileListExpression(benchmark::State &state)
{
    for (auto _ : state) {
        CMediaDynamicString list(kListExpression, 0, true);
        benchmark::DoNotOptimize(list.GetFlags());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CompileListExpression)->Unit(benchmark::kNanosecond);

// Text made of one unit repeated up to a length; every opener in it fails.
struct HostileText {
    const char *name;
    const char16_t *unit;
};
const HostileText kHostileTexts[] = {
    {"unclosed <", u"<"},        {"unclosed {", u"{"},   {"< and {", u"<{"},
    {"< and escapes", u"<~<<"},  {"name lists", u"<a|"}, {"element modifiers", u"<title#"},
    {"group modifiers", u"{x#"},
};

// Arguments: the text (index into kHostileTexts), its length, 1 render or 0 parse mode.
void BM_CompileHostile(benchmark::State &state)
{
    const HostileText &hostile = kHostileTexts[state.range(0)];
    const qsizetype length = qsizetype(state.range(1));
    const bool render = state.range(2) != 0;
    const QString unit = QString::fromUtf16(hostile.unit);
    const QString text = unit.repeated(length / unit.size() + 1).left(length);
    for (auto _ : state) {
        const CMediaDynamicString expression(text, 0, render);
        benchmark::DoNotOptimize(expression.GetFlags());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(length) * 2);
    state.SetLabel(std::string(hostile.name) + (render ? ", render" : ", parse"));
}
BENCHMARK(BM_CompileHostile)
    ->ArgsProduct({benchmark::CreateDenseRange(0, int64_t(std::size(kHostileTexts)) - 1, 1),
                   {10000, 100000, 1000000},
                   {1, 0}})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("PLINTOR_HOME", home.path().toUtf8()); // never the user's settings
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tagged File.mp3"));
    if (!QFile::copy(QStringLiteral(PLINTOR_TEST_DATA "/tagged.mp3"), path)) {
        fprintf(stderr, "cannot copy the fixture\n");
        return 1;
    }
    g_file = CMediaFileMap::instance().GetOrCreate(path);
    if (!g_file || !g_file->ReadTags(true)) {
        fprintf(stderr, "cannot read the fixture's tags\n");
        return 1;
    }
    g_file->SetField(FieldTrack, QStringLiteral("3/12"));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CMediaFileMap::instance().RemoveFile(g_file);
    return 0;
}
