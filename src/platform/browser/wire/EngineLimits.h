#pragma once

// What both sides of the page engine's socket know: the limits a machine runs under, where its
// time went, the result codes the machine sets itself, and the clock both count deadlines on.

#include <cstddef>
#include <cstdint>

// Limits of one page machine; the defaults are the program's.
struct ScriptMachineLimits {
    // One call with everything it leads to (its page changes, their loads and the reruns)
    // and any other script run.
    int scriptTimeoutMs = 30000;
    int pageTimeoutMs = 30000; // one page load, from just before the request
    int maxNavigations = 10;   // within one call
    int hostSpacingMs = 1000;  // between one machine's downloads from one host
    // What one page's scripts may allocate: far above what a lookup script needs, far below
    // what would hurt the machine.
    size_t heapCapBytes = size_t(256) * 1024 * 1024;
    // How many allocations may be live at once. A collection visits each of them and cannot
    // stop half-way, so this keeps the worst one (a heap full of one deep chain) to a few
    // hundred milliseconds; a script holding a 4 MB JSON answer parsed stays well below it.
    size_t heapCapBlocks = 500000;
};

// Where the time of a machine's page loads and calls went, added up (for the bench).
struct ScriptMachineTimings {
    int64_t fetchNs = 0;
    int64_t parseNs = 0;  // decoding, parsing and setting up the page's heap
    int64_t scriptNs = 0; // the machine's own scripts and calls
    int navigations = 0;
    size_t heapPeakBytes = 0; // the most any page's heap held
    size_t heapPeakBlocks = 0;
};

namespace platform::browser {

// Result codes the machine sets itself (CJavascriptMachine names them for its callers).
namespace ResultCode {
inline constexpr int kScriptError = -30;      // set by the error trap, and for a time-out
inline constexpr int kNoResultCode = -31;     // the page left no 32-bit integer code
inline constexpr int kNavigationFailed = -33; // code 1 without an address, or the load failed
inline constexpr int kNotReady = -34;         // no page, or no engine could start
inline constexpr int kTooManyNavigations = -35;
} // namespace ResultCode

// The longest address a script may ask for, a page or a download: far above any lookup service's
// query, far below what would cost the program time to take apart. Both sides refuse longer ones
// before anything parses them.
inline constexpr int kMaxUrlChars = 64 * 1024;
// The longest answer a call may hand back (a record's text): a record of a hundred discs is a few
// hundred kilobytes.
inline constexpr int kMaxAnswerChars = 4 * 1024 * 1024;
// The longest last error the engine reports: the machine's own texts quote the script's.
inline constexpr int kMaxErrorChars = 64 * 1024;

// Milliseconds on the steady clock, as deadlines count them (shared by both processes).
int64_t steadyNowMs();

} // namespace platform::browser
