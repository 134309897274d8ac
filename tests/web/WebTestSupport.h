#pragma once

#include "HttpTestServer.h"
#include "PublicPort.h"
#include "TempDir.h"
#include "ToolSlowdown.h"
#include "platform/browser/JavascriptMachine.h"
#include "platform/http/HostSchedule.h"
#include "settings/VarMap.h"
#include "web/BuiltInScripts.h"

#include <QFile>

// Machines of the web layer made during a test load pages fast and space no downloads. Their times
// are the tests' own budgets: the sanitizers' builds get more (ToolSlowdown.h), where loading the
// built-in script and a search's pages took over five seconds on a busy machine.
inline void quickMachine(CJavascriptMachine::Limits &limits, platform::http::HttpOptions &http)
{
    limits.hostSpacingMs = 0;
    limits.pageTimeoutMs = 3000 * kToolSlowdown;
    limits.scriptTimeoutMs = 5000 * kToolSlowdown;
    http.connectTimeoutMs = 2000 * kToolSlowdown;
    http.totalTimeoutMs = 3000 * kToolSlowdown;
}

// Also lets the scripts reach the test server on 127.0.0.1, as the setting does for a user's own
// lookup service.
struct QuickMachines {
    Settings::Setting<bool> localTargets{TagFromWeb::kAllowLocalTargetsSetting, false};
    QuickMachines()
    {
        *localTargets = true;
        TagFromWeb::g_machineSetup.store(&quickMachine);
    }
    ~QuickMachines()
    {
        TagFromWeb::g_machineSetup.store(nullptr);
        *localTargets = false;
    }
};

// Connections to `server` count as public ones, as to a lookup service out on the web: the
// scripts' reach rule can then be tried against the test's other servers on 127.0.0.1.
struct PublicServer {
    explicit PublicServer(const HttpTestServer &server)
    {
        platform::http::setPublicPortForTest(server.port());
    }
    ~PublicServer() { platform::http::setPublicPortForTest(0); }
    PublicServer(const PublicServer &) = delete;
    PublicServer &operator=(const PublicServer &) = delete;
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

// An answer of the public services as tests/data/web/services holds it, `%DISCID%` filled in.
inline QByteArray serviceAnswer(const char *name, const QString &discId = QString())
{
    QFile file(fixturePath(QStringLiteral("web/services/") + QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray text = file.readAll();
    text.replace("%DISCID%", discId.toUtf8());
    return text;
}

// The built-in scripts' services on the test server: MusicBrainz under /ws/2, LRCLIB at the root
// (its /api/search) and the Cover Art Archive under /caa. The settings go back to empty after.
struct PublicServicesOn {
    explicit PublicServicesOn(const HttpTestServer &server)
    {
        *lookup = server.url(QStringLiteral("/ws/2"));
        *lyrics = server.url(QString());
        *pictures = server.url(QStringLiteral("/caa"));
    }
    // Every service at an address where nothing listens: as without a network.
    explicit PublicServicesOn(const QString &nowhere)
    {
        *lookup = nowhere + QStringLiteral("/ws/2");
        *lyrics = nowhere;
        *pictures = nowhere + QStringLiteral("/caa");
    }
    ~PublicServicesOn()
    {
        *lookup = QString();
        *lyrics = QString();
        *pictures = QString();
        *small = false;
    }
    Settings::Setting<QString> lookup{BuiltInScripts::kLookupServiceSetting, QString()};
    Settings::Setting<QString> lyrics{BuiltInScripts::kLyricsServiceSetting, QString()};
    Settings::Setting<QString> pictures{BuiltInScripts::kPictureServiceSetting, QString()};
    Settings::Setting<bool> small{BuiltInScripts::kSmallPicturesSetting, false};
};

// The routes of the release search and the three releases of mb-release-search.json.
inline void serveHarbourLights(HttpTestServer &server)
{
    server.setRoute("/ws/2/release", textRoute(serviceAnswer("mb-release-search.json"), "application/json"));
    const char *ids[] = {"5e0c9a41-7d2b-4c1e-9f3a-6b8d2e4a1c01", "7a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c02",
                         "8b2c3d4e-5f6a-4b7c-9d8e-0f1a2b3c4d03"};
    const char *files[] = {"mb-release-1.json", "mb-release-2.json", "mb-release-3.json"};
    for (int i = 0; i < 3; ++i)
        server.setRoute(QByteArray("/ws/2/release/") + ids[i],
                        textRoute(serviceAnswer(files[i]), "application/json"));
}
