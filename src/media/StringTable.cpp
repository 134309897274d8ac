#include "StringTable.h"

#include <QHash>

namespace Strings {

namespace {

struct Entry {
    int id;
    const char *text;
};

const Entry kEntries[] = {
    {144, "One or more files were not renamed or moved because the length of the new path exceeds the maximum "
          "length allowed."},
    {146, "A file with the same name already exists, so a number was appended to the end of the new filename."},
    {147, "Failed to rename or move one or more files. Please check syntax."},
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
    {171, "Failed to read tag or unsupported format"},
    {172, "Error opening file. Possible reasons:\n    Plintor can't access this location\n    Editing files is "
          "forbidden at this location\n    Another application has taken full access of the file"},
    {173, "Locked"},
    {174, "Contains suggested attributes"},
    {175, "Missing basic attributes"},
    {190, "File is being converted"},
    {191, "Converter failed or was cancelled on this file"},
    {192, "File is pinned to list. Click to unpin."},
    {193, "Picture search failed"},
    {194, "Lyrics search failed"},
    {195, "Mp4 tag"},
    {196, "Xiph tag"},
    {197, "Ape tag"},
    {200, "File is automatically saved with Auto-Update"},
    {201, "There was an unknown error while saving this file. It may or may not have been saved."},
    {212, "File not found or could not be accessed"},
    {213, "File is set to Read-Only. Click to attempt to unset Read-Only or re-open file."},
    {214, "Could not unset Read-Only in one or more files.\nMake sure the disk is writable or you have Write "
          "access."},
    {215, "Could not Save one or more files.\nMake sure the disk is writable or you have Write access."},
    {216, "Could not Delete one or more files.\nMake sure the disk is writable or you have proper access."},
    {218, "Plintor can't access some system resources and may not function correctly.\nPlease make sure the "
          "program is properly installed or restart the system."},
    {219, "Failed to rename, move or copy this file."},
    {220, "Failed to create directory for one or more files."},
    {223, "Existing tag is empty, corrupt or unsupported"},
    {224, "An ID3 v2 tag found either empty, corrupt or unsupported. If it has content, it might get lost when "
          "the file is updated."},
    {57344, "Plintor"},
};

} // namespace

QString text(int id)
{
    static const QHash<int, QString> table = [] {
        QHash<int, QString> t;
        for (const Entry &e : kEntries)
            t.insert(e.id, QString::fromUtf8(e.text));
        return t;
    }();
    return table.value(id);
}

} // namespace Strings
