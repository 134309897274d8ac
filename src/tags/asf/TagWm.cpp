#include "TagWm.h"

#include "fields/Fields.h"
#include "tags/FileStamp.h"
#include "tags/taglib/ReopenableStream.h"
#include "tags/taglib/TagLibText.h"
#include "tags/taglib/TagPictures.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <exception>
#include <map>
#include <numeric>
#include <optional>
#include <vector>

#include <taglib/asffile.h>
#include <taglib/asfpicture.h>
#include <taglib/asfproperties.h>
#include <taglib/asftag.h>
#include <taglib/tstringlist.h>

namespace {

using TagLib::ASF::Attribute;

const QString kWmLeftAsItIs = QStringLiteral("; the file was left as it is");

// Attributes the format computes from the file's own objects ("coded" attributes): the Windows
// Media runtime refuses to set them, and a stored copy would contradict the file.
const char *const kReadOnly[] = {"Bitrate",
                                 "Broadcast",
                                 "CanSkipBackward",
                                 "Can_Skip_Backward",
                                 "Can_Skip_Forward",
                                 "Duration",
                                 "FileSize",
                                 "HasArbitraryDataStream",
                                 "HasAttachedImages",
                                 "HasAudio",
                                 "HasFileTransferStream",
                                 "HasImage",
                                 "HasScript",
                                 "HasVideo",
                                 "Is_Protected",
                                 "Is_Trusted",
                                 "IsVBR",
                                 "NumberOfFrames",
                                 "OptimalBitrate",
                                 "Seekable",
                                 "Signature_Name",
                                 "Stridable"};

// The fields of the Content Description object: TagLib keeps them outside the attribute list.
enum class Described { None, Title, Author, Description, Copyright, Rating };

Described describedField(const QString &name)
{
    if (name == QLatin1String("Title"))
        return Described::Title;
    if (name == QLatin1String("Author"))
        return Described::Author;
    if (name == QLatin1String("Description"))
        return Described::Description;
    if (name == QLatin1String("Copyright"))
        return Described::Copyright;
    if (name == QLatin1String("Rating"))
        return Described::Rating;
    return Described::None;
}

TagLib::String describedText(const TagLib::ASF::Tag &tag, Described field)
{
    switch (field) {
    case Described::Title:
        return tag.title();
    case Described::Author:
        return tag.artist();
    case Described::Description:
        return tag.comment();
    case Described::Copyright:
        return tag.copyright();
    case Described::Rating:
        return tag.rating();
    case Described::None:
        break;
    }
    return {};
}

void setDescribed(TagLib::ASF::Tag &tag, Described field, const TagLib::String &text)
{
    switch (field) {
    case Described::Title:
        tag.setTitle(text);
        break;
    case Described::Author:
        tag.setArtist(text);
        break;
    case Described::Description:
        tag.setComment(text);
        break;
    case Described::Copyright:
        tag.setCopyright(text);
        break;
    case Described::Rating:
        tag.setRating(text);
        break;
    case Described::None:
        break;
    }
}

const char *describedName(Described field)
{
    switch (field) {
    case Described::Title:
        return "title";
    case Described::Author:
        return "author";
    case Described::Description:
        return "description";
    case Described::Copyright:
        return "copyright";
    case Described::Rating:
        return "rating";
    case Described::None:
        break;
    }
    return "";
}

// The Content Description object counts the bytes of each of its texts (UTF-16, with the
// closing zero) in 16 bits. TagLib writes a longer text's count cut to 16 bits, which cuts the
// text short and makes readers take the texts after it from the wrong place.
constexpr unsigned kMaxDescribedUnits = (0xFFFF - 2) / 2;

QString describedTooLong(const TagLib::ASF::Tag &tag)
{
    for (Described field : {Described::Title, Described::Author, Described::Description, Described::Copyright,
                            Described::Rating}) {
        const unsigned units = describedText(tag, field).data(TagLib::String::UTF16LE).size() / 2;
        if (units > kMaxDescribedUnits)
            return QStringLiteral("its %1 has %2 characters, more than the %3 a Windows Media file holds")
                .arg(QLatin1String(describedName(field)))
                .arg(units)
                .arg(kMaxDescribedUnits);
    }
    return {};
}

TagLib::String key(const char *name)
{
    return TagLib::String(name, TagLib::String::Latin1);
}

// The text of the first attribute of the name, when it is a non-empty string.
QString stringValue(const TagLib::ASF::Tag &tag, const QString &name)
{
    if (const Described field = describedField(name); field != Described::None)
        return fromTagLib(describedText(tag, field));
    const TagLib::ASF::AttributeListMap &map = tag.attributeListMap();
    const auto it = map.find(toTagLib(name));
    if (it == map.end() || it->second.isEmpty() || it->second.front().type() != Attribute::UnicodeType)
        return {};
    return fromTagLib(it->second.front().toString());
}

// Every text the name holds, joined by ";" as other formats show several values: a field of the
// Content Description object keeps its first value there and the others (a second and third
// Author) in the attribute list, as other programs write them.
QString shownValue(const TagLib::ASF::Tag &tag, const QString &name)
{
    QStringList values;
    if (const Described field = describedField(name); field != Described::None)
        values.append(fromTagLib(describedText(tag, field)));
    const TagLib::ASF::AttributeListMap &map = tag.attributeListMap();
    if (const auto it = map.find(toTagLib(name)); it != map.end()) {
        for (const Attribute &a : it->second) {
            if (a.type() == Attribute::UnicodeType)
                values.append(fromTagLib(a.toString()));
        }
    }
    values.removeAll(QString());
    return values.join(QLatin1Char(';'));
}

// The number of the first attribute of the name: integers and booleans as they are, any other
// type as 0; nothing when the attribute is missing.
std::optional<uint64_t> numberValue(const TagLib::ASF::Tag &tag, const char *name)
{
    const TagLib::ASF::AttributeListMap &map = tag.attributeListMap();
    const auto it = map.find(key(name));
    if (it == map.end() || it->second.isEmpty())
        return std::nullopt;
    const Attribute &a = it->second.front();
    switch (a.type()) {
    case Attribute::DWordType:
        return a.toUInt();
    case Attribute::QWordType:
        return a.toULongLong();
    case Attribute::WordType:
        return a.toUShort();
    case Attribute::BoolType:
        return a.toBool() ? 1 : 0;
    default:
        return 0;
    }
}

bool isNumber(const TagLib::ASF::Tag &tag, const char *name)
{
    const TagLib::ASF::AttributeList list = tag.attribute(name);
    return !list.isEmpty() && list.front().type() != Attribute::UnicodeType;
}

// The track number from the number attributes, or else from the text of "WM/Track". "WM/Track"
// counts from 0 (it predates "WM/TrackNumber", which counts from 1).
QString trackFromOtherAttributes(const TagLib::ASF::Tag &tag)
{
    if (const auto n = numberValue(tag, "WM/Track"); n && isNumber(tag, "WM/Track"))
        return QString::asprintf("%02llu", static_cast<unsigned long long>(*n + 1));
    if (const auto n = numberValue(tag, "WM/TrackNumber"); n && isNumber(tag, "WM/TrackNumber"))
        return QString::asprintf("%02llu", static_cast<unsigned long long>(*n));
    const QString text = stringValue(tag, QStringLiteral("WM/Track"));
    bool number = false;
    const uint n = text.trimmed().toUInt(&number);
    return number ? QString::asprintf("%02u", n + 1) : text;
}

QString genreFromNumbers(const TagLib::ASF::Tag &tag)
{
    for (const char *name : {"WM/GenreID", "WM/Genre"}) {
        if (!isNumber(tag, name))
            continue; // missing, or a string, which is no number (and was read as text before)
        const uint64_t n = numberValue(tag, name).value_or(~uint64_t(0));
        return n <= 147 ? GetGenreName(int(n)) : QString();
    }
    return {};
}

// ASF objects start with a GUID (in its little-endian byte form) and a 64-bit size.
const char kHeaderGuid[] = "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C";
const char kFilePropertiesGuid[] = "\xA1\xDC\xAB\x8C\x47\xA9\xCF\x11\x8E\xE4\x00\xC0\x0C\x20\x53\x65";
const char kExtendedContentGuid[] = "\x40\xA4\xD0\xD2\x07\xE3\xD2\x11\x97\xF0\x00\xA0\xC9\x5E\xA8\x50";
const char kHeaderExtensionGuid[] = "\xB5\x03\xBF\x5F\x2E\xA9\xCF\x11\x8E\xE3\x00\xC0\x0C\x20\x53\x65";
const char kMetadataGuid[] = "\xEA\xCB\xF8\xC5\xAF\x5B\x77\x48\x84\x67\xAA\x8C\x44\xFA\x4C\xCA";
const char kMetadataLibraryGuid[] = "\x94\x1C\x23\x44\x98\x94\xD1\x49\xA1\x41\x1D\x13\x4E\x45\x70\x54";
// Real headers hold a dozen objects; the cap bounds the walk over a damaged one.
constexpr unsigned kMaxHeaderObjects = 1000;
// The header is read whole to learn where each attribute value sits; one larger than this (a
// header full of huge pictures) keeps TagLib's order.
constexpr long long kMaxHeaderRead = 64LL << 20;

// The header objects that hold attribute values, in the order TagLib's save fills them: the
// first plain value of a name goes to the Extended Content Description object, the others to
// the Metadata (values of a stream) and Metadata Library objects.
enum class Holder : uint8_t { Extended, Metadata, Library };

struct Place {
    TagLib::String name;
    Holder holder;
};

struct HeaderFacts {
    bool known = false; // the File Properties object was found
    bool broadcast = false;
    bool seekable = false;
    QString problem; // why the file must not be written
    long long headerSize = 0;
};

bool sameGuid(const TagLib::ByteVector &data, long long at, const char *guid)
{
    return at + 16 <= data.size() && std::memcmp(data.data() + at, guid, 16) == 0;
}

// An attribute name as TagLib reads it: UTF-16LE with its trailing NULs dropped.
TagLib::String asfName(const TagLib::ByteVector &bytes)
{
    unsigned int size = bytes.size();
    while (size >= 2 && bytes[size - 1] == '\0' && bytes[size - 2] == '\0')
        size -= 2;
    return TagLib::String(bytes.mid(0, size), TagLib::String::UTF16LE);
}

// The names of an attribute object's values, from its data after the object header; false when
// a record runs past the object.
bool readPlaces(const TagLib::ByteVector &data, Holder holder, std::vector<Place> &places)
{
    const long long size = data.size();
    if (size < 2)
        return false;
    const unsigned count = data.toUShort(0, false);
    long long pos = 2;
    for (unsigned i = 0; i < count; ++i) {
        if (holder == Holder::Extended) { // name length, name, type, value length, value
            if (pos + 2 > size)
                return false;
            const long long nameLength = data.toUShort(pos, false);
            if (pos + 2 + nameLength + 4 > size)
                return false;
            places.push_back({asfName(data.mid(pos + 2, nameLength)), holder});
            pos += 2 + nameLength + 4 + data.toUShort(pos + 2 + nameLength + 2, false);
        } else { // language, stream, name length, type, value length, name, value
            if (pos + 12 > size)
                return false;
            const long long nameLength = data.toUShort(pos + 4, false);
            const long long valueLength = data.toUInt(pos + 8, false);
            if (pos + 12 + nameLength > size)
                return false;
            places.push_back({asfName(data.mid(pos + 12, nameLength)), holder});
            pos += 12 + nameLength + valueLength;
        }
        if (pos > size)
            return false;
    }
    return true;
}

// Where each attribute value of the header sits, in the file's order (which is TagLib's
// order of the values of a name); empty when the header cannot be walked.
std::vector<Place> attributePlaces(TagLib::File &file, long long headerSize)
{
    if (headerSize > kMaxHeaderRead)
        return {};
    file.seek(0);
    const TagLib::ByteVector header = file.readBlock(static_cast<unsigned long>(headerSize));
    if (header.size() != headerSize)
        return {};
    std::vector<Place> places;
    const unsigned count = std::min(header.toUInt(24, false), kMaxHeaderObjects);
    long long pos = 30;
    for (unsigned i = 0; i < count && pos + 24 <= headerSize; ++i) {
        const long long size = header.toLongLong(pos + 16, false);
        if (size < 24 || size > headerSize - pos)
            return {};
        bool ok = true;
        if (sameGuid(header, pos, kExtendedContentGuid)) {
            ok = readPlaces(header.mid(pos + 24, size - 24), Holder::Extended, places);
        } else if (sameGuid(header, pos, kHeaderExtensionGuid) && size >= 46) {
            // A reserved GUID and word and the data size come before the inner objects.
            const long long end = pos + size;
            for (long long at = pos + 46; ok && at + 24 <= end;) {
                const long long inner = header.toLongLong(at + 16, false);
                if (inner < 24 || inner > end - at)
                    return {};
                if (sameGuid(header, at, kMetadataGuid))
                    ok = readPlaces(header.mid(at + 24, inner - 24), Holder::Metadata, places);
                else if (sameGuid(header, at, kMetadataLibraryGuid))
                    ok = readPlaces(header.mid(at + 24, inner - 24), Holder::Library, places);
                at += inner;
            }
        }
        if (!ok)
            return {};
        pos += size;
    }
    return places;
}

// TagLib lists the values of a name in the order of the objects that hold them, and the
// Metadata Library object often comes before the Extended Content Description object: the
// value other programs show first would then come second, and TagLib's save would put the
// other one where it was. The values are put back in the order of their holders, so that the
// first one read is the one the file shows first and goes back there on save. A name whose
// values do not match the file's records is left as TagLib read it.
void keepFileOrder(TagLib::ASF::Tag &tag, const std::vector<Place> &places)
{
    std::map<TagLib::String, std::vector<Holder>> holders;
    for (const Place &place : places)
        holders[place.name].push_back(place.holder);
    std::vector<std::pair<TagLib::String, TagLib::ASF::AttributeList>> reordered;
    for (const auto &[name, list] : std::as_const(tag).attributeListMap()) {
        const auto it = holders.find(name);
        if (it == holders.end() || it->second.size() != list.size())
            continue;
        const std::vector<Holder> &where = it->second;
        std::vector<size_t> order(where.size());
        std::iota(order.begin(), order.end(), size_t(0));
        std::stable_sort(order.begin(), order.end(),
                         [&where](size_t a, size_t b) { return where[a] < where[b]; });
        if (std::is_sorted(order.begin(), order.end()))
            continue;
        const std::vector<Attribute> values(list.begin(), list.end());
        TagLib::ASF::AttributeList sorted;
        for (size_t i : order)
            sorted.append(values[i]);
        reordered.emplace_back(name, sorted);
    }
    for (const auto &[name, list] : reordered)
        tag.setAttribute(name, list);
}

const char kContentDescriptionGuid[] = "\x33\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C";

// What TagLib's reader takes from the stream for one attribute value of the given type: it
// reads the fixed types by their width whatever length the record declares.
long long valueBytesRead(unsigned type, bool extended, long long declared)
{
    switch (type) {
    case Attribute::UnicodeType:
    case Attribute::BytesType:
    case Attribute::GuidType:
        return declared;
    case Attribute::BoolType:
        return extended ? 4 : 2;
    case Attribute::DWordType:
        return 4;
    case Attribute::QWordType:
        return 8;
    case Attribute::WordType:
        return 2;
    default:
        return 0;
    }
}

// Whether TagLib, reading the attribute records of an object whose data (after the object
// header) is `data`, reads exactly that data: it trusts the record count and never looks at the
// object's size, so records that run past the object (or stop short of its end) send it reading
// whatever follows as more records, or as more objects.
bool recordsFillObject(const TagLib::ByteVector &data, Holder holder)
{
    const long long size = data.size();
    if (size < 2)
        return false;
    const unsigned count = data.toUShort(0U, false);
    long long pos = 2;
    for (unsigned i = 0; i < count; ++i) {
        if (holder == Holder::Extended) { // name length, name, type, value length, value
            if (pos + 2 > size)
                return false;
            pos += 2 + data.toUShort(static_cast<unsigned>(pos), false);
            if (pos + 4 > size)
                return false;
            const unsigned type = data.toUShort(static_cast<unsigned>(pos), false);
            const long long declared = data.toUShort(static_cast<unsigned>(pos + 2), false);
            pos += 4 + valueBytesRead(type, true, declared);
        } else { // language, stream, name length, type, value length, name, value
            if (pos + 12 > size)
                return false;
            const long long nameLength = data.toUShort(static_cast<unsigned>(pos + 4), false);
            const unsigned type = data.toUShort(static_cast<unsigned>(pos + 6), false);
            const long long declared = data.toUInt(static_cast<unsigned>(pos + 8), false);
            pos += 12 + nameLength + valueBytesRead(type, false, declared);
        }
        if (pos > size)
            return false;
    }
    return pos == size;
}

// TagLib's ASF reader trusts every count and size of the header: a damaged header of a few KB
// can send it through millions of attribute records past the objects that should hold them
// (half a minute for one file). The header is walked here first, as TagLib will read it, and a
// file whose objects or records do not fit where they claim to be is refused. Empty when the
// header is sound (or is no ASF header at all, which TagLib refuses on its own).
QString headerProblem(TagLib::IOStream &stream)
{
    const long long length = stream.length();
    stream.seek(0);
    const TagLib::ByteVector head = stream.readBlock(30);
    if (head.size() != 30 || std::memcmp(head.data(), kHeaderGuid, 16) != 0)
        return {};
    const QString outside = QStringLiteral("an object of its header claims more bytes than the header has");
    const long long end = std::min(head.toLongLong(16U, false), length);
    const unsigned count = head.toUInt(24U, false);
    long long pos = 30;
    // Every object takes at least 24 bytes, so the walk is bounded by the header's size.
    for (unsigned i = 0; i < count; ++i) {
        if (pos + 24 > end)
            return QStringLiteral("its header holds fewer objects than it claims");
        stream.seek(pos);
        const TagLib::ByteVector object = stream.readBlock(24);
        const long long size = object.size() == 24 ? object.toLongLong(16U, false) : -1;
        if (size < 24 || size > end - pos)
            return outside;
        const bool extended = sameGuid(object, 0, kExtendedContentGuid);
        const bool headerExtension = sameGuid(object, 0, kHeaderExtensionGuid);
        const bool description = sameGuid(object, 0, kContentDescriptionGuid);
        if (extended || headerExtension || description) {
            const TagLib::ByteVector data = stream.readBlock(static_cast<unsigned long>(size - 24));
            if (data.size() != size - 24)
                return outside;
            if (extended && !recordsFillObject(data, Holder::Extended))
                return QStringLiteral(
                    "the records of its extended content description do not fill their object");
            if (description) { // five text lengths, then the texts
                long long texts = 10;
                for (unsigned at = 0; at < 10 && data.size() >= 10; at += 2)
                    texts += data.toUShort(at, false);
                if (data.size() < 10 || texts != data.size())
                    return QStringLiteral("the texts of its content description do not fill their object");
            }
            if (headerExtension) { // a reserved GUID and word, the data size, the inner objects
                if (data.size() < 22 || data.toUInt(18U, false) != data.size() - 22)
                    return QStringLiteral("its header extension claims another size than it has");
                for (long long at = 22; at < data.size();) {
                    const long long inner =
                        at + 24 <= data.size() ? data.toLongLong(static_cast<unsigned>(at + 16), false) : -1;
                    if (inner < 24 || inner > data.size() - at)
                        return QStringLiteral(
                            "an object of its header extension claims more bytes than it has");
                    const TagLib::ByteVector innerData =
                        data.mid(static_cast<unsigned>(at + 24), static_cast<unsigned>(inner - 24));
                    if ((sameGuid(data, at, kMetadataGuid) &&
                         !recordsFillObject(innerData, Holder::Metadata)) ||
                        (sameGuid(data, at, kMetadataLibraryGuid) &&
                         !recordsFillObject(innerData, Holder::Library)))
                        return QStringLiteral("the records of its metadata do not fill their object");
                    at += inner;
                }
            }
        }
        pos += size;
    }
    return {};
}

// The header object's size and the File Properties object's flags (bit 0 broadcast, bit 1
// seekable), which TagLib does not report.
HeaderFacts readHeaderFacts(TagLib::File &file)
{
    HeaderFacts facts;
    const long long length = file.length();
    file.seek(0);
    const TagLib::ByteVector head = file.readBlock(30);
    if (head.size() != 30 || std::memcmp(head.data(), kHeaderGuid, 16) != 0) {
        facts.problem = QStringLiteral("it does not start with an ASF header");
        return facts;
    }
    const long long headerSize = head.toLongLong(16, false);
    if (headerSize < 30 || headerSize > length) {
        facts.problem = QStringLiteral("its header claims more bytes than the file has");
        return facts;
    }
    facts.headerSize = headerSize;
    const unsigned count = std::min(head.toUInt(24, false), kMaxHeaderObjects);
    long long pos = 30;
    for (unsigned i = 0; i < count && pos + 24 <= headerSize; ++i) {
        file.seek(pos);
        const TagLib::ByteVector object = file.readBlock(24);
        const long long size = object.toLongLong(16, false);
        if (object.size() != 24 || size < 24 || size > headerSize - pos) {
            facts.problem = QStringLiteral("an object of its header claims more bytes than the header has");
            return facts;
        }
        if (std::memcmp(object.data(), kFilePropertiesGuid, 16) == 0 && size >= 92) {
            file.seek(pos + 88);
            const unsigned flags = file.readBlock(4).toUInt(false);
            facts.known = true;
            facts.broadcast = flags & 1;
            facts.seekable = flags & 2;
        }
        pos += size;
    }
    return facts;
}

} // namespace

