/*
 * Defines how each setting type is read from and written to an Archive. Every SerializeValue
 * overload writes or reads according to IsStoring, with the same field order both ways. Composite
 * values are built from the scalar overloads, and lists are stored as a count followed by their
 * items. CreateVar maps a stored type code to a new variable of that type, and MVarPreset passes
 * its work to the preset tree's own Serialize.
 */
#include "MVar.h"

#include "Archive.h"

namespace Settings {

void SerializeValue(Archive &ar, int32_t &v)
{
    if (ar.IsStoring())
        ar.writeI32(v);
    else
        v = ar.readI32();
}

void SerializeValue(Archive &ar, uint32_t &v)
{
    if (ar.IsStoring())
        ar.writeU32(v);
    else
        v = ar.readU32();
}

void SerializeValue(Archive &ar, uint16_t &v)
{
    if (ar.IsStoring())
        ar.writeU16(v);
    else
        v = ar.readU16();
}

void SerializeValue(Archive &ar, uint8_t &v)
{
    if (ar.IsStoring())
        ar.writeU8(v);
    else
        v = ar.readU8();
}

void SerializeValue(Archive &ar, bool &v)
{
    // Any nonzero byte loads as true.
    if (ar.IsStoring())
        ar.writeU8(v ? 1 : 0);
    else
        v = ar.readU8() != 0;
}

void SerializeValue(Archive &ar, QString &v)
{
    if (ar.IsStoring())
        ar.writeString(v);
    else
        v = ar.readString();
}

void SerializeValue(Archive &ar, Rect &v)
{
    // The field order is the stored layout: four 32-bit values, 16 bytes.
    SerializeValue(ar, v.left);
    SerializeValue(ar, v.top);
    SerializeValue(ar, v.right);
    SerializeValue(ar, v.bottom);
}

void SerializeValue(Archive &ar, QStringList &v)
{
    if (ar.IsStoring()) {
        ar.writeCount(static_cast<uint32_t>(v.size()));
        for (const QString &s : std::as_const(v))
            ar.writeString(s);
        return;
    }
    // Clearing first means a load replaces the list's contents instead of adding to them.
    v.clear();
    const uint32_t count = ar.readCount();
    for (uint32_t i = 0; i < count; ++i)
        v.append(ar.readString());
}

template <class List>
static void serializeIntegerList(Archive &ar, List &v)
{
    if (ar.IsStoring()) {
        ar.writeCount(static_cast<uint32_t>(v.size()));
        // Each item is copied because SerializeValue takes a non-const reference; storing does not
        // change the value.
        for (auto item : std::as_const(v))
            SerializeValue(ar, item);
        return;
    }
    v.clear();
    const uint32_t count = ar.readCount();
    for (uint32_t i = 0; i < count; ++i) {
        typename List::value_type item{};
        SerializeValue(ar, item);
        v.append(item);
    }
}

void SerializeValue(Archive &ar, WordArray &v)
{
    serializeIntegerList(ar, v);
}

void SerializeValue(Archive &ar, ULongList &v)
{
    serializeIntegerList(ar, v);
}

void SerializeValue(Archive &ar, Point &v)
{
    SerializeValue(ar, v.x);
    SerializeValue(ar, v.y);
}

void SerializeValue(Archive &ar, Size &v)
{
    SerializeValue(ar, v.cx);
    SerializeValue(ar, v.cy);
}

void SerializeValue(Archive &ar, uint64_t &v)
{
    if (ar.IsStoring())
        ar.writeU64(v);
    else
        v = ar.readU64();
}

void SerializeValue(Archive &ar, CSmartBuffer &v)
{
    if (ar.IsStoring()) {
        // The size is a plain 32-bit value, not a count prefix. Example: 10 bytes are stored as 4
        // + 10 = 14 bytes.
        ar.writeU32(v.size());
        if (v.size())
            ar.writeBytes(v.data(), v.size());
        return;
    }
    const uint32_t size = ar.readU32();
    // Read through a growing array first: a damaged size must fail at the end of the data, not
    // allocate gigabytes.
    QByteArray bytes;
    uint32_t done = 0;
    while (done < size) {
        const uint32_t n = std::min<uint32_t>(size - done, 64 * 1024);
        bytes.resize(done + n);
        ar.readBytes(bytes.data() + done, n);
        done += n;
    }
    CSmartBuffer buffer(size);
    if (size)
        std::memcpy(buffer.data(), bytes.constData(), size);
    v = std::move(buffer);
}

MVarPreset::MVarPreset() : m_root(new Presets::Preset) {}

void MVarPreset::Serialize(Archive &ar)
{
    // A variable with no root gets an empty tree, so loading always has a node to fill.
    if (!m_root)
        m_root.Attach(new Presets::Preset);
    m_root->Serialize(ar);
}

SmPtr<MVar, 0> CreateVar(uint32_t type)
{
    MVar *var = nullptr;
    // Only the low byte selects the type. Example: 0x10B selects 11, a preset. Any other value
    // leaves var null, and the returned pointer holds null.
    switch (type & 0xFF) {
    case TypeInt: var = new MVarType<int32_t>; break;
    case TypeULong: var = new MVarType<uint32_t>; break;
    case TypeUShort: var = new MVarType<uint16_t>; break;
    case TypeUChar: var = new MVarType<uint8_t>; break;
    case TypeBool: var = new MVarType<bool>; break;
    case TypeString: var = new MVarType<QString>; break;
    case TypeRect: var = new MVarType<Rect>; break;
    case TypeStringList: var = new MVarType<QStringList>; break;
    case TypeWordArray: var = new MVarType<WordArray>; break;
    case TypeULongList: var = new MVarType<ULongList>; break;
    case TypePreset: var = new MVarPreset; break;
    case TypePoint: var = new MVarType<Point>; break;
    case TypeSize: var = new MVarType<Size>; break;
    case TypeUInt64: var = new MVarType<uint64_t>; break;
    case TypeBuffer: var = new MVarType<CSmartBuffer>; break;
    default: break;
    }
    return SmPtr<MVar, 0>(var);
}

} // namespace Settings
