#include "platform/browser/engine/ScriptHeap.h"

#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace platform::browser {
namespace {

bool pastDeadline(HeapState *state)
{
    if (state->deadlineMs == 0)
        return false;
    const bool stopped = state->stop && state->stop->load(std::memory_order_relaxed);
    if (!stopped && steadyNowMs() <= state->deadlineMs)
        return false;
    state->timedOut = true;
    return true;
}

} // namespace
} // namespace platform::browser

extern "C" int plintor_duk_timed_out(void *udata)
{
    return platform::browser::pastDeadline(static_cast<platform::browser::HeapState *>(udata)) ? 1 : 0;
}

// How many collections the engine runs after we refused an allocation before it gives up (its own
// choice is ten). Once the time is up, none: the call is ending and a collection of a full heap
// cannot be cut short. Otherwise one, which frees the script's unreachable cycles; the engine's
// later, emergency rounds rebuild every live object's tables to win a few bytes, and each rebuild
// we refuse costs an exception.
extern "C" int plintor_duk_gc_retries(void *udata)
{
    return platform::browser::pastDeadline(static_cast<platform::browser::HeapState *>(udata)) ? 0 : 1;
}

// What a collection costs, in units of the engine's countdown: it visits every live block.
extern "C" int plintor_duk_heap_units(void *udata)
{
    const size_t blocks = static_cast<platform::browser::HeapState *>(udata)->blocks;
    return int(std::min<size_t>(blocks + 1, size_t(std::numeric_limits<int>::max())));
}

namespace platform::browser {
namespace {

// Each block carries its size in front, so the cap can count frees and reallocations.
constexpr size_t kHeader = 16;

enum class Block { New, Grown };

bool refuse(HeapState *state, size_t grow, Block block)
{
    if (state->allocated + grow > state->cap)
        return true;
    if (block == Block::New && state->blocks >= state->blockCap)
        return true;
    return pastDeadline(state);
}

void *heapAlloc(void *udata, duk_size_t size)
{
    auto *state = static_cast<HeapState *>(udata);
    if (refuse(state, size, Block::New))
        return nullptr;
    auto *block = static_cast<char *>(std::malloc(size + kHeader));
    if (!block)
        return nullptr;
    std::memcpy(block, &size, sizeof size);
    state->allocated += size;
    ++state->blocks;
    state->peakAllocated = std::max(state->peakAllocated, state->allocated);
    state->peakBlocks = std::max(state->peakBlocks, state->blocks);
    return block + kHeader;
}

void heapFree(void *udata, void *ptr)
{
    if (!ptr)
        return;
    auto *state = static_cast<HeapState *>(udata);
    char *block = static_cast<char *>(ptr) - kHeader;
    size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    state->allocated -= size;
    --state->blocks;
    std::free(block);
}

void *heapRealloc(void *udata, void *ptr, duk_size_t size)
{
    if (!ptr)
        return heapAlloc(udata, size);
    if (size == 0) {
        heapFree(udata, ptr);
        return nullptr;
    }
    auto *state = static_cast<HeapState *>(udata);
    char *block = static_cast<char *>(ptr) - kHeader;
    size_t old = 0;
    std::memcpy(&old, block, sizeof old);
    if (size > old && refuse(state, size - old, Block::Grown))
        return nullptr;
    auto *grown = static_cast<char *>(std::realloc(block, size + kHeader));
    if (!grown)
        return nullptr;
    std::memcpy(grown, &size, sizeof size);
    state->allocated = state->allocated - old + size;
    state->peakAllocated = std::max(state->peakAllocated, state->allocated);
    return grown + kHeader;
}

// Reached only for an error outside every protected call, which our code never makes.
void heapFatal(void *, const char *message)
{
    qFatal("script engine failed: %s", message ? message : "");
}

bool needsCesu(const std::string &utf8)
{
    for (const char c : utf8)
        if (static_cast<unsigned char>(c) >= 0xF0)
            return true;
    return false;
}

void appendCesu(std::string *out, char16_t unit)
{
    if (unit < 0x80) {
        *out += char(unit);
    } else if (unit < 0x800) {
        *out += char(0xC0 | (unit >> 6));
        *out += char(0x80 | (unit & 0x3F));
    } else {
        *out += char(0xE0 | (unit >> 12));
        *out += char(0x80 | ((unit >> 6) & 0x3F));
        *out += char(0x80 | (unit & 0x3F));
    }
}

} // namespace

ScriptHeap::ScriptHeap(size_t capBytes, size_t capBlocks)
{
    m_state.cap = capBytes;
    m_state.blockCap = capBlocks;
    m_ctx = duk_create_heap(&heapAlloc, &heapRealloc, &heapFree, &m_state, &heapFatal);
}

ScriptHeap::~ScriptHeap()
{
    // No script code runs here: the engine is built without finalizers.
    m_state.deadlineMs = 0;
    if (m_ctx)
        duk_destroy_heap(m_ctx);
}

HeapState &ScriptHeap::stateOf(duk_context *ctx)
{
    duk_memory_functions functions;
    duk_get_memory_functions(ctx, &functions);
    return *static_cast<HeapState *>(functions.udata);
}

void ScriptHeap::checkDeadline(duk_context *ctx)
{
    if (pastDeadline(&stateOf(ctx)))
        (void)duk_range_error(ctx, "execution timeout");
}

void pushText(duk_context *ctx, const QString &text)
{
    bool plain = true;
    for (const QChar c : text)
        if (c.isSurrogate()) {
            plain = false;
            break;
        }
    if (plain) {
        const QByteArray utf8 = text.toUtf8();
        duk_push_lstring(ctx, utf8.constData(), duk_size_t(utf8.size()));
        return;
    }
    std::string cesu;
    cesu.reserve(size_t(text.size()) * 3);
    for (const QChar c : text)
        appendCesu(&cesu, c.unicode());
    duk_push_lstring(ctx, cesu.data(), cesu.size());
}

void pushUtf8(duk_context *ctx, const std::string &utf8)
{
    if (needsCesu(utf8))
        pushText(ctx, QString::fromStdString(utf8));
    else
        duk_push_lstring(ctx, utf8.data(), utf8.size());
}

QString textAt(duk_context *ctx, duk_idx_t index)
{
    duk_size_t length = 0;
    const char *bytes = duk_safe_to_lstring(ctx, index, &length);
    if (!bytes)
        return {};
    // Surrogates arrive as three-byte sequences each (ED A0..BF ..): rebuild them by hand.
    if (!std::memchr(bytes, 0xED, length))
        return QString::fromUtf8(bytes, qsizetype(length));
    QString text;
    text.reserve(qsizetype(length));
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    const auto *end = p + length;
    while (p < end) {
        if (p[0] == 0xED && end - p >= 3 && (p[1] & 0xE0) == 0xA0) {
            text += QChar(char16_t(((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F)));
            p += 3;
            continue;
        }
        const unsigned char *start = p++;
        while (p < end && !(p[0] == 0xED && end - p >= 3 && (p[1] & 0xE0) == 0xA0))
            ++p;
        text += QString::fromUtf8(reinterpret_cast<const char *>(start), qsizetype(p - start));
    }
    return text;
}

} // namespace platform::browser
