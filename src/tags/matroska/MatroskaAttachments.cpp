#include "MatroskaAttachments.h"

namespace MatroskaAttachments {

namespace {

using namespace Ebml;

// Caps against hostile attachments. A film holds some dozens of attached files (its fonts); each
// header read costs some tens of nanoseconds from the buffer, so 20 million elements keep the
// walk near a second. Names and MIME types are a few dozen bytes; longer ones name no cover.
// A file has a few covers; past 10,000 of them it is no file a person made.
constexpr int64_t kMaxElements = 20'000'000;
constexpr qint64 kMaxNameBytes = 4096;
constexpr size_t kMaxCovers = 10'000;
constexpr size_t kMaxVoidRuns = 100'000;

QByteArray trimmed(QByteArray text)
{
    while (text.endsWith('\0'))
        text.chop(1);
    return text;
}

QString damaged()
{
    return QStringLiteral("its attachments are damaged");
}

QString tooMany()
{
    return QStringLiteral("its attachments hold more elements than can be followed");
}

// The fields of one AttachedFile whose content lies from `from` to `to`.
bool attachedFile(Cursor &src, const ReadAt &read, qint64 from, qint64 to, uint64_t uid, int64_t &count,
                  Cover &file, bool &taken, const Problem &fail)
{
    // Of a field given twice, the first counts, as mkvmerge and mkvextract take it.
    bool named = false;
    bool typed = false;
    qint64 pos = from;
    while (pos < to) {
        Header h;
        if (++count > kMaxElements)
            return fail(tooMany());
        if (!src.header(pos, to, h) || h.unknownSize || h.size > uint64_t(to - pos - h.headerSize))
            return fail(damaged());
        const qint64 at = pos + h.headerSize;
        const qint64 size = qint64(h.size);
        bool &seen = h.id == kFileName ? named : typed;
        if ((h.id == kFileName || h.id == kFileMimeType) && !seen) {
            seen = true;
            // A longer one names no cover, and is read as none.
            QByteArray text(size <= kMaxNameBytes ? size : 0, '\0');
            if (!text.isEmpty() && read(at, text.data(), text.size()) != text.size())
                return fail(damaged());
            (h.id == kFileName ? file.name : file.mimeType) = trimmed(text);
        } else if (h.id == kFileData && file.dataAt < 0) {
            file.dataAt = at;
            file.dataSize = size;
        } else if (h.id == kFileUid && uid != 0 && size <= 8) {
            QByteArray value(size, '\0');
            if (size > 0 && read(at, value.data(), size) != size)
                return fail(damaged());
            taken = taken || toUint(value) == uid;
        }
        pos = at + size;
    }
    return true;
}

QByteArray head(const ReadAt &read, const Cover &file)
{
    QByteArray bytes(std::min<qint64>(file.dataSize, 16), '\0');
    if (file.dataAt < 0 ||
        (!bytes.isEmpty() && read(file.dataAt, bytes.data(), bytes.size()) != bytes.size()))
        return {};
    return bytes;
}

bool block(Cursor &src, const ReadAt &read, const Element &e, uint64_t uid, int64_t &count, Scan &out,
           const Problem &fail)
{
    Block b{0, e.start + e.headerSize, e.end(), false};
    qint64 pos = b.from;
    bool first = true;
    const auto voidRun = [&out](qint64 from, qint64 to) {
        if (!out.voids.empty() && out.voids.back().second == from)
            out.voids.back().second = to;
        else if (out.voids.size() < kMaxVoidRuns)
            out.voids.emplace_back(from, to);
    };
    while (pos < b.to) {
        const qint64 voidsEnd = src.skipEmptyVoids(pos, b.to);
        if (voidsEnd > pos) {
            voidRun(pos, voidsEnd);
            pos = voidsEnd;
            first = false;
            continue;
        }
        Header h;
        if (++count > kMaxElements)
            return fail(tooMany());
        if (!src.header(pos, b.to, h) || h.unknownSize || h.size > uint64_t(b.to - pos - h.headerSize))
            return fail(damaged());
        const qint64 end = pos + h.headerSize + qint64(h.size);
        if (h.id == kCrc32 && first) {
            b.crc = true;
            b.from = end; // a save puts a new sum over what follows
        } else if (h.id == kVoid) {
            voidRun(pos, end);
        } else if (h.id == kAttachedFile) {
            ++out.files;
            Cover file;
            file.start = pos;
            file.total = end - pos;
            if (!attachedFile(src, read, pos + h.headerSize, end, uid, count, file, out.uidTaken, fail))
                return false;
            if (isCover(file.name, file.mimeType, head(read, file))) {
                if (out.covers.size() >= kMaxCovers)
                    return fail(tooMany());
                out.covers.push_back(std::move(file));
            }
        }
        first = false;
        pos = end;
    }
    out.blocks.push_back(b);
    return true;
}

} // namespace

bool isCover(const QByteArray &fileName, const QByteArray &mimeType, const QByteArray &head)
{
    const qsizetype dot = fileName.lastIndexOf('.');
    if (dot < 0)
        return false;
    const QByteArray stem = fileName.left(dot).toLower();
    if (stem != "cover" && stem != "small_cover" && stem != "cover_land" && stem != "small_cover_land")
        return false;
    const QByteArray type = mimeType.toLower();
    return type == "image/jpeg" || type == "image/jpg" || type == "image/png" ||
           head.startsWith("\xFF\xD8\xFF") || head.startsWith("\x89PNG\r\n\x1A\n");
}

bool scan(const ReadAt &read, const Layout &layout, uint64_t uid, Scan &out, QString *why)
{
    const Problem fail(why);
    out = Scan();
    Cursor src(read);
    int64_t count = 0;
    for (size_t i = 0; i < layout.elements.size(); ++i) {
        const Element &e = layout.elements[i];
        if (e.id != kAttachments)
            continue;
        if (!block(src, read, e, uid, count, out, fail))
            return false;
        out.blocks.back().index = i;
    }
    return true;
}

const Cover *shown(const Scan &scan)
{
    // An empty attached file is no picture (mkvmerge does not list one): it hides none after it.
    const Cover *first = nullptr;
    for (const Cover &c : scan.covers) {
        if (c.dataAt < 0 || c.dataSize == 0)
            continue;
        if (c.name.toLower().startsWith("cover."))
            return &c;
        if (!first)
            first = &c;
    }
    return first;
}

bool readCover(const ReadAt &read, const Layout &layout, QByteArray &bytes, QByteArray &mimeType,
               qint64 &tooLarge, QString *why, qint64 *dataAt)
{
    bytes.clear();
    mimeType.clear();
    tooLarge = 0;
    Scan found;
    if (!scan(read, layout, 0, found, why))
        return false;
    const Cover *cover = shown(found);
    if (!cover || cover->dataAt < 0 || cover->dataSize == 0)
        return true;
    if (cover->dataSize > kMaxCoverBytes) {
        tooLarge = cover->dataSize;
        mimeType = cover->mimeType;
        return true;
    }
    QByteArray data(cover->dataSize, Qt::Uninitialized);
    if (read(cover->dataAt, data.data(), data.size()) != data.size()) {
        *why = QStringLiteral("its cover cannot be read");
        return false;
    }
    bytes = std::move(data);
    mimeType = cover->mimeType;
    if (dataAt)
        *dataAt = cover->dataAt;
    return true;
}

} // namespace MatroskaAttachments
