#include "PaneBrowser.h"

#include "uikit/TipText.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QToolTip>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

// How long a page may take to start coming before its load is given up.
constexpr int kLoadTimeoutMs = 30000;

bool isWebAddress(const QUrl &url)
{
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

// The fixed script run on every document once its markup is in (frames too), in a world of its
// own, apart from the page's: the page cannot see or change it, and it runs although the page's
// own scripts do not. Pages cannot block dragging an image with mouse handlers; an image whose
// parent is a link drags as the picture itself, and a click on it still follows the link. The
// link's address is read as a value (a.href) and kept in the click handler: never made into
// code, so no address can change what the script does. Only web addresses are followed.
const char kFreeImages[] = R"JS(
(function () {
    for (const img of Array.from(document.images)) {
        img.removeAttribute('onmousemove');
        img.setAttribute('onmousemove', '');
        img.removeAttribute('onmousedown');
        img.setAttribute('onmousedown', '');
        const link = img.parentElement;
        if (!link || link.tagName.toLowerCase() !== 'a' || !link.hasAttribute('href'))
            continue;
        const target = link.href;
        if (link.protocol !== 'http:' && link.protocol !== 'https:')
            continue;
        const view = window;
        img.addEventListener('click', function () { view.location.href = target; });
        link.removeAttribute('href');
        img.style.cursor = 'pointer';
    }
})();
)JS";

// A page asked for by a link meant for a new window: its first address opens in the pane's own
// page instead, and the page goes.
class NewWindowPage final : public QWebEnginePage {
public:
    NewWindowPage(QWebEngineProfile *profile, QWebEnginePage *opener)
        : QWebEnginePage(profile, opener)
        , m_opener(opener)
    {}

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        if (m_opener && isWebAddress(url))
            m_opener->load(url);
        deleteLater();
        return false;
    }

private:
    QPointer<QWebEnginePage> m_opener;
};

// The engine names network errors by their codes ("net::ERR_CONNECTION_REFUSED"): said in words
// ("connection refused"); any other text stands as it is.
QString readableReason(QString reason)
{
    static const QLatin1String prefix("net::ERR_");
    if (!reason.startsWith(prefix))
        return reason;
    return reason.mid(prefix.size()).toLower().replace(QLatin1Char('_'), QLatin1Char(' '));
}

// The line a page that could not be loaded shows instead; `address` as it is to be shown.
QString failureText(const QString &address, const QString &reason)
{
    return reason.isEmpty() ? QStringLiteral("could not be reached: %1").arg(address)
                            : QStringLiteral("could not be reached: %1 (%2)").arg(address, reason);
}

} // namespace

RestrictedPage::RestrictedPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
{}

bool RestrictedPage::acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame)
{
    // No local files, no script addresses, no other schemes: the web only.
    if (!isWebAddress(url))
        return false;
    if (isMainFrame)
        emit navigationAccepted(url);
    return true;
}

QWebEnginePage *RestrictedPage::createWindow(WebWindowType)
{
    return new NewWindowPage(profile(), this);
}

PaneBrowser::PaneBrowser(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("WebBrowser"));
    // Off the record: no cookies, cache or history of these pages are written to disk.
    m_profile = new QWebEngineProfile(this);
    QWebEngineSettings *settings = m_profile->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    settings->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
    settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    settings->setAttribute(QWebEngineSettings::WebGLEnabled, false);
    // A page that cannot be loaded says so in a line of the program's own (see m_failure).
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    // A file dropped on the page would open it: files stay with the file list.
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    // Nothing is downloaded: every download a page starts is refused.
    connect(m_profile, &QWebEngineProfile::downloadRequested, this,
            [](QWebEngineDownloadRequest *download) { download->cancel(); });

    QWebEngineScript freeImages;
    freeImages.setName(QStringLiteral("plintor-free-images"));
    freeImages.setSourceCode(QString::fromLatin1(kFreeImages));
    freeImages.setInjectionPoint(QWebEngineScript::DocumentReady);
    freeImages.setWorldId(QWebEngineScript::ApplicationWorld);
    freeImages.setRunsOnSubFrames(true);
    m_profile->scripts()->insert(freeImages);

    m_view = new QWebEngineView(this);
    m_view->setObjectName(QStringLiteral("WebView"));
    auto *restricted = new RestrictedPage(m_profile, m_view);
    m_view->setPage(restricted);
    connect(restricted, &RestrictedPage::navigationAccepted, this, &PaneBrowser::loadBegins);
    // The address and the title change when the page asked for is committed: its answer has
    // begun to come.
    connect(restricted, &QWebEnginePage::urlChanged, this, &PaneBrowser::pageArrives);
    connect(restricted, &QWebEnginePage::titleChanged, this, &PaneBrowser::pageArrives);
    connect(m_view, &QWebEngineView::urlChanged, this, &PaneBrowser::changed);
    connect(m_view, &QWebEngineView::loadFinished, this, &PaneBrowser::changed);
    connect(m_view->page(), &QWebEnginePage::loadingChanged, this, &PaneBrowser::loadingChanged);

    m_failure = new QLabel(this);
    m_failure->setObjectName(QStringLiteral("WebLoadFailure"));
    m_failure->setWordWrap(true);
    m_failure->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_failure->setTextFormat(Qt::PlainText);
    m_failure->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_failure->setMargin(8);
    m_failure->setAutoFillBackground(true);
    QPalette page = m_failure->palette();
    page.setColor(QPalette::Window, Qt::white);
    page.setColor(QPalette::WindowText, Qt::black);
    m_failure->setPalette(page);
    m_failure->hide();

    m_loading = new QLabel(this);
    m_loading->setObjectName(QStringLiteral("WebLoading"));
    m_loading->setTextFormat(Qt::PlainText);
    m_loading->setMargin(3);
    m_loading->setAutoFillBackground(true);
    m_loading->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_loading->setPalette(QToolTip::palette());
    m_loading->hide();

    m_loadTimeout.setSingleShot(true);
    m_loadTimeout.setInterval(kLoadTimeoutMs);
    connect(&m_loadTimeout, &QTimer::timeout, this, &PaneBrowser::timedOut);
}

