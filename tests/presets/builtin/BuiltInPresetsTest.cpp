#include "presets/builtin/BuiltInPresets.h"

#include "OperationFakes.h"
#include "TagTestSupport.h"
#include "TempDir.h"
#include "app/UserFolders.h"
#include "expressions/MediaDynamicString.h"
#include "fields/Fields.h"
#include "presets/FindReplaceSettings.h"
#include "presets/PresetTrees.h"
#include "settings/Archive.h"
#include "settings/MemoryStream.h"
#include "settings/SettingsFile.h"
#include "settings/VarMap.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace Presets;

namespace {

QStringList namesOf(const PPtr &parent)
{
    QStringList names;
    for (const PPtr &child : parent->m_children)
        names << child->m_name;
    return names;
}

int countNodes(const PPtr &node)
{
    int n = 1;
    for (const PPtr &child : node->m_children)
        n += countNodes(child);
    return n;
}

void forEachNode(const PPtr &node, const std::function<void(const PPtr &)> &visit)
{
    visit(node);
    for (const PPtr &child : node->m_children)
        forEachNode(child, visit);
}

// The keys and values of a stored tool text, read independently of the writer.
std::map<QString, QString> keysOf(const QString &text)
{
    std::map<QString, QString> keys;
    for (const QString &line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon >= 0)
            keys[line.left(colon)] = line.mid(colon + 1);
    }
    return keys;
}

class BuiltInPresets : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterFieldKeywords();
        RegisterBuiltInPresets();
    }
    void TearDown() override
    {
        SetBuiltInInstaller(nullptr);
        SetFavoritesInstaller(nullptr);
    }
    // The user's folders point into a temporary folder: the favourites make the music folder.
    UserFolders m_folders;
    Settings::RootPtr m_settings{new Settings::CVarMap};
};

TEST_F(BuiltInPresets, FirstRunBuildsTheFoldersInOrderWithTheirContent)
{
    PresetTrees trees(m_settings);
    const PPtr root = trees.presetsRoot();
    ASSERT_TRUE(root);
    EXPECT_EQ(namesOf(root), (QStringList{"Rename Presets", "Parse Filename Presets",
                                          "Edit/Parse Attributes Presets", "Macros", "Other Presets"}));
    const PPtr other = root->m_children.value(4);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->m_flags, 0x6000000u);
    EXPECT_EQ(namesOf(other),
              (QStringList{"Audio Format Converter Presets", "CD Ripper Presets",
                           "Advanced Playlists Generator Presets", "Find And Replace Presets"}));

    struct Case {
        uint32_t type;
        int attribute;
        uint32_t folderFlags;
        int items;
        uint32_t itemType; // 0: any
    };
    const Case cases[] = {
        {TypeSetAttribute, FieldFileName, 0xA000001, 13, TypeSetAttribute},
        {TypeParseAttribute, FieldFileName, 0xA000002, 5, TypeParseAttribute},
        {TypeSetAttribute, 0, 0x2000003, 15, 0},
        {TypeMacro, 0, 0x2010000, 12, TypeMacro},
        {TypeConverter, 0, 0x2008000, 20, TypeConverter},
        {TypeRipper, 0, 0x2004000, 4, TypeRipper},
        {TypeGenerator, 0, 0x2001000, 6, TypeGenerator},
        {TypeFindReplace, 0, 0x2002000, 4, TypeFindReplace},
    };
    for (const Case &c : cases) {
        const PPtr folder = trees.GetCategoryFolder(c.type, c.attribute);
        ASSERT_TRUE(folder);
        SCOPED_TRACE(folder->m_name.toStdString());
        EXPECT_EQ(folder->m_type, uint32_t(TypeFolder));
        EXPECT_EQ(folder->m_flags, c.folderFlags);
        EXPECT_EQ(folder->m_children.size(), c.items);
        for (const PPtr &item : folder->m_children) {
            if (c.itemType) {
                EXPECT_EQ(item->m_type, c.itemType) << item->m_name.toStdString();
            }
        }
    }
    // The macros hold 109 nodes in all, steps included (the two conditions of the Various macro's
    // clearing steps among them); "Do All" has ten top-level steps.
    const PPtr macros = trees.GetCategoryFolder(TypeMacro, 0);
    EXPECT_EQ(countNodes(macros) - 1, 109);
    EXPECT_EQ(macros->m_children.value(0)->m_children.size(), 10);
    // The attribute folder holds Set and Parse presets, two of them Parse.
    int parses = 0;
    for (const PPtr &item : trees.GetCategoryFolder(TypeSetAttribute, 0)->m_children)
        parses += item->m_type == TypeParseAttribute;
    EXPECT_EQ(parses, 2);
}

