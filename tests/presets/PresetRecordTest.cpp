/*
 * Checks the binary record of a preset tree: store serializes a tree through an Archive into
 * bytes, and load reads bytes back into a new Preset. The results are compared with a hand-built
 * byte fixture and sent through a real settings file. The tests also feed truncated and
 * bit-flipped data, and trees too deep or too wide to load. The fixture installs a keyword table
 * before each test and clears it after, so a field row is stored only when it has a keyword: here
 * row 2 is "title" and row 3 is "artist".
 */
#include "TempDir.h"
#include "presets/PresetTrees.h"
#include "settings/Archive.h"
#include "settings/MemoryStream.h"
#include "settings/SettingsFile.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Presets;
using Settings::Archive;
using Settings::ArchiveError;

namespace {

QString keywordOf(int row)
{
    // Rows 2 and 3 map to keywords and every other row maps to an empty string; rowOf is the
    // inverse and gives 0 for unknown words.
    return row == 2 ? QStringLiteral("title") : row == 3 ? QStringLiteral("artist") : QString();
}

int rowOf(const QString &keyword)
{
    return keyword == QLatin1String("title") ? 2 : keyword == QLatin1String("artist") ? 3 : 0;
}

class PresetRecord : public ::testing::Test {
protected:
    void SetUp() override { SetFieldKeywords({&keywordOf, &rowOf}); }
    void TearDown() override { SetFieldKeywords({}); }
};

QByteArray store(const PPtr &tree)
{
    return storeToBytes([&](Archive &ar) { tree->Serialize(ar); });
}

PPtr load(const QByteArray &bytes)
{
    // Serialize fills this new node in place; an ArchiveError thrown on bad data passes to the
    // caller.
    PPtr tree(new Preset);
    MemoryStream stream(bytes);
    Archive ar(stream, Archive::Mode::Load);
    tree->Serialize(ar);
    return tree;
}

QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(PLINTOR_TEST_DATA_DIR "/") + QLatin1String(name));
    // If the file cannot be opened the result is empty, and callers assert it is not empty, so the
    // test stops instead of comparing nothing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The tree the byte fixture describes, made through the tree functions.
PPtr smallTree()
{
    // The fields 3 and 2 below are the keyword rows "artist" and "title", and the macro name
    // carries a non-ASCII character, so the fixture covers keywords and multi-byte text.
    const PPtr root = CreatePreset(TypePresetsRoot, FlagFixed, "", 0, "Presets & Macros", "");
    const PPtr macros = root->AddChild(TypeFolder, "Macros", "", 0, "", KeyMacros | FlagFixed);
    const PPtr tidy =
        macros->AddChild(TypeMacro, QStringLiteral("Tidy É"), "", 0, "", FlagBuiltIn | FlagNoConfirmation);
    tidy->AddChild(TypeSetAttribute, "", "<artist#up>", 3, "", 0);
    const PPtr rock = tidy->AddChild(TypeIf, "Rock or pop", "Rock\r\nPop", 2, "", IfContains);
    rock->AddChild(TypeUtility, "", "", 0, "", UtilityStopMacro);
    tidy->AddChild(TypeUtility, "", "", 0, "saved last", FlagCommentedOut);
    return root;
}

TEST_F(PresetRecord, SmallTreeMatchesTheHandBuiltBytes)
{
    const QByteArray expected = fixture("preset-record.bin");
    ASSERT_FALSE(expected.isEmpty());
    // Checked both ways: the built tree stores as the fixture, and the fixture loads and stores
    // again unchanged.
    EXPECT_EQ(store(smallTree()).toHex(), expected.toHex());
    EXPECT_EQ(store(load(expected)).toHex(), expected.toHex());
}

