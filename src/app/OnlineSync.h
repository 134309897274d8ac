#pragma once

#include "MakerSite.h"
#include "OnlineProtocol.h"
#include "settings/VarMap.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <thread>

// The online synchronisation: once per start, when due, reports the program's version and the
// versions of the two definition sets to the maker's site and stores the newer definitions it
// gets back. The request runs on a thread of its own and only returns what it received; the UI
// thread applies it to the settings, counts failures, shows the balloons and writes the settings
// file, so the settings are never changed by two threads at once.
class OnlineSync final : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        MakerSite::Fetch fetch;
        // A balloon at the frame's corner: its text and key.
        std::function<void(const QString &text, int key)> balloon;
        // Writes the settings file now.
        std::function<bool()> saveSettings;
        // Seconds since the epoch; the tests set the clock.
        std::function<uint64_t()> now;
        // The request's key; random unless a test fixes it.
        std::function<OnlineProtocol::RequestKey()> requestKey;
    };

    // The key of the "new version" balloon.
    static constexpr int kNewVersionKey = 205;
    // String 204, the warning after failures that have lasted more than a day.
    static constexpr int kServicesDownText = 204;

    // `base` gives the site's base address, read when the synchronisation starts.
    OnlineSync(Settings::RootPtr settings, MakerSite::Address base, Hooks hooks, QObject *parent = nullptr);
    ~OnlineSync() override;

    // Starts the synchronisation; at most once per object (one per program start).
    void start();
    // Ends a request in flight and waits for its thread; what it received is dropped.
    void stop();

signals:
    // The outcome is applied and the settings file written; `warned` when balloon 204 showed.
    void finished(bool warned);

private:
    void apply(std::optional<QByteArray> body, OnlineProtocol::RequestKey key);

    Settings::RootPtr m_settings;
    MakerSite::Address m_base;
    Hooks m_hooks;
    std::thread m_worker;
    std::atomic<bool> m_abort{false};
    bool m_started = false;
};

// Set when the synchronisation has kept failing for more than a day; the web lookups read it.
extern std::atomic<bool> g_bWebServicesDown;
