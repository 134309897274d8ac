#include "InfoBrowserLoader.h"

#include "InfoBrowser.h"

#include <QCoreApplication>
#include <QPluginLoader>

#include <unistd.h>

namespace {

QtMessageHandler g_previousHandler = nullptr;

// Qt WebEngine, set up after the application object (on purpose, see the plug-in), says at length
// that it would rather have been set up before, and prints its drawing set-up: known notes of a
// working start, kept off the user's terminal while the browser is made. Everything else passes.
void quietEngineStart(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    static const char *const known[] = {
        "Qt WebEngine seems to be initialized from a plugin",
        "QtWebEngineQuick::initialize() called with QCoreApplication object already created",
        "Attribute Qt::AA_ShareOpenGLContexts must be set before QCoreApplication is created",
    };
    if (context.category && qstrcmp(context.category, "qt.webenginecontext") == 0)
        return;
    if (type == QtWarningMsg)
        for (const char *note : known)
            if (text.startsWith(QLatin1String(note)))
                return;
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

} // namespace

namespace InfoBrowserLoader {

QString pluginPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/plintor-browser.so");
}

bool allowedForUser()
{
    return ::geteuid() != 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX");
}

InfoBrowser *create(QWidget *parent, QString *notice)
{
    if (!allowedForUser()) {
        *notice =
            QStringLiteral("The built-in browser is off for the root user: pages open in your browser.");
        return nullptr;
    }
    // Loaded once and never unloaded: the engine keeps running threads of its own.
    static auto *loader = new QPluginLoader(pluginPath());
    g_previousHandler = qInstallMessageHandler(quietEngineStart);
    auto *factory = qobject_cast<InfoBrowserFactory *>(loader->instance());
    InfoBrowser *browser = factory ? factory->create(parent) : nullptr;
    qInstallMessageHandler(g_previousHandler);
    if (!factory) {
        qWarning("the built-in browser cannot be loaded: %s", qPrintable(loader->errorString()));
        *notice = QStringLiteral("The built-in browser cannot be started: pages open in your browser.");
    }
    return browser;
}

} // namespace InfoBrowserLoader
