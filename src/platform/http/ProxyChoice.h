#pragma once

#include <QString>

class QUrl;

namespace platform::http {

// The proxy a request to `url` goes through, chosen from the environment as libcurl itself would
// choose it: <scheme>_proxy (HTTPS_PROXY too, but never HTTP_PROXY, which a web server's CGI
// programs can be handed by a client), else all_proxy / ALL_PROXY, a variable set to an empty
// text counting as unset; none when no_proxy (else NO_PROXY) names the host. Empty for none. A
// script's requests take the proxy from here and hand it to libcurl explicitly, so the reach rule
// knows for certain whether its connection goes to the target or to a proxy.
// no_proxy is read as libcurl reads it: "*" alone names every host; otherwise entries separated
// by commas, blanks and tabs. A name matches an entry naming it or a parent domain; an IPv4
// address matches an address or a network in CIDR form; an IPv6 address is matched as a name, by
// the same text only.
QString proxyFor(const QUrl &url);

} // namespace platform::http
