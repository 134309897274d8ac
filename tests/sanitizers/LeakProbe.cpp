// A child program of the leak suppression tests: it leaks through GLib, libcdio, strdup, FFmpeg or a
// module's static constructor in the way its first argument names, as our own code could, or
// makes the library lose the memory that the suppression files name (or that our code keeps it
// from losing), and exits. LeakSanitizer, run
// with one of the project's suppression files, then decides what is reported.
#include "CueImage.h"

#include <cdio/cdio.h>
#include <cdio/logging.h>
#include <glib.h>
#include <gst/gst.h>
extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/mem.h>
}

#include <cstdio>
#include <cstring>

#include <dlfcn.h>

namespace {

// Kept where LeakSanitizer looks, so that only what a mode loses on purpose is lost.
void *volatile g_kept = nullptr;

// More names than GLib's first quark table holds (2,048) and fewer than its second: GLib drops
// the table its constructor made, and keeps the one made here.
constexpr int kQuarks = 3000;

void quiet(cdio_log_level_t, const char *)
{}

// Our leaks through GLib: a buffer and a copied string, never freed.
int leakThroughGlib()
{
    g_kept = g_malloc(77);
    g_kept = g_strdup("plintor-probe-string"); // 21 bytes
    g_kept = nullptr;
    return 0;
}

int dropGlibQuarkTable()
{
    char name[32];
    for (int i = 0; i < kQuarks; ++i) {
        std::snprintf(name, sizeof name, "plintor-probe-%d", i);
        g_kept = reinterpret_cast<void *>(uintptr_t(g_quark_from_string(name)));
    }
    g_kept = nullptr;
    return 0;
}

// Our own string copied with strdup, never freed: the lost copy of libcdio's, below, is made the
// same way, and a rule for that one must not take ours along.
int leakStrdup()
{
    g_kept = strdup("plintor-probe-strdup-string"); // 28 bytes
    g_kept = nullptr;
    return 0;
}

// Our leak through libcdio: a cue image opened and never destroyed.
int leakCueImage(const char *cue)
{
    cdio_log_set_handler(quiet);
    g_kept = cdio_open(cue, DRIVER_BINCUE);
    if (!g_kept) {
        std::fprintf(stderr, "cannot open %s\n", cue);
        return 2;
    }
    g_kept = nullptr;
    return 0;
}

// A sheet with lines whose copies libcdio loses (a FILE line no track follows, a CATALOG or a
// track's ISRC given twice), opened by libcdio itself: it loses them. Everything of ours is
// destroyed.
int openSheetDirectly(const char *cue)
{
    cdio_log_set_handler(quiet);
    if (CdIo_t *cdio = cdio_open(cue, DRIVER_BINCUE))
        cdio_destroy(cdio);
    return 0;
}

// The same sheet opened as the CD tests open an image, and its table of contents read: the
// number of tracks it holds is printed ("no image" when it is not opened).
int openSheetAsTheRipperDoes(const char *cue)
{
    std::unique_ptr<cdrom::CdDevice> device = cueimage::open(QString::fromLocal8Bit(cue));
    if (!device) {
        std::printf("no image\n");
        return 0;
    }
    cdrom::Toc toc;
    std::printf("tracks: %d\n", device->readToc(&toc) ? toc.last - toc.first + 1 : 0);
    return 0;
}

// Our leak of a packet's side data: skip samples added to a packet of ours, and the packet let go
// without av_packet_free, which alone frees what was added (24 bytes of list, 74 of data).
int leakPacketSideData()
{
    AVPacket *packet = av_packet_alloc();
    uint8_t *skip = av_packet_new_side_data(packet, AV_PKT_DATA_SKIP_SAMPLES, 10);
    if (!skip)
        return 2;
    std::memset(skip, 0, 10);
    av_free(packet);
    return 0;
}

// An MP3 decoded as the player's pipeline decodes it: GStreamer's libav decoder adds skip samples
// to a packet of its own for each frame the parser marks with gapless padding, and loses them.
int decodeThroughGstLibav(const char *file)
{
    gst_init(nullptr, nullptr);
    GstElement *pipeline =
        gst_parse_launch("filesrc name=source ! mpegaudioparse ! avdec_mp3 ! fakesink", nullptr);
    if (!pipeline)
        return 2;
    GstElement *source = gst_bin_get_by_name(GST_BIN(pipeline), "source");
    g_object_set(source, "location", file, nullptr);
    gst_object_unref(source);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(pipeline);
    GstMessage *end =
        gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool played = end && GST_MESSAGE_TYPE(end) == GST_MESSAGE_EOS;
    if (end)
        gst_message_unref(end);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    std::printf(played ? "played\n" : "not played\n");
    return 0;
}

// A module of ours whose static constructor leaks, loaded as the program loads its browser
// plug-in.
int loadModule(const char *module)
{
    g_kept = dlopen(module, RTLD_NOW | RTLD_LOCAL);
    if (!g_kept) {
        std::fprintf(stderr, "cannot load %s: %s\n", module, dlerror());
        return 2;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const char *mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(mode, "glib-ours") == 0)
        return leakThroughGlib();
    if (std::strcmp(mode, "glib-quarks") == 0)
        return dropGlibQuarkTable();
    if (std::strcmp(mode, "strdup-ours") == 0)
        return leakStrdup();
    if (std::strcmp(mode, "cdio-ours") == 0 && argc > 2)
        return leakCueImage(argv[2]);
    if (std::strcmp(mode, "cdio-direct") == 0 && argc > 2)
        return openSheetDirectly(argv[2]);
    if (std::strcmp(mode, "cdio-device") == 0 && argc > 2)
        return openSheetAsTheRipperDoes(argv[2]);
    if (std::strcmp(mode, "side-data-ours") == 0)
        return leakPacketSideData();
    if (std::strcmp(mode, "gst-libav") == 0 && argc > 2)
        return decodeThroughGstLibav(argv[2]);
    if (std::strcmp(mode, "module-ours") == 0 && argc > 2)
        return loadModule(argv[2]);
    std::fprintf(stderr,
                 "usage: %s glib-ours|glib-quarks|strdup-ours|cdio-ours CUE|cdio-direct CUE|cdio-device CUE|"
                 "side-data-ours|gst-libav MP3|module-ours MODULE\n",
                 argv[0]);
    return 2;
}
