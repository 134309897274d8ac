/*
 * Maps each string id the program asks for to its English text. The ids come from StringId, from
 * kNameCutMessage and from literal numbers such as the 215 that Errors::saveFailed reports under,
 * and menu command ids give their prompts. On the first call, text() builds a hash from the fixed
 * array of id and text pairs. Every later call, from any thread, only reads that hash, and an id
 * with no entry gives an empty string.
 */
#include "StringTable.h"

#include <QHash>

namespace Strings {

namespace {

// One row of the table, a number and the UTF-8 bytes of its text, kept as plain data so that the
// whole array can be a constant.
struct Entry {
    // The key text() looks up. It matches a StringId enumerator, a message number a caller passes,
    // or a menu or toolbar command id.
    int id;
    // Points to a string literal, so the bytes live as long as the program. Line breaks in the
    // texts are the "\n" escapes in the literals, and they reach the caller unchanged.
    const char *text;
};

// The ids are sparse and each appears once. Gaps such as 131, 165 or 167 have no text, so asking
// for them gives an empty string. Several ids share a text, for example 128, 148 and 57344, and
// 32915 and 33010, and each of these stays a separate key. The rows are in ascending order, but
// the lookup does not depend on that because it goes through a hash. A new text needs only a new
// row here and, when it is asked for by name, an enumerator in StringId with the same number.
const Entry kEntries[] = {
    {128, "Plintor"},
    {129, "Hold down ALT to copy text. Hold down CTRL to move text. If dropped on a selected file, all selected files "
          "will be affected."},
    {130, "Click field to edit. Drag field on another while holding: SHIFT to switch, CTRL to move, or ALT to copy "
          "contents in selected files.  Right-click field for more options."},
    {132, "Click row to edit attribute. Right-click attribute for more options."},
    {133, "Information about selected files"},
    {134, "Use the editor to type lyrics. Press Apply to save changes. Or use the Find tool to get lyrics from the "
          "internet."},
    {135, "Click Download to get and attach artwork from the internet. Click Attach to attach a picture from an "
          "external file."},
    {136, "Press Enter or click anywhere to apply. UP/ DOWN also moves to next file, or TAB to next field. ESC to "
          "cancel edit. CTRL+E to open Expression editor. CTRL+Space to insert Attribute."},
    {137, "Getting CD Info..."},
    {138, "Failed to get CD Info."},
    {139, "Info downloaded successfully"},
    {140, "Failed to connect to the server.\nMake sure you are connected online, try again later or try a different "
          "DB, server might be temporarily unavailable"},
    {141, "The record you are looking for was not found.\nCheck the spelling of the Artist or the Album name, or "
          "remove insignificant words."},
    {142, "Please enter the name of the record and search again."},
    {143, "No opened files"},
    {144, "One or more files were not renamed or moved because the length of the new path exceeds the maximum "
          "length allowed."},
    {145, "Warning:"},
    {146, "A file with the same name already exists, so a number was appended to the end of the new filename."},
    {147, "Failed to rename or move one or more files. Please check syntax."},
    {148, "Plintor"},
    {149, "Playing. Click to stop."},
    {150, "Processing file"},
    {151, "Error ripping track"},
    {152, "File is Read-Only"},
    {153, "Modified but not saved. Click Update to save."},
    {154, "Moved out of its initial folder"},
    {155, "Modified and saved successfully"},
    {156, "Error playing file. Make sure the file is readable, a proper codec is installed, or you have the "
          "rights to play this song."},
    {157, "Suggested text (Edit or click Update to accept)"},
    {158, "Missing attribute"},
    {159, "ID3 v1.x tag"},
    {160, "ID3 v2.x tag"},
    {161, "Picture"},
    {162, "Lyrics"},
    {163, "WM tag"},
    {164, "CD Track"},
    {166, "Run a macro on the selected files"},
    {169, "Searching for media... (Press Esc to Abort)"},
    {170, "Done"},
    {171, "Failed to read tag or unsupported format"},
    {172, "Error opening file. Possible reasons:\n    Plintor can't access this location\n    Editing files is "
          "forbidden at this location\n    Another application has taken full access of the file"},
    {173, "Locked"},
    {174, "Contains suggested attributes"},
    {175, "Missing basic attributes"},
    {176, "Press Esc to cancel edit. Press Enter to apply, or TAB/Shift+TAB to edit next column, UP/DOWN to edit next "
          "file."},
    {177, "Drag selection to copy. Press DEL to cut selected text out. Type or click selection to edit. Right-Click for "
          "more options."},
    {178, "Type a new name to Rename. Press ESC to cancel. Ctrl+E to edit/preview in editor. Use <attributes> for "
          "quick subsitutions (see help). Use \\s to describe a new location and move file. Use DEF: at beginning for "
          "default location."},
    {179, "Click to select a file. CTRL+Click to add file to selection. Right-Click for more options."},
    {180, "Click to mark selected file(s). CTRL+Click to add file to selection. CTRL+DoubleClick to select/unselect all "
          "files marked similarly. Right-Click for more options."},
    {181, "Click to select a file, click again or hold to edit. Drag along the text to select part of it. CTRL+Click to "
          "add file to selection. Right-Click for more options."},
    {182, "Drop text on field to set it in all selected files."},
    {183, "Drag field on another while holding: SHIFT to switch, CTRL to move, or ALT to copy contents in selected "
          "files. "},
    {185, "Drag file(s) to reposition in this list, or to/from an external application. CTRL+Click to add file to "
          "selection. Ctrl+DoubleClick to select/unselect files with the same status. Right-Click for more options."},
    {187, "Drop files at any position in the list. Only supported Media files will be inserted at that position."},
    {188, "Drop picture on a single or a selection of files to which the picture will be attached. Right-click to cancel."},
    {189, "Drag and Drop picture at a single/selection of files to attach it to it/them, or at an external application to "
          "export it."},
    {190, "File is being converted"},
    {191, "Converter failed or was cancelled on this file"},
    {192, "File is pinned to list. Click to unpin."},
    {193, "Picture search failed"},
    {194, "Lyrics search failed"},
    {195, "Mp4 tag"},
    {196, "Xiph tag"},
    {197, "Ape tag"},
    {198, "Auto-Update: Off"},
    {199, "Auto-Update: On"},
    {200, "File is automatically saved with Auto-Update"},
    {201, "There was an unknown error while saving this file. It may or may not have been saved."},
    {202, "Plintor couldn't find lyrics for one or more files.\nPlease make sure that Artist and Title are "
          "correctly entered in those files."},
    {203, "Thank you for using Plintor for the first time.\nPlintor will connect now to the internet to retreive "
          "the latest definitions for its Web Services. (e.g. Lyrics and Picture Search, Tag From Web, etc.. ) "
          "\n\nIf you are using a firewall, please be sure to Allow this program to proceed.\nPress OK to continue."},
    {204, "There seems to be a problem with your internet connection or the server may be temporarily down.\nSome "
          "of the Web Services will not function properly.\nPlease make sure Plintor is not blocked by your firewall "
          "or try again later."},
    {205, "Plintor couldn't find pictures for one or more files.\nPlease make sure that Artist and Album are "
          "correctly entered in those files."},
    {210, "Lyrics Search Service has been temporarily shut down due to overload.\nPlease wait a moment before "
          "trying again."},
    {211, "No Files Selected"},
    {212, "File not found or could not be accessed"},
    {213, "File is set to Read-Only. Click to attempt to unset Read-Only or re-open file."},
    {214, "Could not unset Read-Only in one or more files.\nMake sure the disk is writable or you have Write "
          "access."},
    {215, "Could not Save one or more files.\nMake sure the disk is writable or you have Write access."},
    {216, "Could not Delete one or more files.\nMake sure the disk is writable or you have proper access."},
    {217, "Qt's image support (its JPEG plugin) is not properly installed on this system.\nSome features will not "
          "function properly.\nPlease visit our website for help."},
    {218, "Plintor can't access some system resources and may not function correctly.\nPlease make sure the "
          "program is properly installed or restart the system."},
    {219, "Failed to rename, move or copy this file."},
    {220, "Failed to create directory for one or more files."},
    {221, "Choose a file to clone its tag in the selected file(s) then select cloning option. Right-click to cancel."},
    {222, "An error occured while performing a search on this server.\nPlease try a different DB."},
    {223, "Existing tag is empty, corrupt or unsupported"},
    {224, "An ID3 v2 tag found either empty, corrupt or unsupported. If it has content, it might get lost when "
          "the file is updated."},
    {225, "Failed To Play"},
    {226, "No plugin found for this type. Please ensure it is a valid media format or install a compatible "
          "DirectShow codec on your system."},
    {227, "The lyrics service could not be reached.\nMake sure you are connected online, or try again in a few "
          "minutes."},
    {228, "The picture service could not be reached.\nMake sure you are connected online, or try again in a few "
          "minutes."},
    {229, "No web service is set for this DB.\nEnter the MusicBrainz address in Options, on the Web page."},
    {230, "A save of these files did not end, and is finished only where each file was saved"},
    {231, "One or more new file names were longer than a name may be (255 bytes) and were cut to fit:"},
    {232, "Failed to rename or move one or more files."},
    // Menu and toolbar prompts, by command id.
    {32800, "Save the changes of the selected files"},
    {32805, "Copy the selected files to another folder"},
    {32806, "Move the selected files to another folder"},
    {32807, "Organize the rename presets"},
    {32808, "Send the selected files to the trash"},
    {32810, "Show the properties of the selected file"},
    {32817, "Show the selected file in the file manager"},
    {32819, "Organize the parse presets"},
    {32820, "Select all files of the list"},
    {32821, "Invert the selection of the list"},
    {32833, "Change the attributes of the selected files to Title Case"},
    {32834, "Change the attributes of the selected files to Sentence case"},
    {32835, "Change the attributes of the selected files to UPPER CASE"},
    {32836, "Change the attributes of the selected files to lower case"},
    {32837, "Change the attributes of the selected files to the default case"},
    {32841, "Play the selected files"},
    {32844, "Change the options of Plintor"},
    {32845, "Remove the selected files from the list"},
    {32854, "Add the open folders to the favorites"},
    {32855, "Organize the favorites"},
    {32857, "Check whether a newer version of Plintor is available"},
    {32858, "Visit the home page of Plintor"},
    {32861, "Rename the selected files with the default rename expression"},
    {32862, "Find a picture on the web for the selected files"},
    {32863, "Find the lyrics on the web for the selected files"},
    {32872, "Rip the tracks of an audio CD to files"},
    {32873, "Look up the information of the audio CD"},
    {32874, "Number the tracks of the selected files in their order"},
    {32876, "Find and replace text in the attributes of the files"},
    {32877, "Show information from the web about the artist and album of the selected file"},
    {32878, "Fill the tags of the selected files from a web database"},
    {32882, "Export the list as an HTML or text table"},
    {32897, "Number the tracks of the selected files in the order they were selected"},
    {32911, "Show the folder tree"},
    {32912, "Choose the buttons of the main toolbar"},
    {32913, "Choose the columns of the file list"},
    {32914, "Show the tag editor"},
    {32915, "Organize the presets"},
    {32931, "Rename or move the selected files by an expression"},
    {32934, "Fill the attributes of the selected files from their file names"},
    {32942, "Remove the tags of the selected files"},
    {32960, "Add media files to the list"},
    {32961, "Save the list as a playlist"},
    {32962, "Make playlists from groups of files"},
    {32964, "Add the files of playlists to the list"},
    {32965, "Organize the macros"},
    {32966, "Organize the tag presets"},
    {32967, "Show or hide the player bar"},
    {32969, "Show or hide the main toolbar"},
    {32971, "Stop playing"},
    {32972, "Pause or resume playing"},
    {32973, "Play the next track"},
    {32974, "Play the previous track"},
    {32975, "Skip forward in the track"},
    {32976, "Skip back in the track"},
    {32979, "Play one song only"},
    {32981, "Play all files of the list"},
    {32985, "Start again at the end"},
    {32986, "Play in random order"},
    {32988, "Play the marked files only"},
    {32993, "Save changes automatically"},
    {32994, "Suggest missing attributes from the file names"},
    {32995, "Play the track from its beginning"},
    {32996, "Convert the selected files to another format or compression"},
    {32997, "Pin the selected files to the list, or unpin them"},
    {32998, "Save every modified file of the list"},
    {33002, "Discard the changes of the selected files"},
    {33003, "Remove all files from the list"},
    {33005, "Show the player in a window of its own"},
    {33006, "Choose what the player's title shows"},
    {33010, "Organize the presets"},
    {33020, "Show or hide the presets and macros panel"},
    {33021, "Show or hide the favorites panel"},
    {33022, "Save the list as a playlist and bookmark it"},
    {33029, "Read the answers to frequently asked questions on the web"},
    {33030, "Watch the video tutorials on the web"},
    {33032, "Turn the sound off or on"},
    {33033, "Set the volume to 25%"},
    {33034, "Set the volume to 50%"},
    {33035, "Set the volume to 75%"},
    {33036, "Set the volume to 100%"},
    {33041, "Abort the operations waiting for the selected files"},
    {33045, "Copy the tag of another file to the selected files"},
    {33050, "Undo the last rename or move of the selected files"},
    {57344, "Plintor"},
    {57345, "Ready"},
    {57637, "Paste a picture from the clipboard"},
    {57664, "Show the version of Plintor"},
    {57665, "Quit Plintor"},
    {57667, "Show the help topics"},
    {59393, "Show or hide the status bar"},
};

} // namespace

// Returns the text for `id`, or an empty QString when the table has no such id. Callers get a copy
// of the stored value, so what they do with it leaves the table unchanged.
QString text(int id)
{
    // A function-local static is initialised once, and C++ makes concurrent first calls wait for
    // that initialisation. The lambda therefore runs a single time, the hash is never written
    // afterwards, and lookups from worker threads and the UI thread need no lock. Building it on
    // first use rather than at program start also means no other static initialiser can find it
    // half-built.
    static const QHash<int, QString> table = [] {
        // Filled locally and returned, so the static is only ever seen complete.
        QHash<int, QString> t;
        // Decodes each literal as UTF-8 once, here, rather than on every lookup. Were an id to
        // appear twice, insert would replace the earlier text, so the later row would win.
        for (const Entry &e : kEntries)
            t.insert(e.id, QString::fromUtf8(e.text));
        // Becomes the static's value; nothing adds to or removes from it after this.
        return t;
    }();
    // value() returns a default-constructed QString for an absent key and never inserts one, so a
    // lookup of an unknown id leaves the table unchanged.
    return table.value(id);
}

} // namespace Strings
