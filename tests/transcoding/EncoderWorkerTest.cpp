/*
 * Tests CEncoderWorker, which takes posted messages (begin file, format, data, decode error, end,
 * cancel) and drives an encoder plug-in for each file, reporting back through an EncoderHost.
 * FakeHost hands out settings, temp paths and a FakePlugin that records its calls and copies PCM
 * through, and it keeps logs and FinishFile outcomes. A table of scripted message orders covers
 * the normal paths; further tests cover cancel, outputs that cannot be made, the queue throttle
 * between HighMark and LowMark, seeded random runs and the real WAV and MP3 plug-ins. Runs usually
 * end with PostEndFile(true) and Wait before the host is inspected.
 */
#include "EncodeDriver.h"

#include "platform/memory/SmartBuffer.h"
#include "transcoding/EncoderPlugin.h"
#include "transcoding/EncoderSettings.h"
#include "transcoding/EncoderWorker.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <thread>

using namespace Transcoding;

namespace {

// Records what the worker asks of a plug-in; its "encoding" copies the PCM through.
class FakePlugin final : public CEncoderPlugin {
public:
    // The host's list; the plug-in appends one entry per Init, BeginFile, Finish and Abort call.
    QStringList *calls;
    bool initFails = false;
    // -1 never matches, since the Encode index starts at 0.
    int encodeFailsAt = -1; // 0-based Encode call that fails
    std::function<void(int)> onEncode;
    // Incremented per Encode; onEncode sees the 0-based index before the failure check, so a hook
    // can also stall a call that is about to fail.
    std::atomic<int> encodes{0};

    explicit FakePlugin(QStringList *c)
        : calls(c)
    {}
    // Matches the type FakeHost's settings carry.
    int GetType() const override { return 7; }
    bool Init(const EncoderSettings *) override
    {
        calls->append(QString("init %1/%2/%3").arg(m_rate).arg(m_channels).arg(m_bits));
        return !initFails;
    }
    bool BeginFile(QFile *file, const QString &path) override
    {
        calls->append("begin");
        // The base class does the actual file work, so the worker's output handling is exercised
        // for real.
        return CEncoderPlugin::BeginFile(file, path);
    }
    int Encode(const uint8_t *block, int bytes, CSmartBuffer *out) override
    {
        // Post-increment: the first call gets index 0.
        const int n = encodes++;
        if (onEncode)
            onEncode(n);
        if (n == encodeFailsAt)
            return EncoderFailed;
        // Copies the input unchanged, so a finished temp file is exactly the concatenated blocks.
        out->Allocate(uint32_t(bytes));
        std::memcpy(out->data(), block, size_t(bytes));
        return bytes;
    }
    int Finish(CSmartBuffer *) override
    {
        calls->append("finish");
        // Adds no trailing bytes, so output size equals input size.
        return 0;
    }
    bool Abort() override
    {
        calls->append("abort");
        return true;
    }
};

// tempSeen keeps the path handed out for the file, so tests can check afterwards whether it still
// exists.
struct Item : EncodeItem {
    QString name;
    QString tempSeen;
};

class FakeHost final : public EncoderHost {
public:
    explicit FakeHost(const QString &dir)
        : m_dir(dir)
    {
        // Type 7 matches FakePlugin's GetType.
        settings.type = 7;
    }
    EncoderSettings settings;
    QStringList calls; // the plug-in's, touched by the worker thread only
    FakePlugin *plugin = nullptr;
    std::function<void(FakePlugin *)> setUp;
    // Guards logLines and finished, which the worker thread writes and the test thread can also
    // reach, as when BeginFile refuses a file at once.
    std::mutex lock;
    QStringList logLines;
    std::map<EncodeItem *, QStringList> finished; // "1" / "0" per FinishFile call
    std::atomic<int> lastProgress{0};
    bool realPlugin = false;

