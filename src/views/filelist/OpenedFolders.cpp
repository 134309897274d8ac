/*
 * Keeps three containers in step: m_folders holds the order, m_index holds the same texts for
 * hashed lookup, and m_withSubfolders holds those listed with their sub-folders. Each mutator
 * updates all three together, and the text methods read only m_folders.
 */
#include "OpenedFolders.h"

#include "media/StringIds.h"
#include "media/StringTable.h"
#include "views/shared/ListPaths.h"

bool OpenedFolders::add(const QString &folder, bool withSubfolders)
{
    // The flag is recorded even for a folder already listed, so a later recursive listing upgrades
    // a plain entry.
    if (withSubfolders)
        m_withSubfolders.insert(folder);
    if (m_index.contains(folder))
        return false;
    m_index.insert(folder);
    m_folders.append(folder);
    return true;
}

int OpenedFolders::removeUnder(const QString &folder, bool withSubfolders)
{
    const qsizetype before = m_folders.size();
    // The predicate also drops the entry from both sets, which keeps them a mirror of the list.
    m_folders.removeIf([&](const QString &entry) {
        if (!IsSameOrSubPath(entry, folder, withSubfolders))
            return false;
        m_index.remove(entry);
        m_withSubfolders.remove(entry);
        return true;
    });
    return int(before - m_folders.size());
}

void OpenedFolders::clear()
{
    m_folders.clear();
    m_index.clear();
    m_withSubfolders.clear();
}

QString OpenedFolders::openedPaths(const QString &focus, bool useFirstName) const
{
    if (m_folders.isEmpty())
        return {};
    ListLocation location;
    location.folders = m_folders;
    if (useFirstName) {
        const QString &first = m_folders.first();
        // Takes the text after the last slash: "/music/jazz" gives "jazz". With no slash,
        // lastIndexOf gives -1 and the whole text is kept.
        location.focus = first.mid(first.lastIndexOf(QLatin1Char('/')) + 1);
    } else {
        location.focus = focus;
    }
    return location.format();
}

QString OpenedFolders::titleText(const QString &text) const
{
    if (m_folders.size() == 1)
        return m_folders.first();
    if (m_folders.size() > 1)
        return QStringLiteral("[%1 Folders]").arg(m_folders.size());
    return text;
}

QString OpenedFolders::windowTitle(const QString &text)
{
    const QString product = Strings::text(StringId::ProductName);
    return text.isEmpty() ? product : product + QStringLiteral(" - ") + text;
}

int OpenedFolders::rename(const QString &from, const QString &to)
{
    int renamed = 0;
    QStringList folders;
    QSet<QString> index;
    QSet<QString> withSubfolders;
    // Rebuilds into fresh containers because a prefix swap can make two entries equal. For
    // example, renaming "/a" to "/b" turns "/a/x" into "/b/x".
    for (const QString &folder : std::as_const(m_folders)) {
        QString now = folder;
        if (IsSameOrSubPath(folder, from, true)) {
            now = to + folder.mid(from.size());
            ++renamed;
        }
        if (m_withSubfolders.contains(folder))
            withSubfolders.insert(now);
        // Renamed onto a folder listed already: listed once.
        if (!index.contains(now)) {
            index.insert(now);
            folders.append(now);
        }
    }
    m_folders = std::move(folders);
    m_index = std::move(index);
    m_withSubfolders = std::move(withSubfolders);
    return renamed;
}
