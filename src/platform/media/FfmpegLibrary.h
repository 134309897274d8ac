/*
 * Declares the FFmpeg functions that the program calls through pointers loaded at run time instead
 * of linking against them. Four X-macro lists name the functions library by library. The same
 * lists expand once into Library's pointer fields and once, in the loader, into the lookups, so
 * the two cannot drift apart. Callers reach each function as av().name(...) after checking
 * av().loaded, and use isLoaded() where they must not trigger a load.
 */
#pragma once

// FFmpeg's decoding, resampling and muxing functions, loaded when the first file is converted
// or the first WMA format is asked for rather than when the program starts: its libraries bring
// in some 130 shared libraries, every codec's, whose loading was the better part of each start.
#include <QString>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace media::ffmpeg {

// Resolved in libavutil. A name added here gets both a field and a lookup in that library's
// handle. It must therefore be exported by libavutil and declared by one of the headers included
// above, since its field type is taken from that declaration.
#define PLINTOR_AVUTIL_FUNCTIONS(X)                                                                          \
    X(av_strerror)                                                                                           \
    X(av_freep)                                                                                              \
    X(av_rescale_q)                                                                                          \
    X(av_channel_layout_default)                                                                             \
    X(av_channel_layout_copy)                                                                                \
    X(av_channel_layout_compare)                                                                             \
    X(av_channel_layout_uninit)                                                                              \
    X(av_get_bytes_per_sample)                                                                               \
    X(av_samples_alloc_array_and_samples)                                                                    \
    X(av_samples_set_silence)                                                                                \
    X(av_frame_alloc)                                                                                        \
    X(av_frame_free)                                                                                         \
    X(av_frame_unref)                                                                                        \
    X(av_frame_get_buffer)                                                                                   \
    X(av_audio_fifo_alloc)                                                                                   \
    X(av_audio_fifo_free)                                                                                    \
    X(av_audio_fifo_read)                                                                                    \
    X(av_audio_fifo_write)                                                                                   \
    X(av_audio_fifo_size)

// Resolved in libavcodec. The av_packet_* functions belong here despite their av_ prefix, because
// libavcodec exports them and a lookup in another library's handle would not find them.
#define PLINTOR_AVCODEC_FUNCTIONS(X)                                                                         \
    X(avcodec_find_encoder)                                                                                  \
    X(avcodec_alloc_context3)                                                                                \
    X(avcodec_free_context)                                                                                  \
    X(avcodec_open2)                                                                                         \
    X(avcodec_parameters_to_context)                                                                         \
    X(avcodec_parameters_from_context)                                                                       \
    X(avcodec_send_packet)                                                                                   \
    X(avcodec_receive_frame)                                                                                 \
    X(avcodec_send_frame)                                                                                    \
    X(avcodec_receive_packet)                                                                                \
    X(av_packet_alloc)                                                                                       \
    X(av_packet_free)                                                                                        \
    X(av_packet_unref)                                                                                       \
    X(av_packet_rescale_ts)

// Resolved in libavformat, which holds the demuxing calls (av_find_best_stream, av_read_frame),
// the muxing calls and the avio_* I/O calls alike.
#define PLINTOR_AVFORMAT_FUNCTIONS(X)                                                                        \
    X(avformat_open_input)                                                                                   \
    X(avformat_find_stream_info)                                                                             \
    X(avformat_close_input)                                                                                  \
    X(av_find_best_stream)                                                                                   \
    X(av_read_frame)                                                                                         \
    X(av_guess_format)                                                                                       \
    X(avformat_alloc_output_context2)                                                                        \
    X(avformat_new_stream)                                                                                   \
    X(avformat_free_context)                                                                                 \
    X(avformat_write_header)                                                                                 \
    X(av_interleaved_write_frame)                                                                            \
    X(av_write_trailer)                                                                                      \
    X(avio_open)                                                                                             \
    X(avio_closep)

// Resolved in libswresample, the last library in the loader's chain. As with every list, any name
// the headers do not declare breaks the build at its field's decltype.
#define PLINTOR_SWRESAMPLE_FUNCTIONS(X)                                                                      \
    X(swr_alloc_set_opts2)                                                                                   \
    X(swr_init)                                                                                              \
    X(swr_free)                                                                                              \
    X(swr_get_out_samples)                                                                                   \
    X(swr_convert)

// One pointer per listed function, all null until the loader fills them. When a library cannot be
// opened, the loader returns this default state, with loaded still false.
struct Library {
// decltype(&::name) gives each field the exact type of the global declaration. Calls through
// av().name are therefore type-checked like direct calls, and the call sites need no casts.
#define PLINTOR_FFMPEG_POINTER(name) decltype(&::name) name = nullptr;
    // The four lists expand one after another into members. A name listed twice, even in two
    // different lists, declares a duplicate member and stops the build.
    PLINTOR_AVUTIL_FUNCTIONS(PLINTOR_FFMPEG_POINTER)
    PLINTOR_AVCODEC_FUNCTIONS(PLINTOR_FFMPEG_POINTER)
    PLINTOR_AVFORMAT_FUNCTIONS(PLINTOR_FFMPEG_POINTER)
    PLINTOR_SWRESAMPLE_FUNCTIONS(PLINTOR_FFMPEG_POINTER)
#undef PLINTOR_FFMPEG_POINTER
    bool loaded = false;
    QString error; // why it could not be loaded
};

// The libraries, loaded by the first caller (any thread); `loaded` false, with the loader's
// reason in `error`, when they cannot be.
const Library &av();

// Whether av() has loaded them: what was never loaded holds nothing to free.
bool isLoaded();

} // namespace media::ffmpeg
