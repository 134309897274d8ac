#pragma once

// libcurl's functions, loaded by the first download rather than when the program starts: it
// brings in some twenty shared libraries (TLS, SSH, LDAP, IDN…) that the first window never needs.
#include <QString>

#include <curl/curl.h>

namespace platform::http::curl {

struct Library {
    // Named apart from the C functions: curl.h wraps some of them in function-like macros.
    decltype(&::curl_global_init) globalInit = nullptr;
    decltype(&::curl_easy_init) easyInit = nullptr;
    decltype(&::curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&::curl_easy_reset) easyReset = nullptr;
    decltype(&::curl_easy_setopt) easySetopt = nullptr;
    decltype(&::curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&::curl_easy_perform) easyPerform = nullptr;
    decltype(&::curl_easy_strerror) easyStrerror = nullptr;
    decltype(&::curl_slist_append) slistAppend = nullptr;
    decltype(&::curl_slist_free_all) slistFreeAll = nullptr;
    bool loaded = false;
    QString error; // why it could not be loaded
};

// The library, loaded and globally initialised by the first caller (any thread); `loaded` false,
// with the loader's reason in `error`, when it cannot be.
const Library &lib();

} // namespace platform::http::curl
