/*
 * Queues folders in m_pending. In run(), it climbs from each one through topEmptyFolder(), which
 * stops at the first boundary or at the first folder countsAsEmpty() rejects, and hands the
 * highest folder reached to the trash function. At each step, countsAsEmpty() accepts the folder
 * found empty just below as the one allowed sub-folder, so a chain of emptied folders goes in a
 * single move. takePending() moves the queue into a second object with the same two functions, for
 * a worker to run.
 */
#include "EmptyFolderCleanup.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <utility>

EmptyFolderCleanup::EmptyFolderCleanup(IsBoundary isBoundary, Trash trash)
    : m_isBoundary(std::move(isBoundary))
    , m_trash(std::move(trash))
{}

QStringList EmptyFolderCleanup::extensionsOf(const QString &setting)
{
    QStringList out;
    // Worked: " JPG,nfo,, " gives ["jpg", "nfo"].
    for (const QString &piece : setting.split(QLatin1Char(','))) {
        const QString extension = piece.trimmed().toLower();
        if (!extension.isEmpty())
            out << extension;
    }
    return out;
}

bool EmptyFolderCleanup::defaultBoundary(const QString &folder)
{
    const QString clean = QDir::cleanPath(folder);
    // A relative path or the root counts as a boundary, so the climb stops at once there. Both
    // sides are cleaned, so a trailing slash still compares equal.
    if (!QDir::isAbsolutePath(clean) || clean == QLatin1String("/"))
        return true;
    if (clean == QDir::cleanPath(QDir::homePath()))
        return true;
    const QStorageInfo storage(clean);
    // A folder whose storage cannot be resolved counts as a boundary, as does the top folder of
    // its mount.
    return !storage.isValid() || QDir::cleanPath(storage.rootPath()) == clean;
}

void EmptyFolderCleanup::add(const QString &folder)
{
    if (!folder.isEmpty() && !m_pending.contains(folder))
        m_pending << folder;
}

EmptyFolderCleanup EmptyFolderCleanup::takePending()
{
    EmptyFolderCleanup taken(m_isBoundary, m_trash);
    taken.m_pending = std::exchange(m_pending, {});
    return taken;
}

bool EmptyFolderCleanup::countsAsEmpty(const QString &folder, const QString &emptyChild,
                                       const Rules &rules) const
{
    const QFileInfo info(folder);
    // A folder that cannot be listed is not known to be empty.
    if (!info.isDir() || info.isSymLink() || !info.isReadable() || !info.isExecutable())
        return false;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    uint32_t files = 0;
    for (const QFileInfo &entry : entries) {
        if (entry.isDir() && !entry.isSymLink()) {
            if (QDir::cleanPath(entry.absoluteFilePath()) != emptyChild)
                return false;
            continue;
        }
        // Links and other entries count as files of their name's extension.
        const QString name = entry.fileName();
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        // A name with no dot, or with an unlisted extension, makes the folder non-empty. Worked,
        // with maxFiles 2 and ["jpg"]: cover.JPG and back.jpg pass, and a third .jpg raises the
        // counter to 3 and fails.
        if (dot < 0 || !rules.extensions.contains(name.mid(dot + 1).toLower()))
            return false;
        if (++files > rules.maxFiles)
            return false;
    }
    return true;
}

QString EmptyFolderCleanup::topEmptyFolder(const QString &folder, const Rules &rules) const
{
    QString top;
    QString current = QDir::cleanPath(folder);
    // Worked, from /m/a/b, where /m/a holds only b and cover.jpg and /m is a mount's top: /m/a/b
    // is empty and becomes top; /m/a counts because its one sub-folder is that top; /m is a
    // boundary, so /m/a is returned.
    while (!m_isBoundary(current) && countsAsEmpty(current, top, rules)) {
        top = current;
        const QString parent = QFileInfo(current).path();
        if (parent == current)
            break;
        current = parent;
    }
    return top;
}

EmptyFolderCleanup::Report EmptyFolderCleanup::run(const Rules &rules)
{
    Report report;
    const QStringList folders = std::exchange(m_pending, {});
    for (const QString &folder : folders) {
        // Decided now, right before the trash, so that what changed since the folder was left counts.
        const QString top = topEmptyFolder(folder, rules);
        if (top.isEmpty())
            continue;
        const platform::ShellResult trashed = m_trash(top);
        // A folder that is already gone is neither reported as trashed nor as a failure.
        if (trashed.ok())
            report.trashed << top;
        else if (trashed.status != platform::ShellStatus::SourceMissing)
            report.failures << trashed.message;
    }
    return report;
}
