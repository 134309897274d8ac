#pragma once

// What the program and its page engine process say to each other over their socket, the one
// thing both sides share. Each message is its length (4 bytes) and a QDataStream of its kind and
// fields. The program asks for one operation at a time; while it runs, the engine asks the
// program for its pages and downloads (the program keeps the reach rule and the spacing of
// requests) and ends with the operation's outcome. Each side bounds what it reads by what the
// other may send before it decodes a byte of it.

#include "platform/browser/wire/EngineLimits.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

namespace platform::browser {

// The protocol's version, the first field of the start message and of the engine's answer: a
// program and an engine of two builds that speak differently find it out there. Raise it with
// any change to a message below.
inline constexpr qint32 kWireVersion = 2;

enum class WireKind : qint32 {
    Start = 1,  // program → engine: the version, the limits and the remembered script
    LoadScript, // program → engine: an operation (EngineOp)
    LoadPage,
    Eval,
    Done,        // engine → program: the operation's outcome (EngineOutcome)
    FetchPage,   // engine → program: a page to load (PageRequest)
    PageFetched, // program → engine: the page (PageFetch)
    Download,    // engine → program: a script's download (PageRequest)
    Downloaded,  // program → engine: its answer (DownloadAnswer)
    Ready,       // engine → program: loaded, its start read, and its own version
};

struct EngineStart {
    ScriptMachineLimits limits;
    QString script;
    QString agent; // the program's default agent, which scripts read on a blank page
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
    // The script the engine remembers now: the one before, none, or the operation's own text.
    enum class Script : qint32 { Kept, Forgotten, OpText } script = Script::Kept;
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
QByteArray encodeReady();         // the engine's answer to its start: its version
QByteArray encode(const EngineStart &start);
QByteArray encode(const EngineOp &op);
QByteArray encode(const EngineOutcome &outcome);
QByteArray encode(WireKind kind, const PageRequest &request);
QByteArray encode(const PageFetch &fetch);
QByteArray encode(const DownloadAnswer &answer);
WireKind kindOf(const QByteArray &message);
// False for a start of another version too, whose fields may mean something else.
bool decode(const QByteArray &message, EngineStart *start);
// The version a start or a Ready message carries (0 for none).
qint32 versionOf(const QByteArray &message);
bool decode(const QByteArray &message, EngineOp *op);
bool decode(const QByteArray &message, EngineOutcome *outcome);
bool decode(const QByteArray &message, PageRequest *request);
bool decode(const QByteArray &message, PageFetch *fetch);
bool decode(const QByteArray &message, DownloadAnswer *answer);

// What one side may send the other at most, in bytes of a message. The engine's messages are
// bounded by the longest address or answer and error (texts go as UTF-16); the program's by a
// page (16 MiB) or a script file (4 MiB) with the call around it.
inline constexpr quint32 kMaxEngineMessageBytes = 2u * (kMaxAnswerChars + kMaxErrorChars) + 4096;
inline constexpr quint32 kMaxProgramMessageBytes = 64u * 1024 * 1024;

// Whether a message the engine sent keeps within what it may send: its texts within their
// lengths. The program decodes nothing else; one that does not is a broken engine.
bool withinBounds(const PageRequest &request);
bool withinBounds(const EngineOutcome &outcome);

enum class WireResult { Ok, Closed, TimedOut, TooLarge };
// Writes or reads one message; `untilMs` (steady clock, 0 for none) bounds the wait, and a
// `stop` that answers true ends it as a time-out. The descriptor is non-blocking when bounded.
// A message longer than `maxBytes` is not read: TooLarge, and the exchange is over.
WireResult writeMessage(int fd, const QByteArray &payload, int64_t untilMs = 0,
                        const std::function<bool()> &stop = {});
WireResult readMessage(int fd, QByteArray *payload, quint32 maxBytes, int64_t untilMs = 0,
                       const std::function<bool()> &stop = {});

} // namespace platform::browser
