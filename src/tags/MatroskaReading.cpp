#include "tags/MatroskaReading.h"

#include "tags/Ebml.h"
#include "tags/MatroskaAttachments.h"
#include "tags/MatroskaTags.h"

#include <QFile>

#include <algorithm>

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

// The UIDs of the audio tracks of the walked segment, in their order: whose bound tags FFmpeg
// would read into the stream it reads the audio from, the tracks it makes a stream of (those that
// name a codec) in order. None when the Tracks element cannot be read.
std::vector<uint64_t> audioTracks(const ReadAt &read, const Layout &layout)
{
    // A file's tracks take some kilobytes (their codecs' private data); a few dozen audio tracks
    // are more than a file holds.
    constexpr qint64 kMaxTracksBytes = 4 << 20;
    constexpr size_t kMaxAudioTracks = 64;
    constexpr uint32_t kTrackEntry = 0xAE;
    constexpr uint32_t kTrackNumber = 0xD7;
    constexpr uint32_t kTrackUid = 0x73C5;
    constexpr uint32_t kTrackType = 0x83;
    constexpr uint32_t kCodecId = 0x86;
    constexpr uint64_t kAudio = 2;
    std::vector<uint64_t> out;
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
        uint64_t number = 0, uid = 0, type = 0;
        bool named = false;
        eachChild(content, entry.start + entry.headerSize, entry.end(), [&](const Child &f) {
            if (f.size <= 8 && (f.id == kTrackNumber || f.id == kTrackUid || f.id == kTrackType))
                (f.id == kTrackNumber ? number : f.id == kTrackUid ? uid : type) = toUint(f.content(content));
            named = named || (f.id == kCodecId && f.size > 0);
            return true;
        });
        if (type == kAudio && number != 0 && named)
            out.push_back(uid);
        return out.size() < kMaxAudioTracks;
    });
    return out;
}

} // namespace

MatroskaReading readMatroska(const QString &path, const MatroskaTags::Wanted &wanted)
{
    MatroskaReading out;
    QFile file(path);
    ReadAt read;
    Layout layout;
    QString ignored;
    if (!openLayout(file, read, layout, &ignored, Walk::Read))
        return out;
    const std::vector<uint64_t> audio = audioTracks(read, layout);
    std::vector<Element> crowded;
    MatroskaTags::ReadValues values;
    out.tagsRead = MatroskaTags::readValues(read, layout, wanted, audio, values, crowded, &ignored);
    if (out.tagsRead) {
        out.tags = std::move(values.own);
        for (uint64_t uid : audio) {
            const auto bound = values.byTrack.find(uid);
            out.trackTags.push_back(bound != values.byTrack.end() ? bound->second : QList<QPair<QString, QString>>());
        }
    }
    if (!MatroskaAttachments::readCover(read, layout, out.picture, out.mimeType, out.pictureTooLarge, &ignored,
                                        &out.pictureAt)) {
        out.picture.clear();
        out.mimeType.clear();
        out.pictureAt = -1;
        out.pictureTooLarge = 0;
    }
    out.hidden = hidden(layout, out.tagsRead, crowded);
    return out;
}
