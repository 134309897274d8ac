/*
 * Tests SettingDefaults::Apply on a settings root. A fresh root gets every row's default, and rows
 * whose source is None stay absent. Stored values of the matching type survive a save, a load and
 * Apply; values of any other type are replaced with the default. Other cases check that the bool
 * defaults agree with the MediaSettings readers and that GetMyMusicFolder creates a missing
 * folder. The default expressions must compile without diagnostic flags and render the tagged and
 * untagged fixtures, both directly and through ProgramObjects, whose teardown releases registered
 * files.
 */
#include "app/SettingDefaults.h"

#include "TempDir.h"
#include "UserFolders.h"
#include "app/MyMusicFolder.h"
#include "app/ProgramObjects.h"
#include "expressions/MediaDynamicString.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "media/MediaFileMap.h"
#include "media/MediaSettings.h"
#include "settings/SettingsFile.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Settings;

namespace {

// Each test builds its own empty CVarMap, so Apply works on a root of its own rather than on the
// process settings.
RootPtr newRoot()
{
    return RootPtr(new CVarMap);
}

// A missing setting or a wrong type records a non-fatal failure and returns a value-initialized T.
// The test goes on, and its comparison then runs against zero or an empty string.
template <class T> T valueOf(const RootPtr &root, uint32_t id)
{
    const VarPtr var = root->GetVar(id);
    if (!var || var->GetType() != TypeCodeOf<T>::value) {
        ADD_FAILURE() << "setting " << id << " is missing or of another type";
        return T{};
    }
    // This cast holds only because the type code was checked against TypeCodeOf<T> just above.
    return *static_cast<T *>(var->GetValuePtr());
}

} // namespace

TEST(SettingDefaults, FreshSettingsGetEveryDefaultAndLeaveTheRestToTheirOwners)
{
    RootPtr root = newRoot();
    // The folder given here becomes the default for both 1001 and 1002, as the checks below show.
    SettingDefaults::Apply(root, QStringLiteral("/music"));

    for (const SettingDefaults::Row &row : SettingDefaults::rows()) {
        SCOPED_TRACE(row.id);
        const VarPtr var = root->GetVar(row.id);
        if (row.source == SettingDefaults::Source::None) {
            // An owner that binds it later must still see it as missing.
            EXPECT_TRUE(var.isEmpty());
        } else {
            // An ASSERT returns from the whole test, so once one row is missing, the rows after it
            // go unchecked.
            ASSERT_FALSE(var.isEmpty());
            EXPECT_EQ(var->GetType(), row.type);
        }
    }
    EXPECT_EQ(valueOf<QString>(root, 1001), QStringLiteral("/music"));
    EXPECT_EQ(valueOf<QString>(root, 1002), QStringLiteral("/music"));
    EXPECT_TRUE(valueOf<bool>(root, 1004));
    EXPECT_FALSE(valueOf<bool>(root, 1006));
    EXPECT_EQ(valueOf<uint8_t>(root, 1012), 2);
    EXPECT_EQ(valueOf<uint32_t>(root, 1013), 0u);
    EXPECT_EQ(valueOf<QString>(root, 1016),
              QStringLiteral("ini, db, sfv, txt, html, url, jpeg, jpg, nfo, m3u"));
    EXPECT_EQ(valueOf<int32_t>(root, 5001), 32979);
    EXPECT_EQ(valueOf<int32_t>(root, 5011), 100);
    EXPECT_EQ(valueOf<QString>(root, 20001), QString());
    EXPECT_EQ(valueOf<QString>(root, 40007), QStringLiteral("; "));
    EXPECT_EQ(valueOf<uint64_t>(root, 70001), 0u);
    EXPECT_EQ(valueOf<int32_t>(root, 70002), 89);
    EXPECT_EQ(valueOf<int32_t>(root, 80004), 330);
    EXPECT_EQ(valueOf<QString>(root, 1011),
              QStringLiteral("{{<band|artist#40> - }{<track#4#nf:00> - }<title#60>|<fn>#cs:tt}"));
    EXPECT_EQ(valueOf<QString>(root, 5002), QStringLiteral("{{<track>.}{ <artist> - }<title>|<fn>}"));
}

