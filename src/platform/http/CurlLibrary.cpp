#include "platform/http/CurlLibrary.h"

#include <QtGlobal>

#include <atomic>

#include <dlfcn.h>

namespace platform::http::curl {

namespace {

std::atomic<bool> g_loaded{false};

template <class Function> void lookUp(void *handle, Function &pointer, const char *name, QString &error)
{
    pointer = reinterpret_cast<Function>(::dlsym(handle, name));
    if (!pointer && error.isEmpty())
        error = QStringLiteral("libcurl has no %1").arg(QLatin1String(name));
}

Library load()
{
    Library lib;
    // The ABI's soname, never closed: libcurl's global state lives for the process.
    void *handle = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        lib.error = QStringLiteral("libcurl cannot be loaded: %1").arg(QString::fromLocal8Bit(::dlerror()));
        qWarning("%s", qPrintable(lib.error));
        return lib;
    }
    lookUp(handle, lib.globalInit, "curl_global_init", lib.error);
    lookUp(handle, lib.easyInit, "curl_easy_init", lib.error);
    lookUp(handle, lib.easyCleanup, "curl_easy_cleanup", lib.error);
    lookUp(handle, lib.easyReset, "curl_easy_reset", lib.error);
    lookUp(handle, lib.easySetopt, "curl_easy_setopt", lib.error);
    lookUp(handle, lib.easyGetinfo, "curl_easy_getinfo", lib.error);
    lookUp(handle, lib.easyPerform, "curl_easy_perform", lib.error);
    lookUp(handle, lib.easyStrerror, "curl_easy_strerror", lib.error);
    lookUp(handle, lib.slistAppend, "curl_slist_append", lib.error);
    lookUp(handle, lib.slistFreeAll, "curl_slist_free_all", lib.error);
    if (lib.error.isEmpty() && lib.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        lib.error = QStringLiteral("libcurl did not start");
    if (!lib.error.isEmpty()) {
        qWarning("%s", qPrintable(lib.error));
        return lib;
    }
    lib.loaded = true;
    return lib;
}

} // namespace

const Library &lib()
{
    static const Library loaded = [] {
        Library l = load();
        g_loaded.store(l.loaded, std::memory_order_release);
        return l;
    }();
    return loaded;
}

bool isLoaded()
{
    return g_loaded.load(std::memory_order_acquire);
}

} // namespace platform::http::curl
