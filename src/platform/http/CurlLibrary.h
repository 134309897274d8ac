#pragma once

// libcurl's functions, loaded by the first download (or ahead of it, once the window is filled)
// rather than when the program starts: it brings in some twenty shared libraries (TLS, SSH, LDAP,
// IDN…) that the first window never needs.
#include <QString>

#include <curl/curl.h>

#include <thread>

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

// Loads the library, globally initialised, and makes and frees a first handle, on a thread of
// its own: the first download then finds it ready instead of waiting for it (a tenth of a second,
// several tenths on a busy computer). While it loads no other thread of the program can start
// (the system's loader holds its lock meanwhile): start it at a moment the program starts none.
// The destructor waits for the loading to end, so that no exit unloads libraries under it: the
// owner is gone before the program ends.
class LoadAhead {
public:
    LoadAhead();
    ~LoadAhead();
    LoadAhead(const LoadAhead &) = delete;
    LoadAhead &operator=(const LoadAhead &) = delete;

private:
    std::thread m_thread;
};

} // namespace platform::http::curl
