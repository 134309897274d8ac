/*
 * Holds the program's shipped presets and macros as constant tables and exposes them through four
 * accessors that return spans over them. A plain preset is one row holding a type, an attribute
 * keyword, a name, an expression and a comment. The builders in BuiltInPresets turn each row into
 * a node in table order. Macro rows add a depth and a flags word, and their order encodes the
 * tree: each row attaches under the nearest earlier row one level up. Moving, inserting or
 * re-indenting a macro row therefore changes which step it belongs to.
 */
#include "BuiltInTables.h"

#include "settings/Preset.h"

namespace Presets::BuiltIn {

namespace {

// Rename and move presets: Set Attribute on the file name.
constexpr const char *kSafeRename =
    "A simple safe Rename. It handles missing attributes, the name length, and the letter case";
// This comment text is shared by the two folder-sorting Move/Rename rows. kSafeRename is shared by
// three Rename rows, while the second Rename row spells out its own copy, which ends in a period.
constexpr const char *kSortAlbums =
    "Use this preset to neatly sort complete albums into sub-folders under your "
    "Music folder. It handles missing attributes, the name length, and the "
    "letter case";

// Thirteen rows, appended in this order by AddBuiltInRenamePresets; the parse-filename (five rows)
// and attribute (fifteen rows) tables below are used the same way. The keyword column goes through
// rowOf, so a misspelt keyword gives a node with field row 0 and a warning. Expressions and
// comments are stored verbatim: a doubled backslash in the source is one backslash in the text,
// and \r\n and \t in comments stay as line breaks and tabs. Rows with an empty expression, such as
// Clear Comment, store an empty expression.
const PresetRow kRename[] = {
    {TypeSetAttribute, "fn", "Rename to: Album Artist - 00 - Song Title",
     "{{<band|artist#40> - }{<track#4#nf:00> - }<title#60>|<fn>#cs:tt}", kSafeRename},
    {TypeSetAttribute, "fn", "Rename to: Song Artist - Song Title", "{{<artist#50> - }<title#60>|<fn>#cs:tt}",
     "A simple safe Rename. It handles missing attributes, the name length, and the letter case."},
    {TypeSetAttribute, "fn", "Rename to: 00 - Album Artist - Song Title",
     "{{<track#4#nf:00> - }{<band|artist#50> - }<title#60>|<fn>#cs:tt}", kSafeRename},
    {TypeSetAttribute, "fn", "Rename to: Album Artist - Album Title - 00 - Song Title",
     "{{<band|artist#40> - }{<album#40> - }{<track#4#nf:00> - }<title#60>|<fn>#cs:tt}", kSafeRename},
    {TypeSetAttribute, "fn", "Rename to: Song Title", "{<title#60#cs:tt>|Untitled}",
     "Rename file to the song title. If Title is missing, the file is renamed 'Untitled'"},
    {TypeSetAttribute, "fn", "Rename to: Track 00", "Track {<track#4#nf:00>|XX}",
     "If Track Number is missing, the file is renamed 'Track XX'"},
    {TypeSetAttribute, "fn",
     "Move/Rename to: {default folder}\\Album Artist\\(Year) Album Name\\Album Artist - 00 - Song Title",
     "DEF:{<band|artist#50#cs:tt>\\}{{(<year#4#nf:0000>) }<album#50#cs:tt>\\}{{<band|artist#50> - }"
     "{<track#4#nf:00> - }<title#50>|<fn>#cs:tt}",
     kSortAlbums},
    {TypeSetAttribute, "fn",
     "Move/Rename to: {default folder}\\Album Artist\\(Year) Album Name\\Album Artist - 00 - Song Title "
     "(Song Artist)",
     "DEF:{<band|artist#50#cs:tt>\\}{{(<year#4#nf:0000>) }<album#50#cs:tt>\\}{{<band#40> - }"
     "{<track#4#nf:00> - }<title#40>{ (<artist#40>)}|<fn>#cs:tt}",
     kSortAlbums},
    {TypeSetAttribute, "fn", "Move/Rename to: {default folder}\\Album Artist\\Song Artist - Song Title",
     "DEF:{<band|artist#50#cs:tt>\\}{{<artist#50> - }<title#50>|<fn>#cs:tt}",
     "Use this preset move files to their Artist folders. It handles missing attributes, the name length, "
     "and the letter case"},
    {TypeSetAttribute, "fn", "Move to: {default folder}\\New\\", "DEF:New\\",
     "A simple move to a sub-folder called '!New' in your defalut folder"},
    {TypeSetAttribute, "fn", "Move to sub-folder: Artist\\", "{<band|artist#40#cs:tt>\\}",
     "A simple move to a sub-folder named after artist"},
    {TypeSetAttribute, "fn", "Rename folder only to: Artist - Album Title\\",
     "{..\\<band|artist#40#cs:tt>{ - <album#40#cs:tt>}\\}",
     "It doesn't rename file(s). It doesn't do anything if both Artist and Album are missing."},
    {TypeSetAttribute, "fn", "Move/Rename to: {up one level}\\{prev. folder name} - {filename}",
     "..\\<folder> - <fn>", "Move up to parent folder, and prepend folder-name to filename"},
};

// File-name parsing presets: Parse Attribute on the file name.
const PresetRow kParseFilename[] = {
    {TypeParseAttribute, "fn",
     "When Filename is:  Artist - 00 - Song Title   OR   00 - Artist - Song Title (Plus more, see "
     "comments.)",
     "{{?#}<track>-<artist>-|{!#}<artist>-{?#}<track>-|{{{!#}<artist>- }{{?#}<track>-}}}<title>",
     "Handles most filenaming patterns including: (With or Without Spaces)\r\n\t Artist - 00 - Song "
     "Title\r\n\t Artist - Song Title\r\n\t Song Title\r\n\t 00 - Artist - Song Title\r\n\t 00 - Song "
     "Title\r\nAlso handles when Artist or Title contain - (Dashes)"},
    {TypeParseAttribute, "fn", "When Filename is:  00 Song Title", "{{?#}<track>{+ |_-}}<title>",
     "Handles the following patterns:\r\n\t 00 Song Title\r\n\t 00 - Song Title (With or without "
     "spaces)\r\n\t Song Title\r\n"},
    {TypeParseAttribute, "fn", "When Filename is:  Track 00", "Track <track>", ""},
    {TypeParseAttribute, "fn", "When Filename is:  Album - Artist - 00 - Song Title",
     "<album>-{<artist>-}{{?#}<track>-}<title>", "With or without spaces"},
    {TypeParseAttribute, "fn", "When Filename is:  Song Title - 00 - Artist",
     "<title>-{{?#}<track>-}<artist>", "With or without spaces"},
};

// Attribute presets: Set or Parse Attribute on tag attributes.
const PresetRow kEditAttributes[] = {
    {TypeSetAttribute, "title", "Insert Track Number in Title: Title = 00 - Title",
     "{{<track#4#nf:00> - }<title>}", ""},
    {TypeSetAttribute, "album", "Insert Year in Album: Album = (yyyy) Album Title",
     "{{(<year#4#nf:0000>) }<album>}", ""},
    {TypeSetAttribute, "track", "Combine Disk# (if it appears in Album) with track #",
     "{{<album>}x0#nf:0}{{<track>}x0#nf:00}",
     "If Disk# appears in Album Title, the Track Nummber will look like 101, 102.. 201, 202.."},
    {TypeParseAttribute, "title", "Remove Track Number from Title, if exists: 00 - Title --> Title",
     "{{?#}<track>{+ |_-}}<title>", "Works with or without Dashes or Spaces"},
    {TypeParseAttribute, "title", "Extract Artist from Title when it's: Title - Artist", "<title> - <artist>",
     ""},
    {TypeSetAttribute, "track", "Format Track Number to 00 (Also set it to 0 if it's not set)",
     "{<track>|0#nf:00}", ""},
    {TypeSetAttribute, "track", "Format Track Number to 000 (Also set it to 0 if it's not set)",
     "{<track>|0#nf:000}", ""},
    {TypeSetAttribute, "comment", "Clear Comment", "", ""},
    {TypeSetAttribute, "band", "Copy Contributing Artist to Album Artist if it's not set", "<band|artist>",
     ""},
    {TypeSetAttribute, "artist", "Copy Title to Artist", "<title>", ""},
    {TypeSetAttribute, "title", "Copy Artist to Title", "<artist>", ""},
    {TypeSetAttribute, "track", "Set Track Number to the song's list position", "<listpos#nf:00>", ""},
    {TypeSetAttribute, "track", "Set Track Number to Position/Total", "<listpos#nf:00>/<total#nf:00>", ""},
    {TypeSetAttribute, "track", "Enumerate Track Number in the order files were selected", "<selorder#nf:00>",
     ""},
    {TypeSetAttribute, "lyrics", "Clear Lyrics", "", ""},
};

// Short names for the macro table's columns.
constexpr uint32_t Set = TypeSetAttribute;
// Parse appears once in kMacros, as a depth-2 step under the If of the LastName, FirstName macro.
constexpr uint32_t Parse = TypeParseAttribute;
// Utility rows leave keyword, name and expression empty and put a Utility constant in the flags
// column, which addRow passes on as the node's flags.
constexpr uint32_t Utility = TypeUtility;
// Marker rows also carry only a number in the flags column: 0 or 1 in the missing-attribute
// chains, and 1 to 9 in the bitrate macro.
constexpr uint32_t Marker = TypeMarker;
// Output rows put their text in the expression column; the one in the file-info macro also names
// the comment keyword.
constexpr uint32_t Output = TypeOutput;
// Form appears once, in the last macro, with kSampleForm as its expression.
constexpr uint32_t Form = TypeForm;
// A Macro row of depth 0 starts a shipped macro. Do All also nests a depth-1 Macro row that holds
// its own chain of If rows.
constexpr uint32_t Macro = TypeMacro;
// If rows carry their If constants in the flags column and put text such as "A", "300" or a
// CRLF-separated word list in the expression column. Rows with IfPreviousStep leave the keyword
// empty.
constexpr uint32_t If = TypeIf;
// Off is FlagCommentedOut and is or-ed into the same flags word as the If bits, for example Off |
// IfNot | IfContains on the lyrics step of Do All.
constexpr uint32_t Off = FlagCommentedOut;
// Quiet is FlagNoConfirmation. It appears only on depth-0 macro rows, five of them.
constexpr uint32_t Quiet = FlagNoConfirmation;
// This is the comment of the three If rows named Else. Each is on fn, with IfElse | IfNot |
// IfEquals and an empty expression.
constexpr const char *kAlwaysTrue = "This condition is always True";

// A form field is "kind row initial-text" and a form feed; kinds 1 text input, 2 expression,
// 3 list (whose text holds the value, then one choice per line).
constexpr const char *kSampleForm = "1 1 <track>\f"
                                    "1 2 <title>\f"
                                    "1 3 <artist>\f"
                                    "1 4 <album>\f"
                                    "1 6 <year>\f"
                                    "3 5 <genre>\nRock\nJazz\nBlues\nClassical\nPop\nFolk\nR&B\nRap\nIndie\f"
                                    "1 7 <comment>\f"
                                    "2 8 <fn>\f";

// Twelve macros; trace them with AddBuiltInMacros. In Do All, the depth-2 If rows go under the
// nested depth-1 Macro, and each is followed by a depth-3 Marker that becomes its only child. The
// next depth-2 If trims back to that Macro, so the Ifs end up as ordered siblings. "Get Lyrics",
// at depth 1 after a depth-3 Utility, returns to Do All, and each depth-0 row attaches to the
// folder. kSampleForm has eight fields, each ending in \f; "3 5 <genre>\n…" is a list at row 5,
// listed after row 6.
const MacroRow kMacros[] = {
    // depth, type, attribute, name, expression, comment, flags
    {0, Macro, "", "Do All", "",
     "Apply all suggesstions, Polish and Fix the letter case in basic attributes, and Rename.\r\nAdditional "
     "options to test attributes, move, or get lyrics and pictures, can be enabled inside this macro (See "
     "macro definition).",
     0},
    {1, Macro, "", "Skip and Mark files with missing basic attributes ..", "",
     "Uncomment this line to hilite and abort files that have one or more of its basic atributes missing",
     Off},
    {2, If, "artist", "", "", "", IfEquals},
    {3, Marker, "", "", "", "", 1},
    {2, If, "album", "", "", "", IfElse | IfEquals},
    {3, Marker, "", "", "", "", 1},
    {2, If, "year", "", "", "", IfElse | IfEquals},
    {3, Marker, "", "", "", "", 1},
    {2, If, "title", "", "", "", IfElse | IfEquals},
    {3, Marker, "", "", "", "", 1},
    {2, If, "track", "", "", "", IfElse | IfEquals},
    {3, Marker, "", "", "", "", 1},
    {2, If, "fn", "Else", "", kAlwaysTrue, IfElse | IfNot | IfEquals},
    {3, Marker, "", "", "", "", 0},
    {2, If, "marker", "", "A", "", IfEquals},
    {3, Output, "", "", "Skipping <fn> (Missing attributes)", "", 0},
    {3, Utility, "", "", "", "", UtilityStopMacro},
    {1, If, "features", "Get Lyrics if not set ..", "L", "", Off | IfNot | IfContains},
    {2, Utility, "", "", "", "", UtilityLyricsFromWeb},
    {1, If, "features", "Get Picture if not set ..", "P", "", Off | IfNot | IfContains},
    {2, Utility, "", "", "", "", UtilityPictureFromWeb},
    {1, Set, "comment", "Clear Comment", "", "Uncomment this line to also clear the Comment attribute", Off},
    {1, Utility, "", "", "", "", UtilityPolish},
    {1, Utility, "", "", "", "", UtilitySave},
    {1, Set, "fn", "Move to: {default folder}\\Album Artist\\(Year) Album Name\\",
     "DEF:{<band|artist#50#cs:tt>\\}{{(<year#4#nf:0000>) }<album#50#cs:tt>\\}",
     "Uncomment this line to also move files.", Off},
    {1, If, "band", "If Various Artist", "various", "", IfStartsWith},
    {2, Set, "fn", "Rename to: Album - 00 - Song Title (Song Artist)",
     "{{<album#40> - }{<track#4#nf:00> - }<title#40>{ (<artist#40>)}|<fn>#cs:tt}", "", 0},
    {1, If, "fn", "Otherwise", "", "", IfElse | IfNot | IfEquals},
    {2, Set, "fn", "Rename to: Album Artist - 00 - Song Title",
     "{{<band|artist#40> - }{<track#4#nf:00> - }<title#60>|<fn>#cs:tt}", "", 0},
    {1, If, "", "If Rename Failed", "", "", IfNot | IfPreviousStep},
    {2, Output, "", "Display Error", "Failed to rename <fn>", "", 0},

    {0, Macro, "", "Switch Artist <-> Title", "", "", 0},
    {1, Set, "temp", "", "<artist>", "", 0},
    {1, Set, "artist", "", "<title>", "", 0},
    {1, Set, "title", "", "<temp>", "", 0},

    {0, Macro, "", "Get both Album Picture and Song Lyrics from web", "", "", 0},
    {1, If, "features", "If File doens't contain Lyrics", "L", "", IfNot | IfContains},
    {2, Utility, "", "", "", "", UtilityLyricsFromWeb},
    {1, If, "features", "If File doens't contain Picture", "P", "", IfNot | IfContains},
    {2, Utility, "", "", "", "", UtilityPictureFromWeb},

    {0, Macro, "", "Make songs appear in a Library under Various/Unknown Album", "",
     "Use this macro on single songs that you only have one or two of their Artist/Album\r\nand you don't "
     "want your Player's library to have a record specially for them.\r\nThe Song Artist is preserved and "
     "the Album Title is moved to the Orginal Album attribute.",
     0},
    // The album and the year are cleared only once the original's attribute took them: a file
    // whose tag has no place for the original (an M4A's original album, a FLAC's original year)
    // keeps them where they are.
    {1, Set, "artist", "", "<artist|band>", "", 0},
    {1, Set, "band", "", "Various", "", 0},
    {1, Set, "orgalbum", "", "<album|orgalbum>", "", 0},
    {1, If, "", "If Original Album took the Album", "", "", IfPreviousStep},
    {2, Set, "album", "", "", "", 0},
    {1, Set, "orgyear", "", "<year|orgyear>", "", 0},
    {1, If, "", "If Original Release Year took the Year", "", "", IfPreviousStep},
    {2, Set, "year", "", "", "", 0},

    {0, Macro, "", "Hilite files with missing attributes", "",
     "Mark files that have one or more of its basic attributes missing", Quiet},
    {1, If, "artist", "", "", "", IfEquals},
    {2, Marker, "", "", "", "", 1},
    {1, If, "album", "", "", "", IfElse | IfEquals},
    {2, Marker, "", "", "", "", 1},
    {1, If, "year", "", "", "", IfElse | IfEquals},
    {2, Marker, "", "", "", "", 1},
    {1, If, "title", "", "", "", IfElse | IfEquals},
    {2, Marker, "", "", "", "", 1},
    {1, If, "track", "", "", "", IfElse | IfEquals},
    {2, Marker, "", "", "", "", 1},
    {1, If, "fn", "Else", "", kAlwaysTrue, IfElse | IfNot | IfEquals},
    {2, Marker, "", "", "", "", 0},

    {0, Macro, "", "Hilite files by bitrate quality", "",
     "This is a sample Macro to show the usage of IFs and Markers", Quiet},
    {1, If, "bitrate", "", "300", "", IfNumberAtLeast},
    {2, Marker, "", "", "", "", 1},
    {1, If, "bitrate", "", "260", "", IfElse | IfNumberAtLeast},
    {2, Marker, "", "", "", "", 2},
    {1, If, "bitrate", "", "220", "", IfElse | IfNumberAtLeast},
    {2, Marker, "", "", "", "", 3},
    {1, If, "bitrate", "", "180", "", IfElse | IfNumberAtLeast},
    {2, Marker, "", "", "", "", 4},
    {1, If, "bitrate", "", "140", "", IfElse | IfNumberAtLeast},
    {2, Marker, "", "", "", "", 5},
    {1, If, "bitrate", "", "100", "", IfElse | IfNumberAtLeast},
    {2, Marker, "", "", "", "", 6},
    {1, If, "bitrate", "", "60", "", IfElse | IfNumberAtLeast},
    {2, Marker, "", "", "", "", 7},
    {1, If, "bitrate", "", "20", "", IfElse | IfNumberAtLeast},
    {2, Marker, "", "", "", "", 8},
    {1, If, "bitrate", "", "0", "", IfElse | IfNumberAtLeast},
    {2, Marker, "", "", "", "", 9},

    {0, Macro, "", "Group files by Genre in 3 folders: Rock, Pop, Other", "",
     "This is a sample Macro to show the usage of IFs", 0},
    {1, If, "genre", "", "rock\r\nmetal\r\nblues\r\nPunk\r\ngrunge\r\nalternative\r\nindie", "", IfContains},
    {2, Set, "fn", "", "DEF:Rock\\", "", 0},
    {1, If, "genre", "", "pop\r\nr&b\r\ntechno\r\ndisco\r\ndance\r\nclub\r\nrap", "", IfElse | IfContains},
    {2, Set, "fn", "", "DEF:Pop\\", "", 0},
    {1, If, "fn", "Else", "", kAlwaysTrue, IfElse | IfNot | IfEquals},
    {2, Set, "fn", "", "DEF:Other\\", "", 0},

    {0, Macro, "", "Hide files that are marked with Marker A", "",
     "This is a sample Macro to show the usage of markers with IFs", Quiet},
    {1, If, "marker", "", "A", "", IfEquals},
    {2, Utility, "", "", "", "", UtilityRemoveFromList},

    {0, Macro, "", "Generate Sort attributes", "",
     "This will guess a useful value to each of the sort attributes if they're missing", 0},
    {1, If, "sortartist", "Set Sort Artist", "", "", IfEquals},
    {2, If, "artist", "", "the ", "", IfStartsWith},
    {3, Set, "sortartist", "", "<artist#tl:4>, The", "", 0},
    {2, If, "artist", "", "les ", "", IfElse | IfStartsWith},
    {3, Set, "sortartist", "", "<artist#tl:4>, Les", "", 0},
    {2, If, "artist", "", "los ", "", IfElse | IfStartsWith},
    {3, Set, "sortartist", "", "<artist#tl:4>, Los", "", 0},
    {1, Set, "sortalbum", "Set Sort Album", "{<sortalbum>|{<year#nf:0000>.}<album>}",
     "If Sort Album is missing, set it to Year.Album", 0},
    {1, Set, "sorttitle", "Set Sort Title", "{<sorttitle>|{<track#nf:000>.}<title>}",
     "If Sort Title is missing, set it to Track.Title", 0},

    {0, Macro, "", "Set SortArtist to: LastName, FirstName", "",
     "Example: If Artist name is: Dorin Kalvest. Then set SortArtist to: Kalvest, Dorin\r\nBeware not use on "
     "bands that seem like solo artists. e.g. Pink Floyd, to avoid: Floyd, Pink",
     0},
    {1, If, "artist", "If Artist is FirstName LastName", " ", "", IfContains},
    {2, Parse, "artist", "", "<temp> <temp2>", "", 0},
    {2, Set, "sortartist", "", "<temp2>, <temp>", "", 0},

    {0, Macro, "", "Display information about selected files", "",
     "This is a sample macro to demonstrate the usage of Output", Quiet},
    {1, Output, "comment", "Output Info", "{+<fn>.<ext>#ml:75#fl:.} {<len>, }{<bitrate>kbps, }{<size>}", "",
     0},

    {0, Macro, "", "Prompt form to edit selected files", "", "This is a sample macro to demonstrate Forms",
     Quiet},
    {1, Form, "", "Sample Form", kSampleForm, "", 0},
};

} // namespace

// Each accessor returns a span over a namespace-scope array, so the span stays valid for the
// program's life and its size is the array's row count.
std::span<const PresetRow> renamePresets()
{
    return kRename;
}

// Returns the five file-name parsing rows.
std::span<const PresetRow> parseFilenamePresets()
{
    return kParseFilename;
}

// Returns the fifteen attribute rows, which mix Set and Parse types.
std::span<const PresetRow> editAttributePresets()
{
    return kEditAttributes;
}

// Returns the macro rows, whose order and depths must be read together.
std::span<const MacroRow> macros()
{
    return kMacros;
}

} // namespace Presets::BuiltIn
