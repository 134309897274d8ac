/*
 * Decides for each command id whether its menu item or button is enabled and checked, and whether
 * it is marked as a check or radio item. compute takes the enabling rule from the first group of
 * ids that matches, then the checked state from the first id that matches. It then also requires
 * the router's availability. Ids that no group names keep Ui's default values, still combined with
 * availability.
 */
#include "CommandRules.h"

#include "CommandTable.h"
#include "settings/CommandIds.h"

#include <algorithm>
#include <initializer_list>

namespace CommandRules {

namespace {

bool isOneOf(uint32_t id, std::initializer_list<uint32_t> ids)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool inRange(uint32_t id, uint32_t first, uint32_t last)
{
    return id >= first && id <= last;
}

bool needsSelection(uint32_t id)
{
    // Any id numbered from Cmd::TitleCase to Cmd::CaseDefault, both included, also counts.
    return isOneOf(id, {Cmd::Update, Cmd::CopyToSelectFolder, Cmd::MoveToSelectFolder, Cmd::Delete, Cmd::Play,
                        Cmd::RenameDefault, Cmd::PictureFromWeb, Cmd::LyricsFromWeb, Cmd::EnumerateTracks,
                        Cmd::OnlineInfo, Cmd::RenameMoveTo, Cmd::ParseFilename, Cmd::StripTag, Cmd::Convert,
                        Cmd::TogglePin, Cmd::Revert, Cmd::CloneTag, Cmd::UndoRename}) ||
           inRange(id, Cmd::TitleCase, Cmd::CaseDefault);
}

bool needsRows(uint32_t id)
{
    return isOneOf(id, {Cmd::SelectAll, Cmd::InvertSelection, Cmd::FindAndReplace, Cmd::TagFromWeb,
                        Cmd::ExportTable, Cmd::SavePlaylist, Cmd::PlaylistsGenerator, Cmd::RemoveAll,
                        Cmd::SaveAndBookmarkPlaylist});
}

bool isPlayingOrPaused(const State &state)
{
    return state.player != Player::Stopped;
}

} // namespace

Mark markOf(uint32_t id)
{
    // The play-mode commands and the volume range behave as radio groups: compute checks only the
    // one equal to playMode or volumeCommand.
    if (isOneOf(id, {Cmd::PlayOneSongOnly, Cmd::PlayAll, Cmd::PlayMarkedOnly}) ||
        inRange(id, Cmd::Mute, Cmd::Volume100))
        return Mark::Radio;
    if (isOneOf(id,
                {Cmd::OrganizeFavorites, Cmd::ShowFavoritesPanel, Cmd::OrganizePresets, Cmd::ShowPresetsPanel,
                 Cmd::ShowPlayerBar, Cmd::ShowToolbar, Cmd::AutoUpdate, Cmd::AutoSuggest,
                 Cmd::StandAlonePlayer, Cmd::Pause, Cmd::Repeat, Cmd::Shuffle, CommandTable::kViewStatusBar}))
        return Mark::Check;
    return Mark::None;
}

Ui compute(uint32_t id, const State &state, bool available)
{
    Ui ui;
    // The enabling rules are tried in order and the first match wins; with selectionCount 3, for
    // example, Delete is enabled but Properties is not.
    if (needsSelection(id))
        ui.enabled = state.selectionCount > 0;
    else if (isOneOf(id, {Cmd::Properties, Cmd::GoToFolder}))
        ui.enabled = state.selectionCount == 1;
    else if (needsRows(id))
        ui.enabled = state.listRows > 0;
    else if (id == Cmd::RemoveSelected)
        ui.enabled = state.selectedRows > 0;
    else if (id == Cmd::AddToFavorites)
        ui.enabled = state.openFolders > 0;
    else if (id == Cmd::Abort)
        ui.enabled = state.selectionCount > 0 && state.queueHoldsFiles;
    else if (id == Cmd::ImportPlaylists)
        ui.enabled = state.playlistReader; // Import Playlists
    else if (isOneOf(id, {Cmd::Stop, Cmd::Pause, Cmd::NextTrack, Cmd::PreviousTrack, Cmd::SkipForward,
                          Cmd::SkipBack, Cmd::Restart}) ||
             inRange(id, Cmd::Mute, Cmd::Volume100))
        ui.enabled = isPlayingOrPaused(state);

    // The checked state is set apart from enabling, so a disabled item can still show its mark,
    // such as a volume command while the player is stopped.
    if (isOneOf(id, {Cmd::OrganizeFavorites, Cmd::ShowFavoritesPanel}))
        ui.checked = state.favoritesPanelVisible;
    else if (isOneOf(id, {Cmd::OrganizePresets, Cmd::ShowPresetsPanel}))
        ui.checked = state.presetsPanelVisible;
    else if (id == Cmd::ShowPlayerBar)
        ui.checked = state.playerBarVisible;
    else if (id == Cmd::ShowToolbar)
        ui.checked = state.toolbarVisible;
    else if (id == CommandTable::kViewStatusBar)
        ui.checked = state.statusBarVisible;
    else if (id == Cmd::AutoUpdate)
        ui.checked = state.autoUpdate;
    else if (id == Cmd::AutoSuggest)
        ui.checked = state.autoSuggest;
    else if (id == Cmd::StandAlonePlayer)
        ui.checked = state.playerStandAlone;
    else if (id == Cmd::Pause)
        ui.checked = state.player == Player::Paused;
    else if (isOneOf(id, {Cmd::PlayOneSongOnly, Cmd::PlayAll, Cmd::PlayMarkedOnly}))
        ui.checked = state.playMode == id;
    else if (id == Cmd::Repeat)
        ui.checked = state.repeat;
    else if (id == Cmd::Shuffle)
        ui.checked = state.shuffle;
    else if (inRange(id, Cmd::Mute, Cmd::Volume100))
        ui.checked = state.volumeCommand == id;

    // Availability is applied last, so a command whose feature is missing is disabled whatever the
    // state says; checked is left as computed.
    ui.enabled = ui.enabled && available;
    return ui;
}

} // namespace CommandRules
