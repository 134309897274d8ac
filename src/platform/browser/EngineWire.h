#pragma once

// Internal to the page machine: what the program and its page engine process say to each other
// over their socket. Each message is its length (4 bytes) and a QDataStream of its kind and
// fields. The program asks for one operation at a time; while it runs, the engine asks the
// program for its pages and downloads (the program keeps the reach rule and the spacing of
// requests) and ends with the operation's outcome.

#include "platform/browser/JavascriptMachine.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

namespace platform::browser {

enum class WireKind : qint32 {
    Start = 1,  // program → engine: the limits, the remembered script and the fault plan
    LoadScript, // program → engine: an operation (EngineOp)
    LoadPage,
    Eval,
    Done,        // engine → program: the operation's outcome (EngineOutcome)
    FetchPage,   // engine → program: a page to load (PageRequest)
    PageFetched, // program → engine: the page (PageFetch)
    Download,    // engine → program: a script's download (PageRequest)
    Downloaded,  // program → engine: its answer (DownloadAnswer)
    Ready,       // engine → program: loaded, and its start read
};

struct EngineStart {
    ScriptMachineLimits limits;
    QString script;
    QString agent; // the program's default agent, which scripts read on a blank page
    QString hangOnTrace;
};

struct EngineOp {
    WireKind kind = WireKind::Eval;
    QString text; // the script, the address or the call
    int depth = 0;
    bool wantsAnswer = false;
    int64_t operationEndMs = 0; // steady clock (shared by both processes), 0 for none
};

// What an operation hands back.
struct EngineOutcome {
    bool ok = false;
    int code = 0;
    QString answer;
    QString lastError;
    QString script; // the script the engine remembers now
    ScriptMachineTimings timings;
};

struct PageRequest {
    QString url;
    int64_t deadlineMs = 0;
};

struct PageFetch {
    bool ok = false;
    QByteArray bytes;
    QByteArray contentType;
    QString finalUrl;
    QString agent; // the agent it was asked with, which the page's scripts read
    QString error; // the last error's whole text when it failed
};

struct DownloadAnswer {
    enum class Kind : qint32 { Text, Undefined, OutOfTime } kind = Kind::Undefined;
    QString text;
    QString lastError; // what the script reads as Plintor.lasterror
};

// Encoding: the kind first, then the fields.
QByteArray encode(WireKind kind); // a message of its kind alone
QByteArray encode(const EngineStart &start);
QByteArray encode(const EngineOp &op);
QByteArray encode(const EngineOutcome &outcome);
QByteArray encode(WireKind kind, const PageRequest &request);
QByteArray encode(const PageFetch &fetch);
QByteArray encode(const DownloadAnswer &answer);
WireKind kindOf(const QByteArray &message);
bool decode(const QByteArray &message, EngineStart *start);
bool decode(const QByteArray &message, EngineOp *op);
bool decode(const QByteArray &message, EngineOutcome *outcome);
bool decode(const QByteArray &message, PageRequest *request);
bool decode(const QByteArray &message, PageFetch *fetch);
bool decode(const QByteArray &message, DownloadAnswer *answer);

enum class WireResult { Ok, Closed, TimedOut };
// Writes or reads one message; `untilMs` (steady clock, 0 for none) bounds the wait, and a
// `stop` that answers true ends it as a time-out. The descriptor is non-blocking when bounded.
WireResult writeMessage(int fd, const QByteArray &payload, int64_t untilMs = 0,
                        const std::function<bool()> &stop = {});
WireResult readMessage(int fd, QByteArray *payload, int64_t untilMs = 0,
                       const std::function<bool()> &stop = {});

} // namespace platform::browser
