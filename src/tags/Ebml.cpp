/*
 * Parses and builds EBML elements. Reading goes through readHeader, which decodes an ID of 1 to 4
 * bytes with its marker bits kept and a size of 1 to 8 bytes with its marker stripped, and through
 * children, which walks a master's content header by header and refuses any length that would
 * leave the buffer. Building composes idBytes, sizeField and element, with uintElement, master and
 * voidElement on top; these return an empty array when a size cannot be encoded.
 */
#include "tags/Ebml.h"

#include <zlib.h>

namespace Ebml {

namespace {

// The length of a variable-size number from its first byte: the position of the first set bit.
int lengthOf(uint8_t first, int max)
{
    // A first byte of 0x1A has its first set bit at 0x10, giving length 4; a zero byte, or one
    // whose first set bit lies past max, gives 0.
    for (int length = 1; length <= max; ++length) {
        if (first & (0x80 >> (length - 1)))
            return length;
    }
    return 0;
}

} // namespace

bool readHeader(const char *bytes, qsizetype available, Header &out)
{
    const auto *b = reinterpret_cast<const uint8_t *>(bytes);
    if (available < 2)
        return false;
    const int idLength = lengthOf(b[0], 4);
    // The +1 makes sure the first byte of the size field is there before it is read.
    if (idLength == 0 || available < idLength + 1)
        return false;
    uint32_t id = 0;
    for (int i = 0; i < idLength; ++i)
        id = (id << 8) | b[i];
    const int sizeLength = lengthOf(b[idLength], 8);
    if (sizeLength == 0 || available < idLength + sizeLength)
        return false;
    // Strips the marker: size byte 0x81 gives length 1 and value 1. All value bits set (0xFF alone
    // leaves 0x7F) marks an unknown size.
    uint64_t size = b[idLength] & (0xFF >> sizeLength);
    bool allOnes = size == uint64_t(0xFF >> sizeLength);
    for (int i = 1; i < sizeLength; ++i) {
        size = (size << 8) | b[idLength + i];
        allOnes = allOnes && b[idLength + i] == 0xFF;
    }
    out.id = id;
    out.headerSize = idLength + sizeLength;
    out.sizeWidth = sizeLength;
    out.size = size;
    out.unknownSize = allOnes;
    return true;
}

bool children(const QByteArray &content, std::vector<Child> &out)
{
    out.clear();
    qsizetype pos = 0;
    while (pos < content.size()) {
        Header h;
        if (!readHeader(content.constData() + pos, content.size() - pos, h) || h.unknownSize)
            return false;
        // The size is compared as unsigned 64 bits before the cast, so a huge size cannot turn
        // negative.
        const qsizetype room = content.size() - pos - h.headerSize;
        if (h.size > uint64_t(room))
            return false;
        out.push_back({h.id, pos, h.headerSize, qsizetype(h.size)});
        pos += h.headerSize + qsizetype(h.size);
    }
    return true;
}

uint64_t toUint(const QByteArray &content)
{
    uint64_t value = 0;
    for (qsizetype i = 0; i < content.size() && i < 8; ++i)
        value = (value << 8) | uint8_t(content[i]);
    return value;
}

QByteArray idBytes(uint32_t id)
{
    QByteArray out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        // Only leading zero bytes are dropped and the last byte is always kept: 0xEC gives one
        // byte, 0x1A45DFA3 four.
        if ((id >> shift) != 0 || shift == 0)
            out.append(char((id >> shift) & 0xFF));
    }
    return out;
}

QByteArray sizeField(uint64_t size, int width)
{
    int w = 1;
    // Each width holds 7 bits a byte, less the all-ones value that means "unknown".
    while (w <= 8 && size >= (uint64_t(1) << (7 * w)) - 1)
        ++w;
    // Size 127 needs two bytes because one byte's 127 is reserved, giving 0x40 0x7F; a larger
    // forced width pads with zeros, so 5 at width 4 is 0x10 00 00 05.
    if (w > 8 || (width != 0 && width < w) || width > 8)
        return {};
    if (width != 0)
        w = width;
    QByteArray out(w, '\0');
    uint64_t v = size;
    for (int i = w - 1; i >= 0; --i) {
        out[i] = char(v & 0xFF);
        v >>= 8;
    }
    // The width was chosen so the value leaves the marker bit clear.
    out[0] = char(uint8_t(out[0]) | (0x80 >> (w - 1)));
    return out;
}

QByteArray element(uint32_t id, const QByteArray &content, int sizeWidth)
{
    const QByteArray size = sizeField(uint64_t(content.size()), sizeWidth);
    if (size.isEmpty())
        return {};
    return idBytes(id) + size + content;
}

QByteArray uintElement(uint32_t id, uint64_t value)
{
    QByteArray content;
    // The do-while gives 0 one zero byte; 0x1234 becomes 0x12 0x34.
    do {
        content.prepend(char(value & 0xFF));
        value >>= 8;
    } while (value != 0);
    return element(id, content);
}

QByteArray master(uint32_t id, const QByteArray &childBytes, bool crc, int sizeWidth)
{
    if (!crc)
        return element(id, childBytes, sizeWidth);
    // The checksum covers the children only, not the CRC element placed before them.
    const uLong sum = ::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(childBytes.constData()),
                              uInt(childBytes.size()));
    QByteArray value(4, '\0'); // little-endian, unlike every other number of the format
    for (int i = 0; i < 4; ++i)
        value[i] = char((sum >> (8 * i)) & 0xFF);
    return element(id, element(kCrc32, value) + childBytes, sizeWidth);
}

QByteArray voidElement(qint64 total)
{
    if (total < 2)
        return {};
    for (int width = 1; width <= 8; ++width) {
        // The Void ID is one byte. For a total of 129, width 1 leaves 127 (reserved), so width 2
        // with 126 zero bytes is used.
        const qint64 content = total - 1 - width;
        if (content < 0)
            break;
        const QByteArray size = sizeField(uint64_t(content), width);
        if (!size.isEmpty())
            return idBytes(kVoid) + size + QByteArray(content, '\0');
    }
    return {};
}

} // namespace Ebml
