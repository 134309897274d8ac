// Reading the tags of many files through the tag back-ends, against a bare TagLib FileRef loop
// over the same files. The back-ends add a reopenable stream, presence and picture checks and
// text conversion; they must stay within 1.2 times the bare loop's time (no second parse).

#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "tags/Tag.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <map>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kCopies = 2000;

// kCopies copies of a fixture in a temporary folder, made once per fixture.
const std::vector<QString> &copiesOf(const char *fixture)
{
    static QTemporaryDir dir;
    static std::map<std::string, std::vector<QString>> made;
    std::vector<QString> &paths = made[fixture];
    if (paths.empty()) {
        const QString source = QStringLiteral(PLINTOR_SOURCE_DIR "/tests/data/") + QLatin1String(fixture);
        const QString extension = QFileInfo(source).suffix();
        for (int i = 0; i < kCopies; ++i) {
            const QString path =
                dir.filePath(QStringLiteral("%1-%2.%3").arg(QLatin1String(fixture)).arg(i).arg(extension));
            QFile::copy(source, path);
            paths.push_back(path);
        }
        // Written back now, so that the disk writes of the copies do not fall into a timing.
        ::sync();
    }
    return paths;
}

// What the media file asks of a back-end when it reads a file: open, then the basic rows.
void BM_BackEnds(benchmark::State &state, const char *fixture)
{
    const std::vector<QString> &paths = copiesOf(fixture);
    // Each file's back-end as the media file makes it for the file's type.
    std::vector<std::unique_ptr<CMediaFile>> files;
    std::vector<std::unique_ptr<CTag__>> backEnds;
    for (const QString &path : paths) {
        files.push_back(std::make_unique<CMediaFile>(path));
        backEnds.push_back(CreateTagForExtension(QFileInfo(path).suffix(), files.back().get()));
        if (!backEnds.back()) {
            state.SkipWithError("no back-end for the fixture's type");
            return;
        }
    }
    const int rows[] = {FieldGenre, FieldTrack, FieldTitle, FieldArtist, FieldAlbum, FieldYear, FieldComment};
    for (auto _ : state) {
        for (size_t i = 0; i < files.size(); ++i) {
            if (!backEnds[i]->Open())
                state.SkipWithError("a back-end failed to open a copy");
            QString value;
            for (int row : rows)
                benchmark::DoNotOptimize(backEnds[i]->GetField(row, value));
            benchmark::DoNotOptimize(files[i]->m_BitRate.load());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(files.size()));
}

void BM_BareFileRef(benchmark::State &state, const char *fixture)
{
    std::vector<QByteArray> paths;
    for (const QString &path : copiesOf(fixture))
        paths.push_back(QFile::encodeName(path));
    for (auto _ : state) {
        for (const QByteArray &path : paths) {
            TagLib::FileRef ref(path.constData(), true, TagLib::AudioProperties::Fast);
            const TagLib::Tag *tag = ref.tag();
            if (!tag)
                state.SkipWithError("TagLib failed to open a copy");
            benchmark::DoNotOptimize(tag->genre());
            benchmark::DoNotOptimize(tag->track());
            benchmark::DoNotOptimize(tag->title());
            benchmark::DoNotOptimize(tag->artist());
            benchmark::DoNotOptimize(tag->album());
            benchmark::DoNotOptimize(tag->year());
            benchmark::DoNotOptimize(tag->comment());
            benchmark::DoNotOptimize(ref.audioProperties()->bitrate());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(paths.size()));
}

BENCHMARK_CAPTURE(BM_BackEnds, mp3, "tagged.mp3")->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_BareFileRef, mp3, "tagged.mp3")->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_BackEnds, flac, "tagged.flac")->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_BareFileRef, flac, "tagged.flac")->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    // The settings store (read by the media layer) stays out of the user's folder.
    QTemporaryDir home;
    qputenv("PLINTOR_HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
