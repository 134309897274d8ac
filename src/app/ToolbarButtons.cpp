/*
 * Holds the toolbar's button table and its default layout as constant arrays, answers lookups over
 * them, and converts the rebar band layout to and from its text form. table() and defaults()
 * expose the arrays as spans. find() and availableRows() search the table linearly. idsToShow()
 * falls back to the defaults for an empty stored list. formatBands() and parseBands() are inverses
 * for well-formed lines, and parseBands() keeps one slot for each line so that band positions
 * survive a bad entry.
 */
#include "ToolbarButtons.h"

#include "settings/CommandIds.h"

#include <QRegularExpression>
#include <QStringList>

namespace ToolbarButtons {

namespace {

// Cmd::OrganizeMacros has two rows: find() returns the "Macros" drop-down row, and the "Organize
// Macros" row is reached only by its position. Several rows share an image index, for example 4
// for every case command and 50 for the player options.
constexpr Button kTable[] = {
    {Cmd::SelectAll, 1, "All", 0},
    {Cmd::InvertSelection, 2, "Invert", 0},
    {Cmd::RemoveSelected, 3, "Hide", 0},
    {Cmd::CaseDefault, 4, "Case", kDropDown},
    {Cmd::Update, 5, "Update", 0},
    {Cmd::RenameDefault, 6, "Rename", kDropDown},
    {Cmd::UndoRename, 6, "Undo Rename", 0},
    {Cmd::TagFromWeb, 7, "From Web", 0},
    {Cmd::CopyToSelectFolder, 8, "Copy To", kDropDown},
    {Cmd::MoveToSelectFolder, 9, "Move To", kDropDown},
    {Cmd::GoToFolder, 10, "Go To", 0},
    {Cmd::Delete, 11, "Delete", 0},
    {Cmd::Properties, 0, "Properties", 0},
    {Cmd::RipCd, 14, "Rip CD", kDropDown},
    {Cmd::PictureFromWeb, 13, "Picture", 0},
    {Cmd::LyricsFromWeb, 12, "Lyrics", 0},
    {Cmd::ShowEditor, 0, "Show Editor", 0},
    {Cmd::ShowFolderTree, 0, "Show Tree", 0},
    {Cmd::ShowToolbar, 0, "Toolbar", 0},
    {Cmd::OrganizeRenamePresets, 19, "Organize Rename Presets", 0},
    {Cmd::OrganizeParsePresets, 23, "Organize Parse Presets", 0},
    {Cmd::OrganizeTagPresets, 21, "Organize Tag Presets", 0},
    {Cmd::OrganizeMacros, 15, "Macros", kDropDown},
    {Cmd::OrganizeMacros, 22, "Organize Macros", 0},
    {Cmd::ShowPresetsPanel, 0, "Presets", 0},
    {Cmd::CustomizeColumns, 0, "Customize Columns ", 0},
    {Cmd::CustomizeToolbar, 0, "Customize Toolbar", 0},
    {Cmd::Options, 17, "Options", 0},
    {Cmd::RemoveAll, 3, "Remove All", 0},
    {Cmd::AddMediaFiles, 42, "Add Files", 0},
    {Cmd::PlaylistsGenerator, 25, "Playlists", kDropDown},
    {Cmd::SavePlaylist, 47, "Save Playlist", 0},
    {Cmd::SaveAndBookmarkPlaylist, 47, "Bookmark Playlist", 0},
    {Cmd::ImportPlaylists, 48, "Import Playlist", 0},
    {Cmd::TogglePin, 26, "Pin", 0},
    {Cmd::ParseFilename, 24, "Parse Fn", kDropDown},
    {Cmd::RenameMoveTo, 6, "Advanced Rename", 0},
    {Cmd::StripTag, 27, "Strip Tag", 0},
    {Cmd::CloneTag, 51, "Clone Tag", 0},
    {Cmd::SaveAllModified, 28, "Save All", 0},
    {Cmd::EnumerateTracks, 29, "Enum Tracks", 0},
    {Cmd::LowerCase, 4, "Case Lower", 0},
    {Cmd::SentenceCase, 4, "Case Sentence", 0},
    {Cmd::TitleCase, 4, "Case Title", 0},
    {Cmd::UpperCase, 4, "Case Upper", 0},
    {Cmd::AutoSuggest, 38, "Auto-Suggest", 0},
    {Cmd::AutoUpdate, 39, "Auto-Update", 0},
    {Cmd::Revert, 46, "Revert", 0},
    {Cmd::Abort, 46, "Abort", 0},
    {Cmd::OnlineInfo, 0, "Online Info", 0},
    {Cmd::GetCdInfo, 40, "CD Info", 0},
    {Cmd::Convert, 41, "Converter", kDropDown},
    {Cmd::AddToFavorites, 16, "Add to Favorites", 0},
    {Cmd::ExportTable, 45, "Export Table", 0},
    {Cmd::ShowFavoritesPanel, 44, "Favorites", 0},
    {Cmd::FindAndReplace, 43, "Replace", kDropDown},
    {Cmd::CheckForUpdates, 49, "Check Updates", 0},
    {Cmd::AppAbout, 49, "About", 0},
    {Cmd::VisitHomePage, 18, "Home", 0},
    {Cmd::Play, 30, "Play", 0},
    {Cmd::Stop, 31, "Stop", 0},
    {Cmd::Pause, 32, "Pause", 0},
    {Cmd::Restart, 37, "Restart", 0},
    {Cmd::NextTrack, 33, "Next", 0},
    {Cmd::PreviousTrack, 34, "Previous", 0},
    {Cmd::SkipForward, 35, "FW", 0},
    {Cmd::SkipBack, 36, "BW", 0},
    {Cmd::PlayOneSongOnly, 50, "Play: Single", 0},
    {Cmd::PlayMarkedOnly, 50, "Play: Marked", 0},
    {Cmd::PlayAll, 50, "Play: Continuous", 0},
    {Cmd::Repeat, 50, "Play: Repeat", 0},
    {Cmd::Shuffle, 50, "Play: Shuffle", 0},
    {Cmd::ShowPlayerBar, 50, "Player Bar", 0},
    {Cmd::StandAlonePlayer, 50, "Stand Alone", 0},
    {Cmd::CustomizePlayerTitle, 50, "Player Title", 0},
};

// Each 0 is a separator, as in stored toolbars. idsToShow() copies this list when nothing is
// stored, and the dialog's Reset appends it. Every nonzero id here has a row in kTable.
constexpr uint32_t kDefaults[] = {
    Cmd::SelectAll,
    Cmd::InvertSelection,
    Cmd::RemoveSelected,
    Cmd::TogglePin,
    0,
    Cmd::Update,
    Cmd::SaveAllModified,
    Cmd::AutoUpdate,
    0,
    Cmd::RenameDefault,
    Cmd::Delete,
    0,
    Cmd::TagFromWeb,
    Cmd::PictureFromWeb,
    Cmd::LyricsFromWeb,
    0,
    Cmd::CaseDefault,
    Cmd::FindAndReplace,
    Cmd::ParseFilename,
    Cmd::OrganizeMacros,
    0,
    Cmd::Convert,
    Cmd::RipCd,
    Cmd::PlaylistsGenerator,
    Cmd::ExportTable,
    0,
    Cmd::CopyToSelectFolder,
    Cmd::MoveToSelectFolder,
    0,
    Cmd::Options,
    Cmd::VisitHomePage,
};

} // namespace

// The span points into static storage, so it stays valid for the whole run.
std::span<const Button> table()
{
    return kTable;
}

std::span<const uint32_t> defaults()
{
    return kDefaults;
}

const Button *find(uint32_t id)
{
    // Id 0 is a separator and never a button, so it is answered before the search.
    if (id == 0)
        return nullptr;
    // Searches from the top, so for an id with two rows the first row wins.
    for (const Button &button : kTable) {
        if (button.id == id)
            return &button;
    }
    return nullptr;
}

QList<uint32_t> idsToShow(const QList<uint32_t> &stored)
{
    // Only an empty list means the defaults; a stored list holding nothing but separators is
    // returned as it is.
    if (!stored.isEmpty())
        return stored;
    return QList<uint32_t>(std::begin(kDefaults), std::end(kDefaults));
}

// Returns indices into kTable rather than ids, so the dialog can tell apart two rows of one id.
// Both rows of an id drop out once that id is on the toolbar: with Cmd::OrganizeMacros present,
// neither Macros row is offered.
QList<int> availableRows(const QList<uint32_t> &current)
{
    QList<int> rows;
    for (int row = 0; row < int(std::size(kTable)); ++row) {
        if (!current.contains(kTable[row].id))
            rows << row;
    }
    return rows;
}

// Example: the band {150, 300, 0x41} gives "wID=0096,cx=300,fStyle=00000041\n". The width is
// decimal and may be negative; the id and style are upper-case hex, padded to 4 and 8 digits.
QString formatBands(const QList<Band> &bands)
{
    QString text;
    const auto hex = [](uint32_t value, int digits) {
        return QString::number(value, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
    };
    for (const Band &band : bands) {
        text += QLatin1String("wID=") + hex(band.id, 4) + QLatin1String(",cx=") +
                QString::number(band.width) + QLatin1String(",fStyle=") + hex(band.style, 8) +
                QLatin1Char('\n');
    }
    return text;
}

QList<std::optional<Band>> parseBands(const QString &text)
{
    // The pattern is anchored only at the start, so leading blanks are allowed and text after the
    // style value is ignored. The digit limits keep each capture inside its field: four hex digits
    // fit uint16_t, eight fit uint32_t, and nine decimal digits fit int.
    static const QRegularExpression line(
        QStringLiteral("^\\s*wID=([0-9A-Fa-f]{1,4}),cx=(-?[0-9]{1,9}),fStyle=([0-9A-Fa-f]{1,8})"));
    QList<std::optional<Band>> bands;
    // An empty text splits into one empty piece, which the next step drops, so it parses to an
    // empty list.
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the final line feed ends the last line, it does not start one
    for (const QString &entry : lines) {
        const QRegularExpressionMatch match = line.match(entry);
        // A line that does not match still adds an entry, std::nullopt, so later bands keep their
        // index; an empty line in the middle becomes such an entry.
        if (!match.hasMatch()) {
            bands << std::nullopt;
            continue;
        }
        Band band;
        // The pattern admits only valid digits, so the conversions cannot fail. Four hex digits
        // are at most 0xFFFF, so the uint16_t cast is exact.
        band.id = uint16_t(match.captured(1).toUInt(nullptr, 16));
        band.width = match.captured(2).toInt();
        band.style = match.captured(3).toUInt(nullptr, 16);
        bands << band;
    }
    return bands;
}

} // namespace ToolbarButtons
