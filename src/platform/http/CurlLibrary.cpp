/*
 * Loads libcurl at run time and hands out its function table, once per process. load() opens the
 * shared library, looks each function up into a Library, globally initialises it only when no
 * lookup left an error, and passes the result through finish. lib() keeps that result in a
 * function-local static, so the first caller on any thread does the loading while others wait.
 * LoadAhead calls lib() on a thread of its own, and its destructor joins that thread.
 */
#include "platform/http/CurlLibrary.h"

#include <QtGlobal>

#include "platform/process/LoadedLibrary.h"

namespace platform::http::curl {

namespace {

constexpr char kWhat[] = "libcurl";

Library load()
{
    Library lib;
    void *handle = platform::loaded::open(kWhat, "libcurl.so.4", lib.error);
    if (!handle) {
        // On a failed open the Library goes back with every function pointer still null.
        qWarning("%s", qPrintable(lib.error));
        return lib;
    }
    platform::loaded::lookUp(kWhat, handle, lib.globalInit, "curl_global_init", lib.error);
    platform::loaded::lookUp(kWhat, handle, lib.easyInit, "curl_easy_init", lib.error);
    platform::loaded::lookUp(kWhat, handle, lib.easyCleanup, "curl_easy_cleanup", lib.error);
    platform::loaded::lookUp(kWhat, handle, lib.easyReset, "curl_easy_reset", lib.error);
    platform::loaded::lookUp(kWhat, handle, lib.easySetopt, "curl_easy_setopt", lib.error);
    platform::loaded::lookUp(kWhat, handle, lib.easyGetinfo, "curl_easy_getinfo", lib.error);
    platform::loaded::lookUp(kWhat, handle, lib.easyPerform, "curl_easy_perform", lib.error);
    platform::loaded::lookUp(kWhat, handle, lib.easyStrerror, "curl_easy_strerror", lib.error);
    platform::loaded::lookUp(kWhat, handle, lib.slistAppend, "curl_slist_append", lib.error);
    platform::loaded::lookUp(kWhat, handle, lib.slistFreeAll, "curl_slist_free_all", lib.error);
    // CURL_GLOBAL_DEFAULT runs only while error is still empty; a failing start sets error.
    if (lib.error.isEmpty() && lib.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        lib.error = QStringLiteral("libcurl did not start");
    return platform::loaded::finish(lib);
}

} // namespace

const Library &lib()
{
    // A failed load is kept too and never tried again.
    static const Library loaded = load();
    return loaded;
}

LoadAhead::LoadAhead()
    : m_thread([] {
        const Library &loaded = lib();
        if (!loaded.loaded)
            return;
        if (CURL *first = loaded.easyInit())
            loaded.easyCleanup(first);
    })
{}

LoadAhead::~LoadAhead()
{
    m_thread.join();
}

} // namespace platform::http::curl