void PaneBrowser::loadingChanged(const QWebEngineLoadingInfo &info)
{
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        loadBegins(info.url());
        if (m_loadStarted)
            m_loadStarted();
        break;
    case QWebEngineLoadingInfo::LoadFailedStatus: {
        m_loading->hide();
        m_loadTimeout.stop();
        if (m_timedOut)
            break; // the load given up; the time-out said so
        // An answer without a page (an HTTP error with an empty body) has a status code, no text.
        QString reason = readableReason(info.errorString());
        if (reason.isEmpty() && info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain)
            reason = QStringLiteral("HTTP %1").arg(info.errorCode());
        showFailure(info.url(), reason);
        break;
    }
    case QWebEngineLoadingInfo::LoadStoppedStatus:
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        m_loading->hide();
        m_loadTimeout.stop();
        break;
    }
}

void PaneBrowser::loadBegins(const QUrl &url)
{
    m_timedOut = false;
    m_loadingUrl = url;
    m_failure->hide();
    // Elided to the page's width: the whole address is the page's own to show.
    const QString address = m_loading->fontMetrics().elidedText(url.toDisplayString(), Qt::ElideRight,
                                                                std::max(width() - 120, 80));
    m_loading->setText(QStringLiteral("Loading %1...").arg(address));
    m_loading->adjustSize();
    m_loading->move(0, std::max(0, height() - m_loading->height()));
    m_loading->show();
    m_loading->raise();
    m_loadTimeout.start();
}

void PaneBrowser::pageArrives()
{
    if (!m_loadTimeout.isActive())
        return;
    m_loadTimeout.stop();
    m_loading->hide();
}

void PaneBrowser::timedOut()
{
    m_timedOut = true;
    m_loading->hide();
    m_view->stop();
    showFailure(m_loadingUrl, QStringLiteral("timed out"));
}

void PaneBrowser::showFailure(const QUrl &url, const QString &reason)
{
    m_failedUrl = url;
    m_failedReason = reason;
    layOutFailure();
    m_failure->show();
    m_failure->raise();
}

void PaneBrowser::layOutFailure()
{
    m_failure->setGeometry(rect());
    if (m_failedUrl.isEmpty())
        return;
    const QString address = m_failedUrl.toDisplayString();
    const int room = std::max(m_failure->contentsRect().width() - 2 * m_failure->margin() - 4, 40);
    const QString shown = m_failure->fontMetrics().elidedText(address, Qt::ElideRight, room);
    m_failure->setText(failureText(shown, m_failedReason));
    if (shown == address) {
        m_failure->setToolTip(QString());
        return;
    }
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const int tipWidth = screen ? screen->availableGeometry().width() * 2 / 3 : 600;
    m_failure->setToolTip(TipText::wrapped(failureText(address, m_failedReason), QToolTip::font(), tipWidth));
}

PaneBrowser::~PaneBrowser()
{
    // Pages go before their profile.
    delete m_view;
    m_view = nullptr;
}

void PaneBrowser::navigate(const QUrl &url)
{
    if (isWebAddress(url))
        m_view->load(url);
}

void PaneBrowser::back()
{
    m_view->back();
}

void PaneBrowser::forward()
{
    m_view->forward();
}

bool PaneBrowser::canGoBack() const
{
    return m_view->history()->canGoBack();
}

QUrl PaneBrowser::currentUrl() const
{
    return m_view->url();
}

void PaneBrowser::changed()
{
    if (m_changed)
        m_changed();
}

void PaneBrowser::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_view->setGeometry(rect());
    layOutFailure();
    if (m_loading->isVisible())
        m_loading->move(0, std::max(0, height() - m_loading->height()));
}
