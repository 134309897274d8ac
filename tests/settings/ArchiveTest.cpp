/*
 * Pins down the archive's stored byte form and how it loads back: little-endian fixed-width
 * values, length-prefixed UTF-8 strings whose prefix widens at set lengths, counted lists, byte
 * buffers, preset trees, and the variables CreateVar makes. Each value is stored through
 * storeToBytes into a MemoryStream, then read back by SerializeValue on a load-mode Archive over
 * the same bytes, so one check covers both directions. Short or damaged input must end in
 * ArchiveError, not in a partial value.
 */
#include "MemoryStream.h"
#include "settings/MVar.h"
#include "settings/Preset.h"

#include <gtest/gtest.h>

using namespace Settings;

namespace {

// fromHex skips characters that are not hex digits and ignores case, so the mixed-case literals
// below ("ffffffFEFF0000") give the intended bytes.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Stores one value on its own and returns exactly the bytes written for it.
template <class T>
QByteArray storeValue(T value)
{
    return storeToBytes([&](Archive &ar) { SerializeValue(ar, value); });
}

// Reads one value from the start of bytes into a value-initialized T. Any ArchiveError thrown
// passes to the caller, which the damaged-data test relies on.
template <class T>
T loadValue(const QByteArray &bytes)
{
    MemoryStream stream(bytes);
    Archive ar(stream, Archive::Mode::Load, 16);
    T value{};
    SerializeValue(ar, value);
    return value;
}

// Compares as hex so that a failure prints readable text. The loaded value must also equal the
// original, so the stored form and the loader are checked together.
template <class T>
void expectBytes(const T &value, const QByteArray &expected)
{
    const QByteArray bytes = storeValue(value);
    EXPECT_EQ(bytes.toHex(), expected.toHex());
    EXPECT_EQ(loadValue<T>(bytes), value);
}

} // namespace

TEST(Archive, FixedWidthTypesHaveTheirStoredForm)
{
    // Fixed-width values are little-endian: -2 as int32 is 0xFFFFFFFE, stored low byte first as fe
    // ff ff ff. Rect, Point and Size store their members as consecutive 32-bit integers.
    expectBytes<int32_t>(-2, hex("feffffff"));
    expectBytes<uint32_t>(0x12345678, hex("78563412"));
    expectBytes<uint16_t>(0xBEEF, hex("efbe"));
    expectBytes<uint8_t>(7, hex("07"));
    expectBytes<bool>(true, hex("01"));
    expectBytes(Rect{1, -1, 3, 4}, hex("01000000ffffffff0300000004000000"));
    expectBytes(Point{5, 6}, hex("0500000006000000"));
    expectBytes(Size{7, 8}, hex("0700000008000000"));
    expectBytes<uint64_t>(0x0102030405060708ull, hex("0807060504030201"));
    // Lists start with a 16-bit count: WordArray{1, 0xFFFF} is 02 00, then 01 00 and ff ff.
    // ULongList elements are 32 bits each, and QStringList elements are length-prefixed strings,
    // so "bc" is 02 62 63.
    expectBytes(WordArray{1, 0xFFFF}, hex("02000100ffff"));
    expectBytes(ULongList{1, 2}, hex("02000100000002000000"));
    expectBytes(QStringList{"a", "bc"}, hex("02000161026263"));
    // Any non-zero byte reads as true.
    EXPECT_TRUE(loadValue<bool>(hex("7f")));
}

