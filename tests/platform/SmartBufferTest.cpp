#include "platform/memory/SmartBuffer.h"
#include "platform/threads/HandOff.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

// Counts array deletes of exactly the addresses the tests hand out, so a double free or a free
// of the wrong address shows up as a wrong count rather than as heap corruption later. Every form
// of the global operators is replaced, all over malloc and free: a form left to the runtime (the
// nothrow new Qt's JSON parser calls, an aligned one) would hand its block to a replaced delete,
// which AddressSanitizer rightly reports as a mismatch.
namespace {
std::atomic<int> g_freedWatched{0};
void *g_watched = nullptr;
std::atomic<int> g_scalarNews{0}; // single-object allocations, such as a buffer's count

// Under ThreadSanitizer the replaced forms would make every new and delete of Qt's own code look
// like ours (the tool ignores only what Qt's library itself calls): a runnable the thread pool
// makes on the poster's thread and deletes on its worker would be reported, Qt's hand-off being
// unseen. So a block's allocation is ordered before its free, as the runtime's own forms are for
// Qt; every access to the block between the two is still checked.
void allocated(void *p) noexcept
{
#ifdef PLINTOR_HANDOFF_ANNOTATED
    if (p)
        __tsan_release(p);
#else
    (void)p;
#endif
}
void freeBlock(void *p) noexcept
{
#ifdef PLINTOR_HANDOFF_ANNOTATED
    if (p)
        __tsan_acquire(p);
#endif
    std::free(p);
}

void *allocate(std::size_t n, std::size_t alignment = 0) noexcept
{
    void *p = nullptr;
    if (alignment <= alignof(std::max_align_t))
        p = std::malloc(n ? n : 1);
    else if (posix_memalign(&p, alignment, n ? n : 1) != 0)
        p = nullptr;
    allocated(p);
    return p;
}
void *allocateOrThrow(std::size_t n, std::size_t alignment = 0)
{
    if (void *p = allocate(n, alignment))
        return p;
    throw std::bad_alloc();
}
void releaseArray(void *p) noexcept
{
    if (p && p == g_watched)
        ++g_freedWatched;
    freeBlock(p);
}
} // namespace

void *operator new(std::size_t n)
{
    ++g_scalarNews;
    return allocateOrThrow(n);
}
void *operator new(std::size_t n, const std::nothrow_t &) noexcept
{
    ++g_scalarNews;
    return allocate(n);
}
void *operator new(std::size_t n, std::align_val_t a)
{
    ++g_scalarNews;
    return allocateOrThrow(n, std::size_t(a));
}
void *operator new(std::size_t n, std::align_val_t a, const std::nothrow_t &) noexcept
{
    ++g_scalarNews;
    return allocate(n, std::size_t(a));
}
void *operator new[](std::size_t n)
{
    return allocateOrThrow(n);
}
void *operator new[](std::size_t n, const std::nothrow_t &) noexcept
{
    return allocate(n);
}
void *operator new[](std::size_t n, std::align_val_t a)
{
    return allocateOrThrow(n, std::size_t(a));
}
void *operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t &) noexcept
{
    return allocate(n, std::size_t(a));
}

void operator delete(void *p) noexcept
{
    freeBlock(p);
}
void operator delete(void *p, std::size_t) noexcept
{
    freeBlock(p);
}
void operator delete(void *p, const std::nothrow_t &) noexcept
{
    freeBlock(p);
}
void operator delete(void *p, std::align_val_t) noexcept
{
    freeBlock(p);
}
void operator delete(void *p, std::size_t, std::align_val_t) noexcept
{
    freeBlock(p);
}
void operator delete(void *p, std::align_val_t, const std::nothrow_t &) noexcept
{
    freeBlock(p);
}
void operator delete[](void *p) noexcept
{
    releaseArray(p);
}
void operator delete[](void *p, std::size_t) noexcept
{
    releaseArray(p);
}
void operator delete[](void *p, const std::nothrow_t &) noexcept
{
    releaseArray(p);
}
void operator delete[](void *p, std::align_val_t) noexcept
{
    releaseArray(p);
}
void operator delete[](void *p, std::size_t, std::align_val_t) noexcept
{
    releaseArray(p);
}
void operator delete[](void *p, std::align_val_t, const std::nothrow_t &) noexcept
{
    releaseArray(p);
}

TEST(CSmartBuffer, EmptyBuffers)
{
    CSmartBuffer zero(0);
    EXPECT_TRUE(zero.isEmpty());
    EXPECT_EQ(zero.size(), 0u);
    EXPECT_EQ(zero.data(), nullptr);
    CSmartBuffer buffer(16);
    buffer.Allocate(0);
    EXPECT_TRUE(buffer.isEmpty());
    EXPECT_EQ(buffer.size(), 0u);
    const int before = g_scalarNews;
    CSmartBuffer copy(buffer);
    EXPECT_EQ(g_scalarNews, before) << "copying an empty buffer allocates no count";
    EXPECT_TRUE(copy.isEmpty());
}

TEST(CSmartBuffer, FreesTheRightBlockOnceAtTheLastRelease)
{
    enum class Kind { Owned, NotOwned };
    struct Case {
        const char *name;
        Kind kind;
        int copies;
        int expectedFrees;
    };
    const Case cases[] = {
        {"owned, one holder", Kind::Owned, 1, 1},
        {"owned, three holders", Kind::Owned, 3, 1},
        {"not owned", Kind::NotOwned, 3, 0},
    };
    static uint8_t foreign[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        g_freedWatched = 0;
        std::vector<CSmartBuffer> holders(1);
        switch (c.kind) {
        case Kind::Owned:
            holders[0] = CSmartBuffer(32);
            g_watched = holders[0].data();
            break;
        case Kind::NotOwned:
            g_watched = foreign;
            holders[0] = CSmartBuffer::WrapUnowned(foreign, sizeof foreign);
            break;
        }
        for (int i = 1; i < c.copies; ++i)
            holders.push_back(holders[0]);
        for (const CSmartBuffer &holder : holders)
            EXPECT_EQ(holder.data(), g_watched);
        // Release in an order that is neither creation order nor its reverse; every holder but
        // the last leaves the block alone.
        std::vector<size_t> order(holders.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = (i + 1) % order.size();
        for (size_t i = 0; i < order.size(); ++i) {
            holders[order[i]].Release();
            EXPECT_TRUE(holders[order[i]].isEmpty());
            if (i + 1 < order.size()) {
                EXPECT_EQ(g_freedWatched, 0) << "freed before the last holder went";
            }
        }
        EXPECT_EQ(g_freedWatched, c.expectedFrees);
        holders.clear();
        EXPECT_EQ(g_freedWatched, c.expectedFrees) << "an empty holder frees nothing";
        g_watched = nullptr;
    }
}

TEST(CSmartBuffer, AssignmentSharesAndReleases)
{
    CSmartBuffer a(8);
    CSmartBuffer b(4);
    g_freedWatched = 0;
    g_watched = b.data();
    b = a; // b's own block goes, a's is shared
    EXPECT_EQ(g_freedWatched, 1);
    EXPECT_EQ(b.data(), a.data());
    b = a; // the same data: nothing changes
    EXPECT_EQ(b.data(), a.data());
    // Two holders, no more: the first release keeps the block, the second frees it.
    g_freedWatched = 0;
    g_watched = a.data();
    a.Release();
    EXPECT_EQ(g_freedWatched, 0);
    EXPECT_EQ(b.data(), g_watched);
    b.Release();
    EXPECT_EQ(g_freedWatched, 1);
    g_watched = nullptr;
}
