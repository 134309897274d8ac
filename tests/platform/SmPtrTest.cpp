#include "platform/memory/SmPtr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

std::atomic<int> g_destroyed{0};

struct Tracked {
    virtual ~Tracked() { ++g_destroyed; }
};

struct Throwing {
    ~Throwing() noexcept(false) { throw std::runtime_error("destructor failed"); }
};

// A node whose destructor releases the rest of its chain, as a preset releases its children.
struct ChainNode {
    SmPtr<ChainNode> next;
    ~ChainNode() { ++g_destroyed; }
};

} // namespace

TEST(SmPtr, SharingCopyAndAssignment)
{
    g_destroyed = 0;
    SmPtr<Tracked> empty;
    SmPtr<Tracked> copyOfEmpty(empty);
    EXPECT_TRUE(copyOfEmpty.isEmpty());
    copyOfEmpty.Release(); // an empty copy holds nothing to let go
    EXPECT_TRUE(empty.isEmpty());

    // The object lives exactly as long as its last holder: three holders, three releases.
    SmPtr<Tracked> a(new Tracked);
    SmPtr<Tracked> b(a);
    SmPtr<Tracked> c;
    c = b;
    // Self-assignment and assignment of the same object change no count.
    SmPtr<Tracked> &alias = c;
    c = alias;
    b = a;
    EXPECT_EQ(c.get(), a.get());

    c.Release();
    EXPECT_EQ(g_destroyed, 0) << "two holders are left";
    c.Release(); // releasing an empty pointer does nothing
    EXPECT_TRUE(c.isEmpty());
    b = SmPtr<Tracked>();
    EXPECT_EQ(g_destroyed, 0) << "one holder is left";
    EXPECT_FALSE(a.isEmpty());
    a.Release();
    EXPECT_EQ(g_destroyed, 1);
}

TEST(SmPtr, AttachOfTheHeldObjectKeepsIt)
{
    g_destroyed = 0;
    auto *object = new Tracked;
    SmPtr<Tracked> p(object);
    p.Attach(object);
    EXPECT_EQ(p.get(), object);
    EXPECT_EQ(g_destroyed, 0);
    p.Attach(new Tracked); // a different object replaces and destroys the old one
    EXPECT_EQ(g_destroyed, 1);
    p.Attach(nullptr);
    EXPECT_TRUE(p.isEmpty());
    EXPECT_EQ(g_destroyed, 2);
}

TEST(SmPtr, ThrowingDestructorLeavesPointerEmpty)
{
    SmPtr<Throwing> p(new Throwing);
    SmPtr<Throwing> q(p);
    q.Release();
    EXPECT_NO_THROW(p.Release());
    EXPECT_TRUE(p.isEmpty());
}

TEST(SmPtr, DestructorReleasingFurtherPointersDoesNotDeadlock)
{
    g_destroyed = 0;
    SmPtr<ChainNode> head(new ChainNode);
    ChainNode *tail = head.get();
    for (int i = 0; i < 1000; ++i) {
        tail->next.Attach(new ChainNode);
        tail = tail->next.get();
    }
    head.Release();
    EXPECT_EQ(g_destroyed, 1001);
}

TEST(SmPtr, AssigningFromAPointerOwnedByTheOldObject)
{
    g_destroyed = 0;
    SmPtr<ChainNode> head(new ChainNode);
    head->next.Attach(new ChainNode);
    head = head->next; // the old head owns the source of the assignment
    EXPECT_EQ(g_destroyed, 1);
    head.Release(); // its only holder
    EXPECT_TRUE(head.isEmpty());
    EXPECT_EQ(g_destroyed, 2);
}

TEST(SmPtr, ArrayFlagDeletesArrays)
{
    g_destroyed = 0;
    SmPtr<Tracked, 1> array(new Tracked[3]);
    SmPtr<Tracked, 1> copy(array);
    array.Release();
    EXPECT_EQ(g_destroyed, 0);
    copy.Release();
    EXPECT_EQ(g_destroyed, 3);
}

TEST(SmPtr, ConcurrentCopiesDestroyEachObjectOnce)
{
    g_destroyed = 0;
    constexpr int kObjects = 64;
    std::vector<SmPtr<Tracked>> pool;
    for (int i = 0; i < kObjects; ++i)
        pool.emplace_back(new Tracked);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&pool, t] {
            for (int round = 0; round < 2000; ++round) {
                SmPtr<Tracked> local(pool[(round * 7 + t) % kObjects]);
                SmPtr<Tracked> other;
                other = local;
                local = pool[(round + t) % kObjects];
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(g_destroyed, 0);
    // Each pool entry is now its object's only holder: letting go of it destroys the object.
    for (int i = 0; i < kObjects; ++i) {
        pool[size_t(i)].Release();
        ASSERT_EQ(g_destroyed, i + 1);
    }
}
