/*
 * Checks the site's base address and builds the functions that read it and fetch pages below it.
 * baseUrl binds the setting and passes its text through validBaseUrl, address defers that to each
 * call, and webFetch wraps one bounded HTTP download that an abort flag can cut short.
 */
#include "MakerSite.h"

#include "platform/http/HttpDownload.h"

#include <QHostAddress>
#include <QUrl>

namespace MakerSite {

QString validBaseUrl(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    // An address with no host, or with user info, a query or a fragment, is refused.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return QString();
    const QString scheme = url.scheme().toLower();
    const QString host = url.host().toLower();
    // Plain http passes only to "localhost" or a loopback address such as 127.0.0.1.
    const bool loopback = host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
    if (scheme != QLatin1String("https") && !(scheme == QLatin1String("http") && loopback))
        return QString();
    QString base = url.toString(QUrl::FullyEncoded);
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base;
}

QString baseUrl(const Settings::RootPtr &settings)
{
    Settings::Setting<QString> setting{kBaseUrlSetting};
    // Null settings give an empty address.
    if (!settings)
        return QString();
    setting.Bind(settings);
    return validBaseUrl(*setting);
}

Address address(const Settings::RootPtr &settings)
{
    return [settings] { return baseUrl(settings); };
}

Fetch webFetch(const QString &caFile)
{
    return [caFile](const QString &url, const std::atomic<bool> &abort) -> std::optional<QByteArray> {
        // An abort already set skips the request entirely.
        if (abort)
            return std::nullopt;
        CHttpDownload download;
        platform::http::HttpOptions options = download.options();
        // Both conversations are small: a short wait keeps a dead server from holding the close.
        options.totalTimeoutMs = 20000;
        options.connectTimeoutMs = 10000;
        options.caFile = caFile;
        options.abort = &abort;
        download.setOptions(options);
        // A zero result from Download gives nothing.
        if (download.Download(url) == 0)
            return std::nullopt;
        return download.body();
    };
}

} // namespace MakerSite
