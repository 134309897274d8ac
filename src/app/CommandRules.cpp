#include "CommandRules.h"

#include "CommandTable.h"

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
    return isOneOf(id, {32800, 32805, 32806, 32808, 32841, 32861, 32862, 32863, 32874, 32877, 32931, 32934,
                        32942, 32996, 32997, 33002, 33045, 33050}) ||
           inRange(id, 32833, 32837);
}

bool needsRows(uint32_t id)
{
    return isOneOf(id, {32820, 32821, 32876, 32878, 32882, 32961, 32962, 33003, 33022});
}

bool isPlayingOrPaused(const State &state)
{
    return state.player != Player::Stopped;
}

} // namespace

Mark markOf(uint32_t id)
{
    if (isOneOf(id, {32979, 32981, 32988}) || inRange(id, 33032, 33036))
        return Mark::Radio;
    if (isOneOf(id, {32855, 33021, 32915, 33020, 32967, 32969, 32993, 32994, 33005, 32972, 32985, 32986,
                     CommandTable::kViewStatusBar}))
        return Mark::Check;
    return Mark::None;
}

Ui compute(uint32_t id, const State &state, bool available)
{
    Ui ui;
    if (needsSelection(id))
        ui.enabled = state.selectionCount > 0;
    else if (isOneOf(id, {32810, 32817}))
        ui.enabled = state.selectionCount == 1;
    else if (needsRows(id))
        ui.enabled = state.listRows > 0;
    else if (id == 32845)
        ui.enabled = state.selectedRows > 0;
    else if (id == 32854)
        ui.enabled = state.openFolders > 0;
    else if (id == 33041)
        ui.enabled = state.selectionCount > 0 && state.queueHoldsFiles;
    else if (id == 32964)
        ui.enabled = state.playlistReader; // Import Playlists
    else if (isOneOf(id, {32971, 32972, 32973, 32974, 32975, 32976, 32995}) || inRange(id, 33032, 33036))
        ui.enabled = isPlayingOrPaused(state);

    if (isOneOf(id, {32855, 33021}))
        ui.checked = state.favoritesPanelVisible;
    else if (isOneOf(id, {32915, 33020}))
        ui.checked = state.presetsPanelVisible;
    else if (id == 32967)
        ui.checked = state.playerBarVisible;
    else if (id == 32969)
        ui.checked = state.toolbarVisible;
    else if (id == CommandTable::kViewStatusBar)
        ui.checked = state.statusBarVisible;
    else if (id == 32993)
        ui.checked = state.autoUpdate;
    else if (id == 32994)
        ui.checked = state.autoSuggest;
    else if (id == 33005)
        ui.checked = state.playerStandAlone;
    else if (id == 32972)
        ui.checked = state.player == Player::Paused;
    else if (isOneOf(id, {32979, 32981, 32988}))
        ui.checked = state.playMode == id;
    else if (id == 32985)
        ui.checked = state.repeat;
    else if (id == 32986)
        ui.checked = state.shuffle;
    else if (inRange(id, 33032, 33036))
        ui.checked = state.volumeCommand == id;

    ui.enabled = ui.enabled && available;
    return ui;
}

} // namespace CommandRules