struct CTag_WM::Impl {
    QString path;
    // Declared before the file object, which reads through it and must go first.
    std::unique_ptr<ReopenableStream> stream;
    std::unique_ptr<TagLib::ASF::File> file;
    FileStamp stamp;
    HeaderFacts facts;
    bool opened = false; // the last Open succeeded: a dropped parse may be made again
};

CTag_WM::CTag_WM(TagOwner *owner)
    : CTag__(owner, TagKindWindowsMedia)
    , m_impl(std::make_unique<Impl>())
{}

CTag_WM::~CTag_WM()
{
    m_impl->file.reset();
}

bool CTag_WM::isReadOnlyAttribute(const QString &name)
{
    for (const char *readOnly : kReadOnly) {
        if (name == QLatin1String(readOnly))
            return true;
    }
    return false;
}

void CTag_WM::OnRenamed(const QString &newPath)
{
    m_impl->path = newPath;
    if (m_impl->stream)
        m_impl->stream->setFileName(newPath);
}

void CTag_WM::ReleaseFile()
{
    if (m_impl->stream)
        m_impl->stream->closeStream();
}

void CTag_WM::DropParsedFile()
{
    m_impl->file.reset(); // goes before the stream it reads through
    m_impl->stream.reset();
}

bool CTag_WM::Open()
{
    CTag__::Open(); // resets the owner's properties and points us at the owner's path
    clearError();
    m_impl->file.reset();
    m_impl->stream = std::make_unique<ReopenableStream>(m_impl->path);
    m_impl->opened = openFileObject(true);
    return m_impl->opened;
}