TEST_F(BuiltInPresets, EveryShippedNodeIsMarkedButNoFolderNorTheFavourite)
{
    ASSERT_FALSE(QFileInfo::exists(m_folders.musicFolder()));
    PresetTrees trees(m_settings);
    int marked = 0;
    forEachNode(trees.presetsRoot(), [&](const PPtr &node) {
        if (node->isContainer()) {
            EXPECT_FALSE(node->m_flags & FlagBuiltIn) << node->m_name.toStdString();
            EXPECT_TRUE(node->m_flags & FlagFixed) << node->m_name.toStdString();
        } else {
            EXPECT_TRUE(node->m_flags & FlagBuiltIn) << node->m_name.toStdString();
            ++marked;
        }
    });
    EXPECT_EQ(marked, 13 + 5 + 15 + 109 + 20 + 4 + 6 + 4);
    EXPECT_FALSE(g_seedingDefaults);

    // "My Music" is the XDG music folder, made when missing, and carries no mark.
    const PPtr favorites = trees.favoritesRoot();
    ASSERT_EQ(favorites->m_children.size(), 1);
    const PPtr music = favorites->m_children[0];
    EXPECT_EQ(music->m_name, QStringLiteral("My Music"));
    EXPECT_EQ(music->m_type, uint32_t(TypeFolderBookmark));
    EXPECT_EQ(music->m_flags, 0u);
    EXPECT_EQ(music->m_field, 0);
    EXPECT_EQ(music->m_expression, m_folders.musicFolder());
    EXPECT_TRUE(QFileInfo(m_folders.musicFolder()).isDir());
}

TEST_F(BuiltInPresets, EveryKeywordResolvesToAnAttributeRow)
{
    PresetTrees trees(m_settings);
    const auto compiles = [](const QString &text, int attribute, bool render, const QString &where) {
        const CMediaDynamicString expression(text, uint8_t(attribute), render);
        // The faults that mean a name or modifier keyword was not known.
        constexpr uint32_t unknown = CMediaDynamicString::DSF_BADATTRIBUTE |
                                     CMediaDynamicString::DSF_BADKEYWORD |
                                     CMediaDynamicString::DSF_BADPARAMETER;
        EXPECT_EQ(expression.GetFlags() & unknown, 0u) << where.toStdString() << ": " << text.toStdString();
    };
    int checked = 0;
    forEachNode(trees.presetsRoot(), [&](const PPtr &node) {
        const QString where = node->m_name.isEmpty() ? QStringLiteral("a step") : node->m_name;
        switch (node->m_type) {
        case TypeSetAttribute:
        case TypeParseAttribute:
            // Set and Parse name their attribute; so does every If but the previous-step one.
            EXPECT_GT(node->m_field, 0) << where.toStdString();
            compiles(node->m_expression, node->m_field, node->m_type == TypeSetAttribute, where);
            ++checked;
            break;
        case TypeOutput:
            compiles(node->m_expression, node->m_field, true, where);
            ++checked;
            break;
        case TypeIf:
            if ((node->m_flags & IfOperatorMask) != IfPreviousStep) {
                EXPECT_GT(node->m_field, 0) << where.toStdString();
            }
            break;
        case TypeForm:
            for (const QString &record : node->m_expression.split(QLatin1Char('\f'), Qt::SkipEmptyParts)) {
                const QStringList parts = record.split(QLatin1Char(' '));
                ASSERT_GE(parts.size(), 3);
                const int row = parts[1].toInt();
                EXPECT_GT(row, 0);
                const QString initial = record.section(QLatin1Char(' '), 2).section(QLatin1Char('\n'), 0, 0);
                // Keywords match exactly: a field's "<Comment>" would be literal text, written over
                // every file's comment when the form is accepted unchanged.
                compiles(initial, row, true, where);
                ++checked;
            }
            break;
        case TypeGenerator: {
            const auto keys = keysOf(node->m_expression);
            for (const char *key : {"exp", "rnm"}) {
                if (keys.count(QLatin1String(key)))
                    compiles(keys.at(QLatin1String(key)), 0, true, where);
            }
            if (keys.count(QStringLiteral("srt"))) {
                EXPECT_GT(FindFieldByKeyword(keys.at(QStringLiteral("srt"))), 0) << where.toStdString();
            }
            ++checked;
            break;
        }
        case TypeFindReplace: {
            const auto keys = keysOf(node->m_expression);
            ASSERT_TRUE(keys.count(QStringLiteral("atrb"))) << where.toStdString();
            for (const QString &keyword : keys.at(QStringLiteral("atrb")).split(QLatin1Char(',')))
                EXPECT_GT(FindFieldByKeyword(keyword), 0) << where.toStdString();
            ++checked;
            break;
        }
        case TypeConverter:
        case TypeRipper: {
            const auto keys = keysOf(node->m_expression);
            if (keys.count(QStringLiteral("exp")))
                compiles(keys.at(QStringLiteral("exp")), FieldFileName, true, where);
            break;
        }
        default:
            break;
        }
    });
    EXPECT_GE(checked, 70); // the walk reached the shipped content
}

