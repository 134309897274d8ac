/*
 * Reads and changes the metadata items below "moov.udta.meta.ilst" of a parsed file, working only
 * on the tree in `handle.moov`. A name from the caller is split by itemName into an atom type and,
 * for "----" items, a mean and a name; matches compares that split against item atoms. Readers
 * turn each usable "data" child into text by the item's type and join the results. Writers build a
 * "data" payload with payloadFor and dataPayload, make the "udta", "meta", "hdlr" and "ilst" chain
 * through makeItemList when it is missing, and replace the item's data children.
 */
#include "Mp4Items.h"

#include "Mp4Atoms.h"
#include "fields/Fields.h"
#include "tags/taglib/TagPictures.h"

#include <QStringList>

#include <algorithm>

namespace {

// The well-known types of a "data" atom's payload.
enum DataType : uint32_t {
    TypeImplicit = 0,
    TypeUtf8 = 1,
    TypeUtf16 = 2,
    TypeGif = 12,
    TypeJpeg = 13,
    TypePng = 14,
    TypeSignedInt = 21,
    TypeUnsignedInt = 22,
    TypeBmp = 27,
};

// A data payload is a 32-bit word whose low 24 bits dataType reads as the type, then a 32-bit
// locale; dataAtoms drops shorter payloads, so dataValue never starts inside these words.
constexpr qsizetype kDataHead = 8; // type and locale before the value

// An item name split into its atom type and, for a freeform item, its mean and name.
struct ItemName {
    QByteArray type;
    QByteArray mean;
    QByteArray name;
    bool freeform() const { return type == "----"; }
};

// "----:M:N" finds its second colon at 6, giving mean "M" and name "N". "----::N" or "----:" with
// no second colon falls through to type "----" with an empty mean and name. Any other key is cut
// to its first four bytes.
ItemName itemName(const char *item)
{
    const QByteArray key(item);
    if (key.startsWith("----:")) {
        const qsizetype split = key.indexOf(':', 5);
        if (split > 5)
            return {"----", key.mid(5, split - 5), key.mid(split + 1)};
    }
    return {key.left(4), {}, {}};
}

// The text of a freeform item's "mean" or "name" child (after its version and flags).
QByteArray childText(const Mp4Atom &item, const char *type)
{
    // mid(4) skips the full box's version and flags; a missing child, or one parsed as a
    // container, reads as empty text.
    const Mp4Atom *c = item.child(type);
    return c && !c->container ? c->data.mid(4) : QByteArray();
}

bool matches(const Mp4Atom &atom, const ItemName &name)
{
    // An item atom that was not parsed as a container never matches, so lookups, replacements and
    // removals by name all leave it as it is.
    if (!atom.container || atom.type != name.type)
        return false;
    return !name.freeform() || (childText(atom, "mean") == name.mean && childText(atom, "name") == name.name);
}

const Mp4Atom *itemList(const Mp4Handle &handle)
{
    // Null when "udta", "meta" or "ilst" is missing, or when "ilst" was kept as a leaf.
    const Mp4Atom *ilst = handle.moov.find("udta.meta.ilst");
    return ilst && ilst->container ? ilst : nullptr;
}

Mp4Atom *itemList(Mp4Handle &handle)
{
    // Reuses the const lookup; casting the result back is sound because the handle passed in is
    // itself non-const.
    return const_cast<Mp4Atom *>(itemList(const_cast<const Mp4Handle &>(handle)));
}

const Mp4Atom *findItem(const Mp4Handle &handle, const ItemName &name)
{
    const Mp4Atom *ilst = itemList(handle);
    if (!ilst)
        return nullptr;
    // Only the first matching item is returned, so readers ignore later items of the same name.
    for (const Mp4Atom &item : ilst->children) {
        if (matches(item, name))
            return &item;
    }
    return nullptr;
}

uint32_t dataType(const Mp4Atom &data)
{
    return mp4U32(data.data, 0) & 0xFFFFFF;
}

QByteArray dataValue(const Mp4Atom &data)
{
    return data.data.mid(kDataHead);
}

std::vector<const Mp4Atom *> dataAtoms(const Mp4Atom &item)
{
    std::vector<const Mp4Atom *> out;
    for (const Mp4Atom &c : item.children) {
        // Children of other types, such as a freeform item's "mean" and "name", are skipped.
        if (c.type == "data" && !c.container && c.data.size() >= kDataHead)
            out.push_back(&c);
    }
    return out;
}

uint64_t bigEndianNumber(const QByteArray &value)
{
    // Each byte shifts in from the right: {0x01, 0x2C} gives 300. Past eight bytes only the last
    // eight remain.
    uint64_t n = 0;
    for (const char c : value)
        n = (n << 8) | uint8_t(c);
    return n;
}

QString valueText(const Mp4Atom &data)
{
    QByteArray value = dataValue(data);
    switch (dataType(data)) {
    case TypeSignedInt:
    case TypeUnsignedInt:
        // Only these widths read as numbers; the value is read unsigned, so a one-byte 0xFF gives
        // "255" even under the signed type.
        if (value.size() == 1 || value.size() == 2 || value.size() == 4 || value.size() == 8)
            return QString::number(bigEndianNumber(value));
        return {};
    case TypeUtf16: {
        QString text;
        // Big-endian UTF-16, stopping at the first zero unit; an odd last byte is dropped.
        for (qsizetype i = 0; i + 1 < value.size(); i += 2) {
            const char16_t unit = char16_t((uint8_t(value[i]) << 8) | uint8_t(value[i + 1]));
            if (unit == 0)
                break;
            text.append(QChar(unit));
        }
        return text;
    }
    default: {
        // The implicit type and every unknown type read as UTF-8 up to the first zero byte.
        const qsizetype zero = value.indexOf('\0');
        if (zero >= 0)
            value.truncate(zero);
        return QString::fromUtf8(value);
    }
    }
}

QString numberPairText(const QByteArray &value)
{
    // The first two bytes are skipped. 00 00 00 07 00 0C gives "7/12"; a zero total gives "7"; a
    // zero number, or a value too short to hold one, gives nothing.
    const uint16_t number = mp4U16(value, 2);
    const uint16_t total = mp4U16(value, 4);
    if (number == 0)
        return {};
    return total ? QStringLiteral("%1/%2").arg(number).arg(total) : QString::number(number);
}

// The leading decimal number of a text (at most five digits: the items hold 16 bits).
uint32_t leadingNumber(const QString &text)
{
    const QString trimmed = text.trimmed();
    qsizetype digits = 0;
    // "  12a" gives 12, "123456" stops after five digits at 12345, "99999" is capped at 65535, and
    // text not starting with a digit gives 0.
    while (digits < trimmed.size() && digits < 5 && trimmed.at(digits).isDigit())
        ++digits;
    return digits ? std::min<uint32_t>(trimmed.left(digits).toUInt(), 0xFFFF) : 0;
}

QByteArray dataPayload(uint32_t type, const QByteArray &value)
{
    QByteArray payload;
    mp4PutU32(payload, type);
    mp4PutU32(payload, 0); // no locale
    payload.append(value);
    return payload;
}

// The item's payload for a text; empty when the text holds nothing the item can store.
QByteArray payloadFor(const ItemName &name, const QString &text)
{
    // "7/12" gives number 7 and total 12, "7" gives total 0, and "/12" gives number 0, so the
    // payload is empty and the caller removes the item. The value is 8 bytes for "trkn" and 6 for
    // "disk".
    if (name.type == "trkn" || name.type == "disk") {
        const qsizetype slash = text.indexOf(QLatin1Char('/'));
        const uint32_t number = leadingNumber(slash < 0 ? text : text.left(slash));
        const uint32_t total = slash < 0 ? 0 : leadingNumber(text.mid(slash + 1));
        if (number == 0)
            return {};
        QByteArray value;
        mp4PutU16(value, 0);
        mp4PutU16(value, uint16_t(number));
        mp4PutU16(value, uint16_t(total));
        if (name.type == "trkn") // iTunes writes two more bytes for the track number
            mp4PutU16(value, 0);
        return dataPayload(TypeImplicit, value);
    }
    // Stored as a two-byte number under the signed-integer type; zero or text without a leading
    // number gives an empty payload.
    if (name.type == "tmpo") {
        const uint32_t bpm = leadingNumber(text);
        if (bpm == 0)
            return {};
        QByteArray value;
        mp4PutU16(value, uint16_t(bpm));
        return dataPayload(TypeSignedInt, value);
    }
    // Every other item is stored as UTF-8 text.
    return dataPayload(TypeUtf8, text.toUtf8());
}

Mp4Atom fullBox(const char *type, const QByteArray &payload)
{
    QByteArray data(4, '\0'); // version and flags
    data.append(payload);
    return Mp4Atom(type, data);
}

Mp4Atom *containerChild(Mp4Atom &parent, const char *type, const QByteArray &head)
{
    // An existing atom of that type that is a leaf gives null, so its kept bytes are not
    // overwritten. A new container is appended last; pointers into the parent's children from
    // earlier calls no longer hold after that.
    if (Mp4Atom *existing = parent.child(type))
        return existing->container ? existing : nullptr;
    Mp4Atom atom;
    atom.type = type;
    atom.container = true;
    atom.head = head;
    parent.children.push_back(std::move(atom));
    return &parent.children.back();
}

// The item list, made with its "udta" and "meta" parents when missing; null when one of them
// exists but could not be parsed (it is then kept as it is).
Mp4Atom *makeItemList(Mp4Handle &handle)
{
    Mp4Atom *udta = containerChild(handle.moov, "udta", {});
    if (!udta)
        return nullptr;
    Mp4Atom *meta = udta->child("meta");
    if (!meta) {
        // The four head bytes are the version and flags of the new "meta"; its "hdlr" goes in
        // before "ilst", which containerChild appends after it.
        meta = containerChild(*udta, "meta", QByteArray(4, '\0'));
        // The handler players look for: metadata of the Apple kind.
        QByteArray handler(4, '\0');
        // With the version and flags that fullBox adds, the handler type "mdir" lies at payload
        // offset 8, the offset isAudioTrack reads a handler type from; "appl" and nine zero bytes
        // follow.
        handler.append("mdir");
        handler.append("appl");
        handler.append(QByteArray(9, '\0'));
        meta->children.push_back(fullBox("hdlr", handler));
    }
    // A "meta" that exists but was kept as a leaf gives null and stays untouched.
    return meta->container ? containerChild(*meta, "ilst", {}) : nullptr;
}

Mp4Atom makeItem(const ItemName &name)
{
    Mp4Atom item;
    item.type = name.type;
    item.container = true;
    if (name.freeform()) {
        // "mean" and "name" come first; setData appends "data" after them.
        item.children.push_back(fullBox("mean", name.mean));
        item.children.push_back(fullBox("name", name.name));
    }
    return item;
}

// Replaces every "data" child of the item by one holding `payload`.
void setData(Mp4Atom &item, const QByteArray &payload)
{
    // Removes data children of either form, including any kept as leaves, then appends the new one
    // last.
    std::erase_if(item.children, [](const Mp4Atom &c) { return c.type == "data"; });
    item.children.push_back(Mp4Atom("data", payload));
}

bool removeItems(Mp4Atom &parent, const ItemName &name)
{
    const size_t before = parent.children.size();
    std::erase_if(parent.children, [&](const Mp4Atom &c) { return matches(c, name); });
    return parent.children.size() != before;
}

uint32_t coverType(const QByteArray &picture)
{
    // A picture of an unrecognized kind is stored under the implicit type.
    const QString mime = TagPictures::sniffMimeType(picture);
    if (mime == QLatin1String("image/jpeg"))
        return TypeJpeg;
    if (mime == QLatin1String("image/png"))
        return TypePng;
    if (mime == QLatin1String("image/gif"))
        return TypeGif;
    if (mime == QLatin1String("image/bmp"))
        return TypeBmp;
    return TypeImplicit;
}

} // namespace