bool CTag_WM::ensureParsed()
{
    if (m_impl->file)
        return true;
    if (!m_impl->opened)
        return false;
    if (!m_impl->stream)
        m_impl->stream = std::make_unique<ReopenableStream>(m_impl->path);
    return openFileObject(false);
}

bool CTag_WM::openFileObject(bool copyProperties)
{
    Impl &d = *m_impl;
    d.file.reset();
    const QString name = QFileInfo(d.path).fileName();
    QString problem;
    int bitrate = 0, length = 0, sampleRate = 0, channels = 0;
    try {
        const QString damaged = headerProblem(*d.stream);
        if (!damaged.isEmpty()) {
            d.stream->closeStream();
            m_presence = 0;
            return fail(QStringLiteral("'%1' is not a valid Windows Media file: %2").arg(name, damaged));
        }
        d.stream->seek(0);
        d.file = std::make_unique<TagLib::ASF::File>(d.stream.get(), true, TagLib::AudioProperties::Fast);
        const TagLib::ASF::Properties *p = d.file->audioProperties();
        if (!d.file->isOpen())
            problem = QStringLiteral("cannot open '%1'").arg(name);
        else if (!d.file->isValid() || !d.file->tag() || !p)
            problem = QStringLiteral("'%1' is not a valid Windows Media file").arg(name);
        else {
            bitrate = p->bitrate();
            length = p->lengthInSeconds();
            sampleRate = p->sampleRate();
            channels = p->channels();
            d.facts = readHeaderFacts(*d.file);
            if (d.facts.problem.isEmpty())
                keepFileOrder(*d.file->tag(), attributePlaces(*d.file, d.facts.headerSize));
        }
    } catch (const std::exception &e) {
        problem = QStringLiteral("cannot read '%1': %2").arg(name, QString::fromLocal8Bit(e.what()));
    }
    // From the descriptor the parse read through: the stamp is that of the bytes parsed.
    if (problem.isEmpty())
        d.stamp = d.stream->stamp();
    d.stream->closeStream();
    if (!problem.isEmpty()) {
        d.file.reset();
        m_presence = 0;
        return fail(problem);
    }
    if (copyProperties && m_owner) {
        m_owner->m_BitRate = bitrate;
        m_owner->m_Length = length;
        // The rate the stream declares; the Windows Media runtime's attributes have none.
        m_owner->m_SampleRate = sampleRate;
        m_owner->m_ChannelMode = channels < 2 ? 4 : 1; // Mono, Stereo
        if (const auto vbr = numberValue(*d.file->tag(), "IsVBR"))
            m_owner->setTagFlag(TagOwner::FlagVbr, *vbr != 0);
    }
    readTagInfo();
    return true;
}

