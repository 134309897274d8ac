/*
 * Builds the web tab's URLs: a default home page under a maker site, encyclopedia and image
 * searches, an online-info query, and a checked http(s) URL from typed text. Query values are
 * cleaned, so anything but letters, digits and a kept set becomes "+", and then UTF-8
 * percent-encoded with "+" and the kept set left raw. An empty maker site yields an empty string.
 */
#include "WebUrlBuilder.h"

#include <QRegularExpression>

namespace WebUrlBuilder {

namespace {

const char kEncyclopedia[] = "https://en.wikipedia.org/w/index.php?title=Special%3ASearch&search=";
const char kImageSearch[] = "https://duckduckgo.com/?iar=images&q=";

// Query values keep "+" (our word separator) and the kept characters; everything else beyond
// ASCII letters and digits is percent-encoded as UTF-8.
QString encoded(const QString &value, const QByteArray &literal)
{
    return QString::fromLatin1(value.toUtf8().toPercentEncoding(literal));
}

QString cleaned(QString value, const QString &kept)
{
    replaceUnsafeQueryChars(value, QLatin1Char('+'), kept);
    return value;
}

QString trimmedSite(const QString &makerSite)
{
    QString site = makerSite.trimmed();
    // Every trailing slash is dropped, so "site//" still joins "/plintor/..." with a single slash.
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    return site;
}

} // namespace

// Works in place and returns the count; "AC/DC" with "+" becomes "AC+DC" and returns 1. isLetter
// accepts non-ASCII letters such as "é".
int replaceUnsafeQueryChars(QString &text, QChar replacement, const QString &kept)
{
    int replaced = 0;
    for (QChar &c : text) {
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (c.isLetter() || digit || kept.contains(c))
            continue;
        c = replacement;
        ++replaced;
    }
    return replaced;
}

QString defaultHomePage(const QString &makerSite)
{
    const QString site = trimmedSite(makerSite);
    return site.isEmpty() ? QString() : site + QStringLiteral("/plintor/webtab");
}

QString homeUrl(const QString &setting, const QString &makerSite)
{
    const QString home = defaultHomePage(makerSite);
    const QString page = setting.isEmpty() ? home : setting;
    // Only the default page gets "?ver=", so a custom setting passes through unchanged.
    if (!page.isEmpty() && page == home)
        return page + QStringLiteral("?ver=") + QString::number(kVersion);
    return page;
}

QString searchUrl(Search kind, const QString &artist, const QString &album)
{
    // Spaces become "+" too, so "Pink Floyd" and "Animals" give "Pink+Floyd+Animals".
    const QString query = encoded(cleaned(artist + QLatin1Char('+') + album, QString()), "+");
    if (kind == Search::Images)
        return QLatin1String(kImageSearch) + query;
    return QLatin1String(kEncyclopedia) + query + QStringLiteral("#search");
}

QString onlineInfoUrl(const QString &makerSite, const QString *artist, const QString *album)
{
    const QString site = trimmedSite(makerSite);
    if ((!artist && !album) || site.isEmpty())
        return {};
    QString query;
    if (artist)
        query = QStringLiteral("artist=") + encoded(cleaned(*artist, QStringLiteral("'")), "+'");
    if (album) {
        if (!query.isEmpty())
            query += QLatin1Char('&');
        query += QStringLiteral("album=") + encoded(cleaned(*album, QStringLiteral("'")), "+'");
    }
    return site + QStringLiteral("/plintor/search?") + query;
}

QUrl safeUrl(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    // A scheme is letters, digits, "+", "-" or "." before the first ":" (RFC 3986); a text
    // without one is a host name typed bare.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    const bool hasScheme =
        scheme.match(trimmed).hasMatch() &&
        !QRegularExpression(QStringLiteral("^[^:/]+:[0-9]+(/|$)")).match(trimmed).hasMatch();
    const QUrl url(hasScheme ? trimmed : QStringLiteral("https://") + trimmed, QUrl::StrictMode);
    const QString s = url.scheme().toLower();
    if (!url.isValid() || (s != QLatin1String("http") && s != QLatin1String("https")) || url.host().isEmpty())
        return {};
    return url;
}

} // namespace WebUrlBuilder
