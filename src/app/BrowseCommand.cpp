#include "BrowseCommand.h"

#include <QDir>
#include <QFileInfo>

namespace BrowseCommand {

namespace {
const QLatin1String kStart("[Browse(\"");
const QLatin1String kEnd("\")]");
} // namespace

QString format(const QString &folder)
{
    return kStart + folder + kEnd;
}

std::optional<QString> parse(const QString &text)
{
    if (text.size() <= kStart.size() + kEnd.size() || !text.startsWith(kStart) || !text.endsWith(kEnd))
        return std::nullopt;
    return text.mid(kStart.size(), text.size() - kStart.size() - kEnd.size());
}

std::optional<QString> checkedFolder(const QString &folder)
{
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return std::nullopt;
    // A NUL would cut the path short in the system's calls and name another folder.
    if (folder.contains(QChar(0)))
        return std::nullopt;
    // Kept as given: cleaning "a/link/.." by text could name another folder than the system does.
    if (!QFileInfo(folder).isDir())
        return std::nullopt;
    return folder;
}

} // namespace BrowseCommand