bool MP4GetItemText(const Mp4Handle &handle, const char *item, QString &text)
{
    // Cleared first, so every false return leaves `text` empty.
    text.clear();
    const ItemName name = itemName(item);
    const Mp4Atom *atom = findItem(handle, name);
    if (!atom)
        return false;
    QStringList values;
    for (const Mp4Atom *data : dataAtoms(*atom)) {
        QString value;
        if (name.type == "trkn" || name.type == "disk") {
            value = numberPairText(dataValue(*data));
        } else if (name.type == "tmpo") {
            // Up to eight bytes of any width: a two-byte 0x0078 gives 120.
            const uint64_t bpm = bigEndianNumber(dataValue(*data).left(8));
            value = bpm ? QString::number(bpm) : QString();
        } else if (name.type == "gnre") {
            const uint16_t number = mp4U16(dataValue(*data), 0);
            // The stored number is passed minus one to GetGenreName; 0 gives no value.
            value = number ? GetGenreName(number - 1) : QString();
        } else if (name.type == "covr") {
            // Pictures are read through MP4GetMetadataCoverArt and never join the text.
            continue;
        } else {
            value = valueText(*data);
        }
        if (!value.isEmpty())
            values.append(value);
    }
    // Empty values are dropped, so an item whose values all read empty returns false.
    text = values.join(QLatin1Char(';'));
    return !text.isEmpty();
}

