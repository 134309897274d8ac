#pragma once

// The engine's side: the only header that brings in Duktape.

#include "platform/browser/wire/EngineLimits.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <string>

#include <duktape.h>

namespace platform::browser {

class PageScope;

// What the allocator and the time-out hook of one heap know.
struct HeapState {
    int64_t deadlineMs = 0; // on the steady clock; 0 while nothing runs
    bool timedOut = false;  // the deadline stopped something since the last clearTimedOut
    // Raised by another thread to end the running script as its deadline would; may be null.
    const std::atomic<bool> *stop = nullptr;
    size_t allocated = 0;
    size_t cap = 0;
    size_t blocks = 0; // live allocations: the engine's objects, strings, buffers and tables
    size_t blockCap = 0;
    size_t peakAllocated = 0; // for the bench
    size_t peakBlocks = 0;
    PageScope *page = nullptr; // the page whose scripts run in this heap
};

// One Duktape heap: a page's fresh global scope. Allocations are capped, and past the deadline
// both the interpreter's periodic check and every allocation fail, so a script that loops in a
// native call or builds one huge string still stops. The live blocks are capped too: a
// collection visits every one of them, and it cannot be stopped half-way. One thread.
class ScriptHeap {
public:
    // `capBytes` bounds what the heap's scripts may allocate, the engine's own objects included;
    // `capBlocks` bounds how many allocations may be live at once.
    ScriptHeap(size_t capBytes, size_t capBlocks);
    ~ScriptHeap();
    ScriptHeap(const ScriptHeap &) = delete;
    ScriptHeap &operator=(const ScriptHeap &) = delete;

    duk_context *ctx() const { return m_ctx; }
    HeapState &state() { return m_state; }
    void setDeadline(int64_t deadlineMs) { m_state.deadlineMs = deadlineMs; }
    bool timedOut() const { return m_state.timedOut; }
    void clearTimedOut() { m_state.timedOut = false; }

    static HeapState &stateOf(duk_context *ctx);
    // Throws the time-out error into the script when its time is up (for native functions).
    static void checkDeadline(duk_context *ctx);

private:
    HeapState m_state;
    duk_context *m_ctx = nullptr;
};

// Text across the engine's boundary: it keeps characters beyond U+FFFF as surrogate pairs.
void pushText(duk_context *ctx, const QString &text);
void pushUtf8(duk_context *ctx, const std::string &utf8);
QString textAt(duk_context *ctx, duk_idx_t index); // ToString of any value, never throws

} // namespace platform::browser
