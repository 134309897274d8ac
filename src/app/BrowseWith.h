#pragma once

#include <QString>

// The "Browse With Plintor" folder action: a desktop entry of this user (in the user's
// applications folder under the XDG data folder, never a system-wide one) that file managers
// offer for folders. It starts the program with the folder as its one argument; a running
// program then gets the folder through the single-instance channel.

// true writes the entry for the running program, false removes it. True when that succeeded.
bool RegisterBrowseWith(bool add);
bool IsBrowseWithRegistered();

namespace BrowseWith {

// Where the entry lives; empty when the desktop names no data folder.
QString entryPath();
// The entry's text for the program at `programPath`.
QString entryText(const QString &programPath);
// Writes or removes the entry for `programPath`; the functions above use the running program.
bool writeEntry(const QString &programPath);
bool removeEntry();

// One argument of an Exec line, quoted as the desktop entry format asks (before the file's own
// escaping of backslashes and control characters, which entryText applies).
QString quoteExecArgument(const QString &argument);

} // namespace BrowseWith
