#pragma once

#include <QString>

#include <optional>

// The command text a folder action or a second start sends to the running program:
// [Browse("FOLDER")]. Reading is strict: the whole text must be one Browse command.
namespace BrowseCommand {

QString format(const QString &folder);

// The folder of a complete Browse command, taken exactly as written between the markers (a
// folder name may hold quotes and brackets); nothing for any other text or an empty folder.
std::optional<QString> parse(const QString &text);

// The folder the program may open for a command: an absolute path of an existing folder, as
// given. Nothing for a relative path, a NUL character or anything that is not a folder.
std::optional<QString> checkedFolder(const QString &folder);

} // namespace BrowseCommand
