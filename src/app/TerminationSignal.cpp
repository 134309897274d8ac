#include "TerminationSignal.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t g_writeFd = -1; // the handler's end of the pair, or -1

// What travels through the pair: a SIGTERM, or the owner's word that the watcher ends.
constexpr char kTerminate = 1;
constexpr char kEndWatcher = 0;

void onTerminate(int)
{
    const int saved = errno;
    const int fd = g_writeFd;
    if (fd >= 0) {
        const char byte = kTerminate;
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

bool setHandler(void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0;
}

} // namespace

TerminationSignal::TerminationSignal(std::function<void()> insist, QObject *parent)
    : TerminationSignal(std::move(insist), std::chrono::milliseconds(0), {}, parent)
{}

TerminationSignal::TerminationSignal(std::function<void()> insist, std::chrono::milliseconds grace,
                                     std::function<void()> timeUp, QObject *parent)
    : QObject(parent)
    , m_insist(std::move(insist))
    , m_grace(grace)
    , m_timeUp(std::move(timeUp))
{
    if (g_writeFd >= 0) {
        qWarning("SIGTERM is already handled");
        return;
    }
    // The handler's end never blocks (a full pair only loses a byte while many are unread); the
    // watcher's end blocks, so the watcher sleeps until there is something to read.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_fds) != 0 ||
        ::fcntl(m_fds[0], F_SETFL, O_NONBLOCK) != 0) {
        qWarning("cannot handle SIGTERM: no socket pair");
        for (int &fd : m_fds) {
            if (fd >= 0)
                ::close(fd);
            fd = -1;
        }
        return;
    }
    g_writeFd = m_fds[0];
    if (!setHandler(onTerminate)) {
        g_writeFd = -1;
        ::close(m_fds[0]);
        ::close(m_fds[1]);
        m_fds[0] = m_fds[1] = -1;
        qWarning("cannot handle SIGTERM");
        return;
    }
    m_watcher = std::jthread([this] { watch(); });
}

TerminationSignal::~TerminationSignal()
{
    if (m_fds[0] < 0)
        return;
    if (m_watcher.joinable()) {
        setHandler(SIG_DFL);
        g_writeFd = -1;
        const char byte = kEndWatcher;
        // The pair holds a few bytes at most, so this one always fits.
        [[maybe_unused]] const ssize_t written = ::write(m_fds[0], &byte, 1);
        m_watcher.join();
    }
    ::close(m_fds[0]);
    ::close(m_fds[1]);
}

void TerminationSignal::watch()
{
    int received = 0;
    std::chrono::steady_clock::time_point timeUpAt;
    bool timeUpDue = false;
    for (;;) {
        if (timeUpDue) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                timeUpAt - std::chrono::steady_clock::now());
            pollfd waiting{m_fds[1], POLLIN, 0};
            const int ready = left.count() > 0 ? ::poll(&waiting, 1, int(left.count())) : 0;
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready == 0) {
                timeUpDue = false;
                m_timeUp();
                continue;
            }
        }
        char byte = kEndWatcher;
        const ssize_t n = ::read(m_fds[1], &byte, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || byte == kEndWatcher)
            return;
        // Emitted from this thread, the signals reach their receivers on the UI thread queued.
        if (++received == 1) {
            timeUpDue = bool(m_timeUp);
            timeUpAt = std::chrono::steady_clock::now() + m_grace;
            emit requested();
            continue;
        }
        timeUpDue = false;
        if (m_insist)
            m_insist();
        emit insisted();
    }
}
