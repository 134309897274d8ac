/*
 * Tests the settings file on disk. SaveFile writes a 15-byte header (a seven-byte signature, a
 * 32-bit version field and a 32-bit key), followed by the zlib-compressed archive, each byte XORed
 * with a key byte chosen by its file offset, and keeps a backup copy. LoadFile reads one file, and
 * LoadSettings falls back from the main file to the backup. The tests cover round trips of every
 * type, the layout through an independent decode, random header bits, damaged files, a failed save
 * and how duplicate or unknown entries load.
 */
#include "settings/SettingsFile.h"
#include "MemoryStream.h"
#include "TempDir.h"
#include "settings/VarMap.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <zlib.h>

using namespace Settings;

namespace {

// Creates or replaces the entry with T's type code and returns a reference into its storage, so
// assigning to the result sets the setting.
template <class T> T &valueOf(CVarMap &root, uint32_t id)
{
    return *static_cast<T *>(root.SetVar(id, TypeCodeOf<T>::value)->GetValuePtr());
}

// Gives null when the id is missing or holds another type; callers that dereference the result
// rely on both matching.
template <class T> const T *find(const CVarMap &root, uint32_t id)
{
    VarPtr var = root.GetVar(id);
    if (!var || var->GetType() != TypeCodeOf<T>::value)
        return nullptr;
    return static_cast<const T *>(var->GetValuePtr());
}

// One setting of every type, with values that catch byte-order and width mistakes.
void fillEveryType(CVarMap &root)
{
    valueOf<int32_t>(root, 1) = -123456;
    valueOf<uint32_t>(root, 2) = 0xDEADBEEF;
    valueOf<uint16_t>(root, 3) = 0xABCD;
    valueOf<uint8_t>(root, 4) = 0xEE;
    valueOf<bool>(root, 5) = true;
    // Backslashes, a dash outside ASCII and CJK characters make the UTF-8 string form carry
    // multi-byte text.
    valueOf<QString>(root, 6) = QStringLiteral("C:\\Music\\Dvořák – 日本");
    valueOf<Rect>(root, 7) = Rect{-10, 20, 300, 400};
    valueOf<QStringList>(root, 8) = {"one", "", "три"};
    valueOf<WordArray>(root, 9) = {1, 2, 65535};
    valueOf<ULongList>(root, 10) = {0, 0xFFFFFFFF};
    // The new preset entry already holds a root node, which is renamed here and given one child.
    Presets::PPtr &tree = valueOf<Presets::PPtr>(root, 11);
    Presets::PPtr child;
    Presets::CreatePreset(child, 4, 0x40, "", 0, "Strip", "removes tags");
    tree->m_name = QStringLiteral("Presets & Macros");
    tree->m_children.append(child);
    valueOf<Point>(root, 12) = Point{-5, 6};
    valueOf<Size>(root, 13) = Size{640, 480};
    valueOf<uint64_t>(root, 14) = 0x0123456789ABCDEFull;
    CSmartBuffer &buffer = valueOf<CSmartBuffer>(root, 15);
    buffer.Allocate(3);
    buffer.data()[0] = 0;
    buffer.data()[1] = 0x7F;
    buffer.data()[2] = 0xFF;
}

void expectEveryType(const CVarMap &root)
{
    // Exactly 15 entries: none lost and none added by loading.
    ASSERT_EQ(root.snapshot().size(), 15u);
    EXPECT_EQ(*find<int32_t>(root, 1), -123456);
    EXPECT_EQ(*find<uint32_t>(root, 2), 0xDEADBEEF);
    EXPECT_EQ(*find<uint16_t>(root, 3), 0xABCD);
    EXPECT_EQ(*find<uint8_t>(root, 4), 0xEE);
    EXPECT_TRUE(*find<bool>(root, 5));
    EXPECT_EQ(*find<QString>(root, 6), QStringLiteral("C:\\Music\\Dvořák – 日本"));
    EXPECT_EQ(*find<Rect>(root, 7), (Rect{-10, 20, 300, 400}));
    EXPECT_EQ(*find<QStringList>(root, 8), (QStringList{"one", "", "три"}));
    EXPECT_EQ(*find<WordArray>(root, 9), (WordArray{1, 2, 65535}));
    EXPECT_EQ(*find<ULongList>(root, 10), (ULongList{0, 0xFFFFFFFF}));
    const Presets::PPtr &tree = *find<Presets::PPtr>(root, 11);
    EXPECT_EQ(tree->m_name, QStringLiteral("Presets & Macros"));
    ASSERT_EQ(tree->m_children.size(), 1);
    EXPECT_EQ(tree->m_children[0]->m_comment, QStringLiteral("removes tags"));
    EXPECT_EQ(tree->m_children[0]->m_flags, 0x40u);
    EXPECT_EQ(*find<Point>(root, 12), (Point{-5, 6}));
    EXPECT_EQ(*find<Size>(root, 13), (Size{640, 480}));
    EXPECT_EQ(*find<uint64_t>(root, 14), 0x0123456789ABCDEFull);
    const CSmartBuffer &buffer = *find<CSmartBuffer>(root, 15);
    ASSERT_EQ(buffer.size(), 3u);
    EXPECT_EQ(buffer.data()[1], 0x7F);
    EXPECT_EQ(buffer.data()[2], 0xFF);
}

// An independent reader built from the byte layout alone: header fields, then the stream
// unscrambled by file offset and inflated.
struct Decoded {
    QByteArray signature;
    uint32_t versionField = 0;
    uint32_t key = 0;
    QByteArray archive;
    bool ok = false;
};

// Gives ok false and empty fields for fewer than 15 bytes. Stream byte i sits at file offset 15 +
// i and is XORed with file[11 + (15 + i) % 4]: offset 15 uses file[14], offset 16 uses file[11].
// Output is capped at 1 MiB, and a larger archive makes uncompress fail, so ok is false.
Decoded decode(const QByteArray &file)
{
    Decoded d;
    if (file.size() < 15)
        return d;
    d.signature = file.left(7);
    d.versionField = qFromLittleEndian<uint32_t>(file.constData() + 7);
    d.key = qFromLittleEndian<uint32_t>(file.constData() + 11);
    QByteArray stream = file.mid(15);
    for (qsizetype i = 0; i < stream.size(); ++i)
        stream[i] = char(uchar(stream[i]) ^ uchar(file[11 + (15 + i) % 4]));
    uLongf size = 1 << 20;
    QByteArray out(static_cast<qsizetype>(size), 0);
    d.ok = uncompress(reinterpret_cast<Bytef *>(out.data()), &size,
                      reinterpret_cast<const Bytef *>(stream.constData()), stream.size()) == Z_OK;
    out.resize(static_cast<qsizetype>(size));
    d.archive = out;
    return d;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(SettingsFile, EveryTypeRoundTripsThroughTheFile)
{
    TempDir dir;
    const QString path = dir.path("deep/folder/Settings.dat"); // the folders are made
    CVarMap root;
    fillEveryType(root);
    ASSERT_TRUE(SaveFile(root, path));
    CVarMap loaded;
    ASSERT_TRUE(LoadFile(loaded, path));
    expectEveryType(loaded);
    EXPECT_EQ(loaded.m_formatVersion, 1u);
    EXPECT_EQ(readAll(BackupPathOf(path)), readAll(path)); // the backup copies the good save
}

TEST(SettingsFile, HeaderAndStreamFollowTheByteLayout)
{
    TempDir dir;
    const QString path = dir.path("Settings.dat");
    CVarMap root;
    valueOf<int32_t>(root, 1012) = 3;
    ASSERT_TRUE(SaveFile(root, path));
    const Decoded d = decode(readAll(path));
    EXPECT_EQ(d.signature, QByteArray("Plintor"));
    // Bits 13 to 20 of the version field hold the format version 1, the bits above must be zero,
    // and the key must stay below 32768.
    EXPECT_EQ((d.versionField >> 13) & 0xFF, 1u);
    EXPECT_EQ(d.versionField >> 21, 0u);
    EXPECT_LT(d.key, 32768u);
    ASSERT_TRUE(d.ok);
    // count 1; id 1012; type 1; value 3
    EXPECT_EQ(d.archive.toHex(), QByteArray("0100"
                                            "f4030000"
                                            "01"
                                            "03000000"));
    // zlib level 1 announces itself in the header's second byte
    QByteArray first = readAll(path).mid(15, 2);
    // Unscrambles the two zlib header bytes by hand: offset 15 uses key byte 11 + 15 % 4 = 14,
    // offset 16 uses 11 + 16 % 4 = 11.
    first[0] = char(uchar(first[0]) ^ uchar(readAll(path)[11 + 15 % 4]));
    first[1] = char(uchar(first[1]) ^ uchar(readAll(path)[11 + 16 % 4]));
    EXPECT_EQ(uchar(first[0]), 0x78);
    EXPECT_EQ(uchar(first[1]), 0x01);
}

TEST(SettingsFile, TwoSavesDifferFromOffsetSevenAndLoadEqual)
{
    TempDir dir;
    CVarMap root;
    fillEveryType(root);
    QByteArray a, b;
    // a and b start empty, so their eight bytes at offset 7 compare equal and the loop runs at
    // least once. It saves again, up to five times in all, while both header fields happen to
    // match.
    for (int attempt = 0; attempt < 5 && a.mid(7, 8) == b.mid(7, 8); ++attempt) {
        ASSERT_TRUE(SaveFile(root, dir.path("a.dat")));
        ASSERT_TRUE(SaveFile(root, dir.path("b.dat")));
        a = readAll(dir.path("a.dat"));
        b = readAll(dir.path("b.dat"));
    }
    EXPECT_EQ(a.left(7), b.left(7));
    EXPECT_NE(a.mid(7, 8), b.mid(7, 8)); // fresh random version bits and key
    // Despite different version bits and keys, both files unscramble and inflate to the same
    // archive.
    EXPECT_EQ(decode(a).archive, decode(b).archive);
    CVarMap la, lb;
    ASSERT_TRUE(LoadFile(la, dir.path("a.dat")));
    ASSERT_TRUE(LoadFile(lb, dir.path("b.dat")));
    expectEveryType(la);
    expectEveryType(lb);
}

TEST(SettingsFile, OtherRandomVersionBitsLoadTheSame)
{
    TempDir dir;
    CVarMap root;
    valueOf<bool>(root, 5) = true;
    ASSERT_TRUE(SaveFile(root, dir.path("s.dat")));
    QByteArray bytes = readAll(dir.path("s.dat"));
    const uint32_t field = qFromLittleEndian<uint32_t>(bytes.constData() + 7);
    // Replaces the low 13 bits with 0x1ABC and keeps bits 13 and up, so the format version still
    // reads as 1.
    qToLittleEndian<uint32_t>((field & ~0x1FFFu) | 0x1ABC, bytes.data() + 7);
    dir.write("s.dat", bytes);
    CVarMap loaded;
    ASSERT_TRUE(LoadFile(loaded, dir.path("s.dat")));
    EXPECT_EQ(loaded.m_formatVersion, 1u);
    EXPECT_TRUE(*find<bool>(loaded, 5));
}

TEST(SettingsFile, DamagedMainFileFallsBackToTheBackup)
{
    TempDir dir;
    const QString path = dir.path("Settings.dat");
    CVarMap root;
    fillEveryType(root);
    ASSERT_TRUE(SaveFile(root, path));
    const QByteArray good = readAll(path);

    struct Case {
        const char *name;
        QByteArray main;
    };
    QByteArray badSignature = good;
    // Each damaged copy below replaces only the main file; the backup from the good save stays on
    // disk.
    badSignature[0] = 'X';
    QByteArray flipped = good;
    flipped[good.size() / 2] = char(flipped[good.size() / 2] ^ 0x55);
    QByteArray wrongChecksum = good; // the stream's last four bytes are its checksum
    wrongChecksum[good.size() - 1] = char(wrongChecksum[good.size() - 1] ^ 0x01);
    const Case cases[] = {
        {"wrong signature", badSignature},
        {"short header", good.left(12)},
        {"truncated inside the stream", good.left(good.size() / 2)},
        {"one byte flipped in the stream", flipped},
        {"empty file", QByteArray()},
        {"the stream's checksum cut off", good.left(good.size() - 4)},
        {"the stream's last byte cut off", good.left(good.size() - 1)},
        {"a wrong checksum", wrongChecksum},
    };
    // For every case LoadFile on the main file must fail, while LoadSettings must report the
    // backup and load it in full.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("Settings.dat", c.main);
        CVarMap probe;
        EXPECT_FALSE(LoadFile(probe, path));
        CVarMap loaded;
        EXPECT_EQ(LoadSettings(loaded, path), LoadedFrom::Backup);
        expectEveryType(loaded);
    }

    // Neither readable: nothing loads, and the next save writes a complete new pair.
    dir.write("Settings.dat", badSignature);
    // Twenty bytes hold a whole header but only five bytes of the stream, so the backup fails too.
    dir.write("Settings.dat.bckup", good.left(20));
    CVarMap empty;
    EXPECT_EQ(LoadSettings(empty, path), LoadedFrom::Neither);
    valueOf<bool>(empty, 1004) = true;
    ASSERT_TRUE(SaveFile(empty, path));
    CVarMap again;
    EXPECT_EQ(LoadSettings(again, path), LoadedFrom::Main);
    EXPECT_TRUE(*find<bool>(again, 1004));
    EXPECT_EQ(readAll(BackupPathOf(path)), readAll(path));
}

TEST(SettingsFile, UnknownTypeCodeFailsWithoutAnEmptyEntry)
{
    TempDir dir;
    const QString path = dir.path("Settings.dat");
    CVarMap root;
    valueOf<int32_t>(root, 1) = 1;
    valueOf<int32_t>(root, 2) = 2;
    ASSERT_TRUE(SaveFile(root, path));
    // Rewrite the archive with the second entry's type code set to 99.
    const QByteArray file = readAll(path);
    Decoded d = decode(file);
    ASSERT_TRUE(d.ok);
    // Offset 15: the 2-byte count, the first entry's 4-byte id, 1-byte type and 4-byte value, then
    // the second entry's 4-byte id.
    const qsizetype secondType = 2 + 9 + 4;
    ASSERT_EQ(uchar(d.archive[secondType]), 1);
    d.archive[secondType] = char(99);
    // Packs the changed archive as a save would: compressed at level 1, XORed with the original
    // key bytes by offset, and behind the original 15-byte header.
    QByteArray packed(compressBound(d.archive.size()), 0);
    uLongf size = packed.size();
    compress2(reinterpret_cast<Bytef *>(packed.data()), &size,
              reinterpret_cast<const Bytef *>(d.archive.constData()), d.archive.size(), 1);
    packed.resize(static_cast<qsizetype>(size));
    for (qsizetype i = 0; i < packed.size(); ++i)
        packed[i] = char(uchar(packed[i]) ^ uchar(file[11 + (15 + i) % 4]));
    dir.write("Settings.dat", file.left(15) + packed);

    CVarMap loaded;
    EXPECT_FALSE(LoadFile(loaded, path));
    EXPECT_EQ(loaded.snapshot().size(), 1u); // what came before the bad entry stays, and nothing empty
    EXPECT_TRUE(SaveFile(loaded, dir.path("after.dat")));
}

TEST(SettingsFile, FailedSaveKeepsTheOldFileAndTheBackup)
{
    TempDir dir;
    const QString path = dir.path("Settings.dat");
    CVarMap root;
    fillEveryType(root);
    ASSERT_TRUE(SaveFile(root, path));
    const QByteArray main = readAll(path);
    const QByteArray backup = readAll(BackupPathOf(path));

    // A preset tree nested beyond what the store accepts makes the save fail half way.
    Presets::PPtr &tree = valueOf<Presets::PPtr>(root, 11);
    // Hangs 400 empty nodes one below another under the existing tree. The failed save must leave
    // the main file and the backup byte for byte as they were.
    Presets::Preset *node = tree.get();
    for (int i = 0; i < 400; ++i) {
        Presets::PPtr child(new Presets::Preset);
        node->m_children.append(child);
        node = child.get();
    }
    EXPECT_FALSE(SaveFile(root, path));
    EXPECT_EQ(readAll(path), main);
    EXPECT_EQ(readAll(BackupPathOf(path)), backup);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2); // no temporary file left
}

TEST(SettingsFile, EmptyMapIsCountZero)
{
    TempDir dir;
    CVarMap root;
    ASSERT_TRUE(SaveFile(root, dir.path("s.dat")));
    // An empty map stores only its 16-bit count.
    EXPECT_EQ(decode(readAll(dir.path("s.dat"))).archive.toHex(), QByteArray("0000"));
    CVarMap loaded;
    EXPECT_TRUE(LoadFile(loaded, dir.path("s.dat")));
    EXPECT_EQ(loaded.snapshot().size(), 0u);
}

TEST(SettingsFile, LaterEntriesReplaceEarlierOnes)
{
    // count 2; id 7 type 1 value 1; id 7 type 5 value true
    MemoryStream stream(QByteArray::fromHex("0200"
                                            "07000000"
                                            "01"
                                            "01000000"
                                            "07000000"
                                            "05"
                                            "01"));
    Archive ar(stream, Archive::Mode::Load);
    CVarMap root;
    // Reads the archive directly, without a file header. The second entry for id 7 replaces the
    // int with a bool instead of adding a second entry.
    root.Serialize(ar);
    ASSERT_EQ(root.snapshot().size(), 1u);
    EXPECT_TRUE(*find<bool>(root, 7));
}