TEST_F(BuiltInPresets, ToolPresetsStoreOnlyWhatDiffersFromTheDefaults)
{
    PresetTrees trees(m_settings);
    const auto items = [&](uint32_t type) { return trees.GetCategoryFolder(type, 0)->m_children; };

    const QList<PPtr> generator = items(TypeGenerator);
    ASSERT_EQ(generator.size(), 6);
    for (int i = 0; i < generator.size(); ++i) {
        SCOPED_TRACE(generator[i]->m_name.toStdString());
        const auto keys = keysOf(generator[i]->m_expression);
        EXPECT_EQ(keys.count(QStringLiteral("loc")), i == 0 ? 0u : 1u);
        if (i == 0) {
            EXPECT_EQ(keys.count(QStringLiteral("lct")), 0u);
        } else {
            EXPECT_EQ(keys.count(QStringLiteral("lct")) ? keys.at(QStringLiteral("lct")) : QString(), "1190");
        }
    }
    EXPECT_EQ(keysOf(generator[1]->m_expression)[QStringLiteral("loc")],
              QStringLiteral("DEF:\\Playlists\\By Album\\"));

    for (const PPtr &preset : items(TypeFindReplace)) {
        SCOPED_TRACE(preset->m_name.toStdString());
        const auto keys = keysOf(preset->m_expression);
        EXPECT_EQ(keys.count(QStringLiteral("slon")) ? keys.at(QStringLiteral("slon")) : QString(), "0");
        EXPECT_EQ(keys.count(QStringLiteral("case")), 0u);
    }

    const QList<PPtr> converter = items(TypeConverter);
    ASSERT_EQ(converter.size(), 20);
    for (int i = 0; i < converter.size(); ++i) {
        SCOPED_TRACE(converter[i]->m_name.toStdString());
        const auto keys = keysOf(converter[i]->m_expression);
        EXPECT_TRUE(converter[i]->m_comment.isEmpty());
        if (i < 3) {
            EXPECT_EQ(keys.count(QStringLiteral("mov")), 0u);
            EXPECT_EQ(keys.count(QStringLiteral("exp")), 0u);
        } else {
            EXPECT_EQ(keys.count(QStringLiteral("mov")) ? keys.at(QStringLiteral("mov")) : QString(), "1209");
            ASSERT_EQ(keys.count(QStringLiteral("exp")), 1u);
            EXPECT_TRUE(keys.at(QStringLiteral("exp")).isEmpty());
        }
    }
    EXPECT_EQ(converter[19]->m_name, QStringLiteral("Convert to MP3 - VBR 4/10"));
    EXPECT_EQ(namesOf(trees.GetCategoryFolder(TypeRipper, 0)),
              (QStringList{"Rip to MP3", "Rip to WMA", "Rip to WAV", "Rip to WMA - Lossless"}));
}

