#include "platform/SmartBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

// Counts array deletes of exactly the addresses the tests hand out, so a double free or a free
// of the wrong address shows up as a wrong count rather than as heap corruption later.
namespace {
std::atomic<int> g_freedWatched{0};
void *g_watched = nullptr;
} // namespace

void operator delete[](void *p) noexcept
{
    if (p && p == g_watched)
        ++g_freedWatched;
    std::free(p);
}
void operator delete[](void *p, std::size_t) noexcept
{
    operator delete[](p);
}
void *operator new[](std::size_t n)
{
    if (void *p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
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
    CSmartBuffer copy(buffer);
    EXPECT_EQ(copy.useCount(), 0);
}

TEST(CSmartBuffer, FreesTheRightBlockOnceAtTheLastRelease)
{
    enum class Kind { Owned, InsideLargerBlock, NotOwned };
    struct Case {
        const char *name;
        Kind kind;
        int copies;
        int expectedFrees;
    };
    const Case cases[] = {
        {"owned, one holder", Kind::Owned, 1, 1},
        {"owned, three holders", Kind::Owned, 3, 1},
        {"data inside a larger block", Kind::InsideLargerBlock, 3, 1},
        {"not owned", Kind::NotOwned, 3, 0},
    };
    static uint8_t foreign[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        g_freedWatched = 0;
        CSmartBuffer first;
        switch (c.kind) {
        case Kind::Owned:
            first = CSmartBuffer(32);
            g_watched = first.data();
            break;
        case Kind::InsideLargerBlock: {
            auto *block = new uint8_t[64];
            g_watched = block;
            first = CSmartBuffer::Adopt(block, block + 16, 48);
            break;
        }
        case Kind::NotOwned:
            g_watched = foreign;
            first = CSmartBuffer::WrapUnowned(foreign, sizeof foreign);
            break;
        }
        std::vector<CSmartBuffer> holders(c.copies - 1, first);
        EXPECT_EQ(first.useCount(), c.copies);
        // Release in an order that is neither creation order nor its reverse.
        if (!holders.empty())
            holders.front().Release();
        first.Release();
        if (!holders.empty()) {
            EXPECT_EQ(g_freedWatched, 0) << "freed before the last holder went";
        }
        holders.clear();
        EXPECT_EQ(g_freedWatched, c.expectedFrees);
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
    EXPECT_EQ(a.useCount(), 2);
    b = a; // the same data: nothing changes
    EXPECT_EQ(a.useCount(), 2);
    g_watched = nullptr;
}
