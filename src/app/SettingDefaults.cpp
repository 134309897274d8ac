#include "SettingDefaults.h"

#include "web/BuiltInScripts.h"

#include <QString>

#include <algorithm>

namespace SettingDefaults {

namespace {

using namespace Settings;

constexpr Row none(uint32_t id, VarType type)
{
    return {id, type, Source::None, 0, nullptr};
}
constexpr Row number(uint32_t id, VarType type, int64_t value)
{
    return {id, type, Source::Number, value, nullptr};
}
constexpr Row text(uint32_t id, const char *value)
{
    return {id, TypeString, Source::Text, 0, value};
}
constexpr Row musicFolder(uint32_t id)
{
    return {id, TypeString, Source::MusicFolder, 0, nullptr};
}

constexpr Row kRows[] = {
    musicFolder(1001), // folders listed at start
    musicFolder(1002), // default move-to folder ("DEF:")
    number(1003, TypeBool, false),
    number(1004, TypeBool, true), // Auto-Update
    number(1005, TypeBool, true), // Auto-Suggest
    number(1006, TypeBool, false),
    number(1008, TypeBool, true),
    // The web page's home page. The maker's site is not configured (its servers default to
    // empty), so there is no home page until the user names one.
    text(1009, ""),
    text(1011, kRenameExpression),
    number(1012, TypeUChar, 2),
    number(1013, TypeULong, 0), // version of the last run; 0: never run
    number(1014, TypeBool, true),
    number(1015, TypeULong, 0),
    text(1016, "ini, db, sfv, txt, html, url, jpeg, jpg, nfo, m3u"),
    number(1017, TypeBool, false),
    number(1018, TypeBool, false), // the folder action takes sub-folders too
    none(2001, TypeInt),
    none(2002, TypeInt),
    none(2003, TypeInt),
    none(2004, TypeULongList),
    none(2005, TypeRect),
    none(2006, TypeString),
    none(4001, TypePreset), // the presets layer builds both trees on first use
    none(4002, TypePreset),
    number(5001, TypeInt, 32979), // play mode as its command id
    text(5002, kPlayerTitleExpression),
    number(5003, TypeBool, false),
    none(5004, TypeSize),
    number(5005, TypeBool, false),
    number(5006, TypeBool, false),
    none(5007, TypeRect),
    number(5008, TypeBool, true),
    number(5009, TypeBool, false),
    none(5010, TypeInt), // the player writes its own default when it finds none
    number(5011, TypeInt, 100),
    none(7001, TypeString),
    none(9001, TypeStringList),
    none(9002, TypeStringList),
    none(9003, TypeStringList),
    text(20001, ""),
    text(20002, ""),
    none(30001, TypeString),
    none(40001, TypeSize),
    number(40002, TypeBool, true),
    number(40003, TypeBool, true),
    number(40004, TypeBool, false),
    text(40006, "Default"),
    text(40007, "; "),
    text(40008, "MusicBrainz"),
    text(50002, "<track> - <title>"),
    text(50003, "<artist#1#up>"),
    text(50004, "Simple"),
    text(60001, "##"),
    text(60002, "##"),
    number(70001, TypeUInt64, 0), // last successful online synchronisation; 0: never
    number(70002, TypeInt, 89),
    none(70003, TypeString),
    number(70004, TypeInt, 8),
    none(70005, TypeString),
    number(70006, TypeInt, 0),
    number(70007, TypeUInt64, 0),
    text(70008, ""), // the maker's site; none by default, so nothing asks it anything
    // The public services the built-in lookup scripts ask; Options can point them at a mirror.
    text(70010, BuiltInScripts::kDefaultLookupService),
    text(70011, BuiltInScripts::kDefaultLyricsService),
    text(70012, BuiltInScripts::kDefaultPictureService),
    text(70014, ""), // the contact the User-Agent names; the maker's site when empty
    number(70015, TypeBool, false), // pictures as 500-pixel thumbnails
    none(80001, TypeSize),
    number(80002, TypeBool, false),
    number(80003, TypeInt, 330),
    number(80004, TypeInt, 330),
};

template <class T> void init(const RootPtr &root, uint32_t id, const T &value)
{
    Setting<T> binding(id, value, root); // writes the default only when it had to create the variable
}

void applyRow(const RootPtr &root, const Row &row, const QString &music)
{
    switch (row.type) {
    case TypeInt:
        init<int32_t>(root, row.id, static_cast<int32_t>(row.number));
        break;
    case TypeULong:
        init<uint32_t>(root, row.id, static_cast<uint32_t>(row.number));
        break;
    case TypeUChar:
        init<uint8_t>(root, row.id, static_cast<uint8_t>(row.number));
        break;
    case TypeBool:
        init<bool>(root, row.id, row.number != 0);
        break;
    case TypeUInt64:
        init<uint64_t>(root, row.id, static_cast<uint64_t>(row.number));
        break;
    case TypeString:
        init<QString>(root, row.id, row.source == Source::MusicFolder ? music : QString::fromUtf8(row.text));
        break;
    default:
        qWarning("setting %u: no default of type %d can be written", row.id, int(row.type));
        break;
    }
}

} // namespace

std::span<const Row> rows()
{
    return kRows;
}

const Row *find(uint32_t id)
{
    const std::span<const Row> table = rows();
    const auto it = std::find_if(table.begin(), table.end(), [id](const Row &row) { return row.id == id; });
    return it != table.end() ? &*it : nullptr;
}

void Apply(const Settings::RootPtr &root, const QString &musicFolder)
{
    if (!root)
        return;
    for (const Row &row : rows()) {
        if (row.source != Source::None)
            applyRow(root, row, musicFolder);
    }
}

} // namespace SettingDefaults