// A few shipped texts exactly as the program has always shown them, misspellings included.
TEST_F(BuiltInPresets, ShippedTextsAreVerbatim)
{
    PresetTrees trees(m_settings);
    const PPtr rename = trees.GetCategoryFolder(TypeSetAttribute, FieldFileName);
    const PPtr macros = trees.GetCategoryFolder(TypeMacro, 0);
    const PPtr replace = trees.GetCategoryFolder(TypeFindReplace, 0);
    const PPtr doAll = macros->m_children.value(0);
    const PPtr form = macros->m_children.value(11)->m_children.value(0);
    ASSERT_TRUE(doAll && form);
    struct Case {
        const char *what;
        QString got, want;
    };
    const Case cases[] = {
        {"move preset", rename->m_children[9]->m_expression, "DEF:New\\"},
        {"move comment", rename->m_children[9]->m_comment,
         "A simple move to a sub-folder called '!New' in your defalut folder"},
        {"parent-folder rename", rename->m_children[12]->m_expression, "..\\<folder> - <fn>"},
        {"Do All comment", doAll->m_comment,
         "Apply all suggesstions, Polish and Fix the letter case in basic attributes, and Rename.\r\n"
         "Additional options to test attributes, move, or get lyrics and pictures, can be enabled inside "
         "this macro (See macro definition)."},
        {"sub-macro", doAll->m_children[0]->m_name, "Skip and Mark files with missing basic attributes .."},
        {"genre list", macros->m_children[6]->m_children[0]->m_expression,
         "rock\r\nmetal\r\nblues\r\nPunk\r\ngrunge\r\nalternative\r\nindie"},
        {"form", form->m_expression,
         "1 1 <track>\f1 2 <title>\f1 3 <artist>\f1 4 <album>\f1 6 <year>\f3 5 "
         "<genre>\nRock\nJazz\nBlues\nClassical\nPop\nFolk\nR&B\nRap\nIndie\f1 7 <comment>\f2 8 <fn>\f"},
        // Every "0" goes, so "10" becomes "1": shipped so.
        {"delete 0s", replace->m_children[3]->m_expression, "atrb:track\r\nslon:0\r\nwhat:0\r\n"},
        {"split genres comment", replace->m_children[2]->m_comment,
         "Use this preset to allow your Library Player to store multiple genres seperatly.\nAlso, genres "
         "such as Classic Rock will be stored under Classic rock and Rock"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.want);
    }
    const PPtr generator = trees.GetCategoryFolder(TypeGenerator, 0)->m_children.value(5);
    ASSERT_TRUE(generator);
    EXPECT_EQ(generator->m_name, QStringLiteral("Group songs alphabetically"));
    EXPECT_EQ(generator->m_comment,
              QStringLiteral("Create an M3U playlist for every first letter of the songs and "
                             "place it in folder 'By Letter'."));
    // The flags of "Do All"'s steps as shipped, without the built-in mark.
    QList<uint32_t> flags;
    for (const PPtr &step : doAll->m_children)
        flags << (step->m_flags & ~FlagBuiltIn);
    EXPECT_EQ(flags, (QList<uint32_t>{0x40000000, 0x40000021, 0x40000021, 0x40000000, 0x20, 0, 0x40000000,
                                      0x2, 0xA0, 0x27}));
    EXPECT_EQ(doAll->m_children[4]->m_type, uint32_t(TypeUtility));
    EXPECT_EQ(macros->m_children[5]->m_children[8]->m_flags & ~FlagBuiltIn, 0x85u); // bitrate >= 0
    EXPECT_EQ(macros->m_children[5]->m_children[8]->m_children[0]->m_flags & ~FlagBuiltIn, 9u); // Marker I
}