// Every kind of node, and texts whose byte lengths sit on each side of the length prefix's
// three forms, through a real settings file.
TEST_F(PresetRecord, EveryKindAndLengthSurvivesTheSettingsFile)
{
    const uint32_t types[] = {TypeSetAttribute,     TypeParseAttribute, TypeUtility,     TypeFolderBookmark,
                              TypePlaylistBookmark, TypeCopyTo,         TypeMoveTo,      TypeMarker,
                              TypeOutput,           TypeForm,           TypeGenerator,   TypeFindReplace,
                              TypeRipper,           TypeConverter,      TypeMacro,       TypeIf,
                              TypeFavoriteGroup,    TypeFolder,         TypePresetsRoot, TypeFavoritesRoot};
    // Lengths are used in turn, one per node; for example node 5 gets 0xFFFE, made of 0xFFFC 'a'
    // characters plus "é", which is two bytes in UTF-8.
    const int lengths[] = {0, 1, 254, 255, 0xFFFD, 0xFFFE, 0xFFFF};
    const PPtr root = CreatePreset(TypePresetsRoot, FlagFixed, "", 0, "Presets & Macros", "");
    PPtr parent = root;
    int i = 0;
    for (uint32_t type : types) {
        const int n = lengths[i % std::size(lengths)];
        // A two-byte character at the end: the prefix counts bytes, not characters.
        const QString text =
            QString(n >= 2 ? n - 2 : n, QLatin1Char('a')) + (n >= 2 ? QStringLiteral("é") : "");
        // The field cycles 0 to 3, the comment takes the length three places further on, and the
        // flags are a single bit that moves one place per node; node 5 gets field 1, a comment of
        // length 1 and 0x80000000 >> 5.
        const PPtr child = parent->AddChild(type, QStringLiteral("node %1").arg(i), text, i % 4,
                                            QString(lengths[(i + 3) % std::size(lengths)], QLatin1Char('c')),
                                            0x80000000u >> (i % 32));
        ASSERT_EQ(child->m_expression.toUtf8().size(), n);
        if (type == TypeMacro || type == TypeFolder)
            parent = child; // nest a few levels
        ++i;
    }
    const QByteArray before = store(root);

    TempDir dir;
    // An int setting is saved beside the tree so the test also shows that settings stored after
    // the tree are still read back correctly.
    Settings::CVarMap settings;
    *settings.GetById<PPtr>(kPresetsRootSetting) = root;
    *settings.GetById<int32_t>(7) = 42;
    ASSERT_TRUE(Settings::SaveFile(settings, dir.path("Settings.dat")));
    Settings::CVarMap loaded;
    ASSERT_TRUE(Settings::LoadFile(loaded, dir.path("Settings.dat")));
    const PPtr back = *loaded.GetById<PPtr>(kPresetsRootSetting);
    EXPECT_EQ(store(back), before); // byte for byte
    EXPECT_EQ(*loaded.GetById<int32_t>(7), 42);
    const QString name = QStringLiteral("node 5");
    // Node 5 is types[5], TypeCopyTo, with an expression of 0xFFFE bytes and field 5 % 4 = 1.
    const PPtr five = FindPreset(back, TypeCopyTo, 0, &name);
    ASSERT_TRUE(five);
    EXPECT_EQ(five->m_expression.toUtf8().size(), 0xFFFE);
    EXPECT_EQ(five->m_field, 0); // row 1 has no keyword here: stored as none
}

TEST_F(PresetRecord, LoadingNamesDuplicatesAndReplacesWhatCannotBeStored)
{
    const PPtr root = CreatePreset(TypeFolder, 0, "", 0, "R", "");
    // The children are a named node, a null pointer, and a second node with the same name whose
    // field 24 has no keyword.
    root->m_children << CreatePreset(TypeSetAttribute, 0, "x", 2, "A", "") << PPtr()
                     << CreatePreset(TypeSetAttribute, 0, "y", 24, "A", "");
    const PPtr back = load(store(root));
    ASSERT_EQ(back->m_children.size(), 3);
    EXPECT_EQ(back->m_children[0]->m_name, QStringLiteral("A"));
    EXPECT_EQ(back->m_children[0]->m_field, 2);
    // The null child is written so that it loads as an output node carrying an error text.
    const Preset &error = *back->m_children[1];
    EXPECT_EQ(error.m_type, uint32_t(TypeOutput));
    EXPECT_EQ(error.m_expression, QStringLiteral("Unknown Error"));
    EXPECT_TRUE(error.m_children.isEmpty());
    // The duplicate name is numbered on load, as InsertChild numbers it.
    EXPECT_EQ(back->m_children[2]->m_name, QStringLiteral("A (2)"));
    EXPECT_EQ(back->m_children[2]->m_field, 0); // a row without a keyword loads as none
}

