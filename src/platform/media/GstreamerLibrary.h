#pragma once

// GStreamer's functions, loaded when the player first opens a file rather than when the program
// starts: GStreamer, its video library and GObject bring in some ten shared libraries (ORC,
// libunwind, elfutils…) that the first window never needs.
#include <QString>

#include <gst/gst.h>
#include <gst/video/videooverlay.h>

namespace media::gstreamer {

#define PLINTOR_GSTREAMER_FUNCTIONS(X)                                                                       \
    X(gst_init_check)                                                                                        \
    X(gst_core_error_quark)                                                                                  \
    X(gst_stream_error_quark)                                                                                \
    X(gst_mini_object_unref)                                                                                 \
    X(gst_object_unref)                                                                                      \
    X(gst_element_factory_make)                                                                              \
    X(gst_element_set_state)                                                                                 \
    X(gst_element_get_state)                                                                                 \
    X(gst_element_get_bus)                                                                                   \
    X(gst_element_query_duration)                                                                            \
    X(gst_element_query_position)                                                                            \
    X(gst_element_seek_simple)                                                                               \
    X(gst_bus_set_sync_handler)                                                                              \
    X(gst_bus_timed_pop_filtered)                                                                            \
    X(gst_message_parse_error)                                                                               \
    X(gst_message_get_structure)                                                                             \
    X(gst_structure_has_name)                                                                                \
    X(gst_tag_list_get_uint)                                                                                 \
    X(gst_filename_to_uri)

#define PLINTOR_GSTVIDEO_FUNCTIONS(X)                                                                        \
    X(gst_is_video_overlay_prepare_window_handle_message)                                                    \
    X(gst_video_overlay_set_window_handle)

#define PLINTOR_GOBJECT_FUNCTIONS(X)                                                                         \
    X(g_object_set)                                                                                          \
    X(g_object_get)                                                                                          \
    X(g_signal_emit_by_name)

struct Library {
#define PLINTOR_GSTREAMER_POINTER(name) decltype(&::name) name = nullptr;
    PLINTOR_GSTREAMER_FUNCTIONS(PLINTOR_GSTREAMER_POINTER)
    PLINTOR_GSTVIDEO_FUNCTIONS(PLINTOR_GSTREAMER_POINTER)
    PLINTOR_GOBJECT_FUNCTIONS(PLINTOR_GSTREAMER_POINTER)
#undef PLINTOR_GSTREAMER_POINTER
    bool loaded = false;
    QString error; // why it could not be loaded
};

// The libraries, loaded by the first caller (any thread); `loaded` false, with the loader's
// reason in `error`, when they cannot be.
const Library &gst();

} // namespace media::gstreamer
