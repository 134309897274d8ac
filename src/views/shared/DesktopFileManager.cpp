/*
 * Asks the session bus's freedesktop FileManager1 service to show a file selected, or to show its
 * properties. Otherwise it opens the file's folder through DesktopOpener. That fallback runs at
 * once when the bus is unconnected or the service is neither registered nor activatable. It runs
 * later, from the reply watcher, when the call itself fails.
 */
#include "DesktopFileManager.h"

#include "uikit/DesktopOpener.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QUrl>

namespace DesktopFileManager {

namespace {

const QString kService = QStringLiteral("org.freedesktop.FileManager1");

void openFolder(const QString &path)
{
    // QFileInfo::path is the containing folder, so /music/a.mp3 opens /music.
    DesktopOpener::open(QUrl::fromLocalFile(QFileInfo(path).path()), nullptr, [path](bool opened) {
        if (!opened)
            qWarning("cannot open the folder of '%s'", qPrintable(path));
    });
}

bool fileManagerOffered(const QDBusConnection &bus)
{
    const QDBusConnectionInterface *names = bus.interface();
    // A bus with no interface counts as offering no file manager.
    if (!names)
        return false;
    // A file manager that is not running yet may be started by the bus.
    return names->isServiceRegistered(kService).value() ||
           names->activatableServiceNames().value().contains(kService);
}

} // namespace

void showFile(const QString &path, bool properties)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !fileManagerOffered(bus)) {
        openFolder(path);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        kService, QStringLiteral("/org/freedesktop/FileManager1"), kService,
        properties ? QStringLiteral("ShowItemProperties") : QStringLiteral("ShowItems"));
    // Both methods take a list of URIs and a startup id; the empty string sends no startup id.
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // The watcher has no parent; the finished handler frees it with deleteLater, on success and on
    // error alike.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [path](QDBusPendingCallWatcher *done) {
        if (done->isError())
            openFolder(path);
        done->deleteLater();
    });
}

} // namespace DesktopFileManager