void CTag_WM::readTagInfo()
{
    m_presence = PresenceWindowsMedia;
    if (!m_owner)
        return;
    m_owner->setTagFlag(TagOwner::FlagHasLyrics,
                        !stringValue(*m_impl->file->tag(), QStringLiteral("WM/Lyrics")).isEmpty());
    m_owner->setTagFlag(TagOwner::FlagHasPicture, !GetPicture().isEmpty());
}

bool CTag_WM::Save()
{
    clearError();
    Impl &d = *m_impl;
    const QString name = QFileInfo(d.path).fileName();
    if (!ensureParsed())
        return fail(QStringLiteral("cannot save '%1': it has not been read").arg(name));
    if (!d.facts.problem.isEmpty())
        return fail(QStringLiteral("cannot save '%1': %2").arg(name, d.facts.problem) + kWmLeftAsItIs);
    if (const QString tooLong = describedTooLong(*d.file->tag()); !tooLong.isEmpty())
        return fail(QStringLiteral("cannot save '%1': %2").arg(name, tooLong) + kWmLeftAsItIs);
    // The check runs on the descriptor the save writes through: the file it passes is the file
    // written.
    bool changed = false;
    QString refusal;
    QString why;
    const auto written = d.stream->writeThrough(
        [&] {
            if (d.stream->stamp() != d.stamp) {
                changed = true;
                return false;
            }
            applyWritePlan();
            if (!d.file->save())
                return false;
            if (!hasSaveCheck())
                return true;
            // A write that failed is the save's reason, not what a parse of the rest finds.
            if (d.stream->writeFailed())
                return false;
            // The read-back, before anything reaches the file: a parse of the file as the save
            // has made it (the stream reads the save's own bytes), which the check reads.
            if (!openFileObject(false)) {
                refusal = QStringLiteral("cannot save '%1': the file as saved would not read again (%2)")
                              .arg(name, lastError()) +
                          kWmLeftAsItIs;
                return false;
            }
            if (!checkSaved()) {
                refusal = lastError();
                return false;
            }
            return true;
        },
        &why);
    if (written == ReopenableStream::Written::NoAccess)
        return fail(QStringLiteral("cannot save '%1': no write access").arg(name));
    if (changed)
        return fail(QStringLiteral("cannot save '%1': it changed on disk since it was read").arg(name) +
                    kWmLeftAsItIs);
    if (!refusal.isEmpty()) {
        d.file.reset(); // a parse of bytes that never became the file
        return fail(refusal);
    }
    if (written == ReopenableStream::Written::Failed) {
        // The library's file object may describe a write that never reached the disk: the next
        // operation parses the file as it is.
        d.file.reset();
        return fail(why.isEmpty() ? QStringLiteral("cannot save '%1'").arg(name)
                                  : QStringLiteral("cannot save '%1': %2").arg(name, why));
    }
    // The library's file object describes what it wrote: the presence and the owner's flags
    // come from it, and the next operation parses the file anew (with its new stamp).
    readTagInfo();
    d.file.reset();
    return true;
}

