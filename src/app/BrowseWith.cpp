/*
 * Writes and removes the per-user desktop entry behind the folder action. entryPath finds its
 * place in the user's applications folder, and entryText builds its text: the program path is
 * quoted by quoteExecArgument, then the whole Exec value is escaped by escapeValue. writeEntry
 * saves the entry atomically through QSaveFile, and the functions outside the namespace apply all
 * this to the running program's own path.
 */
#include "BrowseWith.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace BrowseWith {

namespace {

// A value of a desktop entry escapes backslashes and control characters.
QString escapeValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    // Only these four characters change; quotes and every other character are copied as they are,
    // since quoteExecArgument has already done the Exec quoting.
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

} // namespace

QString entryPath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    if (folder.isEmpty())
        return {};
    return QDir(folder).filePath(QStringLiteral("plintor-browse.desktop"));
}

QString quoteExecArgument(const QString &argument)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : argument) {
        const char16_t u = c.unicode();
        if (u == '"' || u == '`' || u == '$' || u == '\\')
            out += QLatin1Char('\\');
        if (u == '%') // a field code otherwise
            out += QLatin1Char('%');
        out += c;
    }
    out += QLatin1Char('"');
    return out;
}

QString entryText(const QString &programPath)
{
    // %f hands the folder to the program as one argument of its own: the launcher never
    // passes it through a shell, and a field code may not stand inside quotes.
    const QString exec = quoteExecArgument(programPath) + QLatin1String(" %f");
    return QLatin1String("[Desktop Entry]\n"
                         "Type=Application\n"
                         "Version=1.5\n"
                         "Name=Browse With Plintor\n"
                         "Comment=List the audio files of this folder in Plintor\n"
                         "Exec=") +
           escapeValue(exec) +
           QLatin1String("\n"
                         "MimeType=inode/directory;\n"
                         "NoDisplay=true\n"
                         "Terminal=false\n");
}

bool writeEntry(const QString &programPath)
{
    const QString path = entryPath();
    if (path.isEmpty() || programPath.isEmpty())
        return false;
    // The applications folder may not exist yet for a new user; mkpath creates it and its parents.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(entryText(programPath).toUtf8());
    // commit replaces the old entry only when the whole text was written; a failed write leaves
    // the previous file as it was.
    return file.commit();
}

bool removeEntry()
{
    const QString path = entryPath();
    // False both when there was no entry to remove and when removing it fails.
    return !path.isEmpty() && QFile::remove(path);
}

} // namespace BrowseWith

bool RegisterBrowseWith(bool add)
{
    return add ? BrowseWith::writeEntry(QCoreApplication::applicationFilePath()) : BrowseWith::removeEntry();
}

bool IsBrowseWithRegistered()
{
    const QString path = BrowseWith::entryPath();
    return !path.isEmpty() && QFileInfo::exists(path);
}
