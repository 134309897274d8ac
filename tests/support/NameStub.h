#pragma once

#include <QByteArray>
#include <QList>

// A name server for one test, in place of the system's: the test executable defines
// getaddrinfo itself (exported, so libcurl's resolver threads and the tests' proxies call it too)
// and answers the names a test gave it; every other name goes to the C library. A name may
// answer differently at each look-up (a rebinding name server with a time to live of 0), or never
// answer, as a resolver whose name servers are silent holds a look-up until its time-outs pass.
// The suites that use it link with ENABLE_EXPORTS.
class NameStub {
public:
    NameStub();
    // Forgets every name and lets every held look-up go (as failed).
    ~NameStub();
    NameStub(const NameStub &) = delete;
    NameStub &operator=(const NameStub &) = delete;

    // The addresses (IPv4 or IPv6 texts) `name` answers at its first, second ... look-up; the
    // last list repeats.
    void answer(const QByteArray &name, const QList<QList<QByteArray>> &byLookup);
    // `name` is asked of `nameServers` silent name servers: a look-up fails after the C library's
    // default time-outs (5 s, two attempts, each server in turn), unless the stub goes first.
    void silence(const QByteArray &name, int nameServers);
    // How often `name` was looked up.
    int lookups(const QByteArray &name) const;

    // How long a silent name's look-up holds, as the C library's resolver would.
    static int silentMs(int nameServers) { return nameServers * 2 * 5000; }
};
