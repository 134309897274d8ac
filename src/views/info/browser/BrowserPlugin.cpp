// The plug-in the info pane loads on the first visit of its Web page: it makes the browser.
#include "PaneBrowser.h"

#include <QObject>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

class BrowserPlugin final : public QObject, public InfoBrowserFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID InfoBrowserFactory_iid)
    Q_INTERFACES(InfoBrowserFactory)
public:
    // The engine draws through an OpenGL context that its views share. The program makes it
    // here, as the plug-in loads, rather than before its window: a run that never opens the
    // Web page never starts OpenGL (a context costs a start tenths of a second and tens of MB
    // with a software renderer).
    BrowserPlugin() { QtWebEngineQuick::initialize(); }

    InfoBrowser *create(QWidget *parent) override { return new PaneBrowser(parent); }
};

#include "BrowserPlugin.moc"
