#include "DShowPlayer.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>

#include "platform/media/GstreamerLibrary.h"

namespace {

// How long Open waits for the pipeline to preroll; a local file is ready far sooner, a file
// that takes longer counts as unplayable rather than freezing the window.

constexpr GstClockTime kSeekWait = 2 * GST_SECOND;
constexpr GstClockTime kErrorWait = GST_SECOND / 2;

// playbin's flags: video, audio, soft volume (the ones we decide; the rest keep their defaults).
constexpr int kFlagVideo = 0x1;
constexpr int kFlagText = 0x4;

// GStreamer, loaded by the player's first file (every other call needs the pipeline it makes).
const media::gstreamer::Library &lib()
{
    return media::gstreamer::gst();
}

bool startGstreamer()
{
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        if (!lib().loaded)
            return; // the loader has said why
        GError *error = nullptr;
        started = lib().gst_init_check(nullptr, nullptr, &error);
        if (!started) {
            qWarning("GStreamer could not start: %s", error ? error->message : "unknown error");
            g_clear_error(&error);
        }
    });
    return started;
}

bool isMissingPluginError(const GError *error)
{
    return (error->domain == lib().gst_core_error_quark() && error->code == GST_CORE_ERROR_MISSING_PLUGIN) ||
           (error->domain == lib().gst_stream_error_quark() &&
            error->code == GST_STREAM_ERROR_CODEC_NOT_FOUND);
}

} // namespace

struct CDShowPlayer::Impl {
    Output output = Output::Device;
    GstClockTime openTimeout = kOpenTimeoutMs * GST_MSECOND;
    mutable std::recursive_mutex lock; // guards the pipeline and the volume
    GstElement *pipeline = nullptr;
    int volume = 100;
    // The callbacks have a lock of their own: GStreamer's threads call them while the owner may
    // hold `lock` waiting for those very threads.
    std::mutex callbackLock;
    std::function<void()> wake;
    std::function<uintptr_t()> videoWindow;
    std::deque<long> events; // ends and errors of the open pipeline, oldest first

    // Runs on GStreamer's threads: wakes the owner for the events GetEvent hands out and hands a
    // video sink the window it draws into.
    static GstBusSyncReply onSyncMessage(GstBus *, GstMessage *message, gpointer data)
    {
        auto *self = static_cast<Impl *>(data);
        const bool end = GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
        if (end || GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            if (!end) {
                GError *error = nullptr;
                lib().gst_message_parse_error(message, &error, nullptr);
                qWarning("playing stopped: %s", error ? error->message : "unknown error");
                g_clear_error(&error);
            }
            // Queued before the wake-up, so the woken owner finds it. An error also stays on the
            // bus, where a failing Open reads why.
            std::function<void()> wake;
            {
                std::lock_guard guard(self->callbackLock);
                self->events.push_back(end ? EventComplete : EventErrorAbort);
                wake = self->wake;
            }
            if (wake)
                wake();
            return end ? GST_BUS_DROP : GST_BUS_PASS;
        } else if (lib().gst_is_video_overlay_prepare_window_handle_message(message)) {
            std::function<uintptr_t()> provider;
            {
                std::lock_guard guard(self->callbackLock);
                provider = self->videoWindow;
            }
            if (const uintptr_t window = provider ? provider() : 0)
                lib().gst_video_overlay_set_window_handle(
                    reinterpret_cast<GstVideoOverlay *>(GST_MESSAGE_SRC(message)), window);
        }
        return GST_BUS_PASS;
    }

    void closeLocked()
    {
        GstElement *old = pipeline;
        pipeline = nullptr; // callers see no pipeline before it is torn down
        if (!old)
            return;
        lib().gst_element_set_state(old, GST_STATE_NULL); // synchronous: the source closes its file
        if (GstBus *bus = lib().gst_element_get_bus(old)) {
            lib().gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
            lib().gst_object_unref(bus);
        }
        lib().gst_object_unref(old);
        std::lock_guard guard(callbackLock);
        events.clear(); // they were the closed file's
    }

    void applyVolumeLocked()
    {
        if (pipeline)
            lib().g_object_set(pipeline, "volume", volumeToGain(volume), "mute", volume <= 0, nullptr);
    }

