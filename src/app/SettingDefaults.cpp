/*
 * Holds the start-up table of settings and writes their defaults. kRows lists each row in bind
 * order; rows() and find() expose it for reading and for lookup by id. Apply walks the rows, skips
 * those whose source is None and hands the rest to applyRow. applyRow picks the C++ type from the
 * row's type tag and binds a Setting of that type, whose construction writes the default when
 * needed. A string row whose source is the music folder takes the folder passed in, not its own
 * text.
 */
#include "SettingDefaults.h"

#include <QString>

#include <algorithm>

namespace SettingDefaults {

namespace {

using namespace Settings;

// Every setting of SettingIds.h that start-up binds or whose type the table names, in the order
// start-up binds them.
constexpr Row kRows[] = {
    SettingIds::StartFolders.row(),
    SettingIds::DefaultFolder.row(),
    SettingIds::DeleteEmptiedFolders.row(),
    SettingIds::AutoUpdate.row(),
    SettingIds::AutoSuggest.row(),
    SettingIds::KeepStartFolders.row(),
    SettingIds::AutoCdInfo.row(),
    SettingIds::HomePage.row(),
    SettingIds::RenameExpression.row(),
    SettingIds::CaseMode.row(),
    SettingIds::LastRunVersion.row(),
    SettingIds::CopyToOtherDrives.row(),
    SettingIds::EmptyFolderFiles.row(),
    SettingIds::EmptyFolderTypes.row(),
    SettingIds::OpenAnyFileType.row(),
    SettingIds::BrowseWithSubfolders.row(),
    SettingIds::LowerRowHeight.row(),
    SettingIds::TreeWidth.row(),
    SettingIds::EditorWidth.row(),
    SettingIds::ToolbarButtons.row(),
    SettingIds::WindowRect.row(),
    SettingIds::BandLayout.row(),
    SettingIds::ColumnWidths.row(),
    SettingIds::ColumnFields.row(),
    SettingIds::PresetsRoot.row(),
    SettingIds::FavoritesRoot.row(),
    SettingIds::PlayMode.row(),
    SettingIds::PlayerTitle.row(),
    SettingIds::PlayerRemaining.row(),
    SettingIds::PlayerClientSize.row(),
    SettingIds::PlayerShuffle.row(),
    SettingIds::PlayerRepeat.row(),
    SettingIds::PlayerStandAloneRect.row(),
    SettingIds::PlayerShown.row(),
    SettingIds::PlayerStandAlone.row(),
    SettingIds::PlayerBandHeight.row(),
    SettingIds::PlayerVolume.row(),
    SettingIds::GeneratorText.row(),
    SettingIds::RecentParsePatterns.row(),
    SettingIds::RecentExpressions.row(),
    SettingIds::RecentFolders.row(),
    SettingIds::ConverterText.row(),
    SettingIds::RipperText.row(),
    SettingIds::FindReplaceText.row(),
    SettingIds::TagWebSize.row(),
    SettingIds::TagWebJoinedGenres.row(),
    SettingIds::TagWebAutoSearch.row(),
    SettingIds::TagWebPreferredOnly.row(),
    SettingIds::TagWebRegion.row(),
    SettingIds::TagWebSeparator.row(),
    SettingIds::TagWebPreferred.row(),
    SettingIds::ExportInsertExpression.row(),
    SettingIds::ExportGroupExpression.row(),
    SettingIds::ExportStyle.row(),
    SettingIds::EnumFormat.row(),
    SettingIds::EnumDefaultFormat.row(),
    SettingIds::LastSync.row(),
    SettingIds::LyricsScriptVersion.row(),
    SettingIds::LyricsScript.row(),
    SettingIds::LookupScriptVersion.row(),
    SettingIds::LookupScript.row(),
    SettingIds::SyncFailures.row(),
    SettingIds::FirstSyncFailure.row(),
    SettingIds::MakerSite.row(),
    SettingIds::LookupService.row(),
    SettingIds::LyricsService.row(),
    SettingIds::PictureService.row(),
    SettingIds::AllowLocalTargets.row(),
    SettingIds::Contact.row(),
    SettingIds::SmallPictures.row(),
    SettingIds::PreviewSize.row(),
    SettingIds::PreviewShowPaths.row(),
    SettingIds::PreviewCurrentWidth.row(),
    SettingIds::PreviewNewWidth.row(),
};

// The binding object lives only for this call: it is built for its side effect on the settings
// tree and dropped at once.
template <class T> void init(const RootPtr &root, uint32_t id, const T &value)
{
    Setting<T> binding(id, value, root); // writes the default only when it had to create the variable
}

void applyRow(const RootPtr &root, const Row &row, const QString &music)
{
    // Every numeric type comes from the row's one number field, cast to the bound type.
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
        // Any nonzero number is true, so a row with number 2 binds true.
        init<bool>(root, row.id, row.number != 0);
        break;
    case TypeUInt64:
        init<uint64_t>(root, row.id, static_cast<uint64_t>(row.number));
        break;
    case TypeString:
        // Only string rows can take the music folder; the row's text is read as UTF-8.
        init<QString>(root, row.id, row.source == Source::MusicFolder ? music : QString::fromUtf8(row.text));
        break;
    default:
        // A type with no case here gets no default; the row stays unbound, as if it had none, and
        // the warning names its id.
        qWarning("setting %u: no default of type %d can be written", row.id, int(row.type));
        break;
    }
}

} // namespace

std::span<const Row> rows()
{
    // The span views the static array, so it stays valid for the whole run.
    return kRows;
}

const Row *find(uint32_t id)
{
    const std::span<const Row> table = rows();
    // A linear search over the table; when an id appears twice, the first row wins.
    const auto it = std::find_if(table.begin(), table.end(), [id](const Row &row) { return row.id == id; });
    return it != table.end() ? &*it : nullptr;
}

void Apply(const Settings::RootPtr &root, const QString &musicFolder)
{
    // With no settings root nothing is written and nothing is warned.
    if (!root)
        return;
    for (const Row &row : rows()) {
        // Rows with source None are in the table for their type only; their owners bind them
        // later.
        if (row.source != Source::None)
            applyRow(root, row, musicFolder);
    }
}

} // namespace SettingDefaults
