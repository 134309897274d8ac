#pragma once

// Names of the string table's ids (media/StringTable) that the program asks for by number. The
// ids are the table's keys and never change.
namespace StringId {

enum Id : int {
    ProductName = 128,  // "Plintor"
    DragTextHelp = 129, // dragging a field's text onto other files
    StatePlaying = 149, // the state icons' texts: "Playing. Click to stop."
    StateProcessing = 150,
    StateRipError = 151,
    StateReadOnly = 152,
    StateModified = 153,
    StateMovedOut = 154,
    StateSaved = 155, // "Modified and saved successfully"
    StatePlayError = 156,
    StateSuggested = 157,
    StateMissing = 158,
    StateId3v1 = 159,
    StateId3v2 = 160,
    StatePicture = 161,
    StateLyrics = 162,
    StateWmTag = 163,
    StateCdTrack = 164,
    SearchingForMedia = 169, // "Searching for media... (Press Esc to Abort)"
    SearchDone = 170,        // "Done"
    StateTagUnreadable = 171,
    StateOpenError = 172,
    StateLocked = 173,
    StateHasSuggestions = 174,
    StateMissingBasics = 175,
    EditCellHelp = 176,
    TextSelectionHelp = 177,
    DropFilesHelp = 187,
    DropPictureHelp = 188,
    StateConverting = 190,
    StateConvertFailed = 191,
    StatePinned = 192,
    StatePictureSearchFailed = 193,
    StateLyricsSearchFailed = 194,
    StateMp4Tag = 195,
    StateXiphTag = 196,
    StateApeTag = 197,
    StateAutoSaved = 200,
    StateSaveFailed = 201,
    StateNotFound = 212,
    StateReadOnlyClick = 213, // read-only, with what a click on the icon does
    SystemResourcesWarning = 218,
    StateMoveFailed = 219,
    CloneTagHelp = 221,
    StateEmptyTag = 223,
    AppTitle = 57344,    // the window's title, "Plintor"
    IdleMessage = 57345, // "Ready"
};

} // namespace StringId
