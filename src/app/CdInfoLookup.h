#pragma once

#include <QObject>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// Get CD Info: looks up the audio CD of a drive on the web, one lookup at a time in the order
// asked, on one worker thread. The worker never touches a widget: the status texts and the
// failure balloon are posted to the UI thread.
class CdInfoLookup final : public QObject {
    Q_OBJECT
public:
    static constexpr unsigned kGetting = 137;
    static constexpr unsigned kFailed = 138;
    static constexpr unsigned kDownloaded = 139;

    // Identifies the disc in the drive, finds its record and names the listed tracks; returns
    // kDownloaded on success, kFailed otherwise. Runs on the worker.
    using LookupCd = std::function<unsigned(const QString &drive)>;
    struct Status {
        unsigned id = 0;
        bool sticky = false;
    };
    struct Hooks {
        std::function<void(unsigned id, bool sticky)> setStatus; // 0 clears the message pane
        std::function<Status()> status;                           // what the pane shows now
        std::function<void(unsigned id)> reportError;             // a "Warning:" balloon
    };

    // One listed row as the drive choice sees it.
    struct Row {
        bool cdTrack = false;
        QString location; // the drive the track is on
    };
    // The drive of the first audio-CD track whose location is known; none without one.
    static std::optional<QString> pickDrive(const std::vector<Row> &rows);
    static QString noCdText() { return QStringLiteral("Please select an Audio CD"); }

    CdInfoLookup(LookupCd lookup, Hooks hooks, QObject *parent = nullptr);
    ~CdInfoLookup() override; // waits for the running lookup; waiting requests are dropped

    // Queues a lookup of the drive; it starts when the ones before it have ended.
    void request(const QString &drive);

private:
    void run();
    void begin();
    void end(unsigned result);

    LookupCd m_lookup;
    Hooks m_hooks;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<QString> m_waiting;
    bool m_stopping = false;
    std::thread m_worker;
};
