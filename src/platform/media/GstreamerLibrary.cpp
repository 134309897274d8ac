#include "platform/media/GstreamerLibrary.h"

#include <QtGlobal>

#include <dlfcn.h>

namespace media::gstreamer {

namespace {

// The ABI's soname, never closed: GStreamer keeps its registry and threads for the process.
void *open(const char *name, QString &error)
{
    void *handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        error = QStringLiteral("GStreamer cannot be loaded: %1").arg(QString::fromLocal8Bit(::dlerror()));
    return handle;
}

template <class Function> void lookUp(void *handle, Function &pointer, const char *name, QString &error)
{
    pointer = reinterpret_cast<Function>(::dlsym(handle, name));
    if (!pointer && error.isEmpty())
        error = QStringLiteral("GStreamer has no %1").arg(QLatin1String(name));
}

Library load()
{
    Library lib;
    void *gobject = open("libgobject-2.0.so.0", lib.error);
    void *core = gobject ? open("libgstreamer-1.0.so.0", lib.error) : nullptr;
    void *video = core ? open("libgstvideo-1.0.so.0", lib.error) : nullptr;
    if (!video) {
        qWarning("%s", qPrintable(lib.error));
        return lib;
    }
#define PLINTOR_CORE(name) lookUp(core, lib.name, #name, lib.error);
#define PLINTOR_VIDEO(name) lookUp(video, lib.name, #name, lib.error);
#define PLINTOR_GOBJECT(name) lookUp(gobject, lib.name, #name, lib.error);
    PLINTOR_GSTREAMER_FUNCTIONS(PLINTOR_CORE)
    PLINTOR_GSTVIDEO_FUNCTIONS(PLINTOR_VIDEO)
    PLINTOR_GOBJECT_FUNCTIONS(PLINTOR_GOBJECT)
#undef PLINTOR_CORE
#undef PLINTOR_VIDEO
#undef PLINTOR_GOBJECT
    if (!lib.error.isEmpty()) {
        qWarning("%s", qPrintable(lib.error));
        return lib;
    }
    lib.loaded = true;
    return lib;
}

} // namespace

const Library &gst()
{
    static const Library lib = load();
    return lib;
}

} // namespace media::gstreamer