    // A parser that learns the length from the stream (MP3 without a header frame) answers only
    // after a while of playing; until then the audio bytes and the bit rate tell it.
    int64_t estimatedDurationLocked() const
    {
        gint64 bytes = 0;
        if (!lib().gst_element_query_duration(pipeline, GST_FORMAT_BYTES, &bytes) || bytes <= 0)
            return 0;
        GstTagList *tags = nullptr;
        lib().g_signal_emit_by_name(pipeline, "get-audio-tags", 0, &tags);
        if (!tags)
            return 0;
        guint bitrate = 0;
        if (!lib().gst_tag_list_get_uint(tags, GST_TAG_BITRATE, &bitrate) || bitrate == 0)
            lib().gst_tag_list_get_uint(tags, GST_TAG_NOMINAL_BITRATE, &bitrate);
        lib().gst_mini_object_unref(GST_MINI_OBJECT_CAST(tags));
        return bitrate ? int64_t(double(bytes) * 8 * 10'000'000 / bitrate) : 0;
    }

    // A flushing seek completes asynchronously; the position answers right only afterwards.
    void awaitSeekLocked() const { lib().gst_element_get_state(pipeline, nullptr, nullptr, kSeekWait); }

    GstElement *makeSink(const char *name) const
    {
        GstElement *sink = lib().gst_element_factory_make("fakesink", name);
        if (sink)
            lib().g_object_set(sink, "sync", output == Output::FakeClock, nullptr);
        return sink;
    }

    // The error the failed pipeline posted, or a general text when it posted none.
    OpenError takeOpenError(const QString &path) const
    {
        OpenError result;
        GstBus *bus = lib().gst_element_get_bus(pipeline);
        // The failed state change may return before the streaming thread has posted its error:
        // wait a moment for the first one, then take what is there.
        const auto types = GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_ELEMENT);
        while (GstMessage *message =
                   lib().gst_bus_timed_pop_filtered(bus, result.message.isEmpty() ? kErrorWait : 0, types)) {
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ELEMENT) {
                const GstStructure *s = lib().gst_message_get_structure(message);
                if (s && lib().gst_structure_has_name(s, "missing-plugin"))
                    result.missingPlugin = true;
            } else if (result.message.isEmpty()) {
                GError *error = nullptr;
                lib().gst_message_parse_error(message, &error, nullptr);
                if (error) {
                    result.missingPlugin = result.missingPlugin || isMissingPluginError(error);
                    result.message = QString::fromUtf8(error->message);
                    g_error_free(error);
                }
            }
            lib().gst_mini_object_unref(GST_MINI_OBJECT_CAST(message));
        }
        lib().gst_object_unref(bus);
        if (result.message.isEmpty())
            result.message =
                QStringLiteral("'%1' could not be opened for playing.").arg(QFileInfo(path).fileName());
        return result;
    }
};

CDShowPlayer::CDShowPlayer(Output output, int openTimeoutMs)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->output = output;
    m_impl->openTimeout = GstClockTime(std::max(openTimeoutMs, 0)) * GST_MSECOND;
}

CDShowPlayer::~CDShowPlayer()
{
    std::lock_guard guard(m_impl->lock);
    m_impl->closeLocked();
}

double CDShowPlayer::volumeToGain(int percent)
{
    const int hundredths = volumeToHundredthsDb(percent);
    return hundredths <= -10000 ? 0.0 : std::pow(10.0, hundredths / 2000.0);
}

bool CDShowPlayer::Open(const QString &path, OpenError *error)
{
    OpenError ignored;
    OpenError &why = error ? *error : ignored;
    why = {};
    std::lock_guard guard(m_impl->lock);
    m_impl->closeLocked();
    if (!startGstreamer()) {
        why.message = QStringLiteral("GStreamer could not start.");
        return false;
    }
    GstElement *pipeline = lib().gst_element_factory_make("playbin", nullptr);
    if (!pipeline) {
        why.missingPlugin = true;
        why.message = QStringLiteral("GStreamer's playbin is not installed.");
        return false;
    }
    m_impl->pipeline = pipeline;

    GError *uriError = nullptr;
    gchar *uri = lib().gst_filename_to_uri(QFile::encodeName(path).constData(), &uriError);
    if (!uri) {
        why.message = QString::fromUtf8(uriError ? uriError->message : "bad path");
        g_clear_error(&uriError);
        m_impl->closeLocked();
        return false;
    }
    lib().g_object_set(pipeline, "uri", uri, nullptr);
    g_free(uri);

    int flags = 0;
    lib().g_object_get(pipeline, "flags", &flags, nullptr);
    flags &= ~kFlagText;
    if (m_impl->output != Output::Device) {
        lib().g_object_set(pipeline, "audio-sink", m_impl->makeSink("audio"), "video-sink",
                           m_impl->makeSink("video"), nullptr);
    } else if (std::lock_guard callbacks(m_impl->callbackLock); !m_impl->videoWindow) {
        flags &= ~kFlagVideo; // without a window of ours a video stream plays as sound only
    }
    lib().g_object_set(pipeline, "flags", flags, nullptr);
    m_impl->applyVolumeLocked();

    GstBus *bus = lib().gst_element_get_bus(pipeline);
    lib().gst_bus_set_sync_handler(bus, &Impl::onSyncMessage, m_impl.get(), nullptr);
    lib().gst_object_unref(bus);

    GstStateChangeReturn change = lib().gst_element_set_state(pipeline, GST_STATE_PAUSED);
    if (change == GST_STATE_CHANGE_ASYNC)
        change = lib().gst_element_get_state(pipeline, nullptr, nullptr, m_impl->openTimeout);
    if (change == GST_STATE_CHANGE_FAILURE || change == GST_STATE_CHANGE_ASYNC) {
        why = m_impl->takeOpenError(path);
        m_impl->closeLocked(); // nothing half-built stays behind
        return false;
    }
    return true;
}