bool CTag_WM::RemoveTag()
{
    if (!ensureParsed())
        return fail(QStringLiteral("'%1' has not been read").arg(QFileInfo(m_impl->path).fileName()));
    TagLib::ASF::Tag &tag = *m_impl->file->tag();
    for (Described field : {Described::Title, Described::Author, Described::Description, Described::Copyright,
                            Described::Rating})
        setDescribed(tag, field, TagLib::String());
    // Every attribute goes, except those the format keeps about the file itself.
    TagLib::StringList names;
    for (const auto &entry : tag.attributeListMap()) {
        if (!isReadOnlyAttribute(fromTagLib(entry.first)))
            names.append(entry.first);
    }
    for (const TagLib::String &n : names)
        tag.removeItem(n);
    return Save();
}

QString CTag_WM::GetInfoText()
{
    if (!ensureParsed())
        return {};
    const HeaderFacts &facts = m_impl->facts;
    QString text;
    const auto line = [&text](const char *label, bool yes) {
        text += QLatin1String(label) + QStringLiteral(": ") +
                (yes ? QStringLiteral("Yes") : QStringLiteral("No")) + QLatin1Char('\n');
    };
    // Only what the file states: stridability, trust and skipping are the Windows Media
    // runtime's own judgements and are not shown.
    if (facts.known) {
        line("Seekable", facts.seekable);
        line("Broadcast", facts.broadcast);
    }
    line("Is Protected", m_impl->file->audioProperties()->isEncrypted());
    return text;
}