TEST_F(PresetRecord, DamagedRecordsNeverCrash)
{
    const QByteArray good = fixture("preset-record.bin");
    ASSERT_FALSE(good.isEmpty());
    int loadedCut = 0;
    // Every strict prefix of the fixture, from empty to one byte short, must throw.
    for (qsizetype n = 0; n < good.size(); ++n) {
        try {
            load(good.left(n));
            ++loadedCut;
        } catch (const ArchiveError &) {
        }
    }
    EXPECT_EQ(loadedCut, 0); // every cut ends inside a record the counts still expect
    for (qsizetype at = 0; at < good.size(); ++at) {
        // Three bits of every byte are flipped one at a time; loading may throw an ArchiveError,
        // but it must not fail in any other way.
        for (int bit : {0, 3, 7}) {
            QByteArray flipped = good;
            flipped[at] = char(flipped[at] ^ (1 << bit));
            try {
                const PPtr tree = load(flipped);
                ASSERT_LE(tree->m_children.size(), 100000); // whatever loaded is a tree
            } catch (const ArchiveError &) {
            }
        }
    }
    // A negative child count means none; a huge one fails at the end of the data.
    const QByteArray none = QByteArray::fromHex("000000000000000000000000ffffffff");
    EXPECT_TRUE(load(none)->m_children.isEmpty());
    EXPECT_THROW(load(QByteArray::fromHex("000000000000000000000000ffffff7f")), ArchiveError);
}

// Records of nodes with no texts, by hand: a chain `depth` deep, or a root with `width` leaves.
QByteArray bareTree(int depth, int width)
{
    return storeToBytes([&](Archive &ar) {
        // Each record is four zero bytes, the type as an I32, a U32 zero, and the child count. The
        // nodes follow one another depth first, so a parent's record is followed by its children.
        const auto record = [&ar](int32_t count) {
            for (int i = 0; i < 4; ++i)
                ar.writeU8(0);
            ar.writeI32(TypeFolder);
            ar.writeU32(0);
            ar.writeI32(count);
        };
        for (int i = 0; i < depth; ++i)
            record(i + 1 < depth ? 1 : width);
        for (int i = 0; i < width; ++i)
            record(0);
    });
}

TEST_F(PresetRecord, OversizedTreesAreSetAsideAndTheRestLoads)
{
    struct Case {
        const char *name;
        int depth, width;
        bool setAside;
    };
    const Case cases[] = {
        {"deep but within bounds", 200, 1, false},
        {"deeper than any real tree", 300, 1, true},
        {"too many nodes", 1, 100001, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A settings archive: the tree as setting 4001, then an int setting after it.
        QByteArray bytes = storeToBytes([](Archive &ar) {
            ar.writeCount(2);
            ar.writeU32(kPresetsRootSetting);
            ar.writeU8(Settings::TypePreset);
        });
        bytes += bareTree(c.depth, c.width);
        bytes += storeToBytes([](Archive &ar) {
            ar.writeU32(7);
            ar.writeU8(Settings::TypeInt);
            ar.writeI32(42);
        });
        Settings::RootPtr settings(new Settings::CVarMap);
        MemoryStream stream(bytes);
        Archive ar(stream, Archive::Mode::Load);
        ASSERT_NO_THROW(settings->Serialize(ar));
        EXPECT_EQ(*settings->GetById<int32_t>(7), 42);
        const PPtr root = *settings->GetById<PPtr>(kPresetsRootSetting);
        // A tree that is set aside comes back as an empty node of type 0, yet the setting after it
        // is still read, so the reader stays at the right place in the stream.
        EXPECT_EQ(root->m_children.isEmpty(), c.setAside);
        EXPECT_EQ(root->m_type, c.setAside ? 0u : uint32_t(TypeFolder));
        if (c.setAside) {
            // The trees start afresh rather than from half a tree.
            PresetTrees trees(settings);
            EXPECT_EQ(trees.presetsRoot()->m_type, uint32_t(TypePresetsRoot));
            EXPECT_EQ(trees.presetsRoot()->m_children.size(), 5);
        }
    }
}

} // namespace
