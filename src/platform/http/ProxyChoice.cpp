#include "platform/http/ProxyChoice.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <cstdlib>
#include <cstring>
#include <optional>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace platform::http {

namespace {

// An environment variable that is set, even to an empty text.
std::optional<QString> environment(const char *name)
{
    const char *value = ::getenv(name);
    if (!value)
        return std::nullopt;
    return QString::fromLocal8Bit(value);
}

struct IpAddress {
    int family = 0; // AF_INET or AF_INET6; 0 when the text is no address
    unsigned char bytes[16] = {};
};

IpAddress parseIp(const QString &text)
{
    IpAddress address;
    const QByteArray latin = text.toLatin1();
    if (inet_pton(AF_INET, latin.constData(), address.bytes) == 1)
        address.family = AF_INET;
    else if (inet_pton(AF_INET6, latin.constData(), address.bytes) == 1)
        address.family = AF_INET6;
    return address;
}

// Whether the first `bits` bits of the two addresses agree.
bool samePrefix(const unsigned char *a, const unsigned char *b, int bits)
{
    const int whole = bits / 8;
    if (std::memcmp(a, b, size_t(whole)) != 0)
        return false;
    const int rest = bits % 8;
    if (rest == 0)
        return true;
    const auto mask = static_cast<unsigned char>(0xFF << (8 - rest));
    return (a[whole] & mask) == (b[whole] & mask);
}

bool entryNamesAddress(const IpAddress &host, const QString &entry)
{
    const qsizetype slash = entry.indexOf(u'/');
    QString addressText = slash < 0 ? entry : entry.left(slash);
    if (addressText.startsWith(u'[') && addressText.endsWith(u']'))
        addressText = addressText.mid(1, addressText.size() - 2);
    const IpAddress network = parseIp(addressText);
    if (network.family != host.family)
        return false;
    const int size = host.family == AF_INET ? 32 : 128;
    int bits = size;
    if (slash >= 0) {
        bool ok = false;
        bits = entry.mid(slash + 1).toInt(&ok);
        if (!ok || bits < 0 || bits > size)
            return false;
    }
    return samePrefix(host.bytes, network.bytes, bits);
}

bool entryNamesHost(const QString &host, QString entry)
{
    if (entry.startsWith(u'.'))
        entry.remove(0, 1);
    if (entry.endsWith(u'.'))
        entry.chop(1);
    if (entry.isEmpty())
        return false;
    if (host.compare(entry, Qt::CaseInsensitive) == 0)
        return true;
    return host.size() > entry.size() && host.endsWith(entry, Qt::CaseInsensitive) &&
           host[host.size() - entry.size() - 1] == u'.';
}

} // namespace

bool bypassesProxy(const QString &hostText, const QString &noProxy)
{
    const QString list = noProxy.trimmed();
    if (list.isEmpty())
        return false;
    if (list == u"*")
        return true;
    QString host = hostText;
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    if (host.endsWith(u'.'))
        host.chop(1);
    const IpAddress address = parseIp(host);
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    for (const QString &entry : list.split(separators, Qt::SkipEmptyParts)) {
        if (address.family ? entryNamesAddress(address, entry) : entryNamesHost(host, entry))
            return true;
    }
    return false;
}

QString proxyFor(const QUrl &url)
{
    const QString host = url.host(QUrl::FullyEncoded);
    std::optional<QString> noProxy = environment("no_proxy");
    if (!noProxy)
        noProxy = environment("NO_PROXY");
    if (noProxy && bypassesProxy(host, *noProxy))
        return {};
    const QByteArray scheme = url.scheme().toLower().toLatin1();
    std::optional<QString> proxy = environment((scheme + "_proxy").constData());
    // Only the lower-case name for plain http: a web server hands a CGI program the request's
    // "Proxy:" header as HTTP_PROXY.
    if (!proxy && scheme != "http")
        proxy = environment((scheme.toUpper() + "_PROXY").constData());
    if (!proxy)
        proxy = environment("all_proxy");
    if (!proxy)
        proxy = environment("ALL_PROXY");
    return proxy ? proxy->trimmed() : QString();
}

} // namespace platform::http