CSmartBuffer CTag_WM::GetPicture()
{
    if (!ensureParsed())
        return {};
    const TagLib::ASF::AttributeListMap &map = m_impl->file->tag()->attributeListMap();
    const auto it = map.find("WM/Picture");
    if (it == map.end())
        return {};
    for (const Attribute &a : it->second) {
        if (a.type() != Attribute::BytesType)
            continue;
        const TagLib::ASF::Picture picture = a.toPicture();
        if (!picture.isValid() || picture.picture().isEmpty())
            continue;
        const TagLib::ByteVector bytes = picture.picture();
        CSmartBuffer out(bytes.size());
        std::memcpy(out.data(), bytes.data(), bytes.size());
        return out;
    }
    return {};
}

bool CTag_WM::SetPicture(const CSmartBuffer &picture, const QString &mimeType)
{
    if (!ensureParsed())
        return fail(QStringLiteral("'%1' has not been read").arg(QFileInfo(m_impl->path).fileName()));
    TagLib::ASF::Tag &tag = *m_impl->file->tag();
    tag.removeItem("WM/Picture");
    if (picture.isEmpty())
        return true;
    const QByteArray bytes(reinterpret_cast<const char *>(picture.data()), qsizetype(picture.size()));
    TagLib::ASF::Picture p;
    p.setType(TagLib::ASF::Picture::FrontCover);
    p.setMimeType(toTagLib(TagPictures::storedMimeType(bytes, mimeType)));
    p.setPicture(toByteVector(bytes));
    tag.addAttribute("WM/Picture", Attribute(p));
    return true;
}

