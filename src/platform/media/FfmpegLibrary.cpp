#include "platform/media/FfmpegLibrary.h"

#include <QtGlobal>

#include <atomic>

#include <dlfcn.h>

namespace media::ffmpeg {

namespace {

std::atomic<bool> g_loaded{false};

// The library of the major version the program was built against, never closed: FFmpeg keeps
// state of its own (its codec and format tables) for the process.
void *open(const char *name, QString &error)
{
    void *handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        error = QStringLiteral("FFmpeg cannot be loaded: %1").arg(QString::fromLocal8Bit(::dlerror()));
    return handle;
}

// One function of `handle`; the first missing one is the error.
template <class Function>
void lookUp(void *handle, Function &pointer, const char *name, QString &error)
{
    pointer = reinterpret_cast<Function>(::dlsym(handle, name));
    if (!pointer && error.isEmpty())
        error = QStringLiteral("FFmpeg has no %1").arg(QLatin1String(name));
}

Library load()
{
    Library lib;
    void *util = open("libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), lib.error);
    void *codec = util ? open("libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR), lib.error) : nullptr;
    void *format = codec ? open("libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR), lib.error) : nullptr;
    void *resample =
        format ? open("libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR), lib.error) : nullptr;
    if (!resample) {
        qWarning("%s", qPrintable(lib.error));
        return lib;
    }
#define PLINTOR_FFMPEG_LOOKUP(handle, name) lookUp(handle, lib.name, #name, lib.error);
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
    if (!lib.error.isEmpty()) {
        qWarning("%s", qPrintable(lib.error));
        return lib;
    }
    lib.loaded = true;
    return lib;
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