// The settings file's header and cipher key are random on every save, so the stored content is
// compared: what the first save held, a reload of it stores again unchanged.
TEST_F(BuiltInPresets, SavedTreesReloadAndSaveAgainByteForByte)
{
    const auto contentOf = [](const Settings::CVarMap &root) {
        return storeToBytes([&](Settings::Archive &ar) { root.Store(ar); });
    };
    TempDir dir;
    {
        PresetTrees trees(m_settings);
    }
    ASSERT_TRUE(Settings::SaveFile(*m_settings, dir.path("first.dat")));
    Settings::CVarMap loaded;
    ASSERT_TRUE(Settings::LoadFile(loaded, dir.path("first.dat")));
    ASSERT_TRUE(Settings::SaveFile(loaded, dir.path("second.dat")));
    Settings::CVarMap again;
    ASSERT_TRUE(Settings::LoadFile(again, dir.path("second.dat")));
    const QByteArray first = contentOf(*m_settings);
    EXPECT_GT(first.size(), 10000);
    EXPECT_EQ(contentOf(loaded), first);
    EXPECT_EQ(contentOf(again), first);
    EXPECT_EQ(dir.read("first.dat").size(), dir.read("second.dat").size());
    // The reloaded tree is the shipped one, marks and attribute rows included.
    const PPtr back = *loaded.GetById<PPtr>(kPresetsRootSetting);
    ASSERT_TRUE(back);
    EXPECT_EQ(countNodes(back), countNodes(*m_settings->GetById<PPtr>(kPresetsRootSetting)));
    const QString name = QStringLiteral("Generate Sort attributes");
    const PPtr sort = FindPreset(back, TypeMacro, FlagBuiltIn, &name);
    ASSERT_TRUE(sort);
    EXPECT_EQ(sort->m_children[0]->m_field, FindFieldByKeyword(QStringLiteral("sortartist")));
}

TEST_F(BuiltInPresets, ATreeOfAnOlderVersionKeepsEditsAndGetsTheShippedOnesAgain)
{
    TempDir dir;
    {
        PresetTrees trees(m_settings);
        const PPtr rename = trees.GetCategoryFolder(TypeSetAttribute, FieldFileName);
        rename->m_children[0]->Edit([](Preset &p) { p.m_expression = QStringLiteral("<title>"); });
        rename->AddChild(TypeSetAttribute, "Mine", "<artist>", FieldFileName, "", 0);
        const PPtr macros = trees.GetCategoryFolder(TypeMacro, 0);
        macros->m_name = QStringLiteral("My Macros"); // found by its key all the same
        macros->m_children[1]->m_children[0]->Edit(
            [](Preset &p) { p.m_expression = QStringLiteral("<album>"); });
        *m_settings->GetById<uint32_t>(kLastVersionRunSetting) = 23000;
    }
    ASSERT_TRUE(Settings::SaveFile(*m_settings, dir.path("old.dat")));
    Settings::RootPtr old(new Settings::CVarMap);
    ASSERT_TRUE(Settings::LoadFile(*old, dir.path("old.dat")));

    PresetTrees merged(old);
    const PPtr rename = merged.GetCategoryFolder(TypeSetAttribute, FieldFileName);
    ASSERT_EQ(rename->m_children.size(), 15);
    // The edited preset and the user's own stay in front; the shipped ones follow, the twin of
    // the edited one numbered.
    EXPECT_EQ(rename->m_children[0]->m_expression, QStringLiteral("<title>"));
    EXPECT_FALSE(rename->m_children[0]->m_flags & FlagBuiltIn);
    EXPECT_EQ(rename->m_children[1]->m_name, QStringLiteral("Mine"));
    EXPECT_EQ(rename->m_children[2]->m_name, QStringLiteral("Rename to: Album Artist - 00 - Song Title (2)"));
    EXPECT_TRUE(rename->m_children[2]->m_flags & FlagBuiltIn);
    EXPECT_EQ(rename->m_children[14]->m_name,
              QStringLiteral("Move/Rename to: {up one level}\\{prev. folder name} - {filename}"));

    // A macro with an edited step stays whole and its fresh twin comes after the shipped ones.
    const PPtr macros = merged.GetCategoryFolder(TypeMacro, 0);
    EXPECT_EQ(macros->m_name, QStringLiteral("My Macros"));
    ASSERT_EQ(macros->m_children.size(), 13);
    EXPECT_EQ(macros->m_children[0]->m_name, QStringLiteral("Switch Artist <-> Title"));
    EXPECT_EQ(macros->m_children[0]->m_children.size(), 3);
    EXPECT_FALSE(macros->m_children[0]->m_children[0]->m_flags & FlagBuiltIn);
    EXPECT_EQ(macros->m_children[0]->m_children[0]->m_expression, QStringLiteral("<album>"));
    EXPECT_EQ(macros->m_children[1]->m_name, QStringLiteral("Do All"));
    EXPECT_EQ(macros->m_children[2]->m_name, QStringLiteral("Switch Artist <-> Title (2)"));
    // Nothing else doubled: the tool folders hold their shipped count again.
    EXPECT_EQ(merged.GetCategoryFolder(TypeFindReplace, 0)->m_children.size(), 4);
    EXPECT_EQ(merged.GetCategoryFolder(TypeConverter, 0)->m_children.size(), 20);
    EXPECT_EQ(merged.presetsRoot()->m_children.size(), 5);
}

