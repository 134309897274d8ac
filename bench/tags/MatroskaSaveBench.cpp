// Saves into hostile Matroska layouts: millions of tiny Void elements, of tiny elements no reader
// knows, of clusters, of blocks in a cluster of unknown size, many Tag elements, deeply nested
// simple tags; attachments of one large file, of millions of empty Voids or empty attached files,
// of one large Void, which a cover save must rewrite without loading. Each file must be answered,
// saved or refused, within 2 s beside the time reading it takes at the disk's speed, in at most
// 64 MB beside the new tags and the attachments' own data bytes (bound_MB counts those bytes in;
// a cover save should not need them).
//
// Each save runs in a child process of its own, so that its peak memory is its own: the
// counters give its time (save_s, and open_s for the back-end's reading before it), its peak
// resident memory (peak_MB, beside idle_MB of a child that saves nothing), the outcome (saved 1,
// refused 0) and the bounds (bound_s = 2 + read_s, bound_MB = idle_MB + 64).
//
// title_200MB_tags_behind_clusters is a title save of a large file laid out as mkvmerge lays one
// out, the segment's title at the start and the tags behind 200 MB of clusters: it must be made
// where they stand (in_place 1: the same file, not a copy of it) within the same bounds.
//
// The cover_removal/ cases remove a cover of 8 and 38 MB from a film as mkvmerge lays one out,
// beside `mkvpropedit --delete-attachment` on the same file, each with the file's pages dropped
// from the cache first: save_s and peak_MB (the child's, idle_MB of a child that does nothing)
// against bound_s and bound_MB, twice mkvpropedit's time and peak memory.
//
// The open/ cases open files beside an attachment of 200 MB that a save refuses (an ID3v1 trailer
// after the segment, a file cut short in its cluster, a segment size of 0) or whose clusters have
// unknown sizes, as the program opens them: each within 2 s and 64 MB beside the bytes of its tags
// and covers, FFmpeg never loading the attachment.

#include "fields/Fields.h"
#include "tags/Tag.h"
#include "tags/matroska/Ebml.h"
#include "tags/matroska/MatroskaWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>

#include <spawn.h>

#include <fcntl.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace Ebml;
using Clock = std::chrono::steady_clock;

QByteArray simpleTag(const QByteArray &name, const QByteArray &value)
{
    return element(kSimpleTag, element(kTagName, name) + element(kTagString, value));
}

QByteArray trackTag(const QByteArray &title)
{
    return element(kTag, element(kTargets, uintElement(kTargetTypeValue, 30)) + simpleTag("TITLE", title));
}

// A small PCM file: [Info][Void][Tracks][Tags][filler][Cluster], `tags` for the Tags element
// when given.
// The segment's size field is 8 bytes wide, as writers that come back to set it make it.
QByteArray file(const QByteArray &filler, const QByteArray &tags = {}, const QByteArray &cluster = {},
                const QByteArray &attachments = {})
{
    const QByteArray header =
        element(kHeader, element(kDocType, "matroska") + uintElement(0x4287, 4) + uintElement(0x4285, 2));
    const QByteArray info =
        element(kInfo, uintElement(0x2AD7B1, 1000000) + element(0x4D80, "bench") + element(0x5741, "bench"));
    QByteArray rate(4, '\0'); // 8000.0 as a big-endian float
    const float hz = 8000.0f;
    uint32_t bits;
    std::memcpy(&bits, &hz, 4);
    for (int i = 0; i < 4; ++i)
        rate[i] = char(bits >> (24 - 8 * i));
    const QByteArray audio =
        element(0xE1, element(0xB5, rate) + uintElement(0x9F, 1) + uintElement(0x6264, 16));
    const QByteArray track = element(0xAE, uintElement(0xD7, 1) + uintElement(0x73C5, 1) +
                                               uintElement(0x83, 2) + element(0x86, "A_PCM/INT/LIT") + audio);
    const QByteArray block = element(0xA3, QByteArray("\x81\x00\x00\x80", 4) + QByteArray(1600, '\0'));
    const QByteArray firstCluster =
        cluster.isEmpty() ? element(kCluster, uintElement(0xE7, 0) + block) : cluster;
    // Void space after the information, as muxers leave it, where a seek head can go.
    const QByteArray content = info + voidElement(256) + element(kTracks, track) +
                               (tags.isEmpty() ? element(kTags, trackTag("Old title")) : tags) + filler +
                               attachments + firstCluster;
    return header + idBytes(kSegment) + sizeField(uint64_t(content.size()), 8) + content;
}

QByteArray repeated(const QByteArray &unit, qint64 count)
{
    QByteArray out;
    out.reserve(unit.size() * count);
    for (qint64 i = 0; i < count; ++i)
        out += unit;
    return out;
}

QByteArray nested(int depth)
{
    QByteArray inner = simpleTag("SORT_WITH", "deep");
    for (int i = 0; i < depth; ++i)
        inner = element(kSimpleTag, element(kTagName, "TITLE") + element(kTagString, "x") + inner);
    return element(kTags, element(kTag, element(kTargets, uintElement(kTargetTypeValue, 30)) + inner));
}

