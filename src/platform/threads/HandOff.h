#pragma once

#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define PLINTOR_HANDOFF_ANNOTATED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PLINTOR_HANDOFF_ANNOTATED 1
#endif
#endif

#ifdef PLINTOR_HANDOFF_ANNOTATED
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);
#endif

namespace platform {

// A callable that another thread runs after Qt hands it over: a queued call
// (QMetaObject::invokeMethod with Qt::QueuedConnection) or a task of QThreadPool. Qt's queue lock
// orders the poster's work before the run, but Qt is not built with ThreadSanitizer, which then
// sees the callable written on one thread and read on another with nothing between. Built with
// that tool, the wrapper tells it of that one hand-off: the copy or move into Qt's storage is the
// poster's last write and releases, the run acquires and releases again when it ends, and the
// destruction, on whichever thread Qt drops the last reference, acquires. Everything the poster
// wrote after posting, and whatever another thread touches, is still checked. Elsewhere it adds
// nothing.
template <typename F> class HandOff {
public:
    explicit HandOff(F function)
        : m_function(std::move(function))
    {
        published();
    }
    HandOff(const HandOff &other)
        : m_function(other.m_function)
    {
        published();
    }
    HandOff(HandOff &&other) noexcept(std::is_nothrow_move_constructible_v<F>)
        : m_function(std::move(other.m_function))
    {
        published();
    }
    HandOff &operator=(const HandOff &) = delete;
    HandOff &operator=(HandOff &&) = delete;
    ~HandOff() { received(); }

    template <typename... Args> decltype(auto) operator()(Args &&...args)
    {
        received();
        // Qt may destroy the call on the poster's thread, when the poster's reference to it is the
        // last to go: the run is published to that destruction as well.
        const RunEnd end{this};
        return m_function(std::forward<Args>(args)...);
    }

private:
    struct RunEnd {
        HandOff *self;
        ~RunEnd() { self->published(); }
    };
    void published()
    {
#ifdef PLINTOR_HANDOFF_ANNOTATED
        __tsan_release(this);
#endif
    }
    void received()
    {
#ifdef PLINTOR_HANDOFF_ANNOTATED
        __tsan_acquire(this);
#endif
    }

    F m_function;
};

// Wraps a callable for another thread: `invokeMethod(ui, handOff([=] {...}), Qt::QueuedConnection)`.
template <typename F> HandOff<std::decay_t<F>> handOff(F &&function)
{
    return HandOff<std::decay_t<F>>(std::forward<F>(function));
}

} // namespace platform
