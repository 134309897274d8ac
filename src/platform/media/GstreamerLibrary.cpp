/*
 * Opens GObject, the GStreamer core and its video library in turn, and resolves each library's
 * listed functions into one Library. gst() builds that Library once, through a thread-safe
 * function-local static.
 */
#include "platform/media/GstreamerLibrary.h"

#include <QtGlobal>

#include "platform/process/LoadedLibrary.h"

namespace media::gstreamer {

namespace {

constexpr char kWhat[] = "GStreamer";

Library load()
{
    Library lib;
    // Each open is tried only after the one before succeeded, so the warning reports the first
    // failure.
    void *gobject = platform::loaded::open(kWhat, "libgobject-2.0.so.0", lib.error);
    void *core = gobject ? platform::loaded::open(kWhat, "libgstreamer-1.0.so.0", lib.error) : nullptr;
    void *video = core ? platform::loaded::open(kWhat, "libgstvideo-1.0.so.0", lib.error) : nullptr;
    if (!video) {
        qWarning("%s", qPrintable(lib.error));
        return lib;
    }
#define PLINTOR_CORE(name) platform::loaded::lookUp(kWhat, core, lib.name, #name, lib.error);
#define PLINTOR_VIDEO(name) platform::loaded::lookUp(kWhat, video, lib.name, #name, lib.error);
#define PLINTOR_GOBJECT(name) platform::loaded::lookUp(kWhat, gobject, lib.name, #name, lib.error);
    PLINTOR_GSTREAMER_FUNCTIONS(PLINTOR_CORE)
    PLINTOR_GSTVIDEO_FUNCTIONS(PLINTOR_VIDEO)
    PLINTOR_GOBJECT_FUNCTIONS(PLINTOR_GOBJECT)
#undef PLINTOR_CORE
#undef PLINTOR_VIDEO
#undef PLINTOR_GOBJECT
    return platform::loaded::finish(lib);
}

} // namespace

const Library &gst()
{
    // A failed load is kept as well: later calls return the same result and never retry.
    static const Library lib = load();
    return lib;
}

} // namespace media::gstreamer