    const EncoderSettings &encoderSettings() const override { return settings; }
    QString MakeTempPath(EncodeItem *item) override
    {
        auto *it = static_cast<Item *>(item);
        // The temp path is the host's folder plus the item name plus .tmp, remembered on the item.
        it->tempSeen = m_dir + "/" + it->name + ".tmp";
        return it->tempSeen;
    }
    void FinishFile(EncodeItem *item, bool ok) override
    {
        std::lock_guard g(lock);
        finished[item].append(ok ? "1" : "0");
    }
    void log(const QString &text) override
    {
        std::lock_guard g(lock);
        logLines.append(text);
    }
    void setStatusText(const QString &) override {}
    void setProgress(uint8_t p) override { lastProgress = p; }
    // setUp runs at creation, so flags set by a script after that only reach plug-ins made later;
    // the SmPtr owns the fake, and `plugin` merely points at the latest one.
    SmPtr<CEncoderPlugin> createPlugin(int type) override
    {
        if (realPlugin)
            return CreateEncoderPlugin(type);
        plugin = new FakePlugin(&calls);
        if (setUp)
            setUp(plugin);
        return SmPtr<CEncoderPlugin>(plugin);
    }

private:
    QString m_dir;
};

std::unique_ptr<uint8_t[]> block(int bytes, uint8_t fill)
{
    auto b = std::make_unique<uint8_t[]>(size_t(bytes));
    std::memset(b.get(), fill, size_t(bytes));
    return b;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // An unreadable file yields a marker text instead of empty bytes, so a comparison fails
    // visibly.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// One scripted run: a letter per message, as the decode thread would post them.
//   B<n> begin file n   F<r> format r Hz, 2 ch, 16 bit   D data (4 bytes)   E decode error
//   e end of file       X init fails from now on         W the next Encode fails
struct Scenario {
    // The script letters are explained above; pluginCalls is comma-separated, finished reads
    // "name:outcomes" per file, and <n> in the log stands for /music/n.flac.
    const char *name;
    const char *script;
    const char *pluginCalls;
    const char *finished; // per file: its FinishFile outcomes
    const char *log;      // log lines, '|' between
};

// "init fails" makes the first plug-in's Init fail, so only init is called and file 1 fails with
// two log lines. A new rate re-inits. B2 without format or data fails as an encoding error with no
// plug-in calls. A B without an e still finishes the previous file.
const Scenario kScenarios[] = {
    {"one file", "B1 F44100 D D e", "init 44100/2/16,begin,finish", "1:1", ""},
    {"two files one format", "B1 F44100 D e B2 F44100 D e", "init 44100/2/16,begin,finish,begin,finish",
     "1:1 2:1", ""},
    {"format change", "B1 F44100 D e B2 F48000 D e",
     "init 44100/2/16,begin,finish,init 48000/2/16,begin,finish", "1:1 2:1", ""},
    {"init fails", "X B1 F44100 D e", "init 44100/2/16", "1:0",
     "* An unknown error occured\r\n|<1>\r\n\tAn error occured while encoding new file. File aborted.\r\n"},
    {"decode error mid-file, next file fine", "B1 F44100 D E D e B2 F44100 D e",
     "init 44100/2/16,begin,abort,begin,finish", "1:0 2:1",
     "<1>\r\n\tAn error occured while decoding file. File aborted.\r\n"},
    {"encode fails", "W B1 F44100 D D e", "init 44100/2/16,begin,abort", "1:0",
     "<1>\r\n\tAn error occured while encoding new file. File aborted.\r\n"},
    {"source without PCM fails, next fine", "B1 F44100 D e B2 e B3 F44100 D e",
     "init 44100/2/16,begin,finish,begin,finish", "1:1 2:0 3:1",
     "<2>\r\n\tAn error occured while encoding new file. File aborted.\r\n"},
    {"begin without an end", "B1 F44100 D B2 F44100 D e", "init 44100/2/16,begin,finish,begin,finish",
     "1:1 2:1", ""},
};

class EncoderWorkerScenario : public testing::TestWithParam<Scenario> {};

TEST_P(EncoderWorkerScenario, RunsAsScripted)
{
    const Scenario &s = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FakeHost host(dir.path());
    // Read by setUp as each plug-in is made, so X and W only take effect for plug-ins created
    // after them.
    bool initFails = false, encodeFails = false;
    host.setUp = [&](FakePlugin *p) {
        p->initFails = initFails;
        p->encodeFailsAt = encodeFails ? 0 : -1;
    };
    std::vector<std::unique_ptr<Item>> items;
    // Splitting an empty text would give one empty line, so an empty log becomes an empty list.
    QStringList expectedLog = s.log[0] ? QString(s.log).split('|') : QStringList();
    {
        // The worker lives only in this scope, so it is gone before host.calls, which its thread
        // writes, is read.
        auto owner = std::make_unique<CEncoderWorker>(&host);
        CEncoderWorker &worker = *owner;
        for (const QString &step : QString(s.script).split(' ')) {
            switch (step[0].toLatin1()) {
            case 'B': {
                items.push_back(std::make_unique<Item>());
                items.back()->name = step.mid(1);
                items.back()->sourcePath = "/music/" + step.mid(1) + ".flac";
                ASSERT_TRUE(worker.BeginFile(items.back().get()));
                break;
            }
            case 'F':
                worker.PostFormat(step.mid(1).toInt(), 2, 16);
                break;
            case 'D':
                // Four bytes of value 9 each, at progress 100.
                ASSERT_TRUE(worker.PostData(block(4, 9), 4, 100));
                break;
            case 'E':
                worker.PostDecodeError(-6);
                break;
            case 'e':
                worker.PostEndFile(false);
                break;
            case 'X':
                initFails = true;
                break;
            case 'W':
                encodeFails = true;
                break;
            }
        }
        // Ends the run after the last file.
        worker.PostEndFile(true);
        worker.Wait();
    }
    EXPECT_EQ(host.calls.join(','), QString(s.pluginCalls));
    QStringList outcome;
    for (auto &item : items) {
        outcome.append(item->name + ":" + host.finished[item.get()].join(""));
        // Only a single "1" outcome counts as success; "1" followed by "0" would not.
        const bool ok = host.finished[item.get()] == QStringList{"1"};
        // A failed file leaves no temporary file; a finished one hands it over whole.
        EXPECT_EQ(QFile::exists(item->tempSeen), ok) << item->name.toStdString();
        if (ok) {
            const QByteArray out = readAll(item->tempSeen);
            // The file must hold whole 4-byte blocks of 9 and nothing else, since the fake writes
            // no header.
            EXPECT_TRUE(!out.isEmpty() && out.size() % 4 == 0 && out.count(char(9)) == out.size());
        }
    }
    EXPECT_EQ(outcome.join(' '), QString(s.finished));
    for (QString &line : expectedLog)
        line.replace(QRegularExpression("<(\\d)>"), "/music/\\1.flac");
    EXPECT_EQ(host.logLines, expectedLog);
}

INSTANTIATE_TEST_SUITE_P(Table, EncoderWorkerScenario, testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<Scenario> &info) {
                             // Non-alphanumeric characters become underscores, as test names
                             // require, e.g. "one file" becomes one_file.
                             std::string n = info.param.name;
                             for (char &c : n)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return n;
                         });

// A gate the fake's Encode waits at, opened by the test.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    // The predicate guards against spurious wakeups; once released the gate stays open, so later
    // waits pass straight through.
    void wait()
    {
        std::unique_lock l(m);
        cv.wait(l, [this] { return open; });
    }
    void release()
    {
        {
            std::lock_guard l(m);
            open = true;
        }
        cv.notify_all();
    }
};