// A tree saved by this version as an earlier build shipped it, with two macros since mended (the
// form's comment field, the Various macro clearing album and year whatever the step before did):
// a start puts the mended macros in their places, and a macro the user edited stays theirs.
TEST_F(BuiltInPresets, ATreeOfThisVersionGetsMendedMacrosAndKeepsEditedOnes)
{
    TempDir dir;
    QStringList shippedNames;
    {
        PresetTrees trees(m_settings);
        const PPtr macros = trees.GetCategoryFolder(TypeMacro, 0);
        shippedNames = namesOf(macros);
        const PPtr form = macros->m_children.value(11);
        const PPtr various = macros->m_children.value(3);
        ASSERT_TRUE(form && various);
        ASSERT_EQ(form->m_name, QStringLiteral("Prompt form to edit selected files"));
        ASSERT_EQ(various->m_name, QStringLiteral("Make songs appear in a Library under Various/Unknown Album"));
        // Set as the defaults set them: the built-in marks stay.
        form->m_children[0]->m_expression.replace(QStringLiteral("<comment>"), QStringLiteral("<Comment>"));
        various->m_children.clear();
        const std::pair<const char *, const char *> steps[] = {
            {"artist", "<artist|band>"}, {"orgalbum", "<album|orgalbum>"}, {"orgyear", "<year|orgyear>"},
            {"band", "Various"},         {"album", ""},                    {"year", ""}};
        for (const auto &[keyword, expression] : steps)
            various->m_children.append(CreatePreset(TypeSetAttribute, FlagBuiltIn, QLatin1String(expression),
                                                    FindFieldByKeyword(QLatin1String(keyword)), QString(), QString()));
        macros->m_children[1]->m_children[0]->Edit([](Preset &p) { p.m_expression = QStringLiteral("<album>"); });
        *m_settings->GetById<uint32_t>(kLastVersionRunSetting) = kFirstMergedVersion;
    }
    ASSERT_TRUE(Settings::SaveFile(*m_settings, dir.path("saved.dat")));
    Settings::RootPtr saved(new Settings::CVarMap);
    ASSERT_TRUE(Settings::LoadFile(*saved, dir.path("saved.dat")));

    PresetTrees again(saved);
    const PPtr macros = again.GetCategoryFolder(TypeMacro, 0);
    EXPECT_EQ(namesOf(macros), shippedNames); // in their places, nothing doubled
    const PPtr form = macros->m_children.value(11);
    ASSERT_TRUE(form && !form->m_children.isEmpty());
    EXPECT_TRUE(form->m_children[0]->m_expression.contains(QStringLiteral("1 7 <comment>\f")))
        << qPrintable(form->m_children[0]->m_expression);
    EXPECT_TRUE(form->m_flags & FlagBuiltIn);
    const PPtr various = macros->m_children.value(3);
    ASSERT_TRUE(various);
    const auto conditional = std::count_if(various->m_children.begin(), various->m_children.end(), [](const PPtr &p) {
        return p->m_type == TypeIf && (p->m_flags & IfOperatorMask) == IfPreviousStep;
    });
    EXPECT_EQ(conditional, 2) << "the album and the year are still cleared whatever the step before did";
    // The user's edit stays.
    EXPECT_EQ(macros->m_children[1]->m_children[0]->m_expression, QStringLiteral("<album>"));
    EXPECT_FALSE(macros->m_children[1]->m_children[0]->m_flags & FlagBuiltIn);
}