bool MP4SetItemText(Mp4Handle &handle, const char *item, const QString &text)
{
    const ItemName name = itemName(item);
    const QByteArray payload = payloadFor(name, text);
    // An empty payload only looks for an existing list, so clearing an item never creates "udta",
    // "meta" or "ilst".
    Mp4Atom *ilst = payload.isEmpty() ? itemList(handle) : makeItemList(handle);
    if (!ilst)
        return false;
    if (payload.isEmpty()) {
        removeItems(*ilst, name);
        // False even when an item was removed, since no value was stored.
        return false;
    }
    auto it = std::find_if(ilst->children.begin(), ilst->children.end(),
                           [&](const Mp4Atom &c) { return matches(c, name); });
    if (it == ilst->children.end()) {
        ilst->children.push_back(makeItem(name));
        it = ilst->children.end() - 1;
    }
    setData(*it, payload);
    // A second item of the same name would show its old value to other readers.
    const auto kept = it - ilst->children.begin();
    // Walks from the end, so each erase shifts only indices already visited; `it` is not used
    // after the first erase.
    for (auto i = ilst->children.size(); i-- > 0;) {
        if (qsizetype(i) != kept && matches(ilst->children[i], name))
            ilst->children.erase(ilst->children.begin() + qsizetype(i));
    }
    return true;
}

