#include "Mp4Atoms.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A "moov" atom holds the sample tables of every track; those of a multi-hour video stay in
// the tens of megabytes. Anything larger is not read into memory.
constexpr qint64 kMaxMoovSize = 128 * 1024 * 1024;
// Real files have a handful of top-level atoms; fragmented ones two per fragment. The cap only
// bounds the walk over a damaged file made of tiny atoms.
constexpr size_t kMaxPlaces = 100000;
// Nesting below "moov" is five deep for the item list; the cap bounds hostile nesting.
constexpr int kMaxDepth = 12;
// Atoms in one "moov" tree; a tagged audio file has a few hundred.
constexpr int kMaxAtoms = 200000;

// The containers whose children the back-end needs to reach: the tracks' headers and sample
// descriptions, and the item list. Everything else stays a leaf, kept byte for byte.
bool isContainer(const QByteArray &type, const QByteArray &parentType)
{
    static const char *const containers[] = {"moov", "trak", "mdia", "minf", "stbl", "udta", "meta", "ilst"};
    if (parentType == "ilst") // every item holds its "data" (and a freeform item its "mean" and "name")
        return true;
    for (const char *c : containers) {
        if (type == c)
            return true;
    }
    return false;
}

bool printableType(const char *type)
{
    for (int i = 0; i < 4; ++i) {
        const auto c = static_cast<unsigned char>(type[i]);
        // "\xA9" starts the classic item names; TagLib and FFmpeg accept Latin-1 letters too.
        if (c < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

struct TreeParser {
    int atoms = 0;
    // The first atom of the tag ("meta" below "udta" and everything in it) whose size does not
    // fit, said as the media file says it; "" when every one fits.
    QString tagProblem;

    // The children of bytes[from, to); false when a child does not fit. `inTag`: the atoms are
    // the tag's, whose parse a misfit leaves short.
    bool children(const QByteArray &bytes, qsizetype from, qsizetype to, const QByteArray &parentType,
                  int depth, std::vector<Mp4Atom> &out, QByteArray &tail, bool inTag = false)
    {
        if (depth > kMaxDepth)
            return false;
        qsizetype pos = from;
        while (to - pos >= 8) {
            if (++atoms > kMaxAtoms)
                return false;
            quint64 size = mp4U32(bytes, pos);
            int header = 8;
            if (size == 1) {
                if (to - pos < 16)
                    return false;
                size = mp4U64(bytes, pos + 8);
                header = 16;
            }
            if (size < quint64(header) || size > quint64(to - pos)) {
                if (inTag && tagProblem.isEmpty())
                    tagProblem = misfit(bytes.mid(pos + 4, 4), parentType, size < quint64(header));
                return false;
            }
            Mp4Atom atom;
            atom.type = bytes.mid(pos + 4, 4);
            atom.wideSize = header == 16;
            const qsizetype start = pos + header;
            const qsizetype end = pos + qsizetype(size);
            const bool tagAtom = inTag || (atom.type == "meta" && parentType == "udta");
            if (isContainer(atom.type, parentType) && parse(bytes, start, end, depth, atom, tagAtom))
                atom.container = true;
            else
                atom.data = bytes.mid(start, end - start);
            out.push_back(std::move(atom));
            pos = end;
        }
        tail = bytes.mid(pos, to - pos);
        return true;
    }

    static QString misfit(const QByteArray &type, const QByteArray &parentType, bool tooSmall)
    {
        const QString name = printableType(type.constData())
                                 ? QString::fromLatin1(type)
                                 : QStringLiteral("0x") + QString::fromLatin1(type.toHex());
        if (tooSmall)
            return QStringLiteral(
                       "an atom of its tag (\"%1\" in \"%2\") claims fewer bytes than its own header")
                .arg(name, QString::fromLatin1(parentType));
        return QStringLiteral(
                   "an atom of its tag (\"%1\" in \"%2\") claims more bytes than the \"%2\" atom holds")
            .arg(name, QString::fromLatin1(parentType));
    }

    // Fills a container's head and children; false leaves it to be kept as a leaf.
    bool parse(const QByteArray &bytes, qsizetype start, qsizetype end, int depth, Mp4Atom &atom, bool inTag)
    {
        qsizetype headSize = 0;
        if (atom.type == "meta") {
            // An ISO "meta" is a full box (version and flags before its children); the QuickTime
            // form starts with its "hdlr" child at once.
            headSize =
                (end - start >= 8 && bytes.mid(start + 4, 4) == "hdlr" && mp4U32(bytes, start) >= 8) ? 0 : 4;
        }
        if (end - start < headSize)
            return false;
        std::vector<Mp4Atom> kids;
        QByteArray tail;
        if (!children(bytes, start + headSize, end, atom.type, depth + 1, kids, tail, inTag))
            return false;
        atom.head = bytes.mid(start, headSize);
        atom.children = std::move(kids);
        atom.tail = tail;
        return true;
    }
};

bool readFully(int fd, qint64 offset, char *into, qint64 length)
{
    while (length > 0) {
        const ssize_t got = ::pread(fd, into, size_t(length), off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        into += got;
        offset += got;
        length -= got;
    }
    return true;
}

} // namespace

uint32_t mp4U32(const QByteArray &bytes, qsizetype at)
{
    if (at < 0 || at + 4 > bytes.size())
        return 0;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData()) + at;
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

uint16_t mp4U16(const QByteArray &bytes, qsizetype at)
{
    if (at < 0 || at + 2 > bytes.size())
        return 0;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData()) + at;
    return uint16_t((p[0] << 8) | p[1]);
}

uint64_t mp4U64(const QByteArray &bytes, qsizetype at)
{
    if (at < 0 || at + 8 > bytes.size())
        return 0;
    return (uint64_t(mp4U32(bytes, at)) << 32) | mp4U32(bytes, at + 4);
}

void mp4PutU32(QByteArray &out, uint32_t value)
{
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    out.append(bytes, 4);
}

void mp4PutU16(QByteArray &out, uint16_t value)
{
    const char bytes[2] = {char(value >> 8), char(value)};
    out.append(bytes, 2);
}

void mp4PutU64(QByteArray &out, uint64_t value)
{
    mp4PutU32(out, uint32_t(value >> 32));
    mp4PutU32(out, uint32_t(value));
}

QByteArray mp4Header(const QByteArray &type, quint64 size, bool wide)
{
    QByteArray out;
    if (wide || size > 0xFFFFFFFFu) {
        mp4PutU32(out, 1);
        out.append(type.left(4));
        mp4PutU64(out, size);
    } else {
        mp4PutU32(out, uint32_t(size));
        out.append(type.left(4));
    }
    return out;
}

Mp4Atom *Mp4Atom::child(const char *childType)
{
    for (Mp4Atom &c : children) {
        if (c.type == childType)
            return &c;
    }
    return nullptr;
}

const Mp4Atom *Mp4Atom::child(const char *childType) const
{
    return const_cast<Mp4Atom *>(this)->child(childType);
}

Mp4Atom *Mp4Atom::find(const char *path)
{
    Mp4Atom *at = this;
    const QList<QByteArray> parts = QByteArray(path).split('.');
    for (const QByteArray &part : parts) {
        if (!at->container)
            return nullptr;
        at = at->child(part.constData());
        if (!at)
            return nullptr;
    }
    return at;
}

const Mp4Atom *Mp4Atom::find(const char *path) const
{
    return const_cast<Mp4Atom *>(this)->find(path);
}

quint64 Mp4Atom::size() const
{
    quint64 body = quint64(head.size()) + quint64(data.size()) + quint64(tail.size());
    for (const Mp4Atom &c : children)
        body += c.size();
    const bool wide = wideSize || body + 8 > 0xFFFFFFFFu;
    return body + (wide ? 16 : 8);
}

void Mp4Atom::write(QByteArray &out) const
{
    out.append(mp4Header(type, size(), wideSize));
    out.append(head);
    out.append(data);
    for (const Mp4Atom &c : children)
        c.write(out);
    out.append(tail);
}

bool MP4ReadPlaces(int fd, qint64 fileSize, std::vector<Mp4Place> &places, QString *why, qint64 *dataEnd)
{
    places.clear();
    *dataEnd = fileSize;
    qint64 pos = 0;
    while (pos < fileSize) {
        if (places.size() >= kMaxPlaces) {
            *why = QStringLiteral("it has too many top-level atoms");
            return false;
        }
        if (fileSize - pos < 8) { // no reader looks at them
            *dataEnd = pos;
            return true;
        }
        char header[16];
        if (!readFully(fd, pos, header, 8)) {
            *why = QStringLiteral("it cannot be read");
            return false;
        }
        const QByteArray head(header, 8);
        Mp4Place place;
        place.type = head.mid(4, 4);
        place.offset = pos;
        quint64 size = mp4U32(head, 0);
        if (size == 1) {
            if (fileSize - pos < 16 || !readFully(fd, pos + 8, header + 8, 8)) {
                *why = QStringLiteral("its last atom is cut short");
                return false;
            }
            size = mp4U64(QByteArray(header, 16), 8);
            place.headerSize = 16;
        } else if (size == 0) {
            size = quint64(fileSize - pos);
            place.toEnd = true;
        }
        if (!printableType(header + 4)) {
            *why = QStringLiteral("it has an atom without a valid name");
            return false;
        }
        if (size < quint64(place.headerSize)) {
            *why = QStringLiteral("it has an atom of impossible size");
            return false;
        }
        if (size > quint64(fileSize - pos)) {
            // A "free" or "moov" cut short is what a save interrupted while writing its new moov
            // leaves; readers take the whole one before it. Anything else cut short may be media.
            if ((place.type == "free" || place.type == "moov") && !places.empty()) {
                *dataEnd = pos;
                return true;
            }
            *why = QStringLiteral("its \"%1\" atom claims more bytes than the file has")
                       .arg(QString::fromLatin1(place.type));
            places.push_back(place); // what was found so far still reads
            return false;
        }
        place.size = qint64(size);
        places.push_back(place);
        pos += place.size;
    }
    return true;
}

std::unique_ptr<Mp4Handle> MP4ReadAndClose(const QString &path, QString *why)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *why = QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *why = QStringLiteral("it is not a regular file");
        return nullptr;
    }
    auto handle = std::make_unique<Mp4Handle>();
    handle->path = path;
    handle->stamp = FileStamp::of(st);
    handle->fileSize = st.st_size;
    QString problem;
    if (!MP4ReadPlaces(fd, handle->fileSize, handle->places, &problem, &handle->dataEnd))
        handle->structureProblem = problem;

    for (size_t i = 0; i < handle->places.size(); ++i) {
        const Mp4Place &p = handle->places[i];
        if (p.type == "moov" && handle->moovIndex < 0)
            handle->moovIndex = int(i);
        if (p.type == "moof" && handle->structureProblem.isEmpty())
            handle->structureProblem = QStringLiteral("it is a fragmented MP4 file, which is not written");
    }
    if (handle->moovIndex < 0) {
        ::close(fd);
        *why = problem.isEmpty() ? QStringLiteral("it has no \"moov\" atom") : problem;
        return nullptr;
    }
    const Mp4Place &moov = handle->places[size_t(handle->moovIndex)];
    const qint64 payload = moov.size - moov.headerSize;
    if (moov.size > kMaxMoovSize) {
        ::close(fd);
        *why = QStringLiteral("its \"moov\" atom is larger than %1 MB").arg(kMaxMoovSize / (1024 * 1024));
        return nullptr;
    }
    QByteArray bytes(payload, Qt::Uninitialized);
    const bool read = readFully(fd, moov.offset + moov.headerSize, bytes.data(), payload);
    ::close(fd);
    if (!read) {
        *why = QStringLiteral("it cannot be read");
        return nullptr;
    }
    handle->moov.type = "moov";
    handle->moov.container = true;
    handle->moov.wideSize = moov.headerSize == 16;
    TreeParser parser;
    if (!parser.children(bytes, 0, bytes.size(), "moov", 1, handle->moov.children, handle->moov.tail)) {
        *why = QStringLiteral("the atoms inside its \"moov\" atom do not fit in each other");
        return nullptr;
    }
    handle->tagProblem = parser.tagProblem;
    return handle;
}

bool MP4ParseMoov(const QByteArray &atom, Mp4Atom &moov, QString *tagProblem)
{
    const bool wide = atom.size() >= 16 && mp4U32(atom, 0) == 1;
    const qsizetype header = wide ? 16 : 8;
    if (atom.size() < header || atom.mid(4, 4) != "moov")
        return false;
    moov = {};
    moov.type = "moov";
    moov.container = true;
    moov.wideSize = wide;
    TreeParser parser;
    if (!parser.children(atom, header, atom.size(), "moov", 1, moov.children, moov.tail))
        return false;
    *tagProblem = parser.tagProblem;
    return true;
}