TEST(SettingDefaults, StoredValuesOfTheRightTypeSurviveAndOthersAreReplaced)
{
    // Written to a settings file and read back, as a start-up finds them.
    TempDir dir;
    const QString path = dir.path(QStringLiteral("Settings.dat"));
    {
        // The values are saved and loaded into a second root, so Apply sees the types exactly as a
        // load yields them.
        RootPtr stored = newRoot();
        *static_cast<bool *>(stored->SetVar(1004, TypeBool)->GetValuePtr()) = false;     // right type
        *static_cast<QString *>(stored->SetVar(1005, TypeString)->GetValuePtr()) = "no"; // wrong type
        *static_cast<uint8_t *>(stored->SetVar(1012, TypeUChar)->GetValuePtr()) = 3;
        *static_cast<int32_t *>(stored->SetVar(1013, TypeInt)->GetValuePtr()) = 23001; // wrong type
        *static_cast<QString *>(stored->SetVar(1001, TypeString)->GetValuePtr()) = "/srv/audio|/mnt/more";
        *static_cast<QString *>(stored->SetVar(20001, TypeString)->GetValuePtr()) = "mp3 192";
        *static_cast<uint64_t *>(stored->SetVar(70001, TypeUInt64)->GetValuePtr()) = 1700000000;
        *static_cast<bool *>(stored->SetVar(70002, TypeBool)->GetValuePtr()) = true; // wrong type
        ASSERT_TRUE(SaveFile(*stored, path));
    }
    RootPtr root = newRoot();
    ASSERT_TRUE(LoadFile(*root, path));
    SettingDefaults::Apply(root, QStringLiteral("/music"));

    // 1004 was stored as a bool, so its false survives. 1005 was stored as a string "no", so Apply
    // replaces it with the default true.
    EXPECT_FALSE(valueOf<bool>(root, 1004));
    EXPECT_TRUE(valueOf<bool>(root, 1005));
    EXPECT_EQ(valueOf<uint8_t>(root, 1012), 3);
    // 23001 was stored as an int, while 1013 is a uint32, so Apply resets it to 0.
    EXPECT_EQ(valueOf<uint32_t>(root, 1013), 0u);
    EXPECT_EQ(valueOf<QString>(root, 1001), QStringLiteral("/srv/audio|/mnt/more"));
    // 1002 and 20002 were never stored, so they receive their defaults.
    EXPECT_EQ(valueOf<QString>(root, 1002), QStringLiteral("/music"));
    EXPECT_EQ(valueOf<QString>(root, 20001), QStringLiteral("mp3 192"));
    EXPECT_EQ(valueOf<QString>(root, 20002), QString());
    EXPECT_EQ(valueOf<uint64_t>(root, 70001), 1700000000u);
    // 70002 was stored as a bool holding true; the int row replaces it with 89.
    EXPECT_EQ(valueOf<int32_t>(root, 70002), 89);
}

