#pragma once

#include "platform/http/HttpFetch.h"

namespace platform::http {

// Connections to `port` of 127.0.0.1 count as public ones from now on, as to a service out on
// the web (0: none again).
inline void setPublicPortForTest(int port)
{
    g_publicPortForTest.store(port);
}

} // namespace platform::http
