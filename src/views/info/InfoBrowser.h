#pragma once

#include <QUrl>
#include <QtPlugin>

#include <functional>

class QWidget;

// The Web page's browser as the info pane sees it. The browser itself (Qt WebEngine) lives in a
// plug-in of its own, loaded on the page's first visit (InfoBrowserLoader): a run that never
// opens the page never loads the engine, whose libraries alone would add to every start. The
// interface is plain virtuals, so the plug-in needs nothing from the program's own libraries.
class InfoBrowser {
public:
    virtual ~InfoBrowser() = default;

    // The browser's window: a child of the parent it was made for, deleted with it.
    virtual QWidget *widget() = 0;
    virtual void navigate(const QUrl &url) = 0;
    virtual void back() = 0;
    virtual void forward() = 0;
    virtual bool canGoBack() const = 0;
    // The page shown (or being loaded); empty before the first navigation.
    virtual QUrl currentUrl() const = 0;
    // Called on the UI thread whenever the page or its history changed.
    virtual void setChanged(std::function<void()> changed) = 0;
    // Called on the UI thread as the browser starts loading another page.
    virtual void setLoadStarted(std::function<void()> started) = 0;
};

// What the plug-in offers: one browser a call, in the restricted mode the pane's pages run in.
class InfoBrowserFactory {
public:
    virtual ~InfoBrowserFactory() = default;
    virtual InfoBrowser *create(QWidget *parent) = 0;
};

#define InfoBrowserFactory_iid "org.brasswick.Plintor.InfoBrowserFactory/2"
Q_DECLARE_INTERFACE(InfoBrowserFactory, InfoBrowserFactory_iid)
