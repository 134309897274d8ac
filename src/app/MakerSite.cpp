#include "MakerSite.h"

#include <QHostAddress>
#include <QUrl>

namespace MakerSite {

QString validBaseUrl(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return QString();
    const QString scheme = url.scheme().toLower();
    const QString host = url.host().toLower();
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
    if (!settings)
        return QString();
    setting.Bind(settings);
    return validBaseUrl(*setting);
}

} // namespace MakerSite
