#include "platform/http/NameLookup.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include <netdb.h>

namespace platform::http {
namespace {

// Look-ups still running, given up on or not. Each one that a silent name server holds keeps a
// thread until the resolver's time-outs pass (seconds to a minute); a script asking for silent
// names again and again must not pile them up without end.
constexpr int kMaxRunning = 32;
std::atomic<int> g_running{0};

// How often a waiting caller looks at its abort flag, which nobody signals.
constexpr auto kAbortCheck = std::chrono::milliseconds(200);

struct Pending {
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    int status = 0;
    std::vector<sockaddr_storage> addresses;
};

void resolve(const std::shared_ptr<Pending> &pending, const std::string &host, const std::string &port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const int status = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    std::vector<sockaddr_storage> addresses;
    for (const addrinfo *entry = status == 0 ? found : nullptr; entry; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET && entry->ai_family != AF_INET6)
            continue;
        sockaddr_storage address{};
        std::memcpy(&address, entry->ai_addr, std::min<size_t>(entry->ai_addrlen, sizeof address));
        addresses.push_back(address);
    }
    if (found)
        ::freeaddrinfo(found);
    {
        std::lock_guard guard(pending->lock);
        pending->status = status;
        pending->addresses = std::move(addresses);
        pending->done = true;
    }
    pending->finished.notify_all();
}

} // namespace

NameLookup lookUpName(const QByteArray &host, int port, std::chrono::steady_clock::time_point deadline,
                      const std::atomic<bool> *abort)
{
    NameLookup result;
    if (g_running.fetch_add(1) >= kMaxRunning) {
        g_running.fetch_sub(1);
        result.outcome = NameLookup::Outcome::Busy;
        return result;
    }
    auto pending = std::make_shared<Pending>();
    try {
        // Detached, not joined: getaddrinfo cannot be interrupted, and the request must end on
        // time. The thread holds only its own share of the result.
        std::thread([pending, name = host.toStdString(), service = std::to_string(port)] {
            resolve(pending, name, service);
            g_running.fetch_sub(1);
        }).detach();
    } catch (const std::system_error &) {
        g_running.fetch_sub(1);
        result.outcome = NameLookup::Outcome::Busy;
        return result;
    }
    std::unique_lock guard(pending->lock);
    while (!pending->done) {
        if (abort && abort->load()) {
            result.outcome = NameLookup::Outcome::Aborted;
            return result;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            result.outcome = NameLookup::Outcome::TimedOut;
            return result;
        }
        pending->finished.wait_until(guard, abort ? std::min(deadline, now + kAbortCheck) : deadline);
    }
    if (pending->status == 0 && !pending->addresses.empty()) {
        result.outcome = NameLookup::Outcome::Found;
        result.addresses = std::move(pending->addresses);
    }
    return result;
}

} // namespace platform::http
