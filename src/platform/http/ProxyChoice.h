#pragma once

#include <QString>

class QUrl;

namespace platform::http {

// The proxy a request to `url` goes through, chosen from the environment as libcurl itself would
// choose it: <scheme>_proxy (HTTPS_PROXY too, but never HTTP_PROXY, which a web server's CGI
// programs can be handed by a client), else all_proxy / ALL_PROXY; none when no_proxy / NO_PROXY
// names the host. Empty for none. A script's requests take the proxy from here and hand it to
// libcurl explicitly, so the reach rule knows for certain whether its connection goes to the
// target or to a proxy.
QString proxyFor(const QUrl &url);

// True when `noProxy` (a list of host names, domains and IP addresses or networks in CIDR form,
// separated by commas or blanks; "*" alone for every host) names `host` (a name, an IPv4 address
// or an IPv6 address with or without brackets).
bool bypassesProxy(const QString &host, const QString &noProxy);

} // namespace platform::http
