#include "tags/MatroskaReading.h"

#include "tags/Ebml.h"
#include "tags/MatroskaAttachments.h"
#include "tags/MatroskaTags.h"

#include <QFile>

#include <algorithm>

namespace {

using namespace Ebml;

// FFmpeg loads every attached file whole (a film's fonts, a picture of hundreds of megabytes)
// and decodes the pictures among them; it parses each of millions of tiny elements, and keeps
// every Tag element it reads. Our own reader takes the tags and the cover; FFmpeg is shown those
// elements as Void space, which it skips in one step.
bool hiddenFromFfmpeg(const Element &e, const std::vector<Element> &crowdedTags)
{
    if (e.id == kAttachments || e.id == kVoid)
        return true;
    if (e.id == kTags)
        return std::any_of(crowdedTags.begin(), crowdedTags.end(),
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

std::vector<std::pair<qint64, QByteArray>> hidden(const Layout &layout,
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
        if (!hiddenFromFfmpeg(e, crowdedTags))
            continue;
        // A Void header over the element's first bytes; its content is then skipped unread.
        const QByteArray header = voidHeader(e.total());
        if (!header.isEmpty())
            out.emplace_back(e.start, header);
    }
    return out;
}

} // namespace

MatroskaReading readMatroska(const QString &path)
{
    MatroskaReading out;
    QFile file(path);
    ReadAt read;
    Layout layout;
    QString ignored;
    if (!openLayout(file, read, layout, &ignored, Walk::Read))
        return out;
    std::vector<Element> crowded;
    out.tagsRead = MatroskaTags::readValues(read, layout, out.tags, crowded, &ignored);
    if (!MatroskaAttachments::readCover(read, layout, out.picture, out.mimeType, out.pictureTooLarge,
                                        &ignored)) {
        out.picture.clear();
        out.mimeType.clear();
        out.pictureTooLarge = 0;
    }
    out.hidden = hidden(layout, crowded);
    return out;
}