bool MP4DeleteItem(Mp4Handle &handle, const char *item)
{
    const ItemName name = itemName(item);
    if (Mp4Atom *ilst = itemList(handle); ilst && removeItems(*ilst, name))
        return true;
    Mp4Atom *udta = handle.moov.child("udta");
    // Freeform names exist only inside the item list.
    if (!udta || !udta->container || name.freeform())
        return false;
    const size_t before = udta->children.size();
    // Removes every direct "udta" child of that type, leaf or container.
    std::erase_if(udta->children, [&](const Mp4Atom &c) { return c.type == name.type; });
    return udta->children.size() != before;
}

bool MP4HasMetadata(const Mp4Handle &handle)
{
    // True even when "meta" was kept as a leaf or holds no "ilst".
    return handle.moov.find("udta.meta") != nullptr;
}

bool MP4MetadataDelete(Mp4Handle &handle)
{
    Mp4Atom *udta = handle.moov.child("udta");
    if (!udta || !udta->container)
        return false;
    const size_t before = udta->children.size();
    std::erase_if(udta->children, [](const Mp4Atom &c) { return c.type == "meta"; });
    return udta->children.size() != before;
}

QByteArray MP4GetMetadataCoverArt(const Mp4Handle &handle)
{
    // The first non-empty data value is returned whatever its declared type.
    const Mp4Atom *covr = findItem(handle, {"covr", {}, {}});
    if (!covr)
        return {};
    for (const Mp4Atom *data : dataAtoms(*covr)) {
        const QByteArray value = dataValue(*data);
        if (!value.isEmpty())
            return value;
    }
    return {};
}

bool MP4SetMetadataCoverArt(Mp4Handle &handle, const QByteArray &picture)
{
    // The chain is made before the picture is checked, so an empty picture can still add "udta",
    // "meta" and "ilst" to the tree.
    Mp4Atom *ilst = makeItemList(handle);
    if (!ilst || picture.isEmpty())
        return false;
    const ItemName name{"covr", {}, {}};
    // Every "covr" item is removed and one new item appended at the end of the list, so the
    // cover's place in the list changes.
    removeItems(*ilst, name);
    ilst->children.push_back(makeItem(name));
    setData(ilst->children.back(), dataPayload(coverType(picture), picture));
    return true;
}

bool MP4DeleteMetadataCoverArt(Mp4Handle &handle)
{
    Mp4Atom *ilst = itemList(handle);
    return ilst && removeItems(*ilst, {"covr", {}, {}});
}
