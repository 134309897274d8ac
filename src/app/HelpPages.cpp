/*
 * Copies the help pages out of the program's resources into a Help folder under the settings
 * folder, and opens one of them in the desktop's browser. folder() rewrites only pages whose
 * content differs. pagePath() admits only names from the fixed page list. open() passes the page
 * lookup to DesktopOpener as a callback and logs a failure in its completion callback.
 */
#include "HelpPages.h"

#include "platform/files/Paths.h"
#include "uikit/DesktopOpener.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>
#include <iterator>

namespace HelpPages {

namespace {

// The full list of pages. "index.htm" is the contents page that an empty name maps to.
const char *const kPages[] = {"index.htm", kOptions, kInterface, kEdit, kTagFromWeb};

bool writeIfChanged(const QString &resource, const QString &target)
{
    QFile source(resource);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const QByteArray content = source.readAll();
    QFile existing(target);
    // An identical file is left untouched, so repeated calls write nothing. A missing or
    // unreadable target falls through to a rewrite.
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == content)
        return true;
    existing.close();
    // QSaveFile replaces the target only on commit, so a failed write leaves the old page in
    // place.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(content);
    return file.commit();
}

} // namespace

QString folder()
{
    const QString settings = platform::settingsFolder();
    if (settings.isEmpty())
        return {};
    const QString help = settings + QStringLiteral("Help/");
    if (!QDir().mkpath(help))
        return {};
    for (const char *page : kPages) {
        const QString name = QLatin1String(page);
        if (!writeIfChanged(QStringLiteral(":/help/") + name, help + name)) {
            qWarning("cannot write the help page %s", qPrintable(help + name));
            // One failed page fails the whole folder, and pagePath then returns empty.
            return {};
        }
    }
    return help;
}

QString pagePath(const QString &page)
{
    const QString name = page.isEmpty() ? QStringLiteral("index.htm") : page;
    const bool known = std::any_of(std::begin(kPages), std::end(kPages),
                                   [&](const char *p) { return name == QLatin1String(p); });
    if (!known)
        return {};
    const QString help = folder();
    return help.isEmpty() ? QString() : help + name;
}

void open(const QString &page)
{
    DesktopOpener::open(
        [page] {
            const QString path = pagePath(page);
            if (path.isEmpty()) {
                qWarning("no help page %s", qPrintable(page));
                return QUrl();
            }
            return QUrl::fromLocalFile(path);
        },
        nullptr,
        [page](bool opened) {
            if (!opened)
                qWarning("cannot show the help page %s", qPrintable(page.isEmpty() ? QStringLiteral("index.htm") : page));
        });
}

} // namespace HelpPages