void CDShowPlayer::Close()
{
    std::lock_guard guard(m_impl->lock);
    m_impl->closeLocked();
}

void CDShowPlayer::Run()
{
    std::lock_guard guard(m_impl->lock);
    if (m_impl->pipeline)
        lib().gst_element_set_state(m_impl->pipeline, GST_STATE_PLAYING);
}

void CDShowPlayer::Pause()
{
    std::lock_guard guard(m_impl->lock);
    if (m_impl->pipeline)
        lib().gst_element_set_state(m_impl->pipeline, GST_STATE_PAUSED);
}

void CDShowPlayer::Stop()
{
    Close();
}

void CDShowPlayer::Restart()
{
    std::lock_guard guard(m_impl->lock);
    if (!m_impl->pipeline)
        return;
    if (!Seek(0)) {
        // A pipeline that cannot seek (it reached its end, say) starts over from a stop.
        lib().gst_element_set_state(m_impl->pipeline, GST_STATE_READY);
        lib().gst_element_set_state(m_impl->pipeline, GST_STATE_PLAYING);
    }
}

bool CDShowPlayer::Seek(int64_t position)
{
    std::lock_guard guard(m_impl->lock);
    if (!m_impl->pipeline)
        return false;
    const bool sought = lib().gst_element_seek_simple(
        m_impl->pipeline, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
        std::max<int64_t>(position, 0) * 100);
    if (sought)
        m_impl->awaitSeekLocked();
    return sought;
}

int64_t CDShowPlayer::GetPosition() const
{
    std::lock_guard guard(m_impl->lock);
    gint64 ns = 0;
    if (!m_impl->pipeline || !lib().gst_element_query_position(m_impl->pipeline, GST_FORMAT_TIME, &ns) ||
        ns < 0)
        return 0;
    return ns / 100;
}

int64_t CDShowPlayer::GetDuration() const
{
    std::lock_guard guard(m_impl->lock);
    if (!m_impl->pipeline)
        return 0;
    gint64 ns = 0;
    if (lib().gst_element_query_duration(m_impl->pipeline, GST_FORMAT_TIME, &ns) && ns >= 0)
        return ns / 100;
    return m_impl->estimatedDurationLocked();
}

int CDShowPlayer::GetState() const
{
    std::lock_guard guard(m_impl->lock);
    if (!m_impl->pipeline)
        return Stopped;
    GstState current = GST_STATE_NULL;
    GstState pending = GST_STATE_VOID_PENDING;
    const GstStateChangeReturn change = lib().gst_element_get_state(m_impl->pipeline, &current, &pending, 0);
    if (change == GST_STATE_CHANGE_FAILURE)
        return Stopped;
    // While a change is under way the state asked for counts, so a pause just asked for reads
    // as paused.
    const GstState state =
        change == GST_STATE_CHANGE_ASYNC && pending != GST_STATE_VOID_PENDING ? pending : current;
    return state == GST_STATE_PLAYING ? Running : state == GST_STATE_PAUSED ? Paused : Stopped;
}

bool CDShowPlayer::GetEvent(long *code)
{
    std::lock_guard guard(m_impl->lock);
    if (!m_impl->pipeline)
        return false;
    std::lock_guard callbacks(m_impl->callbackLock);
    if (m_impl->events.empty())
        return false;
    if (code)
        *code = m_impl->events.front();
    m_impl->events.pop_front();
    return true;
}

void CDShowPlayer::SetNotify(std::function<void()> wake)
{
    std::lock_guard guard(m_impl->callbackLock);
    m_impl->wake = std::move(wake);
}

void CDShowPlayer::SetVolume(int percent)
{
    std::lock_guard guard(m_impl->lock);
    m_impl->volume = percent;
    m_impl->applyVolumeLocked();
}

void CDShowPlayer::setVideoWindow(std::function<uintptr_t()> provider)
{
    std::lock_guard guard(m_impl->callbackLock);
    m_impl->videoWindow = std::move(provider);
}
