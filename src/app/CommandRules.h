#pragma once

#include <cstdint>

// The one rule that decides, for every command id below 34000, whether its menu items and
// buttons are enabled and whether they carry a check mark; without widgets. The frame fills a
// State from the panes, the queue, the player and the settings and asks per id.
namespace CommandRules {

enum class Player : uint8_t { Stopped, Playing, Paused };

struct State {
    int selectionCount = 0; // files in the tag editor's selection
    int listRows = 0;
    int selectedRows = 0; // rows selected in the file list
    int openFolders = 0;  // folders open in the file list
    bool queueHoldsFiles = false;
    bool playlistReader = false; // playlists can be read into the list
    bool favoritesPanelVisible = false;
    bool presetsPanelVisible = false;
    bool playerBarVisible = false;
    bool toolbarVisible = false;
    bool statusBarVisible = false;
    bool autoUpdate = false;
    bool autoSuggest = false;
    bool playerStandAlone = false;
    Player player = Player::Stopped;
    uint32_t playMode = 0;      // the command id of the current play mode
    uint32_t volumeCommand = 0; // the volume command matching the volume, 0 for none
    bool repeat = false;
    bool shuffle = false;
};

struct Ui {
    bool enabled = true;
    bool checked = false;
    bool operator==(const Ui &) const = default;
};

// How an id shows its mark: none, a check mark, or a radio mark within its group.
enum class Mark : uint8_t { None, Check, Radio };
Mark markOf(uint32_t id);

// The state of an id's items. `available`: the feature that runs the command exists; a command
// whose feature is missing is disabled whatever the state.
Ui compute(uint32_t id, const State &state, bool available);

} // namespace CommandRules
