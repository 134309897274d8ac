/*
 * Turns the protocol's structs into messages and moves them over a socket descriptor. Each encoder
 * goes through build(), which writes the kind first in one fixed stream version, and each decoder
 * goes through parse(), which skips the kind and succeeds only if every read left the stream Ok.
 * writeMessage puts a 4-byte size in front of the payload. readMessage reads that size, refuses it
 * if it is above maxBytes, then reads the body. Both loops survive partial transfers, and on
 * EAGAIN they wait in waitFor, which polls in short slices so a stop is seen while a deadline
 * still bounds the whole wait. Each decoder must read its fields in the order its encoder wrote
 * them.
 */
#include "platform/browser/wire/EngineWire.h"

#include <QDataStream>
#include <QIODevice>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::browser {
namespace {

// Both sides write and read with one version of the stream's format, whatever Qt each has.
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_4;
// How often a bounded wait looks at its stop.
constexpr int kPollMs = 20;

// Fixed-width integers keep the layout the same whatever widths int and size_t have on either
// side.
QDataStream &operator<<(QDataStream &out, const ScriptMachineTimings &t)
{
    return out << qint64(t.fetchNs) << qint64(t.parseNs) << qint64(t.scriptNs) << qint32(t.navigations)
               << quint64(t.heapPeakBytes) << quint64(t.heapPeakBlocks);
}

QDataStream &operator>>(QDataStream &in, ScriptMachineTimings &t)
{
    // Reads go into fixed-width locals first; any field the stream could not supply stays 0, and
    // the caller's parse() reports the failure through the stream's status.
    qint64 fetch = 0, parse = 0, script = 0;
    qint32 navigations = 0;
    quint64 bytes = 0, blocks = 0;
    in >> fetch >> parse >> script >> navigations >> bytes >> blocks;
    // The braces fill ScriptMachineTimings in declaration order, so this line has to follow any
    // change to the struct's field order.
    t = ScriptMachineTimings{fetch, parse, script, navigations, size_t(bytes), size_t(blocks)};
    return in;
}

template <class Fill> QByteArray build(WireKind kind, Fill fill)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    out << qint32(kind);
    fill(out);
    return bytes;
}

// The kind is read only to step past it; callers that need it use kindOf.
template <class Read> bool parse(const QByteArray &message, Read read)
{
    QDataStream in(message);
    in.setVersion(kStreamVersion);
    qint32 kind = 0;
    in >> kind;
    read(in);
    return in.status() == QDataStream::Ok;
}

// Waits until `fd` is ready for `events`; false at the bound or the stop.
WireResult waitFor(int fd, short events, int64_t untilMs, const std::function<bool()> &stop)
{
    for (;;) {
        if (stop && stop())
            return WireResult::TimedOut;
        // A timeout of -1 lets poll block indefinitely, which happens only with neither a deadline
        // nor a stop. With a stop but no deadline, the wait wakes every kPollMs to ask it. With 75
        // ms left, the slices are 20, 20, 20 and 15 ms, and the next pass returns TimedOut.
        int timeout = -1;
        if (untilMs != 0) {
            const int64_t left = untilMs - steadyNowMs();
            if (left <= 0)
                return WireResult::TimedOut;
            timeout = int(std::min<int64_t>(left, kPollMs));
        } else if (stop) {
            timeout = kPollMs;
        }
        pollfd p{fd, events, 0};
        const int n = poll(&p, 1, timeout);
        // Both EINTR and a poll that ran out its slice loop back, checking the stop and the time
        // left again. Any ready event, including an error or hang-up, returns Ok, and the
        // following read or send meets that error itself.
        if (n < 0 && errno != EINTR)
            return WireResult::Closed;
        if (n > 0)
            return WireResult::Ok;
    }
}

