#pragma once

#include "views/info/InfoBrowser.h"

#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWidget>

class QLabel;
class QWebEngineLoadingInfo;
class QWebEngineProfile;
class QWebEngineView;

// The info pane's browser: a QWebEngineView whose pages run in a restricted mode. Pages run no
// scripts of their own, load no plug-ins, reach no local files and download nothing; their
// script dialogs stay silent; nothing they do is kept on disk (an off-the-record profile). One
// fixed script of the program's own, run in an isolated world on every document, lets the images
// of a page be dragged as pictures even where they are links: the link's address moves to a
// click on the image.
class PaneBrowser final : public QWidget, public InfoBrowser {
    Q_OBJECT
public:
    explicit PaneBrowser(QWidget *parent);
    ~PaneBrowser() override;

    QWidget *widget() override { return this; }
    void navigate(const QUrl &url) override;
    void back() override;
    void forward() override;
    bool canGoBack() const override;
    QUrl currentUrl() const override;
    void setChanged(std::function<void()> changed) override { m_changed = std::move(changed); }
    void setLoadStarted(std::function<void()> started) override { m_loadStarted = std::move(started); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void changed();
    void loadingChanged(const QWebEngineLoadingInfo &info);
    // A page is asked for: says so over the page before, and gives the server its time to answer.
    void loadBegins(const QUrl &url);
    // The page asked for has begun to come: what still loads (a picture that never answers, the
    // rest of a long page) takes the time it takes.
    void pageArrives();
    void timedOut();
    void showFailure(const QUrl &url, const QString &reason);
    // The failure's line at the browser's width: the address shortened so the reason stays in
    // sight, the whole text in its tip.
    void layOutFailure();

    QWebEngineProfile *m_profile = nullptr;
    QWebEngineView *m_view = nullptr;
    // Stands in for a page that could not be loaded: the engine's own error page needs the
    // scripts pages may not run here, and shows an empty box without them.
    QLabel *m_failure = nullptr;
    QUrl m_failedUrl;
    QString m_failedReason;
    // Says which page is being loaded, over the page before, until it is in or has failed.
    QLabel *m_loading = nullptr;
    // A server may take a request and never answer: the load is given up after a while and
    // said to have timed out, rather than the engine's own minutes of waiting. It runs until
    // the page starts to come.
    QTimer m_loadTimeout;
    QUrl m_loadingUrl;
    bool m_timedOut = false; // the engine's end of the load given up is not a failure of its own
    std::function<void()> m_changed;
    std::function<void()> m_loadStarted;
};

// A page in the restricted mode: it follows http and https addresses only, keeps script
// dialogs silent, and opens no windows of its own (a link meant for a new window opens here).
class RestrictedPage final : public QWebEnginePage {
    Q_OBJECT
public:
    RestrictedPage(QWebEngineProfile *profile, QObject *parent);

signals:
    // A page of the main frame is asked for (the engine says nothing of a load that begins
    // while the one before still loads a part of its page).
    void navigationAccepted(const QUrl &url);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;
    void javaScriptAlert(const QUrl &, const QString &) override {}
    bool javaScriptConfirm(const QUrl &, const QString &) override { return false; }
    bool javaScriptPrompt(const QUrl &, const QString &, const QString &, QString *) override
    {
        return false;
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int,
                                  const QString &) override
    {}
};