TEST(Archive, StringLengthPrefixesAtEveryBoundary)
{
    struct Case {
        int length;
        QByteArray prefix;
    };
    const Case cases[] = {
        {0, hex("00")},
        {254, hex("fe")},
        {255, hex("ffff00")},
        {65533, hex("fffdff")},
        {65534, hex("ffffffFEFF0000")},
        {65535, hex("ffffffFFFF0000")},
        {70000, hex("ffffff70110100")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        const QString text(c.length, QLatin1Char('x'));
        const QByteArray bytes = storeValue(text);
        EXPECT_EQ(bytes.left(c.prefix.size()).toHex(), c.prefix.toHex());
        // The total is the prefix plus one byte per 'x', so ASCII text takes one byte per
        // character and nothing follows it.
        EXPECT_EQ(bytes.size(), c.prefix.size() + c.length);
        EXPECT_EQ(loadValue<QString>(bytes), text);
    }
}

TEST(Archive, StringsAreUtf8AndWideStringsAreRead)
{
    // ř and á take two UTF-8 bytes each, so these six characters get the length 08.
    expectBytes(QStringLiteral("Dvořák"), hex("0844766fc599c3a16b"));
    // 255, then 65534 announces 16-bit characters with their own length prefix.
    EXPECT_EQ(loadValue<QString>(hex("fffeff03" "4800e9002100")), QStringLiteral("Hé!"));
}

TEST(Archive, CountsSwitchToThirtyTwoBitsAt65535)
{
    for (uint32_t count : {65534u, 65535u}) {
        SCOPED_TRACE(count);
        WordArray words(count, 3);
        const QByteArray bytes = storeValue(words);
        const QByteArray prefix = count < 65535 ? hex("feff") : hex("ffffffff0000");
        EXPECT_EQ(bytes.left(prefix.size()).toHex(), prefix.toHex());
        EXPECT_EQ(loadValue<WordArray>(bytes), words);
    }
}

TEST(Archive, ShortOrDamagedDataThrowsWithoutHugeAllocations)
{
    // Each claims more data than there is; reading must fail at the end of the data.
    const QByteArray cases[] = {
        hex("ffffffffffffff7f"),    // a string of 2 GB
        hex("ffffff0000ff"),        // a 16-bit count of 65535 escapes to a 32-bit count, cut short
        hex("0500"),                // a five-element list with no elements
    };
    // The string's length comes through the ff, ff ff, 32-bit escape as 0x7FFFFFFF with nothing
    // after it. Each case must stop with ArchiveError once the data runs out.
    EXPECT_THROW(loadValue<QString>(cases[0]), ArchiveError);
    EXPECT_THROW(loadValue<WordArray>(cases[1]), ArchiveError);
    EXPECT_THROW(loadValue<ULongList>(cases[2]), ArchiveError);
    // A byte buffer's size is a plain 32-bit value: 0x7FFFFFFF here, followed by a single byte.
    EXPECT_THROW(loadValue<CSmartBuffer>(hex("ffffff7f01")), ArchiveError);
}

TEST(Archive, ByteBufferRoundTrip)
{
    CSmartBuffer buffer(3);
    buffer.data()[0] = 1;
    buffer.data()[1] = 2;
    buffer.data()[2] = 0xFF;
    const QByteArray bytes = storeValue(buffer);
    // Unlike a list count, a byte buffer's size takes four bytes even for 3, and the raw bytes
    // follow unchanged.
    EXPECT_EQ(bytes.toHex(), hex("030000000102ff").toHex());
    CSmartBuffer loaded = loadValue<CSmartBuffer>(bytes);
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(loaded.data()), 3), QByteArray("\x01\x02\xff", 3));
    // A size of zero loads as an empty buffer without an error.
    EXPECT_TRUE(loadValue<CSmartBuffer>(hex("00000000")).isEmpty());
}

namespace {
// Maps field rows to the keywords preset trees store in their place; rowOf is its inverse.
// Anything unknown gives an empty keyword or row 0.
QString keywordOf(int row)
{
    return row == 3 ? QStringLiteral("artist") : row == 4 ? QStringLiteral("album") : QString();
}
int rowOf(const QString &keyword)
{
    return keyword == QLatin1String("artist") ? 3 : keyword == QLatin1String("album") ? 4 : 0;
}
} // namespace