TEST(SettingDefaults, AgreeWithTheMediaLayersOwnBindings)
{
    // The media layer binds these itself; whichever binds first, the default must be the same.
    // This suite's process settings are a fresh, empty file that no other test writes.
    const struct {
        uint32_t id;
        // Captureless lambdas convert to this plain function pointer, so each case fits in one
        // array.
        bool (*read)();
    } cases[] = {
        {1003, [] { return MediaSettings::deleteEmptiedFolders(); }},
        {1004, [] { return MediaSettings::autoUpdate(); }},
        {1005, [] { return MediaSettings::autoSuggest(); }},
        {1014, [] { return MediaSettings::copyToOtherDrives(); }},
        {1017, [] { return MediaSettings::openAnyFileType(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        const SettingDefaults::Row *row = SettingDefaults::find(c.id);
        ASSERT_NE(row, nullptr);
        ASSERT_EQ(row->type, TypeBool);
        // A bool row keeps its default in number, and any nonzero value counts as true.
        EXPECT_EQ(c.read(), row->number != 0);
    }
}

TEST(SettingDefaults, MusicFolderIsCreatedWhenMissing)
{
    UserFolders folders;
    // Precondition: the suite's own music folder does not exist yet. The call must create it as a
    // directory and return that same path.
    ASSERT_FALSE(QFileInfo::exists(folders.musicFolder()));
    EXPECT_EQ(GetMyMusicFolder(), folders.musicFolder());
    EXPECT_TRUE(QFileInfo(folders.musicFolder()).isDir());
}

// The default expressions as the program uses them: they compile without a fault and render the
// tagged fixture and an untagged one as a user expects.
TEST(SettingDefaults, DefaultExpressionsCompileAndRender)
{
    TempDir dir;
    CMediaFile *tagged = CMediaFileMap::instance().GetOrCreate(dir.copyFixture(QStringLiteral("tagged.mp3")));
    CMediaFile *untagged = CMediaFileMap::instance().GetOrCreate(
        dir.copyFixture(QStringLiteral("tone.mp3"), QStringLiteral("my song.mp3")));
    ASSERT_TRUE(tagged && untagged);
    ASSERT_TRUE(tagged->ReadTags(true));
    ASSERT_TRUE(untagged->ReadTags(true));

    const struct {
        const char *name;
        const char *expression;
        uint8_t attribute; // what "self" stands for
        const char *taggedText;
        QString untaggedText;
    } cases[] = {
        {"rename (1011)", SettingDefaults::kRenameExpression, FieldNone,
         "Tagged Album Artist - 03 - Tagged Title", QStringLiteral("My Song")},
        {"player title (5002)", SettingDefaults::kPlayerTitleExpression, FieldNone,
         "3/12. Tagged Artist - Tagged Title", QStringLiteral("my song")},
        {"lyrics query", SettingDefaults::kLyricsQueryExpression, FieldNone, "Tagged Artist Tagged Title",
         QStringLiteral("my song")},
        {"web search", SettingDefaults::kWebSearchExpression, FieldNone, "Tagged Album Artist\nTagged Album",
         QStringLiteral("\n\n") + QFileInfo(dir.path()).fileName()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const CMediaDynamicString compiled(QString::fromUtf8(c.expression), c.attribute, true);
        EXPECT_EQ(compiled.GetFlags() & CMediaDynamicString::kDiagnosticFlags, 0u);
        EXPECT_EQ(compiled.Evaluate(tagged), QString::fromUtf8(c.taggedText));
        EXPECT_EQ(compiled.Evaluate(untagged), c.untaggedText);
    }

    // Renaming compiles 1011 for the file name, which is path mode; that must compile cleanly too.
    const CMediaDynamicString renamePath(QString::fromUtf8(SettingDefaults::kRenameExpression), FieldFileName,
                                         true);
    // FieldFileName compiles the same text for path use, which may raise diagnostics that the
    // plain mode does not.
    EXPECT_EQ(renamePath.GetFlags() & CMediaDynamicString::kDiagnosticFlags, 0u);

    // The media layer reaches the compiled queries through the program-wide objects. Their
    // clean-up lets go of every registered file: the pin keeps this one for the last check.
    tagged->Pin();
    {
        // GetWebSearchText reaches its compiled query through these program-wide objects, so the
        // call only renders text while they exist.
        ProgramObjects objects(newRoot());
        EXPECT_EQ(tagged->GetWebSearchText(), QStringLiteral("Tagged Album Artist\nTagged Album"));
    }
    // Once the objects are destroyed, the query is gone and the call yields an empty string. The
    // pin taken before the block is what keeps tagged usable for this check.
    EXPECT_EQ(tagged->GetWebSearchText(), QString()); // nothing evaluates once they are gone
    tagged->Unpin();
}