struct Case {
    const char *name;
    std::function<QByteArray()> make;
    bool cover = false;     // the save sets a cover beside the title
    qint64 dataBytes = 0;   // the attachments' own data
    bool titleOnly = false; // the save sets the title alone (no comment that outgrows the tags)
};

QByteArray seekHeadTo(uint32_t id, uint64_t position);

// A file as mkvmerge lays a long recording out: [SeekHead -> Tags][Info with the segment's
// title][Tracks] clusters of `clusterBytes` up to `total` bytes [Tags]. A title save rewrites the
// title at the start and the tags behind the clusters, hundreds of megabytes apart.
QByteArray titledWithTagsBehind(qint64 total, qint64 clusterBytes)
{
    const QByteArray header =
        element(kHeader, element(kDocType, "matroska") + uintElement(0x4287, 4) + uintElement(0x4285, 2));
    const QByteArray info = element(kInfo, uintElement(0x2AD7B1, 1000000) + element(kTitle, "Old title") +
                                               element(0x4D80, "bench") + element(0x5741, "bench"));
    const QByteArray track = element(0xAE, uintElement(0xD7, 1) + uintElement(0x73C5, 1) +
                                               uintElement(0x83, 2) + element(0x86, "A_PCM/INT/LIT") +
                                               element(0xE1, uintElement(0x9F, 1) + uintElement(0x6264, 16)));
    const QByteArray tracks = element(kTracks, track);
    const QByteArray block =
        element(0xA3, QByteArray("\x81\x00\x00\x80", 4) + QByteArray(clusterBytes, '\0'));
    QByteArray body;
    body.reserve(total + (total / clusterBytes + 1) * 32);
    for (qint64 i = 0; body.size() < total; ++i)
        body += element(kCluster, uintElement(0xE7, uint64_t(i)) + block);
    const QByteArray tags = element(kTags, trackTag("Old title"));
    const qint64 headSize = seekHeadTo(kTags, 0).size();
    const QByteArray head = seekHeadTo(kTags, uint64_t(headSize + info.size() + tracks.size() + body.size()));
    const QByteArray content = head + info + tracks + body + tags;
    return header + idBytes(kSegment) + sizeField(uint64_t(content.size()), 8) + content;
}

QByteArray attachedFile(const QByteArray &name, const QByteArray &mime, const QByteArray &data, uint64_t uid)
{
    return element(kAttachedFile, element(kFileName, name) + element(kFileMimeType, mime) +
                                      element(kFileData, data) + uintElement(kFileUid, uid));
}

QByteArray font(qint64 size)
{
    return attachedFile("font.ttf", "application/x-truetype-font", QByteArray(size, 'f'), 7);
}

