// Saves of one batch on threads of their own: their work before the flush takes turns, at most as
// many at once as the process has cores, so that a stop waits only for the members at work.
#include "TempDir.h"

#include "platform/save/SaveBatch.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Members that hold their work until the test lets them go on.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    int working = 0;
    bool open = false;
};

// The program ends while the first members are at work: the others, waiting for their turn, go
// without doing theirs, and those at work end at the flush, which the stop refuses.
TEST(SaveBatch, AStopWaitsOnlyForTheMembersAtWork)
{
    constexpr int kMembers = 32;
    const int turns = SaveBatch::turns();
    ASSERT_LT(turns, kMembers);
    TempDir dir;
    SaveBatch batch(kMembers);
    Gate gate;
    std::vector<int> flushed(kMembers, -1); // each member's flush: -1 when it never came to it
    std::vector<std::thread> members;
    for (int i = 0; i < kMembers; ++i) {
        members.emplace_back([&, i] {
            SaveBatch::Member member(batch);
            if (batch.stopped())
                return; // as a save the stop kept from starting
            {
                std::unique_lock lock(gate.mutex);
                ++gate.working;
                gate.changed.notify_all();
                gate.changed.wait(lock, [&] { return gate.open; });
            }
            const QByteArray path = QFile::encodeName(dir.path(QStringLiteral("%1.new").arg(i)));
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0);
            flushed[size_t(i)] = batch.flushTogether(fd);
            batch.renamed({});
            ::close(fd);
        });
    }
    {
        std::unique_lock lock(gate.mutex);
        ASSERT_TRUE(gate.changed.wait_for(lock, std::chrono::seconds(30), [&] { return gate.working >= turns; }));
        // No further member starts its work while those at work hold their turns.
        EXPECT_FALSE(gate.changed.wait_for(lock, std::chrono::milliseconds(300),
                                           [&] { return gate.working > turns; }))
            << gate.working << " members at work at once with " << turns << " turns";
    }
    batch.stop();
    {
        std::lock_guard lock(gate.mutex);
        gate.open = true;
    }
    gate.changed.notify_all();
    for (std::thread &member : members)
        member.join();
    int refused = 0;
    for (int result : flushed) {
        if (result == ECANCELED)
            ++refused;
        else
            EXPECT_EQ(result, -1) << "a member flushed after the stop";
    }
    EXPECT_EQ(gate.working, turns) << "members did their work beyond the turns, at the stop or after it";
    EXPECT_EQ(refused, gate.working);
}

// Without a stop every member gets its turn in the end, and the batch flushes every new file.
TEST(SaveBatch, EveryMemberGetsItsTurnAndFlushes)
{
    constexpr int kBatches = 3;
    constexpr int kMembers = 24;
    TempDir dir;
    std::vector<std::unique_ptr<SaveBatch>> batches;
    for (int b = 0; b < kBatches; ++b)
        batches.push_back(std::make_unique<SaveBatch>(kMembers));
    std::mutex mutex;
    int working = 0;
    int most = 0;
    std::vector<int> flushed(kBatches * kMembers, -1);
    std::vector<std::thread> members;
    for (int i = 0; i < kBatches * kMembers; ++i) {
        members.emplace_back([&, i] {
            SaveBatch &batch = *batches[size_t(i / kMembers)];
            SaveBatch::Member member(batch);
            {
                std::lock_guard lock(mutex);
                most = std::max(most, ++working);
            }
            const QByteArray path = QFile::encodeName(dir.path(QStringLiteral("%1.new").arg(i)));
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, "new", 3), 3);
            {
                std::lock_guard lock(mutex);
                --working;
            }
            flushed[size_t(i)] = batch.flushTogether(fd);
            batch.renamed({});
            ::close(fd);
        });
    }
    for (std::thread &member : members)
        member.join();
    for (int result : flushed)
        EXPECT_EQ(result, 0);
    EXPECT_LE(most, SaveBatch::turns());
}

} // namespace
