/*
 * Pure string helpers for POSIX paths, plus parsing and formatting of the focus-and-folders
 * location text. None of them touch the file system.
 */
#include "ListPaths.h"

QString WithoutTrailingSlashes(QString path)
{
    // Stopping at one character keeps the root: "///" becomes "/", and "/a//" becomes "/a".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

bool IsSameOrSubPath(const QString &path, const QString &folder, bool allowInside)
{
    const QString a = WithoutTrailingSlashes(path);
    const QString b = WithoutTrailingSlashes(folder);
    if (a.isEmpty() || b.isEmpty())
        return false;
    if (a == b)
        return true;
    // Beyond the prefix test, the next character must be a separator, so a mere name prefix fails:
    // "/a/bc" is not inside "/a/b".
    if (!allowInside || a.size() <= b.size() || !a.startsWith(b))
        return false;
    // The root "/" already ends with its separator.
    return b == QLatin1String("/") || a.at(b.size()) == QLatin1Char('/');
}

QString GetParentFolder(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    // Example: "/x" gives "/", and "/a/b" gives "/a".
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

ListLocation ListLocation::parse(const QString &text)
{
    ListLocation location;
    QString folders = text;
    // Only the first line feed splits. The focus is the text before it, and any later line feed
    // stays in the folders text.
    const qsizetype lineFeed = text.indexOf(QLatin1Char('\n'));
    if (lineFeed >= 0) {
        location.focus = text.left(lineFeed);
        folders = text.mid(lineFeed + 1);
    }
    location.folders = folders.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    return location;
}

QString ListLocation::format() const
{
    // With no folders the result is empty, even when a focus is set, so such a location does not
    // survive a round trip.
    if (folders.isEmpty())
        return {};
    const QString joined = folders.join(QLatin1Char('|'));
    return focus.isEmpty() ? joined : focus + QLatin1Char('\n') + joined;
}