const std::vector<Case> &cases()
{
    static const QByteArray emptyVoid("\xEC\x80", 2);
    static const std::vector<Case> list = {
        {"voids_3M", [] { return file(repeated(emptyVoid, 3'000'000)); }},
        {"voids_15M", [] { return file(repeated(emptyVoid, 15'000'000)); }},
        {"unknown_15M", [] { return file(repeated(QByteArray("\x81\x80", 2), 15'000'000)); }},
        {"unknown_45M", [] { return file(repeated(QByteArray("\x81\x80", 2), 45'000'000)); }},
        {"clusters_3M", [] { return file(repeated(element(kCluster, {}), 3'000'000)); }},
        {"blocks_15M_unknown_cluster",
         [] {
             return file({}, {},
                         idBytes(kCluster) + QByteArray::fromHex("01FFFFFFFFFFFFFF") + uintElement(0xE7, 0) +
                             repeated(QByteArray("\xA3\x80", 2), 15'000'000));
         }},
        {"tag_elements_40k", [] { return file({}, element(kTags, repeated(trackTag("t"), 40'000))); }},
        {"tag_elements_1M", [] { return file({}, element(kTags, repeated(trackTag("t"), 1'000'000))); }},
        {"nested_simple_tags_20k", [] { return file({}, nested(20'000)); }},
        {"attachment_200MB", [] { return file({}, {}, {}, element(kAttachments, font(200 << 20))); }, true,
         200 << 20},
        {"attachments_voids_5M",
         [] { return file({}, {}, {}, element(kAttachments, font(100) + repeated(emptyVoid, 5'000'000))); },
         true},
        {"attachments_empty_files_3M",
         [] {
             return file({}, {}, {}, element(kAttachments, repeated(element(kAttachedFile, {}), 3'000'000)));
         },
         true},
        {"attachments_void_60MB",
         [] { return file({}, {}, {}, element(kAttachments, font(100) + voidElement(60 << 20))); }, true},
        {"title_200MB_tags_behind_clusters", [] { return titledWithTagsBehind(200 << 20, 64 * 1024); }, false,
         0, true},
    };
    return list;
}

QTemporaryDir &folder()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/plintor-bench-XXXXXX"));
    return dir;
}

QByteArray coverBytes()
{
    return QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(30000, 'j');
}

CSmartBuffer coverBuffer()
{
    const QByteArray bytes = coverBytes();
    CSmartBuffer buffer(uint32_t(bytes.size()));
    std::memcpy(buffer.data(), bytes.constData(), size_t(bytes.size()));
    return buffer;
}

double peakMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

double seconds(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

struct Result {
    double openS = 0;
    double saveS = 0;
    double peak = 0;
    double saved = 0;
};

class Owner final : public TagOwner {
public:
    explicit Owner(QString path)
        : m_path(std::move(path))
    {}
    QString tagPath() const override { return m_path; }
    void setTagFlag(uint32_t, bool) override {}

private:
    QString m_path;
};

// Runs `work` in a child process; what it reports comes back through a pipe.
Result inChild(const std::function<Result()> &work)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const Result r = work();
        const ssize_t written = write(fds[1], &r, sizeof r);
        _exit(written == ssize_t(sizeof r) ? 0 : 1);
    }
    close(fds[1]);
    Result r;
    const ssize_t got = read(fds[0], &r, sizeof r);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (got != ssize_t(sizeof r))
        r.saved = -1; // the child died: shown as its own outcome
    return r;
}

// Writes the file once, in a child of its own, so that this process, and the children forked
// from it to open and save, stay small. False when it cannot be written.
bool made(const QString &source, const std::function<QByteArray()> &make)
{
    if (!QFile::exists(source)) {
        inChild([&] {
            QFile out(source);
            if (out.open(QIODevice::WriteOnly))
                out.write(make());
            return Result();
        });
    }
    return QFile::exists(source);
}

ino_t inodeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

double readSeconds(const QString &path)
{
    const auto start = Clock::now();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return 0;
    QByteArray buffer(1 << 20, '\0');
    while (f.read(buffer.data(), buffer.size()) > 0) {
    }
    return seconds(start);
}

void BM_Save(benchmark::State &state, const Case &c, bool throughBackEnd)
{
    const QString source = folder().filePath(QString::fromLatin1(c.name) + QStringLiteral(".mka"));
    if (!made(source, c.make)) {
        state.SkipWithError("cannot write the hostile file");
        return;
    }
    const QString path = folder().filePath(QStringLiteral("saved.mka"));
    const double idle = inChild([] { return Result{0, 0, peakMb(), 0}; }).peak;
    Result r;
    double readS = 0;
    bool inPlace = false;
    for (auto _ : state) {
        QFile::remove(path);
        QFile::copy(source, path);
        readS = readSeconds(path);
        const ino_t inode = inodeOf(path);
        r = inChild([&] {
            Result out;
            if (throughBackEnd) {
                // As the program does it: the back-end reads the file (FFmpeg and our reader), then saves.
                Owner owner(path);
                auto tag = CreateTagForExtension(QStringLiteral("mka"), &owner);
                auto start = Clock::now();
                const bool opened = tag->Open();
                out.openS = seconds(start);
                start = Clock::now();
                tag->SetField(FieldTitle, QStringLiteral("New title"));
                if (!c.titleOnly)
                    tag->SetField(FieldComment, QString(5000, QLatin1Char('c')));
                if (c.cover)
                    tag->SetPicture(coverBuffer(), QStringLiteral("image/jpeg"));
                out.saved = opened && tag->Save() ? 1 : 0;
                out.saveS = seconds(start);
            } else {
                MatroskaChanges changes;
                changes.edits.push_back(
                    {{QStringLiteral("TITLE")}, 30, {}, "TITLE", QStringLiteral("New title")});
                if (c.titleOnly)
                    changes.segmentTitle = QStringLiteral("New title");
                else
                    changes.edits.push_back(
                        {{QStringLiteral("COMMENT")}, 30, {}, "COMMENT", QString(5000, QLatin1Char('c'))});
                if (c.cover)
                    changes.cover = MatroskaCover{coverBytes(), "image/jpeg"};
                QString why;
                const auto start = Clock::now();
                out.saved = MatroskaWriteTags(path, changes, &why) ? 1 : 0;
                out.saveS = seconds(start);
            }
            out.peak = peakMb();
            return out;
        });
        state.SetIterationTime(r.saveS);
        inPlace = inodeOf(path) == inode;
    }
    state.counters["MB_file"] = double(QFileInfo(source).size()) / (1 << 20);
    state.counters["open_s"] = r.openS;
    state.counters["save_s"] = r.saveS;
    state.counters["in_place"] = inPlace ? 1 : 0;
    state.counters["read_s"] = readS;
    state.counters["bound_s"] = 2 + readS;
    state.counters["idle_MB"] = idle;
    state.counters["peak_MB"] = r.peak;
    state.counters["bound_MB"] = idle + 64 + double(c.dataBytes) / (1 << 20);
    state.counters["saved"] = r.saved;
}

// --- opening layouts that a save refuses, beside a large attachment

// A seek head of one entry that points at `id` at `position`, its position field 8 bytes wide
// so that its size does not depend on the position.
QByteArray seekHeadTo(uint32_t id, uint64_t position)
{
    QByteArray field(8, '\0');
    for (int i = 7; i >= 0; --i, position >>= 8)
        field[i] = char(position & 0xFF);
    return element(kSeekHead, element(kSeek, element(kSeekId, idBytes(id)) + element(kSeekPosition, field)));
}

// [SeekHead -> Tags][Info][Tracks] clusters of unknown size [Tags]: the seek head points at the
// tags behind the clusters, whose end only a read of all their blocks finds.
QByteArray unknownClusters(qint64 clusters, qint64 blockBytes)
{
    const QByteArray header =
        element(kHeader, element(kDocType, "matroska") + uintElement(0x4287, 4) + uintElement(0x4285, 2));
    const QByteArray info = element(kInfo, uintElement(0x2AD7B1, 1000000) + element(0x4D80, "bench"));
    const QByteArray track = element(0xAE, uintElement(0xD7, 1) + uintElement(0x73C5, 1) +
                                               uintElement(0x83, 2) + element(0x86, "A_PCM/INT/LIT") +
                                               element(0xE1, uintElement(0x9F, 1) + uintElement(0x6264, 16)));
    const QByteArray tracks = element(kTracks, track);
    const QByteArray block = element(0xA3, QByteArray("\x81\x00\x00\x80", 4) + QByteArray(blockBytes, '\0'));
    QByteArray body;
    body.reserve((block.size() + 16) * clusters);
    for (qint64 i = 0; i < clusters; ++i)
        body += idBytes(kCluster) + QByteArray::fromHex("01FFFFFFFFFFFFFF") + uintElement(0xE7, uint64_t(i)) +
                block;
    const QByteArray tags = element(kTags, trackTag("Behind the clusters"));
    const qint64 headSize = seekHeadTo(kTags, 0).size();
    const QByteArray head = seekHeadTo(kTags, uint64_t(headSize + info.size() + tracks.size() + body.size()));
    const QByteArray content = head + info + tracks + body + tags;
    return header + idBytes(kSegment) + sizeField(uint64_t(content.size()), 8) + content;
}

struct OpenCase {
    const char *name;
    std::function<QByteArray()> make;
    const char *title; // the TITLE the back-end must read
};

// The file of attachment_200MB: its Tags (TITLE "Old title") and one attached file of 200 MB
// before its cluster.
QByteArray withAttachment()
{
    return file({}, {}, {}, element(kAttachments, font(200 << 20)));
}

const std::vector<OpenCase> &openCases()
{
    static const std::vector<OpenCase> list = {
        {"attachment_200MB", withAttachment, "Old title"},
        {"attachment_200MB_id3v1_trailer", [] { return withAttachment() + "TAG" + QByteArray(125, ' '); },
         "Old title"},
        {"attachment_200MB_cut_in_cluster", [] { return withAttachment().chopped(800); }, "Old title"},
        {"attachment_200MB_segment_size_0",
         [] {
             QByteArray bytes = withAttachment();
             const qsizetype at = bytes.indexOf(idBytes(kSegment)) + 4;
             return bytes.replace(at, 8, sizeField(0, 8));
         },
         "Old title"},
        {"unknown_clusters_144MB", [] { return unknownClusters(2300, 64 * 1024); }, "Behind the clusters"},
    };
    return list;
}

// Bytes the process has read from files so far.
double readMb()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toDouble() / (1 << 20);
    }
    return -1;
}

// Opening the file as the program does, through the back-end (FFmpeg for the properties, our own
// reader for the tags and covers): open_s and peak_MB against bound_s and bound_MB, read_MB the
// bytes the open read, title_read 1 when the tags came through.
void BM_Open(benchmark::State &state, const OpenCase &c)
{
    const QString source = folder().filePath(QStringLiteral("open-") + QString::fromLatin1(c.name) + ".mka");
    if (!made(source, c.make)) {
        state.SkipWithError("cannot write the file");
        return;
    }
    const double idle = inChild([] { return Result{0, 0, peakMb(), 0}; }).peak;
    Result r;
    double read = 0;
    for (auto _ : state) {
        r = inChild([&] {
            Owner owner(source);
            auto tag = CreateTagForExtension(QStringLiteral("mka"), &owner);
            const double before = readMb();
            const auto start = Clock::now();
            const bool opened = tag->Open();
            Result out;
            out.openS = seconds(start);
            out.saveS = readMb() - before; // the bytes read, carried in the save's slot
            QString title;
            out.saved = opened && tag->GetField(FieldTitle, title) && title == QLatin1String(c.title) ? 1 : 0;
            out.peak = peakMb();
            return out;
        });
        read = r.saveS;
        state.SetIterationTime(r.openS);
    }
    state.counters["MB_file"] = double(QFileInfo(source).size()) / (1 << 20);
    state.counters["open_s"] = r.openS;
    state.counters["bound_s"] = 2; // the tags and covers to read are a few hundred bytes
    state.counters["read_MB"] = read;
    state.counters["idle_MB"] = idle;
    state.counters["peak_MB"] = r.peak;
    state.counters["bound_MB"] = idle + 64;
    state.counters["title_read"] = r.saved;
}

// --- a film and many tags, beside mkvmerge and mkvpropedit

// The pieces of a short clip that ffmpeg encodes and mkvmerge lays out as it lays out a film.
struct Clip {
    QByteArray header;                // the EBML header
    QByteArray info;                  // the segment information's children, but its duration and title
    QByteArray tracks;                // the whole Tracks element
    std::vector<QByteArray> clusters; // whole
    QByteArray tags;                  // the Tag elements of its Tags (mkvmerge's statistics)
};

bool runs(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    return p.waitForFinished(120'000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Seconds a tool takes on the file, its pages dropped from the cache first as for the program.
double toolSeconds(const QString &program, const QStringList &arguments);

const Clip *clip()
{
    static const std::optional<Clip> made = []() -> std::optional<Clip> {
        const QString encoded = folder().filePath(QStringLiteral("clip-ffmpeg.mkv"));
        const QString muxed = folder().filePath(QStringLiteral("clip.mkv"));
        if (!runs(QStringLiteral("ffmpeg"),
                  {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=1280x720:r=25:d=4", "-f",
                   "lavfi", "-i", "sine=f=440:r=48000:d=4", "-c:v", "libx264", "-preset", "veryfast", "-g", "50",
                   "-c:a", "ac3", "-ac", "2", encoded}) ||
            !runs(QStringLiteral("mkvmerge"), {"-q", "-o", muxed, encoded}))
            return std::nullopt;
        QFile file(muxed);
        ReadAt read;
        Layout layout;
        QString why;
        if (!openLayout(file, read, layout, &why))
            return std::nullopt;
        Clip c;
        c.header.resize(layout.segmentStart);
        read(0, c.header.data(), c.header.size());
        for (const Element &e : layout.elements) {
            QByteArray whole(e.total(), '\0');
            read(e.start, whole.data(), whole.size());
            std::vector<Child> kids;
            if (e.id == kInfo && children(whole.mid(e.headerSize), kids)) {
                const QByteArray content = whole.mid(e.headerSize);
                for (const Child &k : kids) {
                    if (k.id != 0x4489 && k.id != kTitle && k.id != kVoid && k.id != kCrc32)
                        c.info += k.whole(content);
                }
            } else if (e.id == kTracks) {
                c.tracks = whole;
            } else if (e.id == kCluster) {
                // a run of clusters, taken one by one
                for (qint64 at = 0; at < whole.size();) {
                    Header h;
                    if (!readHeader(whole.constData() + at, whole.size() - at, h) || h.unknownSize)
                        break;
                    if (h.id == kCluster)
                        c.clusters.push_back(whole.mid(at, h.headerSize + qint64(h.size)));
                    at += h.headerSize + qint64(h.size);
                }
            } else if (e.id == kTags) {
                c.tags = whole.mid(e.headerSize);
            }
        }
        if (c.tracks.isEmpty() || c.clusters.empty())
            return std::nullopt;
        return c;
    }();
    return made ? &*made : nullptr;
}

QByteArray fixedUint(uint32_t id, uint64_t value, int width)
{
    QByteArray bytes(width, '\0');
    for (int i = width - 1; i >= 0; --i, value >>= 8)
        bytes[i] = char(value & 0xFF);
    return element(id, bytes);
}

// A film as mkvmerge lays one out, the clip's clusters followed by `clusters` of `blockBytes`
// each whose blocks are holes of a sparse file: [SeekHead][Void][Info with its title][Tracks]
// [Void] clusters [Cues][Tags: the clip's, and a tag of `simpleTags` simple tags after a TITLE on
// an untyped level-50 target]. Without `seekHead`, Void space takes the seek head's place, as
// writers that write none leave it: the Tags are then found behind the clusters alone. The Cues
// hold `cuesPerCluster` points for each of the `clusters` (a film cued at every frame, as
// `mkvmerge --cues 0:all` cues it, has some 50 a cluster of two seconds), or are left out for 0.
// Returns the bytes that are no cluster's (0 when it cannot be written).
qint64 writeFilm(const QString &path, const Clip &c, int clusters, qint64 blockBytes, int simpleTags,
                 bool seekHead = true, int cuesPerCluster = 1)
{
    constexpr qint64 kClipMs = 4000;
    const auto clusterHead = [&](int i) {
        const QByteArray time = fixedUint(0xE7, uint64_t(kClipMs + 2000 * qint64(i)), 4);
        const QByteArray block = idBytes(0xA3) + sizeField(uint64_t(4 + blockBytes), 8) + QByteArray("\x81\x00\x00\x80", 4);
        return idBytes(kCluster) + sizeField(uint64_t(time.size() + block.size() + blockBytes), 8) + time + block;
    };
    const qint64 clusterSize = clusterHead(0).size() + blockBytes;
    QByteArray duration(8, '\0');
    const double ms = double(kClipMs + 2000 * qint64(clusters));
    uint64_t bits = 0;
    std::memcpy(&bits, &ms, 8);
    for (int i = 0; i < 8; ++i)
        duration[i] = char(bits >> (56 - 8 * i));
    const QByteArray info = element(kInfo, c.info + element(0x4489, duration) + element(kTitle, "Film title"));
    QByteArray many = element(kSimpleTag, element(kTagName, "TITLE") + element(kTagString, "Hostile Title"));
    for (int i = 0; i < simpleTags; ++i)
        many += element(kSimpleTag, element(kTagName, "NOTE" + QByteArray::number(i)) + element(kTagString, "x"));
    const QByteArray tags =
        element(kTags, c.tags + element(kTag, element(kTargets, uintElement(kTargetTypeValue, 50)) + many));
    const auto head = [](qint64 info, qint64 tracks, qint64 cues, qint64 tags) {
        QByteArray seeks;
        for (const auto &[id, at] : {std::pair{kInfo, info}, {kTracks, tracks}, {kCues, cues}, {kTags, tags}})
            seeks += element(kSeek, element(kSeekId, idBytes(id)) + fixedUint(kSeekPosition, uint64_t(at), 8));
        return element(kSeekHead, seeks);
    };
    const QByteArray before = voidElement(4000);
    const QByteArray after = voidElement(1100);
    const qint64 infoAt = head(0, 0, 0, 0).size() + before.size();
    const qint64 tracksAt = infoAt + info.size();
    qint64 at = tracksAt + c.tracks.size() + after.size();
    QByteArray points;
    qint64 clusterBytes = 0;
    for (size_t i = 0; i < c.clusters.size(); ++i) {
        points += element(0xBB, uintElement(0xB3, uint64_t(i * 1000)) +
                                    element(0xB7, uintElement(0xF7, 1) + uintElement(0xF1, uint64_t(at))));
        at += c.clusters[i].size();
        clusterBytes += c.clusters[i].size();
    }
    const qint64 firstSparse = at;
    for (int i = 0; i < clusters; ++i) {
        for (int k = 0; k < cuesPerCluster; ++k) { // a frame every 2000 / cuesPerCluster ms, each cued
            const qint64 ms = kClipMs + 2000 * qint64(i) + 2000 * k / cuesPerCluster;
            points += element(0xBB, uintElement(0xB3, uint64_t(ms)) +
                                        element(0xB7, uintElement(0xF7, 1) + uintElement(0xF1, uint64_t(at)) +
                                                          uintElement(0xF0, uint64_t(12 + 4000 * k))));
        }
        at += clusterSize;
    }
    clusterBytes += clusters * clusterSize;
    const QByteArray cues = cuesPerCluster > 0 ? element(kCues, points) : QByteArray();
    const qint64 cuesAt = at;
    const qint64 tagsAt = cuesAt + cues.size();
    const qint64 segmentSize = tagsAt + tags.size();
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return 0;
    const QByteArray heads = head(infoAt, tracksAt, cuesAt, tagsAt);
    QByteArray front = c.header + idBytes(kSegment) + sizeField(uint64_t(segmentSize), 8) +
                       (seekHead ? heads : voidElement(heads.size())) + before + info + c.tracks + after;
    const qint64 segmentData = c.header.size() + 1 + 4 + 8 - 1; // the segment's ID (4) and size (8)
    for (const QByteArray &cluster : c.clusters)
        front += cluster;
    out.write(front);
    for (int i = 0; i < clusters; ++i) {
        out.seek(segmentData + firstSparse + i * clusterSize);
        out.write(clusterHead(i));
    }
    out.seek(segmentData + cuesAt);
    out.write(cues + tags);
    return out.error() == QFile::NoError ? segmentData + segmentSize - clusterBytes : 0;
}

struct FilmCase {
    const char *name;
    int clusters;
    int simpleTags;
    qint64 blockBytes = 580'000;
    bool seekHead = true;
    int cuesPerCluster = 1;
};

const std::vector<FilmCase> &filmCases()
{
    static const std::vector<FilmCase> list = {
        {"film_2GB_3750_clusters", 3750, 0},
        // A film of 3.3 GB whose clusters are two seconds of 720p each, and no seek head.
        {"film_3GB_15000_clusters_no_seek_head", 15'000, 0, 220'000, false},
        // The same film cued at every frame: Cues of 24 MB, 1.08 million points.
        {"film_3GB_24MB_cues_no_seek_head", 15'000, 0, 220'000, false, 72},
        // The same film with neither seek head nor Cues: its Tags follow its clusters.
        {"film_3GB_no_seek_head_no_cues", 15'000, 0, 220'000, false, 0},
        {"simple_tags_10000", 0, 10'000},
        {"simple_tags_33000", 0, 33'000},
    };
    return list;
}

void dropCached(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

double toolSeconds(const QString &program, const QStringList &arguments)
{
    const auto start = Clock::now();
    return runs(program, arguments) ? seconds(start) : -1;
}

void copySparse(const QString &from, const QString &to)
{
    QFile::remove(to);
    runs(QStringLiteral("cp"), {QStringLiteral("--sparse=always"), from, to});
}

// Opens the file as the program does and saves a title, beside `mkvmerge -J` and `mkvpropedit`
// on the same file, each with the file's pages dropped from the cache first. open_s and save_s
// against bound_open_s (2 x mkvmerge_J_s) and bound_save_s (2 x mkvpropedit_s); open_read_MB
// against bound_read_MB (the bytes that are no cluster's, 64 KB and 16 bytes a cluster); peak_MB
// the open's and save's peak; in_place 1 when the save kept the file.
void BM_Film(benchmark::State &state, const FilmCase &c)
{
    const Clip *source = clip();
    if (!source) {
        state.SkipWithError("ffmpeg (libx264) or mkvmerge cannot make the clip");
        return;
    }
    const QString path = folder().filePath(QString::fromLatin1(c.name) + QStringLiteral(".mkv"));
    const qint64 metadata =
        writeFilm(path, *source, c.clusters, c.blockBytes, c.simpleTags, c.seekHead, c.cuesPerCluster);
    if (metadata <= 0) {
        state.SkipWithError("cannot write the film");
        return;
    }
    const QString saved = folder().filePath(QStringLiteral("saved.mkv"));
    const QString title = QStringLiteral("A new title for the whole film");
    Result open, save;
    double openRead = 0, saveRead = 0, mkvmergeS = 0, mkvpropeditS = 0;
    bool inPlace = false;
    for (auto _ : state) {
        dropCached(path);
        open = inChild([&] {
            Owner owner(path);
            auto tag = CreateTagForExtension(QStringLiteral("mkv"), &owner);
            const double before = readMb();
            const auto start = Clock::now();
            Result out;
            const bool opened = tag->Open();
            QString read;
            tag->GetField(FieldTitle, read);
            out.openS = seconds(start);
            out.saveS = readMb() - before;
            out.saved = opened && read == QLatin1String("Hostile Title") ? 1 : 0;
            out.peak = peakMb();
            return out;
        });
        openRead = open.saveS;
        dropCached(path);
        mkvmergeS = toolSeconds(QStringLiteral("mkvmerge"), {QStringLiteral("-J"), path});

        copySparse(path, saved);
        const ino_t inode = inodeOf(saved);
        dropCached(saved);
        save = inChild([&] {
            Owner owner(saved);
            auto tag = CreateTagForExtension(QStringLiteral("mkv"), &owner);
            Result out;
            const bool opened = tag->Open();
            tag->SetField(FieldTitle, title);
            const double before = readMb();
            const auto start = Clock::now();
            const bool done = opened && tag->Save();
            out.saveS = seconds(start);
            out.openS = readMb() - before;
            QString read;
            tag->GetField(FieldTitle, read);
            out.saved = done && read == title ? 1 : 0;
            out.peak = peakMb();
            return out;
        });
        saveRead = save.openS;
        inPlace = inodeOf(saved) == inode;
        copySparse(path, saved);
        dropCached(saved);
        mkvpropeditS = toolSeconds(QStringLiteral("mkvpropedit"),
                                   {QStringLiteral("-q"), saved, QStringLiteral("--edit"), QStringLiteral("info"),
                                    QStringLiteral("--set"), QStringLiteral("title=") + title});
        state.SetIterationTime(open.openS);
    }
    state.counters["MB_file"] = double(QFileInfo(path).size()) / (1 << 20);
    state.counters["open_s"] = open.openS;
    state.counters["mkvmerge_J_s"] = mkvmergeS;
    state.counters["bound_open_s"] = 2 * mkvmergeS;
    state.counters["open_read_MB"] = openRead;
    state.counters["bound_read_MB"] = double(metadata + 64 * 1024 + 16 * qint64(c.clusters)) / (1 << 20);
    state.counters["open_peak_MB"] = open.peak;
    state.counters["title_read"] = open.saved;
    state.counters["save_s"] = save.saveS;
    state.counters["mkvpropedit_s"] = mkvpropeditS;
    state.counters["bound_save_s"] = 2 * mkvpropeditS;
    state.counters["save_read_MB"] = saveRead;
    state.counters["save_peak_MB"] = save.peak;
    state.counters["saved"] = save.saved;
    state.counters["in_place"] = inPlace ? 1 : 0;
}

// --- a cover removed, beside mkvpropedit

struct ToolRun {
    double seconds = -1;
    double peakMb = 0;
};

// Runs the tool and takes its time and peak memory (its own, as wait4 reports it).
ToolRun measured(const QString &program, const QStringList &arguments)
{
    std::vector<QByteArray> args{QFile::encodeName(program)};
    for (const QString &a : arguments)
        args.push_back(QFile::encodeName(a));
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return {};
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return {seconds(start), double(usage.ru_maxrss) / 1024.0};
}

struct CoverCase {
    const char *name;
    qint64 coverBytes;
};

const std::vector<CoverCase> &coverCases()
{
    static const std::vector<CoverCase> list = {{"cover_8MB", 8 << 20}, {"cover_38MB", 38 << 20}};
    return list;
}

// The clip as mkvmerge muxes it, with a cover of `bytes` random bytes (a JPEG's signature first).
bool writeCoveredFilm(const QString &path, qint64 bytes)
{
    if (!clip())
        return false;
    const QString picture = folder().filePath(QStringLiteral("cover.jpg"));
    QFile out(picture);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator random(38);
    random.fillRange(reinterpret_cast<quint32 *>(data.data()), data.size() / 4);
    data.replace(0, 4, QByteArray("\xFF\xD8\xFF\xE0", 4));
    out.write(data);
    out.close();
    return runs(QStringLiteral("mkvmerge"),
                {QStringLiteral("-q"), QStringLiteral("-o"), path, QStringLiteral("--attachment-name"),
                 QStringLiteral("cover.jpg"), QStringLiteral("--attachment-mime-type"),
                 QStringLiteral("image/jpeg"), QStringLiteral("--attach-file"), picture,
                 folder().filePath(QStringLiteral("clip.mkv"))});
}

// Attachments mkvmerge lists in the file; -1 when it cannot read it.
int attachmentsIn(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("mkvmerge"), {QStringLiteral("-J"), path});
    if (!p.waitForFinished(60'000) || p.exitCode() != 0)
        return -1;
    const QByteArray json = p.readAllStandardOutput();
    return int(json.count("\"content_type\""));
}

void BM_CoverRemoval(benchmark::State &state, const CoverCase &c)
{
    const QString path = folder().filePath(QString::fromLatin1(c.name) + QStringLiteral(".mkv"));
    if (!QFile::exists(path) && !writeCoveredFilm(path, c.coverBytes)) {
        state.SkipWithError("ffmpeg (libx264) or mkvmerge cannot make the film");
        return;
    }
    const QString saved = folder().filePath(QStringLiteral("saved.mkv"));
    Result save, idle;
    ToolRun tool;
    bool inPlace = false;
    int left = -1;
    for (auto _ : state) {
        idle = inChild([] {
            Result r;
            r.peak = peakMb();
            return r;
        });
        copySparse(path, saved);
        const ino_t inode = inodeOf(saved);
        ::sync();
        dropCached(saved);
        save = inChild([&] {
            Owner owner(saved);
            auto tag = CreateTagForExtension(QStringLiteral("mkv"), &owner);
            Result out;
            const bool opened = tag->Open();
            const auto start = Clock::now();
            out.saved = opened && tag->SetPicture(CSmartBuffer(), QString()) && tag->Save() ? 1 : 0;
            out.saveS = seconds(start);
            out.peak = peakMb();
            return out;
        });
        inPlace = inodeOf(saved) == inode;
        left = attachmentsIn(saved);
        copySparse(path, saved);
        ::sync();
        dropCached(saved);
        tool = measured(QStringLiteral("mkvpropedit"),
                        {QStringLiteral("-q"), saved, QStringLiteral("--delete-attachment"),
                         QStringLiteral("name:cover.jpg")});
        state.SetIterationTime(save.saveS);
    }
    state.counters["MB_cover"] = double(c.coverBytes) / (1 << 20);
    state.counters["save_s"] = save.saveS;
    state.counters["mkvpropedit_s"] = tool.seconds;
    state.counters["bound_s"] = 2 * tool.seconds;
    state.counters["peak_MB"] = save.peak;
    state.counters["idle_MB"] = idle.peak;
    state.counters["mkvpropedit_MB"] = tool.peakMb;
    state.counters["bound_MB"] = 2 * tool.peakMb;
    state.counters["saved"] = save.saved;
    state.counters["removed"] = left == 0 ? 1 : 0;
    state.counters["in_place"] = inPlace ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    {
        // FFmpeg is loaded once, as the program loads it for a folder of films: the children that
        // open and save inherit it.
        Owner owner(QStringLiteral("/nonexistent.mka"));
        CreateTagForExtension(QStringLiteral("mka"), &owner)->Open();
    }
    for (const FilmCase &c : filmCases()) {
        benchmark::RegisterBenchmark((std::string("film/") + c.name).c_str(), BM_Film, c)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    for (const CoverCase &c : coverCases()) {
        benchmark::RegisterBenchmark((std::string("cover_removal/") + c.name).c_str(), BM_CoverRemoval, c)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    for (const OpenCase &c : openCases()) {
        benchmark::RegisterBenchmark((std::string("open/") + c.name).c_str(), BM_Open, c)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    for (const Case &c : cases()) {
        benchmark::RegisterBenchmark((std::string("writer/") + c.name).c_str(), BM_Save, c, false)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("backend/") + c.name).c_str(), BM_Save, c, true)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