WireResult readAll(int fd, char *data, size_t size, int64_t untilMs, const std::function<bool()> &stop)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = read(fd, data + done, size - done);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        // A read of 0 bytes means the peer closed the socket partway through a message.
        if (n == 0)
            return WireResult::Closed;
        if (errno == EINTR)
            continue;
        // Only a non-blocking descriptor gives EAGAIN; any other errno ends the exchange.
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return WireResult::Closed;
        const WireResult ready = waitFor(fd, POLLIN, untilMs, stop);
        if (ready != WireResult::Ok)
            return ready;
    }
    return WireResult::Ok;
}

} // namespace

int64_t steadyNowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QByteArray encode(WireKind kind)
{
    return build(kind, [](QDataStream &) {});
}

QByteArray encodeReady()
{
    // A Ready message carries only the version after its kind, so versionOf reads it the same way
    // it reads a start message's first field.
    return build(WireKind::Ready, [](QDataStream &out) { out << kWireVersion; });
}

qint32 versionOf(const QByteArray &message)
{
    qint32 version = 0;
    if (!parse(message, [&](QDataStream &in) { in >> version; }))
        return 0;
    return version;
}

QByteArray encode(const EngineStart &start)
{
    return build(WireKind::Start, [&](QDataStream &out) {
        const ScriptMachineLimits &l = start.limits;
        out << kWireVersion << qint32(l.scriptTimeoutMs) << qint32(l.pageTimeoutMs)
            << qint32(l.maxNavigations) << quint64(l.heapCapBytes) << quint64(l.heapCapBlocks) << start.script
            << start.agent;
    });
}

bool decode(const QByteArray &message, EngineStart *start)
{
    // The version is checked before any field is parsed, so a start of another version fills
    // nothing in `start`.
    if (versionOf(message) != kWireVersion)
        return false;
    return parse(message, [&](QDataStream &in) {
        qint32 version = 0, script = 0, page = 0, navigations = 0;
        quint64 bytes = 0, blocks = 0;
        in >> version >> script >> page >> navigations >> bytes >> blocks >> start->script >> start->agent;
        start->limits.scriptTimeoutMs = script;
        start->limits.pageTimeoutMs = page;
        start->limits.maxNavigations = navigations;
        start->limits.heapCapBytes = size_t(bytes);
        start->limits.heapCapBlocks = size_t(blocks);
    });
}

QByteArray encode(const EngineOp &op)
{
    return build(op.kind, [&](QDataStream &out) {
        // The operation's own kind is written, so this one encoder serves LoadScript, LoadPage and
        // Eval.
        out << op.text << qint32(op.depth) << op.wantsAnswer << qint64(op.operationEndMs);
    });
}

bool decode(const QByteArray &message, EngineOp *op)
{
    // The kind is set even when the fields that follow fail to parse.
    op->kind = kindOf(message);
    return parse(message, [&](QDataStream &in) {
        qint32 depth = 0;
        qint64 end = 0;
        in >> op->text >> depth >> op->wantsAnswer >> end;
        op->depth = depth;
        op->operationEndMs = end;
    });
}

QByteArray encode(const EngineOutcome &o)
{
    return build(WireKind::Done, [&](QDataStream &out) {
        out << o.ok << qint32(o.code) << o.answer << o.lastError << qint32(o.script) << o.timings;
    });
}

bool decode(const QByteArray &message, EngineOutcome *o)
{
    return parse(message, [&](QDataStream &in) {
        qint32 code = 0, script = 0;
        in >> o->ok >> code >> o->answer >> o->lastError >> script >> o->timings;
        o->code = code;
        // Only 0 to OpText map to an enum value; anything else, such as 7, becomes Kept.
        o->script = script >= 0 && script <= qint32(EngineOutcome::Script::OpText)
                        ? EngineOutcome::Script(script)
                        : EngineOutcome::Script::Kept;
    });
}

QByteArray encode(WireKind kind, const PageRequest &request)
{
    return build(kind, [&](QDataStream &out) { out << request.url << qint64(request.deadlineMs); });
}

