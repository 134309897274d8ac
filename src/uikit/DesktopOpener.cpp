#include "DesktopOpener.h"
#include "platform/threads/JobPool.h"

#include "platform/FaultPlans.h"
#include "platform/threads/HandOff.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QThreadPool>
#include <QUrl>

namespace DesktopOpener {

std::function<bool(const QUrl &url)> g_openInstead;

bool startOn(const QString &path)
{
    // An absolute path cannot be taken for one of the opener's options.
    if (!QFileInfo(path).isAbsolute())
        return false;
    return QProcess::startDetached(QStringLiteral("xdg-open"), {path});
}

namespace {

bool opened(const QUrl &url)
{
    return url.isValid() && (url.isLocalFile() || url.scheme() == u"http" || url.scheme() == u"https");
}

} // namespace

bool startOnUrl(const QUrl &url)
{
    if (!opened(url))
        return false;
    if (url.isLocalFile() && !QFileInfo(url.toLocalFile()).isAbsolute())
        return false;
    // Handed over as an address, as Qt hands it: it starts with its scheme, so it cannot be
    // taken for one of the opener's options either.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
}

void open(const QUrl &url, const QObject *context, std::function<void(bool opened)> done)
{
    open([url] { return url; }, context, std::move(done));
}

void open(std::function<QUrl()> find, const QObject *context, std::function<void(bool opened)> done)
{
    if (g_openInstead) {
        const QUrl url = find();
        const bool shown = opened(url) && g_openInstead(url);
        if (done)
            done(shown);
        return;
    }
    const QPointer<const QObject> owner(context);
    const bool owned = context != nullptr;
    platform::jobPool()->start(platform::handOff([find = std::move(find), owner, owned, done = std::move(done)] {
        const QUrl url = find();
        const bool started = startOnUrl(url);
        QMetaObject::invokeMethod(QCoreApplication::instance(), platform::handOff([url, owner, owned, done, started] {
                                      // No opener installed: Qt's choice (a portal, $BROWSER) here.
                                      const bool shown = started || (opened(url) && QDesktopServices::openUrl(url));
                                      if (done && (!owned || owner))
                                          done(shown);
                                  }),
                                  Qt::QueuedConnection);
    }));
}

} // namespace DesktopOpener