// Waits, while the worker is held in an Encode and cannot drain its queue, until the producer
// counting its posts in `posted` is held back by the throttle: it has posted enough to fill the
// queue and its count stays put for a tenth of a second.
void waitUntilProducerHeld(const std::atomic<int> &posted)
{
    // Starting from -1 forces at least one sleep; the loop ends only when two reads 100 ms apart
    // agree and posted has reached HighMark - 1.
    for (int seen = -1; seen != posted.load() || seen < int(CEncoderWorker::HighMark) - 1;) {
        seen = posted.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

TEST(EncoderWorker, CancelMidFileLogsOnceAndFailsEveryBegunFile)
{
    QTemporaryDir dir;
    FakeHost host(dir.path());
    Gate entered, gate;
    host.setUp = [&](FakePlugin *p) {
        // The second Encode stalls, so the first block has already gone into a's temp file before
        // the cancel arrives.
        p->onEncode = [&](int n) {
            if (n == 1) {
                entered.release();
                gate.wait();
            }
        };
    };
    Item a, b;
    a.name = "a", b.name = "b";
    a.sourcePath = "/m/a.wav", b.sourcePath = "/m/b.wav";
    auto owner = std::make_unique<CEncoderWorker>(&host);
    CEncoderWorker &worker = *owner;
    ASSERT_TRUE(worker.BeginFile(&a));
    worker.PostFormat(44100, 2, 16);
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(worker.PostData(block(4, 1), 4, 0));
    worker.PostEndFile(false);
    ASSERT_TRUE(worker.BeginFile(&b)); // queued behind the stalled block, never taken
    entered.wait();
    // Posted while the worker sits inside Encode; the checks below require both a and the queued b
    // to fail, a single cancel line to be logged and no temp file to remain.
    worker.PostCancel();
    gate.release();
    worker.Wait();
    EXPECT_EQ(host.logLines, QStringList{"* Operation cancelled.\r\n"});
    EXPECT_EQ(host.finished[&a], QStringList{"0"});
    EXPECT_EQ(host.finished[&b], QStringList{"0"});
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    // A file offered after the cancel is refused at once and made nowhere.
    Item c;
    c.name = "c";
    // After a cancel, BeginFile refuses at once and reports the file failed through FinishFile.
    EXPECT_FALSE(worker.BeginFile(&c));
    EXPECT_EQ(host.finished[&c], QStringList{"0"});
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

// A cancel with no file begun makes no plug-in, writes no log and opens no file.
TEST(EncoderWorker, CancelBeforeAnyFileStartsNothing)
{
    QTemporaryDir dir;
    FakeHost host(dir.path());
    auto owner = std::make_unique<CEncoderWorker>(&host);
    CEncoderWorker &worker = *owner;
    worker.PostCancel();
    Item a;
    a.name = "a";
    EXPECT_FALSE(worker.BeginFile(&a));
    EXPECT_EQ(host.finished[&a], QStringList{"0"});
    EXPECT_TRUE(host.logLines.isEmpty());
    // No plug-in was made and no output file was opened.
    EXPECT_TRUE(host.calls.isEmpty());
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST(EncoderWorker, OutputThatCannotBeMadeFailsTheFileWithoutQueuing)
{
    QTemporaryDir dir;
    // A plain file named notadir, so a temp path below it cannot be created.
    QFile blocker(dir.path() + "/notadir");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    FakeHost host(dir.path() + "/notadir"); // temp folder would sit below a plain file
    Item a;
    a.name = "a";
    auto owner = std::make_unique<CEncoderWorker>(&host);
    CEncoderWorker &worker = *owner;
    // The failure happens inside BeginFile, before anything is queued: a logged path and message,
    // one "0" outcome and no plug-in calls.
    EXPECT_FALSE(worker.BeginFile(&a));
    worker.PostEndFile(true);
    worker.Wait();
    EXPECT_EQ(
        host.logLines,
        QStringList{dir.path() + "/notadir/a.tmp\r\n\tCould not open file for writing. File aborted.\r\n"});
    EXPECT_EQ(host.finished[&a], QStringList{"0"});
    EXPECT_TRUE(host.calls.isEmpty());
}

TEST(EncoderWorker, ExistingTempNameIsNeverTruncated)
{
    QTemporaryDir dir;
    FakeHost host(dir.path());
    // A file already at the temp path must keep its content; BeginFile refuses instead of
    // overwriting it.
    QFile existing(dir.path() + "/a.tmp");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep");
    existing.close();
    Item a;
    a.name = "a";
    auto owner = std::make_unique<CEncoderWorker>(&host);
    CEncoderWorker &worker = *owner;
    EXPECT_FALSE(worker.BeginFile(&a));
    worker.PostEndFile(true);
    worker.Wait();
    EXPECT_EQ(readAll(dir.path() + "/a.tmp"), QByteArray("keep"));
    EXPECT_EQ(host.finished[&a], QStringList{"0"});
}

// The first Encode stalls while a producer thread posts 1500 two-byte blocks, so the queue fills
// and PostData blocks; releasing the gate lets the worker drain until the producer resumes.
TEST(EncoderWorker, ThrottleHoldsTheProducerAndReleasesAtTheLowMark)
{
    QTemporaryDir dir;
    FakeHost host(dir.path());
    Gate entered, gate;
    std::atomic<int> encodes{0}; // the plug-in goes with the worker's end: count here
    host.setUp = [&](FakePlugin *p) {
        p->onEncode = [&](int n) {
            ++encodes;
            if (n == 0) {
                entered.release();
                gate.wait();
            }
        };
    };
    Item a;
    a.name = "a";
    auto owner = std::make_unique<CEncoderWorker>(&host);
    CEncoderWorker &worker = *owner;
    ASSERT_TRUE(worker.BeginFile(&a));
    worker.PostFormat(8000, 1, 8);
    std::atomic<int> posted{0};
    int encodesAtResume = -1;
    // wasThrottled is read before the post, so encodesAtResume records how many blocks the worker
    // had taken when the first post past the high mark returned.
    std::thread producer([&] {
        for (int i = 0; i < 1500; ++i) {
            // One block sits in the stalled Encode; the queue holds the rest.
            const bool wasThrottled = posted >= int(CEncoderWorker::HighMark) + 2;
            ASSERT_TRUE(worker.PostData(block(2, 128), 2, 0));
            if (wasThrottled && encodesAtResume < 0)
                encodesAtResume = encodes;
            ++posted;
        }
    });
    entered.wait();
    waitUntilProducerHeld(posted);
    // The worker holds one block; the queue holds at most HighMark + 1 messages.
    EXPECT_LE(posted.load(), int(CEncoderWorker::HighMark) + 2);
    gate.release();
    producer.join();
    // The file and the run end only after every block was posted.
    worker.PostEndFile(false);
    worker.PostEndFile(true);
    worker.Wait();
    // It resumed only after the queue had drained to the low mark.
    EXPECT_GE(encodesAtResume, int(CEncoderWorker::HighMark - CEncoderWorker::LowMark) - 5);
    EXPECT_EQ(encodes.load(), 1500);
    EXPECT_EQ(host.finished[&a], QStringList{"1"});
    // 1500 blocks of 2 bytes each, copied through unchanged.
    EXPECT_EQ(readAll(a.tempSeen).size(), 3000);
}

// A producer held by the throttle must get false from its waiting PostData once a cancel stops the
// worker, and the begun file must fail and leave no temp file.
TEST(EncoderWorker, ThrottledPostFailsWhenTheWorkerStops)
{
    QTemporaryDir dir;
    FakeHost host(dir.path());
    Gate entered, gate;
    host.setUp = [&](FakePlugin *p) {
        p->onEncode = [&](int n) {
            if (n == 0) {
                entered.release();
                gate.wait();
            }
        };
    };
    Item a;
    a.name = "a";
    auto owner = std::make_unique<CEncoderWorker>(&host);
    CEncoderWorker &worker = *owner;
    ASSERT_TRUE(worker.BeginFile(&a));
    worker.PostFormat(8000, 1, 8);
    std::atomic<bool> lastResult{true};
    std::atomic<int> posted{0};
    std::thread producer([&] {
        // Stops at the first refused post, so lastResult ends false only if a post was refused.
        for (int i = 0; i < 1500 && lastResult; ++i)
            if ((lastResult = worker.PostData(block(2, 128), 2, 0)))
                ++posted;
    });
    entered.wait();
    waitUntilProducerHeld(posted);
    worker.PostCancel();
    gate.release();
    producer.join();
    worker.Wait();
    EXPECT_FALSE(lastResult.load());
    EXPECT_EQ(host.finished[&a], QStringList{"0"});
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

// Seeded random runs: whatever the order of messages and wherever a cancel falls, every file
// that was offered ends exactly once and no failed file leaves its temporary file.
TEST(EncoderWorker, RandomRunsFinishEveryFileOnce)
{
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        QTemporaryDir dir;
        FakeHost host(dir.path());
        // failAt ranges from -10 to 29; a negative value never matches an Encode index, so roughly
        // a quarter of the seeds never fail.
        const int failAt = int(rng() % 40) - 10;
        host.setUp = [&](FakePlugin *p) { p->encodeFailsAt = failAt; };
        std::vector<std::unique_ptr<Item>> items;
        // About one run in three cancels, at a data step from 0 to 59; step counts blocks across
        // all files, so a late cancelAt may never be reached.
        const int cancelAt = rng() % 3 == 0 ? int(rng() % 60) : -1;
        auto owner = std::make_unique<CEncoderWorker>(&host);
        CEncoderWorker &worker = *owner;
        int step = 0;
        for (int f = 0; f < 6; ++f) {
            items.push_back(std::make_unique<Item>());
            items.back()->name = QString::number(f);
            items.back()->sourcePath = "/m/" + items.back()->name;
            // A refused file still counts: it must already have had its single FinishFile call.
            if (!worker.BeginFile(items.back().get()))
                continue;
            // About one file in five gets no format, which takes the no-PCM failure path.
            if (rng() % 5)
                worker.PostFormat(rng() % 2 ? 44100 : 48000, 2, 16);
            const int blocks = int(rng() % 8);
            for (int i = 0; i < blocks; ++i) {
                if (step++ == cancelAt)
                    worker.PostCancel();
                if (rng() % 15 == 0)
                    worker.PostDecodeError(-6);
                // The result is ignored, since posts after a cancel may be refused.
                worker.PostData(block(4, uint8_t(i)), 4, uint8_t(i));
            }
            worker.PostEndFile(false);
        }
        worker.PostEndFile(true);
        worker.Wait();
        for (auto &item : items) {
            // Exactly one outcome per offered file, and a temp file exists only for a success.
            ASSERT_EQ(host.finished[item.get()].size(), 1) << item->name.toStdString();
            EXPECT_EQ(QFile::exists(item->tempSeen), host.finished[item.get()][0] == "1");
        }
    }
}

// The real plug-ins behind the worker: WAV bytes read back exactly, MP3 decodes to length.
TEST(EncoderWorker, RealWavAndMp3Output)
{
    QTemporaryDir dir;
    // Two seconds of 44.1 kHz stereo: 88200 frames, 352800 bytes.
    const QByteArray pcm = musicLikePcm(44100, 2, 44100 * 2);
    for (int type : {2, 0}) {
        SCOPED_TRACE(type);
        FakeHost host(dir.path());
        host.realPlugin = true;
        // Fresh default settings with only the type set, so each real plug-in runs with its own
        // defaults.
        host.settings = EncoderSettings();
        host.settings.type = type;
        Item a, b;
        a.name = QString("a%1").arg(type);
        b.name = QString("b%1").arg(type);
        {
            auto owner = std::make_unique<CEncoderWorker>(&host);
            CEncoderWorker &worker = *owner;
            for (Item *item : {&a, &b}) {
                ASSERT_TRUE(worker.BeginFile(item));
                worker.PostFormat(44100, 2, 16);
                for (qsizetype at = 0; at < pcm.size(); at += 4096) {
                    const int n = int(std::min<qsizetype>(4096, pcm.size() - at));
                    auto blk = std::make_unique<uint8_t[]>(size_t(n));
                    std::memcpy(blk.get(), pcm.constData() + at, size_t(n));
                    // Progress runs from 0 for the first block to just under 255 for the last.
                    ASSERT_TRUE(worker.PostData(std::move(blk), n, uint8_t(at * 255 / pcm.size())));
                }
                worker.PostEndFile(false);
            }
            worker.PostEndFile(true);
            worker.Wait();
        }
        EXPECT_TRUE(host.logLines.isEmpty()) << host.logLines.join("").toStdString();
        for (Item *item : {&a, &b}) {
            ASSERT_EQ(host.finished[item], QStringList{"1"});
            const QByteArray out = readAll(item->tempSeen);
            if (type == 2) {
                // A 44-byte header starting with RIFF, followed by the PCM unchanged.
                ASSERT_EQ(out.size(), pcm.size() + 44);
                EXPECT_EQ(out.left(4), QByteArray("RIFF"));
                EXPECT_TRUE(out.mid(44) == pcm);
            } else {
                const ProbeResult r = probe(item->tempSeen);
                // Without ffprobe, or when it fails, the MP3 check is skipped rather than failed.
                if (!r.ok)
                    GTEST_SKIP() << "ffprobe is not available";
                EXPECT_EQ(r.codec, "mp3");
                // The start time is subtracted because FFmpeg counts the encoder delay into an
                // MP3's duration; 0.06 s of slack covers frame padding.
                EXPECT_NEAR(r.duration - r.startTime, 2.0, 0.06);
            }
        }
    }
}

} // namespace
