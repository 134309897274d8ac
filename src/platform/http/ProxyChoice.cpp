#include "platform/http/ProxyChoice.h"

#include <QByteArray>
#include <QUrl>

#include <cstdlib>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace platform::http {

// libcurl's reading of the environment, rule by rule: every difference is a request that goes
// another way than the user's other programs send theirs (and than the program's own requests,
// which libcurl routes itself). The comparison test runs libcurl on the same cases.
namespace {

// libcurl takes a variable set to an empty text for one that is not set.
QByteArray environment(const char *name)
{
    const char *value = ::getenv(name);
    return value ? QByteArray(value) : QByteArray();
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// ASCII only, as libcurl compares: no locale or Unicode case folding.
bool sameIgnoringCase(const char *a, const char *b, qsizetype length)
{
    for (qsizetype i = 0; i < length; ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// A name matches an entry that is the name itself or one of its parent domains; one dot before
// or after the entry and one after the name do not count.
bool entryNamesHost(const QByteArray &name, const char *token, qsizetype tokenLength)
{
    if (token[tokenLength - 1] == '.')
        --tokenLength;
    if (tokenLength > 0 && *token == '.') {
        ++token;
        --tokenLength;
    }
    const qsizetype nameLength = name.size();
    if (tokenLength == nameLength)
        return sameIgnoringCase(token, name.constData(), nameLength);
    if (tokenLength < nameLength) {
        return name[nameLength - tokenLength - 1] == '.' &&
               sameIgnoringCase(token, name.constData() + (nameLength - tokenLength), tokenLength);
    }
    return false;
}

// An IPv4 host matches an address, or a network "address/bits"; bits that are not a number count
// as 0, which, like 32, asks for the whole address.
bool entryNamesIpv4(const QByteArray &host, const char *token, qsizetype tokenLength)
{
    if (tokenLength >= 128)
        return false;
    QByteArray entry(token, tokenLength);
    unsigned bits = 0;
    const qsizetype slash = entry.indexOf('/');
    if (slash >= 0) {
        bits = unsigned(std::atoi(entry.constData() + slash + 1));
        entry.truncate(slash);
    }
    if (bits > 32)
        return false;
    in_addr address{}, network{};
    if (inet_pton(AF_INET, host.constData(), &address) != 1 ||
        inet_pton(AF_INET, entry.constData(), &network) != 1)
        return false;
    if (bits == 0 || bits == 32)
        return address.s_addr == network.s_addr;
    const uint32_t mask = 0xFFFFFFFFu << (32 - bits);
    return ((ntohl(address.s_addr) ^ ntohl(network.s_addr)) & mask) == 0;
}

bool bypasses(QByteArray host, const QByteArray &noProxy)
{
    if (host.isEmpty() || noProxy.isEmpty())
        return false;
    if (noProxy == "*") // only alone and exactly: " * " or "*, x" name no host
        return true;
    // libcurl holds an IPv6 host without its brackets and reads it as a name: an IPv6 entry
    // matches only as the same text, never as a network or in brackets.
    if (host.startsWith('[') && host.endsWith(']'))
        host = host.mid(1, host.size() - 2);
    in_addr ignored{};
    const bool ipv4 = inet_pton(AF_INET, host.constData(), &ignored) == 1;
    if (!ipv4 && host.endsWith('.'))
        host.chop(1);
    // Entries are separated by blanks (space, tab) and commas; any other character is part of one.
    const char *p = noProxy.constData();
    while (*p) {
        while (*p && isBlank(*p))
            ++p;
        const char *token = p;
        while (*p && !isBlank(*p) && *p != ',')
            ++p;
        const qsizetype tokenLength = p - token;
        if (tokenLength > 0 &&
            (ipv4 ? entryNamesIpv4(host, token, tokenLength) : entryNamesHost(host, token, tokenLength)))
            return true;
        while (*p == ',')
            ++p;
    }
    return false;
}

} // namespace

QString proxyFor(const QUrl &url)
{
    QByteArray noProxy = environment("no_proxy");
    if (noProxy.isEmpty())
        noProxy = environment("NO_PROXY");
    if (bypasses(url.host(QUrl::FullyEncoded).toLatin1(), noProxy))
        return {};
    const QByteArray scheme = url.scheme().toLower().toLatin1();
    QByteArray proxy = environment((scheme + "_proxy").constData());
    // Only the lower-case name for plain http: a web server hands a CGI program the request's
    // "Proxy:" header as HTTP_PROXY.
    if (proxy.isEmpty() && scheme != "http")
        proxy = environment((scheme.toUpper() + "_PROXY").constData());
    if (proxy.isEmpty())
        proxy = environment("all_proxy");
    if (proxy.isEmpty())
        proxy = environment("ALL_PROXY");
    // Taken as it stands, blanks and all: libcurl then fails to reach that proxy rather than
    // going without one.
    return QString::fromLocal8Bit(proxy);
}

} // namespace platform::http
