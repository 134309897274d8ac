/*
 * Stands in for the C library's getaddrinfo for the names a test registered. A look-up lowercases
 * the node, finds its Name in one process-wide Table under a single mutex, and either builds
 * addrinfo entries from the next address list or, for a silenced name, holds until its time passes
 * or a NameStub is destroyed. A null node or an unregistered name goes on to the next getaddrinfo
 * in the link order. NameStub's members write into the same table, and its destructor empties it
 * and raises the generation so held look-ups return.
 */
#include "NameStub.h"

#include <QHash>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

struct Name {
    QList<QList<QByteArray>> byLookup;
    int silentMs = 0; // > 0: never answers, held this long
    int lookups = 0;
};

struct Table {
    std::mutex lock;
    std::condition_variable released;
    QHash<QByteArray, Name> names;
    int generation = 0; // a new stub lets every held look-up go
};

Table &table()
{
    static Table *t = new Table; // outlives static destruction: resolver threads may still ask
    return *t;
}

using GetAddrInfo = int (*)(const char *, const char *, const addrinfo *, addrinfo **);

GetAddrInfo real()
{
    // Looked up once and kept in a function-local static, so later calls pay no dlsym.
    static const auto next = reinterpret_cast<GetAddrInfo>(::dlsym(RTLD_NEXT, "getaddrinfo"));
    return next;
}

// One entry laid out as the C library lays out its own (the address in the same block), so its
// freeaddrinfo frees ours.
addrinfo *entry(const QByteArray &text, int port, const addrinfo *hints)
{
    // A colon marks IPv6. Hints asking for the other family drop the entry, so a name given only
    // IPv6 texts, asked with AF_INET hints, yields EAI_NONAME.
    const int family = text.contains(':') ? AF_INET6 : AF_INET;
    if (hints && hints->ai_family != AF_UNSPEC && hints->ai_family != family)
        return nullptr;
    // One zeroed block holds the addrinfo followed by a sockaddr_in6, which is large enough for
    // either family; ai_addr points just past the struct, and ai_next and ai_canonname start null.
    auto *ai = static_cast<addrinfo *>(std::calloc(1, sizeof(addrinfo) + sizeof(sockaddr_in6)));
    ai->ai_family = family;
    ai->ai_socktype = hints && hints->ai_socktype ? hints->ai_socktype : SOCK_STREAM;
    ai->ai_protocol = IPPROTO_TCP;
    ai->ai_addr = reinterpret_cast<sockaddr *>(ai + 1);
    if (family == AF_INET) {
        auto *in = reinterpret_cast<sockaddr_in *>(ai->ai_addr);
        in->sin_family = AF_INET;
        in->sin_port = htons(uint16_t(port));
        inet_pton(AF_INET, text.constData(), &in->sin_addr);
        ai->ai_addrlen = sizeof(sockaddr_in);
    } else {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(ai->ai_addr);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(uint16_t(port));
        inet_pton(AF_INET6, text.constData(), &in6->sin6_addr);
        ai->ai_addrlen = sizeof(sockaddr_in6);
    }
    return ai;
}

} // namespace

extern "C" int getaddrinfo(const char *node, const char *service, const addrinfo *hints, addrinfo **result)
{
    Table &t = table();
    std::unique_lock guard(t.lock);
    const auto found = node ? t.names.find(QByteArray(node).toLower()) : t.names.end();
    if (found == t.names.end()) {
        guard.unlock();
        return real()(node, service, hints, result);
    }
    Name &name = *found;
    // The index is taken before the silence check, so silent look-ups are counted too.
    const int index = name.lookups++;
    if (name.silentMs > 0) {
        const int generation = t.generation;
        // The wait releases the table lock. It ends at the time limit or when the generation
        // changes; either way the look-up fails with EAI_AGAIN.
        t.released.wait_for(guard, std::chrono::milliseconds(name.silentMs),
                            [&] { return t.generation != generation; });
        return EAI_AGAIN;
    }
    // Clamped to the last list: with two lists, the third look-up (index 2) gets list 1 again. An
    // empty byLookup gives index -1, value() returns an empty list, and the result is EAI_NONAME.
    const QList<QByteArray> addresses =
        name.byLookup.value(std::min<qsizetype>(index, name.byLookup.size() - 1));
    // The entries are built outside the lock; only the copied address list is used from here on.
    guard.unlock();
    // A non-numeric service name gives port 0.
    const int port = service ? std::atoi(service) : 0;
    addrinfo *first = nullptr;
    addrinfo **tail = &first;
    for (const QByteArray &text : addresses) {
        if (addrinfo *ai = entry(text, port, hints)) {
            *tail = ai;
            tail = &ai->ai_next;
        }
    }
    *result = first;
    return first ? 0 : EAI_NONAME;
}

NameStub::NameStub() = default;

NameStub::~NameStub()
{
    Table &t = table();
    std::lock_guard guard(t.lock);
    t.names.clear();
    ++t.generation;
    t.released.notify_all();
}

void NameStub::answer(const QByteArray &name, const QList<QList<QByteArray>> &byLookup)
{
    std::lock_guard guard(table().lock);
    // Clears any silence, so a silenced name answers again; its look-up count is kept.
    Name &entry = table().names[name.toLower()];
    entry.byLookup = byLookup;
    entry.silentMs = 0;
}

void NameStub::silence(const QByteArray &name, int nameServers)
{
    std::lock_guard guard(table().lock);
    // The address lists are kept; with two name servers the hold is 20000 ms.
    table().names[name.toLower()].silentMs = silentMs(nameServers);
}

int NameStub::lookups(const QByteArray &name) const
{
    std::lock_guard guard(table().lock);
    // value() on an unknown name returns a default Name with 0 look-ups, without inserting one.
    return table().names.value(name.toLower()).lookups;
}
