#pragma once

#include <QString>
#include <QtGlobal>

#include <dlfcn.h>

// Libraries opened on first use rather than linked, so the start does not pay for them. They are
// never closed: each keeps process-wide state of its own. `what` names the library in errors.
namespace platform::loaded {

inline void *open(const char *what, const char *soname, QString &error)
{
    void *handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        error = QStringLiteral("%1 cannot be loaded: %2").arg(QLatin1String(what), QString::fromLocal8Bit(::dlerror()));
    return handle;
}

// One function of `handle`; the first missing one is the error.
template <class Function>
void lookUp(const char *what, void *handle, Function &pointer, const char *name, QString &error)
{
    pointer = reinterpret_cast<Function>(::dlsym(handle, name));
    if (!pointer && error.isEmpty())
        error = QStringLiteral("%1 has no %2").arg(QLatin1String(what), QLatin1String(name));
}

// Ends a load: a library with an error is said once in the log and stays unloaded.
template <class Library>
Library &finish(Library &lib)
{
    if (!lib.error.isEmpty())
        qWarning("%s", qPrintable(lib.error));
    else
        lib.loaded = true;
    return lib;
}

} // namespace platform::loaded
