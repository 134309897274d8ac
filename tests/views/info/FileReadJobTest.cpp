#include "views/info/FileReadJob.h"
#include "../EditorTestSupport.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"

#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// The info pane reads values and pictures on a pooled thread while another thread edits and
// saves the same files, as the queue does: every read goes through the file's own locks, so each
// title read is one the file held, and the ThreadSanitizer run of this suite meets no race.
TEST(FileReadJob, ReadsWhileTheSameFilesAreEditedAndSaved)
{
    constexpr int kFiles = 3;
    constexpr int kRounds = 4;
    constexpr size_t kReadsPerFile = 60;
    EditorFiles files;
    std::vector<CMediaFile *> distinct;
    for (int i = 0; i < kFiles; ++i) {
        CMediaFile *file = files.add(QStringLiteral("f%1.mp3").arg(i));
        ASSERT_NE(file, nullptr);
        distinct.push_back(file);
    }
    QSet<QString> held{distinct[0]->GetField(FieldTitle)};
    for (int round = 0; round < kRounds; ++round)
        held.insert(QStringLiteral("Saved %1").arg(round));

    std::vector<CMediaFile *> reads;
    for (size_t i = 0; i < kReadsPerFile; ++i)
        reads.insert(reads.end(), distinct.begin(), distinct.end());
    // Written by the job's worker, read here after the last delivery.
    std::vector<QString> titles(reads.size());
    std::vector<size_t> pictureSizes(reads.size());

    std::atomic<bool> started{false};
    std::thread saver([&] {
        while (!started)
            std::this_thread::yield();
        for (int round = 0; round < kRounds; ++round) {
            for (CMediaFile *file : distinct) {
                EXPECT_TRUE(file->SetField(FieldTitle, QStringLiteral("Saved %1").arg(round)));
                EXPECT_TRUE(file->SaveChanges(true));
                // The next read parses the file again, beside the next save.
                file->ClearCache();
            }
        }
    });

    QObject owner;
    FileReadJob job(&owner);
    bool done = false;
    job.start(
        reads,
        [&](size_t index, CMediaFile *file) {
            started = true;
            titles[index] = file->GetField(FieldTitle);
            pictureSizes[index] = file->GetPicture().size();
        },
        [&done](size_t, size_t, bool last) { done = done || last; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 60000));
    started = true;
    saver.join();

    for (size_t i = 0; i < titles.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(held.contains(titles[i])) << qPrintable(titles[i]);
        EXPECT_GT(pictureSizes[i], 0u) << "a save keeps the picture";
    }
    for (CMediaFile *file : distinct) {
        file->ClearCache(); // read from the file again
        EXPECT_EQ(file->GetField(FieldTitle), QStringLiteral("Saved %1").arg(kRounds - 1));
    }
}

} // namespace
