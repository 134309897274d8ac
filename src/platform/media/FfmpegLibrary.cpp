/*
 * Loads FFmpeg's four shared libraries once and resolves every listed function into one Library of
 * typed pointers, kept for the whole run. av() builds it through a function-local static, which
 * C++ initialises thread-safely; isLoaded() only reads a flag stored after that load and never
 * starts one.
 */
#include "platform/media/FfmpegLibrary.h"

#include <QtGlobal>

#include <atomic>

#include "platform/process/LoadedLibrary.h"

namespace media::ffmpeg {

namespace {

std::atomic<bool> g_loaded{false};

constexpr char kWhat[] = "FFmpeg";

Library load()
{
    Library lib;
    // Each name ends in the major version of the headers compiled against, e.g. libavutil.so.58
    // for major 58. Each later open is tried only after the one before succeeded, so the warning
    // gives the first failure.
    void *util = platform::loaded::open(kWhat, "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), lib.error);
    void *codec = util ? platform::loaded::open(kWhat, "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR), lib.error) : nullptr;
    void *format = codec ? platform::loaded::open(kWhat, "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR), lib.error) : nullptr;
    void *resample =
        format ? platform::loaded::open(kWhat, "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR), lib.error) : nullptr;
    if (!resample) {
        qWarning("%s", qPrintable(lib.error));
        return lib;
    }
// The trailing semicolon turns each list entry into a statement that resolves one name in its own
// library's handle.
#define PLINTOR_FFMPEG_LOOKUP(handle, name) platform::loaded::lookUp(kWhat, handle, lib.name, #name, lib.error);
#define PLINTOR_UTIL(name) PLINTOR_FFMPEG_LOOKUP(util, name)
#define PLINTOR_CODEC(name) PLINTOR_FFMPEG_LOOKUP(codec, name)
#define PLINTOR_FORMAT(name) PLINTOR_FFMPEG_LOOKUP(format, name)
#define PLINTOR_RESAMPLE(name) PLINTOR_FFMPEG_LOOKUP(resample, name)
    PLINTOR_AVUTIL_FUNCTIONS(PLINTOR_UTIL)
    PLINTOR_AVCODEC_FUNCTIONS(PLINTOR_CODEC)
    PLINTOR_AVFORMAT_FUNCTIONS(PLINTOR_FORMAT)
    PLINTOR_SWRESAMPLE_FUNCTIONS(PLINTOR_RESAMPLE)
#undef PLINTOR_UTIL
#undef PLINTOR_CODEC
#undef PLINTOR_FORMAT
#undef PLINTOR_RESAMPLE
#undef PLINTOR_FFMPEG_LOOKUP
    return platform::loaded::finish(lib);
}

} // namespace

const Library &av()
{
    static const Library lib = [] {
        Library loaded = load();
        g_loaded.store(loaded.loaded, std::memory_order_release);
        return loaded;
    }();
    return lib;
}

bool isLoaded()
{
    return g_loaded.load(std::memory_order_acquire);
}

} // namespace media::ffmpeg
