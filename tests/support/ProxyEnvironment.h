#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <array>
#include <optional>

// The environment's proxy variables for one test: all cleared at the start, restored at the end.
// libcurl and the scripts' proxy choice read them on every request.
class ProxyEnvironment {
public:
    ProxyEnvironment()
    {
        for (size_t i = 0; i < kNames.size(); ++i) {
            if (qEnvironmentVariableIsSet(kNames[i]))
                m_saved[i] = qgetenv(kNames[i]);
            qunsetenv(kNames[i]);
        }
    }
    ~ProxyEnvironment()
    {
        for (size_t i = 0; i < kNames.size(); ++i) {
            if (m_saved[i])
                qputenv(kNames[i], *m_saved[i]);
            else
                qunsetenv(kNames[i]);
        }
    }
    ProxyEnvironment(const ProxyEnvironment &) = delete;
    ProxyEnvironment &operator=(const ProxyEnvironment &) = delete;

    void set(const char *name, const QByteArray &value) { qputenv(name, value); }

    static constexpr std::array<const char *, 8> kNames = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                                                           "HTTPS_PROXY", "all_proxy",  "ALL_PROXY",
                                                           "no_proxy",    "NO_PROXY"};

private:
    std::array<std::optional<QByteArray>, kNames.size()> m_saved;
};