bool CTag_WM::GetField(int row, QString &value)
{
    value.clear();
    if (row <= 0 || row >= kFieldCount || !ensureParsed())
        return false;
    const TagLib::ASF::Tag &tag = *m_impl->file->tag();
    if (const char *name = g_Fields[row].WmAttribute) {
        value = shownValue(tag, QString::fromLatin1(name));
        if (!value.isEmpty())
            return true;
    }
    if (row == FieldTrack) {
        value = trackFromOtherAttributes(tag);
    } else if (row == FieldGenre) {
        value = shownValue(tag, QStringLiteral("WM/Genre"));
        if (value.isEmpty())
            value = genreFromNumbers(tag);
    }
    return !value.isEmpty();
}

bool CTag_WM::SetField(int row, const QString &value)
{
    if (row <= 0 || row >= kFieldCount || !g_Fields[row].WmAttribute)
        return false;
    const QString name = QString::fromLatin1(g_Fields[row].WmAttribute);
    if (isReadOnlyAttribute(name))
        return fail(QStringLiteral("'%1' is set by the file itself and cannot be changed").arg(name));
    if (!ensureParsed())
        return fail(QStringLiteral("'%1' has not been read").arg(QFileInfo(m_impl->path).fileName()));
    TagLib::ASF::Tag &tag = *m_impl->file->tag();
    const TagLib::String text = toTagLib(value);
    if (const Described field = describedField(name); field != Described::None) {
        setDescribed(tag, field, text);
        // Further values of the name (a second and third Author) sit in the attribute list;
        // other programs would go on showing one of them.
        tag.removeItem(toTagLib(name));
        return true;
    }
    // Other programs read the genre from "WM/Genre" and take the track from "WM/Track" when
    // "WM/TrackNumber" is gone: both follow, so that no old value shows through.
    QStringList names{name};
    if (row == FieldGenre)
        names.append(QStringLiteral("WM/Genre"));
    if (row == FieldTrack && value.isEmpty())
        names.append(QStringLiteral("WM/Track"));
    for (const QString &n : names) {
        if (value.isEmpty())
            tag.removeItem(toTagLib(n));
        else
            tag.setAttribute(toTagLib(n), Attribute(text));
    }
    return true;
}