bool decode(const QByteArray &message, PageRequest *request)
{
    return parse(message, [&](QDataStream &in) {
        qint64 deadline = 0;
        in >> request->url >> deadline;
        request->deadlineMs = deadline;
    });
}

QByteArray encode(const PageFetch &f)
{
    return build(WireKind::PageFetched, [&](QDataStream &out) {
        out << f.ok << f.bytes << f.contentType << f.finalUrl << f.agent << f.error;
    });
}

bool decode(const QByteArray &message, PageFetch *f)
{
    return parse(message, [&](QDataStream &in) {
        in >> f->ok >> f->bytes >> f->contentType >> f->finalUrl >> f->agent >> f->error;
    });
}

QByteArray encode(const DownloadAnswer &a)
{
    return build(WireKind::Downloaded,
                 [&](QDataStream &out) { out << qint32(a.kind) << a.text << a.lastError; });
}

bool decode(const QByteArray &message, DownloadAnswer *a)
{
    return parse(message, [&](QDataStream &in) {
        qint32 kind = 0;
        in >> kind >> a->text >> a->lastError;
        // As with Script, a kind outside 0 to OutOfTime becomes Undefined.
        a->kind = kind >= 0 && kind <= qint32(DownloadAnswer::Kind::OutOfTime)
                      ? DownloadAnswer::Kind(kind)
                      : DownloadAnswer::Kind::Undefined;
    });
}

bool withinBounds(const PageRequest &request)
{
    // QString::size counts UTF-16 units, the same characters kMaxUrlChars limits.
    return request.url.size() <= kMaxUrlChars;
}

bool withinBounds(const EngineOutcome &outcome)
{
    return outcome.answer.size() <= kMaxAnswerChars && outcome.lastError.size() <= kMaxErrorChars;
}

WireKind kindOf(const QByteArray &message)
{
    QDataStream in(message);
    in.setVersion(kStreamVersion);
    // An empty message reads as kind 0, which matches none of the WireKind values.
    qint32 kind = 0;
    in >> kind;
    return WireKind(kind);
}

WireResult writeMessage(int fd, const QByteArray &payload, int64_t untilMs, const std::function<bool()> &stop)
{
    // The prefix goes in the host's byte order, the same way readMessage reads it back.
    const quint32 size = quint32(payload.size());
    QByteArray bytes(reinterpret_cast<const char *>(&size), sizeof size);
    // The prefix and the payload share one buffer, so one send loop carries both, and a partial
    // send resumes at `done` whichever part it stopped in.
    bytes += payload;
    size_t done = 0;
    while (done < size_t(bytes.size())) {
        // MSG_NOSIGNAL: a peer that is gone is an answer, not a signal that ends the process.
        const ssize_t n = send(fd, bytes.constData() + done, size_t(bytes.size()) - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const WireResult ready = waitFor(fd, POLLOUT, untilMs, stop);
            if (ready != WireResult::Ok)
                return ready;
            continue;
        }
        // A send that returns 0, or fails with anything other than EINTR or EAGAIN, counts as a
        // closed peer.
        return WireResult::Closed;
    }
    return WireResult::Ok;
}

WireResult readMessage(int fd, QByteArray *payload, quint32 maxBytes, int64_t untilMs,
                       const std::function<bool()> &stop)
{
    quint32 size = 0;
    WireResult result = readAll(fd, reinterpret_cast<char *>(&size), sizeof size, untilMs, stop);
    if (result != WireResult::Ok)
        return result;
    // The size is checked before the resize, so a claimed size never allocates more than maxBytes.
    // Take the engine's bound: 2 × (4194304 + 65536) + 4096 = 8523776 bytes, and anything above
    // that is TooLarge.
    if (size > maxBytes)
        return WireResult::TooLarge;
    payload->resize(qsizetype(size));
    // For a size of 0 the loop in readAll never runs, so the result is Ok with an empty payload.
    return readAll(fd, payload->data(), size, untilMs, stop);
}

} // namespace platform::browser
