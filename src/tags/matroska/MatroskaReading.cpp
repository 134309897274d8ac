#include "MatroskaReading.h"

#include "Ebml.h"
#include "MatroskaAttachments.h"
#include "MatroskaTags.h"

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <map>

namespace {

using namespace Ebml;

// FFmpeg loads every attached file whole (a film's fonts, a picture of hundreds of megabytes)
// and decodes the pictures among them; it parses each of millions of tiny elements; and it keeps
// the tags in a dictionary that takes longer for each name it holds, so that 20,000 of them take
// most of a minute. Our own reader takes the tags and the cover; FFmpeg is shown those elements
// as Void space, which it skips in one step. Tags our reader cannot follow are shown to FFmpeg
// (the file then reads as FFmpeg reads it), unless they are too many for it.
bool hiddenFromFfmpeg(const Element &e, bool tagsRead, const std::vector<Element> &crowdedTags)
{
    if (e.id == kAttachments || e.id == kVoid)
        return true;
    if (e.id == kTags)
        return tagsRead || std::any_of(crowdedTags.begin(), crowdedTags.end(),
                                       [&e](const Element &t) { return t.start == e.start; });
    switch (e.id) {
    case kSeekHead:
    case kInfo:
    case kTracks:
    case kCluster:
    case kCues:
    case kChapters:
        return false;
    default:
        return true; // a run of elements no reader knows
    }
}

std::vector<std::pair<qint64, QByteArray>> hidden(const Layout &layout, bool tagsRead,
                                                  const std::vector<Element> &crowdedTags)
{
    std::vector<std::pair<qint64, QByteArray>> out;
    // A segment whose elements go on past the end its size field gives (a size of 0) is shown
    // as of unknown size: FFmpeg would take every element after that end for damage, and scan
    // the attachments' data byte by byte for the next one it knows.
    if (layout.readPastSize && !layout.segment.unknownSize) {
        const int width = layout.segment.sizeWidth;
        QByteArray unknown(width, char(0xFF));
        unknown[0] = char(0xFF >> (width - 1));
        out.emplace_back(layout.segmentStart + layout.segment.headerSize - width, unknown);
    }
    for (const Element &e : layout.elements) {
        if (!hiddenFromFfmpeg(e, tagsRead, crowdedTags))
            continue;
        // A Void header over the element's first bytes; its content is then skipped unread.
        const QByteArray header = voidHeader(e.total());
        if (!header.isEmpty())
            out.emplace_back(e.start, header);
    }
    return out;
}

// The tracks of the walked segment, in their order. None when the Tracks element cannot be read.
struct Track {
    uint64_t number = 0;
    uint64_t uid = 0;
    uint64_t type = 0;
    bool named = false; // names a codec: FFmpeg makes a stream of it
};

constexpr uint64_t kAudio = 2;

std::vector<Track> trackList(const ReadAt &read, const Layout &layout)
{
    // A file's tracks take some kilobytes (their codecs' private data); a few hundred tracks are
    // more than a file holds.
    constexpr qint64 kMaxTracksBytes = 4 << 20;
    constexpr size_t kMaxTracks = 256;
    constexpr uint32_t kTrackEntry = 0xAE;
    constexpr uint32_t kTrackNumber = 0xD7;
    constexpr uint32_t kTrackUid = 0x73C5;
    constexpr uint32_t kTrackType = 0x83;
    constexpr uint32_t kCodecId = 0x86;
    std::vector<Track> out;
    const auto tracks = std::find_if(layout.elements.begin(), layout.elements.end(),
                                     [](const Element &e) { return e.id == kTracks; });
    if (tracks == layout.elements.end() || tracks->size > kMaxTracksBytes)
        return out;
    QByteArray content(tracks->size, Qt::Uninitialized);
    if (read(tracks->start + tracks->headerSize, content.data(), content.size()) != content.size())
        return out;
    eachChild(content, 0, content.size(), [&](const Child &entry) {
        if (entry.id != kTrackEntry)
            return true;
        Track t;
        eachChild(content, entry.start + entry.headerSize, entry.end(), [&](const Child &f) {
            if (f.size <= 8 && (f.id == kTrackNumber || f.id == kTrackUid || f.id == kTrackType))
                (f.id == kTrackNumber ? t.number
                 : f.id == kTrackUid  ? t.uid
                                      : t.type) = toUint(f.content(content));
            t.named = t.named || (f.id == kCodecId && f.size > 0);
            return true;
        });
        out.push_back(t);
        return out.size() < kMaxTracks;
    });
    return out;
}

// The audio tracks FFmpeg makes a stream of (those that name a codec), in order: whose bound tags
// it would read into the stream it reads the audio from.
std::vector<Track> audioTracks(const std::vector<Track> &tracks)
{
    std::vector<Track> out;
    for (const Track &t : tracks) {
        if (t.type == kAudio && t.number != 0 && t.named)
            out.push_back(t);
    }
    return out;
}

// The program that wrote the file, as the segment information names it; empty for none.
QByteArray writingApp(const ReadAt &read, const Layout &layout)
{
    constexpr qint64 kMaxInfoBytes = 1 << 20;
    constexpr uint32_t kWritingApp = 0x5741;
    const auto info = std::find_if(layout.elements.begin(), layout.elements.end(),
                                   [](const Element &e) { return e.id == kInfo; });
    if (info == layout.elements.end() || info->size > kMaxInfoBytes)
        return {};
    QByteArray content(info->size, Qt::Uninitialized);
    if (read(info->start + info->headerSize, content.data(), content.size()) != content.size())
        return {};
    QByteArray app;
    eachChild(content, 0, content.size(), [&](const Child &c) {
        if (c.id == kWritingApp)
            app = c.content(content);
        return app.isEmpty();
    });
    while (app.endsWith('\0'))
        app.chop(1);
    return app;
}

// The names of mkvmerge's statistics of a track, read beside the names the rows read.
const char *const kBitsPerSecond = "BPS";
const char *const kStatisticsLength = "DURATION";
const char *const kStatisticsApp = "_STATISTICS_WRITING_APP";

bool isStatistic(const QString &key)
{
    for (const char *name : {kBitsPerSecond, kStatisticsLength, kStatisticsApp}) {
        if (key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// "HH:MM:SS.nnnnnnnnn" in milliseconds; -1 when it is no such time.
qint64 statisticsLength(const QString &text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    if (parts.size() != 3)
        return -1;
    bool hoursOk = false, minutesOk = false, secondsOk = false;
    const qint64 hours = parts[0].toLongLong(&hoursOk);
    const qint64 minutes = parts[1].toLongLong(&minutesOk);
    const double seconds = parts[2].toDouble(&secondsOk);
    if (!hoursOk || !minutesOk || !secondsOk || hours < 0 || hours > 1'000'000 || minutes < 0 ||
        minutes > 59 || seconds < 0 || seconds >= 60)
        return -1;
    return (hours * 3600 + minutes * 60) * 1000 + qint64(seconds * 1000);
}

// Takes a track's statistics out of its values. Another program that copies a file's tags into a
// file of its own (FFmpeg does) copies them too, though its stream may differ: they are the
// stream's own only where the program that wrote them wrote the file.
MatroskaReading::Statistics takeStatistics(QList<QPair<QString, QString>> &values, const QByteArray &fileApp)
{
    MatroskaReading::Statistics out;
    QString bps, length, app;
    for (const auto &[key, value] : values) {
        if (key.compare(QLatin1String(kBitsPerSecond), Qt::CaseInsensitive) == 0)
            bps = value;
        else if (key.compare(QLatin1String(kStatisticsLength), Qt::CaseInsensitive) == 0)
            length = value;
        else if (key.compare(QLatin1String(kStatisticsApp), Qt::CaseInsensitive) == 0)
            app = value;
    }
    values.removeIf([](const auto &v) {
        const qsizetype dash = v.first.indexOf(QLatin1Char('-'), 1);
        return isStatistic(dash > 0 ? v.first.left(dash) : v.first);
    });
    if (app.isEmpty() || app.toUtf8() != fileApp)
        return out;
    bool ok = false;
    const qint64 rate = bps.trimmed().toLongLong(&ok);
    out.bitsPerSecond = ok && rate > 0 ? rate : 0;
    out.lengthMs = statisticsLength(length);
    return out;
}

// The bytes of the clusters, as the walk listed them (runs of them, with the Void space between).
qint64 clusterBytes(const Layout &layout)
{
    qint64 total = 0;
    for (const Element &e : layout.elements) {
        if (e.id == kCluster)
            total += e.total();
    }
    return total;
}

// Frames of each audio track FFmpeg is to reach: a codec's parser tells its rate from one or two.
constexpr int kFramesWanted = 2;

bool isSegmentLevel(uint32_t id)
{
    for (uint32_t level :
         {kCluster, kCues, kTags, kAttachments, kChapters, kSeekHead, kInfo, kTracks, kSegment, kHeader}) {
        if (id == level)
            return true;
    }
    return false;
}

// A film's first cluster begins with pictures of hundreds of kilobytes; its audio's first frames,
// which tell FFmpeg the bit rate of codecs that have one in their frames, lie behind them (and
// further still when the audio starts late). The blocks of the other tracks before each audio
// track's first frames are shown to FFmpeg as Void space, which it skips unread, so that its
// bounded read reaches those frames. Their headers are read one by one, a few bytes each.
std::vector<std::pair<qint64, QByteArray>> blocksBeforeAudio(const ReadAt &read, const Layout &layout,
                                                             const std::vector<Track> &audio)
{
    constexpr uint32_t kSimpleBlock = 0xA3;
    constexpr uint32_t kBlockGroup = 0xA0;
    constexpr uint32_t kBlock = 0xA1;
    constexpr int kMaxBlocks = 512;        // some seconds of a film, each block's header a read of its own
    constexpr qint64 kMaxReach = 16 << 20; // from the first cluster
    std::vector<std::pair<qint64, QByteArray>> out;
    if (layout.firstCluster < 0 || audio.empty())
        return out;
    std::map<uint64_t, int> seen;
    for (const Track &t : audio)
        seen[t.number] = 0;
    const auto done = [&seen] {
        return std::all_of(seen.begin(), seen.end(), [](const auto &s) { return s.second >= kFramesWanted; });
    };
    Cursor src(read);
    const qint64 limit = std::min(layout.segmentEnd, layout.firstCluster + kMaxReach);
    qint64 runStart = -1, runEnd = -1; // the blocks to hide that lie one after another
    const auto endRun = [&] {
        if (runStart >= 0) {
            const QByteArray header = voidHeader(runEnd - runStart);
            if (!header.isEmpty())
                out.emplace_back(runStart, header);
        }
        runStart = -1;
    };
    int blocks = 0;
    qint64 pos = layout.firstCluster;
    while (pos < limit && !done() && blocks < kMaxBlocks) {
        Header cluster;
        if (!src.header(pos, layout.segmentEnd, cluster) || cluster.id != kCluster)
            break;
        const qint64 clusterEnd =
            cluster.unknownSize ? layout.segmentEnd : pos + cluster.headerSize + qint64(cluster.size);
        if (clusterEnd > layout.segmentEnd)
            break;
        qint64 at = pos + cluster.headerSize;
        while (at < clusterEnd && !done() && blocks < kMaxBlocks) {
            Header h;
            if (!src.header(at, clusterEnd, h) || h.unknownSize ||
                h.size > uint64_t(clusterEnd - at - h.headerSize))
                break;
            const qint64 end = at + h.headerSize + qint64(h.size);
            qint64 blockAt = -1; // where the block's track number lies
            if (h.id == kSimpleBlock) {
                blockAt = at + h.headerSize;
            } else if (h.id == kBlockGroup) {
                for (qint64 in = at + h.headerSize; in < end;) {
                    Header c;
                    if (!src.header(in, end, c) || c.unknownSize ||
                        c.size > uint64_t(end - in - c.headerSize))
                        break;
                    if (c.id == kBlock) {
                        blockAt = in + c.headerSize;
                        break;
                    }
                    in += c.headerSize + qint64(c.size);
                }
            } else if (cluster.unknownSize && isSegmentLevel(h.id)) {
                break; // the end of a cluster of unknown size: the next element of the segment's own
            }
            if (blockAt >= 0) {
                ++blocks;
                // The track number, an EBML number of up to 8 bytes.
                const uint8_t *b = src.at(blockAt, 1);
                const int width = b && b[0] ? 1 + __builtin_clz(uint32_t(b[0])) - 24 : 0;
                const uint8_t *n = width > 0 ? src.at(blockAt, width) : nullptr;
                if (!n)
                    break;
                uint64_t number = n[0] & (0xFFu >> width);
                for (int i = 1; i < width; ++i)
                    number = (number << 8) | n[i];
                const auto audioTrack = seen.find(number);
                if (audioTrack != seen.end()) {
                    ++audioTrack->second;
                    endRun();
                } else {
                    if (runStart < 0)
                        runStart = at;
                    runEnd = end;
                }
            }
            at = end;
        }
        endRun();
        if (at < clusterEnd && !done())
            break; // damaged, the end of a cluster of unknown size, or more blocks than are looked at
        pos = clusterEnd;
    }
    endRun();
    return out;
}

MatroskaReading readLayoutValues(const ReadAt &read, const Layout &layout,
                                 const MatroskaTags::Wanted &wanted);

} // namespace

MatroskaReading readMatroska(const QString &path, const MatroskaTags::Wanted &wanted)
{
    QFile file(path);
    ReadAt read;
    Layout layout;
    QString ignored;
    if (!openLayout(file, read, layout, &ignored, Walk::Read))
        return {};
    return readLayoutValues(read, layout, wanted);
}

MatroskaReading readMatroska(const std::function<qint64(qint64 pos, char *out, qint64 size)> &read,
                             qint64 length, const MatroskaTags::Wanted &wanted)
{
    Layout layout;
    QString ignored;
    if (!readLayout(read, length, layout, &ignored, Walk::Read))
        return {};
    return readLayoutValues(read, layout, wanted);
}

namespace {

MatroskaReading readLayoutValues(const ReadAt &read, const Layout &layout, const MatroskaTags::Wanted &wanted)
{
    MatroskaReading out;
    QString ignored;
    const std::vector<Track> tracks = trackList(read, layout);
    const std::vector<Track> audio = audioTracks(tracks);
    std::vector<uint64_t> audioUids;
    for (const Track &t : audio)
        audioUids.push_back(t.uid);
    std::vector<Element> crowded;
    MatroskaTags::ReadValues values;
    const auto wantedOrStatistic = [&wanted](const QString &key) { return wanted(key) || isStatistic(key); };
    out.tagsRead =
        MatroskaTags::readValues(read, layout, wantedOrStatistic, audioUids, values, crowded, &ignored);
    if (out.tagsRead) {
        const QByteArray app = writingApp(read, layout);
        out.tags = std::move(values.own);
        out.tags.removeIf([&wanted](const auto &v) { return !wanted(v.first); });
        for (uint64_t uid : audioUids) {
            const auto bound = values.byTrack.find(uid);
            auto trackValues =
                bound != values.byTrack.end() ? bound->second : QList<QPair<QString, QString>>();
            out.audioStatistics.push_back(takeStatistics(trackValues, app));
            out.trackTags.push_back(std::move(trackValues));
        }
    }
    if (tracks.size() == 1 && audio.size() == 1)
        out.audioOnlyClusterBytes = clusterBytes(layout);
    if (!MatroskaAttachments::readCover(read, layout, out.picture, out.mimeType, out.pictureTooLarge,
                                        &ignored, &out.pictureAt)) {
        out.picture.clear();
        out.mimeType.clear();
        out.pictureAt = -1;
        out.pictureTooLarge = 0;
    }
    out.hidden = hidden(layout, out.tagsRead, crowded);
    if (tracks.size() > audio.size()) {
        auto blocks = blocksBeforeAudio(read, layout, audio);
        out.hidden.insert(out.hidden.end(), blocks.begin(), blocks.end());
        std::sort(out.hidden.begin(), out.hidden.end(),
                  [](const auto &a, const auto &b) { return a.first < b.first; });
    }
    return out;
}

} // namespace
