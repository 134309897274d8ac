#pragma once

// The numbers of the file list's state and attribute icons, as media files hand them out
// (CMediaFile::GetIconIndex, GetFeatureIconIndex) and the list draws them (views/shared/StateIcons,
// which keeps one picture per number). A list's "same value" selection compares them as text.
namespace StateIcon {

enum Id : int {
    NoIcon = 0,
    Modified = 1, // modified, not saved
    Saved = 2,
    Missing = 3, // basic attributes missing
    Processing = 6,
    Id3v1 = 7,
    Id3v2 = 8,
    Lyrics = 9,
    Picture = 10,
    Playing = 11,
    MovedOut = 12, // moved out of its first folder
    PlayError = 13,
    Locked = 14, // read-only or locked
    CdTrack = 15,
    RipError = 16,
    Suggested = 17,
    WmTag = 18,
    ApeTag = 19,
    XiphTag = 20,
    Mp4Tag = 21,
    Converting = 22,
    ConvertFailed = 23,
    Pinned = 24,
    PictureSearchFailed = 25,
    LyricsSearchFailed = 26,
    AutoSaved = 27, // saved by Auto-Update
    Error = 28,
    EmptyTag = 29, // empty, damaged or unsupported tag
    // Not drawn: the number hit tests give the marker attribute's text.
    Marker = 30,
};

} // namespace StateIcon
