#pragma once

#include "HttpTestServer.h"
#include "TempDir.h"
#include "platform/browser/JavascriptMachine.h"
#include "platform/http/HostSchedule.h"
#include "settings/VarMap.h"
#include "web/BuiltInScripts.h"

#include <QFile>

// Machines of the web layer made during a test load pages fast and space no downloads.
inline void quickMachine(CJavascriptMachine &machine)
{
    CJavascriptMachine::Limits limits;
    limits.hostSpacingMs = 0;
    limits.pageTimeoutMs = 3000;
    limits.scriptTimeoutMs = 5000;
    machine.setLimits(limits);
    platform::http::HttpOptions options;
    options.connectTimeoutMs = 2000;
    options.totalTimeoutMs = 3000;
    machine.setHttpOptions(options);
}

// Also lets the scripts reach the test server on 127.0.0.1, as the setting does for a user's own
// lookup service.
struct QuickMachines {
    Settings::Setting<bool> localTargets{TagFromWeb::kAllowLocalTargetsSetting, false};
    QuickMachines()
    {
        *localTargets = true;
        TagFromWeb::setMachineSetup(&quickMachine);
    }
    ~QuickMachines()
    {
        TagFromWeb::setMachineSetup(nullptr);
        *localTargets = false;
    }
};

// A fixture script with the test server's address put in for %SERVER%.
inline QByteArray fixtureScript(const QString &name, const QString &server = QString())
{
    QFile file(fixturePath(QStringLiteral("web/") + name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray text = file.readAll();
    text.replace("%SERVER%", server.toUtf8());
    return text;
}

class FakeClock final : public platform::http::Clock {
public:
    int64_t nowMs() override { return m_now; }
    void sleepMs(int64_t ms) override { m_now += ms; }
    int64_t m_now = 1000;
};

inline TestRoute textRoute(const QByteArray &body, const QByteArray &contentType)
{
    TestRoute route;
    route.body = body;
    route.contentType = contentType;
    return route;
}
