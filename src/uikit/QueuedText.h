#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <mutex>

class QObject;

namespace MiscMFC {

// Text that any thread hands to a window of the UI thread. Writers only add to a buffer under a
// short lock and post one delivery while none is waiting, so they never wait for the UI thread
// (a worker that the UI thread waits for must not block on it) and a flood of lines costs a few
// deliveries, not one event each. The UI thread receives the text in the order it was added, in
// pieces small enough to keep the window responsive.
class QueuedText {
public:
    using Deliver = std::function<void(const QString &text)>;

    // The delivery runs on `context`'s thread; `context` owns this object (a member of it), so a
    // delivery still waiting when it goes is dropped with its events.
    QueuedText(QObject *context, Deliver deliver);
    QueuedText(const QueuedText &) = delete;
    QueuedText &operator=(const QueuedText &) = delete;

    // Any thread.
    void add(const QString &text);
    // Drops what is waiting (the window was emptied). Any thread.
    void discard();
    // Delivers everything waiting now; the context's thread only.
    void deliverAll();

    // The most one delivery hands over: larger floods are split over several events.
    static constexpr qsizetype kPieceChars = 32 * 1024;

private:
    void deliverPiece();
    QString takePiece(bool *more);

    QObject *const m_context; // owns this object, so it outlives it
    Deliver m_deliver;
    std::mutex m_lock; // guards m_waiting
    QString m_waiting;
    std::atomic<bool> m_posted{false};
};

} // namespace MiscMFC