// The shipped macro that moves a song's album and year to the original album and year, run on
// files as other programs tagged them and saved: where the file's tag has a place for the original
// (an ID3v2.3 tag's TORY, a Xiph comment's ORIGINALALBUM) the value moves there; where it has none
// (a Xiph comment's or an APE tag's original year, an MP4 tag's original album and year) it stays
// where it was. Nothing is lost: mutagen reads each value in one place or the other.
TEST_F(BuiltInPresets, TheVariousAlbumMacroNeverLosesTheAlbumOrTheYear)
{
    struct Case {
        const char *tone;
        const char *writer; // how tag_corpus.py tags it
        const char *year;   // the dump's line that holds the year after the run, and what it holds
        const char *yearHeld;
        const char *album;
        const char *albumHeld;
        const char *gone; // a line that must be gone (the value moved), or none
    };
    const Case cases[] = {
        {"tone.mp3", "id3v23", "ID3:TDOR=", "\"2004\"", "ID3:TOAL=", "\"Album\"", "ID3:TDRC="},
        {"tone.flac", "xiph", "XIPH:DATE=", "2004-05-06", "XIPH:ORIGINALALBUM=", "Album", "XIPH:ALBUM="},
        {"tone.ogg", "xiph", "XIPH:DATE=", "2004-05-06", "XIPH:ORIGINALALBUM=", "Album", "XIPH:ALBUM="},
        {"tone.wv", "ape", "APE:YEAR=", "2004", "APE:ORIGINALALBUM=", "Album", "APE:ALBUM="},
        {"tone.m4a", "mp4", "MP4:\u00a9day=", "2004", "MP4:\u00a9alb=", "Album", nullptr},
    };
    PresetTrees trees(m_settings);
    const QString name = QStringLiteral("Make songs appear in a Library under Various/Unknown Album");
    const PPtr macro = FindPreset(trees.presetsRoot(), TypeMacro, FlagBuiltIn, &name);
    ASSERT_TRUE(macro);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tone);
        Upstairs up;
        TempDir dir;
        const QString path = dir.copyFixture(QString::fromLatin1(c.tone));
        corpusScript({QStringLiteral("write"), QString::fromLatin1(c.writer), path});
        CMediaFile *file = openRead(path);
        ASSERT_TRUE(file->HasFlag(CMediaFile::FlagRead));
        macro->Run(macro, file, macro);
        EXPECT_TRUE(file->SaveChanges(true));
        EXPECT_FALSE(file->HasFlag(CMediaFile::FlagSaveFailed));
        // The window shows as saved what a new read of the file shows.
        const int rows[] = {FieldAlbum, FieldYear, FindFieldByKeyword(QStringLiteral("orgalbum")),
                            FindFieldByKeyword(QStringLiteral("orgyear"))};
        QStringList shown, read;
        for (int row : rows)
            shown << QStringLiteral("%1=%2").arg(QLatin1String(g_Fields[row].Name), file->GetField(row));
        forget(file);
        CMediaFile *again = openRead(path);
        for (int row : rows)
            read << QStringLiteral("%1=%2").arg(QLatin1String(g_Fields[row].Name), again->GetField(row));
        forget(again);
        EXPECT_EQ(shown, read) << "the window shows as saved what the file does not hold";
        QStringList lines;
        const QJsonObject dump =
            QJsonDocument::fromJson(corpusScript({QStringLiteral("dump"), path})).object();
        for (const QJsonValue &line : dump.value(QStringLiteral("values")).toArray())
            lines << line.toString();
        const auto holds = [&lines](const char *start, const char *text) {
            return std::any_of(lines.begin(), lines.end(), [&](const QString &line) {
                return line.startsWith(QString::fromUtf8(start)) && line.contains(QString::fromUtf8(text));
            });
        };
        EXPECT_TRUE(holds(c.year, c.yearHeld)) << "the year is lost:\n" << qPrintable(lines.join(u'\n'));
        EXPECT_TRUE(holds(c.album, c.albumHeld)) << "the album is lost:\n" << qPrintable(lines.join(u'\n'));
        if (c.gone) {
            EXPECT_FALSE(holds(c.gone, "")) << qPrintable(lines.join(u'\n'));
        }
        // The band is set either way: the song shows under Various.
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString &l) { return l.contains(QLatin1String("Various")); }))
            << qPrintable(lines.join(u'\n'));
    }
}

} // namespace