TEST(Preset, TreeStoresDepthFirstWithAttributeKeywords)
{
    // Set before storing, so that the child's field 4 is written as "album" through keywordOf and
    // read back as 4 through rowOf.
    Presets::SetFieldKeywords({&keywordOf, &rowOf});
    Presets::PPtr root, child, grandchild;
    Presets::CreatePreset(root, 0, 0, "", 0, "Root", "");
    Presets::CreatePreset(child, 1, 2, "<artist>", 4, "Set", "c");
    Presets::CreatePreset(grandchild, 4, 0x100, "", 0, "G", "");
    child->m_children.append(grandchild);
    root->m_children.append(child);

    const QByteArray bytes = storeToBytes([&](Archive &ar) { root->Serialize(ar); });
    // Depth first, each node stores four length-prefixed strings: name, comment, expression and
    // its field's keyword (Root's field 0 has none and stores 00). Then come three 32-bit values:
    // CreatePreset's first number, the flags and the child count. Its children follow.
    const QByteArray expected = hex("04526f6f74" "00" "00" "00" "00000000" "00000000" "01000000"
                                    "03536574" "0163" "083c6172746973743e" "05616c62756d"
                                    "01000000" "02000000" "01000000"
                                    "0147" "00" "00" "00" "04000000" "00010000" "00000000");
    EXPECT_EQ(bytes.toHex(), expected.toHex());

    Presets::PPtr loaded(new Presets::Preset);
    MemoryStream stream(bytes);
    Archive ar(stream, Archive::Mode::Load);
    loaded->Serialize(ar);
    ASSERT_EQ(loaded->m_children.size(), 1);
    const Presets::Preset &set = *loaded->m_children[0];
    EXPECT_EQ(set.m_expression, QStringLiteral("<artist>"));
    EXPECT_EQ(set.m_field, 4);
    EXPECT_EQ(set.m_flags, 2u);
    ASSERT_EQ(set.m_children.size(), 1);
    EXPECT_EQ(set.m_children[0]->m_flags, 0x100u);

    const QString name = QStringLiteral("G");
    // FindPreset searches below the root: by 4 with flags 0x100, or by 4 with flags 0 and a name.
    // Flags 0x80 or the name "H" match nothing and give an empty pointer.
    EXPECT_EQ(Presets::FindPreset(loaded, 4, 0x100).get(), set.m_children[0].get());
    EXPECT_EQ(Presets::FindPreset(loaded, 4, 0, &name).get(), set.m_children[0].get());
    EXPECT_TRUE(Presets::FindPreset(loaded, 4, 0x80).isEmpty());
    const QString other = QStringLiteral("H");
    EXPECT_TRUE(Presets::FindPreset(loaded, 4, 0, &other).isEmpty());
}

TEST(Preset, DamagedTreesFailCleanly)
{
    // A node claiming 2 billion children, and a chain nested past any real tree.
    const QByteArray hugeCount = hex("00000000" "00000000" "00000000" "ffffff7f");
    // hugeCount is four empty strings and two zero values, then a child count of 0x7FFFFFFF with
    // no children after it.
    MemoryStream stream(hugeCount);
    Archive ar(stream, Archive::Mode::Load);
    Presets::Preset node;
    EXPECT_THROW(node.Serialize(ar), ArchiveError);

    QByteArray deep;
    // Each repeat is a node claiming one child, so the copies nest 1000 deep and the last child
    // never comes; either way the load must end in ArchiveError.
    for (int i = 0; i < 1000; ++i)
        deep += hex("00000000" "00000000" "00000000" "01000000");
    MemoryStream deepStream(deep);
    Archive deepAr(deepStream, Archive::Mode::Load);
    EXPECT_THROW(node.Serialize(deepAr), ArchiveError);
}

TEST(CreateVar, EveryCodeGivesItsTypeAndOthersNone)
{
    // Every code from 1 to 15 must give a variable of that type with storage behind GetValuePtr; 0
    // and 16 give nothing.
    for (uint32_t code = 1; code <= 15; ++code) {
        SCOPED_TRACE(code);
        auto var = CreateVar(code);
        ASSERT_FALSE(var.isEmpty());
        EXPECT_EQ(var->GetType(), code);
        EXPECT_NE(var->GetValuePtr(), nullptr);
    }
    EXPECT_TRUE(CreateVar(0).isEmpty());
    EXPECT_TRUE(CreateVar(16).isEmpty());
    EXPECT_EQ(CreateVar(0x105)->GetType(), 5); // only the low 8 bits count
}
