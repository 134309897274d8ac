// What the window asks of a media file (its state icons and colours, feature letters, tooltip,
// read problem, picture place and note, which values it refuses, an edit) is answered while a
// save of the file is under way and holds its back-end, and is what the file answered before.
// A save into a large file holds its back-end for seconds; the window's thread must not wait.
#include "DiskFaults.h"
#include "OperationFakes.h"
#include "TagTestSupport.h"
#include "TempDir.h"
#include "fields/Fields.h"
#include "platform/FaultPlans.h"
#include "platform/threads/HandOff.h"
#include "platform/threads/JobPool.h"

#include <QFileInfo>
#include <QThreadPool>

#include <taglib/tpropertymap.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace {

// Everything the window reads of a file, as text, so that one comparison tells what differs.
QStringList windowFacts(const CMediaFile &file)
{
    QStringList facts;
    facts << QStringLiteral("kind %1").arg(file.GetTagType());
    for (int column : {0, int(FieldTitle), int(FieldArtist), int(FieldFileName)})
        facts << QStringLiteral("icon %1: %2").arg(column).arg(file.GetIconIndex(column));
    for (int row = 1; row < kFieldCount; ++row) {
        facts << QStringLiteral("colour %1: %2").arg(row).arg(file.GetFieldColor(row));
        facts << QStringLiteral("refusal %1: %2").arg(row).arg(file.FieldRefusal(row));
        facts << QStringLiteral("known %1: %2").arg(row).arg(file.IsFieldKnown(row));
    }
    facts << QStringLiteral("features ") + file.GetFeaturesText();
    facts << QStringLiteral("tooltip ") + file.GetTooltipText();
    facts << QStringLiteral("problem ") + file.ReadProblem();
    facts << QStringLiteral("picture refusal ") + file.PictureRefusal();
    facts << QStringLiteral("picture note ") + file.PictureNote();
    facts << QStringLiteral("title ") + file.GetField(FieldTitle);
    return facts;
}

// Where a held save stops: at its first disk step, or after its end, when it has told the window
// what the file now refuses and not yet let go of the file's back-end.
enum class Moment { FirstDiskStep, BeforeRelease };

// A save on a thread of its own that stops at the moment given, holding the file's back-end, until
// released.
class HeldSave {
public:
    explicit HeldSave(CMediaFile *file, Moment moment = Moment::FirstDiskStep)
        : m_thread([this, file, moment] {
            const auto hold = [this] {
                std::unique_lock lock(m_mutex);
                m_held = true;
                m_changed.notify_all();
                m_changed.wait(lock, [this] { return m_released; });
            };
            if (moment == Moment::FirstDiskStep)
                DiskFaults::runAtCall(1, hold);
            else
                t_saveEndPlan.beforeRelease = hold;
            m_saved = file->SaveChanges(true);
            DiskFaults::failCall(0, 0);
            t_saveEndPlan.beforeRelease = nullptr;
        })
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return m_held; });
    }
    ~HeldSave() { release(); }
    bool held() const { return m_held; }
    bool release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        return m_saved;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_released = false;
    bool m_saved = false;
    std::thread m_thread;
};

int originalReleaseTimeRow()
{
    for (int row = 1; row < kFieldCount; ++row) {
        if (QLatin1String(g_Fields[row].Name) == QLatin1String("Original Release Time"))
            return row;
    }
    ADD_FAILURE() << "no row Original Release Time";
    return FieldTitle;
}

} // namespace

TEST(WindowReads, AreAnsweredWhileASaveHoldsTheFile)
{
    struct Case {
        const char *fixture;
        const char *writer = nullptr; // how tag_corpus.py tags it first; null: as it is
    };
    // An ID3v2 file, a Xiph one (rows without a Vorbis key are refused) and an MP4 one (stream
    // details in the tooltip); then an MP3 whose ID3v2.4 tag stays ID3v2.4, after the ID3v2.3
    // one: the same back-end, which takes rows the other refuses (Mood, ...).
    const Case cases[] = {{"tagged.mp3"}, {"tagged.flac"}, {"tagged.m4a"}, {"tone.mp3", "id3v24"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " " + (c.writer ? c.writer : ""));
        Upstairs up;
        TempDir dir;
        const QString path = dir.copyFixture(QString::fromLatin1(c.fixture));
        if (c.writer)
            corpusScript({QStringLiteral("write"), QString::fromLatin1(c.writer), path});
        CMediaFile *file = openRead(path);
        ASSERT_TRUE(file->HasFlag(CMediaFile::FlagRead));
        ASSERT_TRUE(file->SetField(FieldTitle, QStringLiteral("Saved while read")));
        const QStringList before = windowFacts(*file);

        HeldSave save(file);
        ASSERT_TRUE(save.held()) << "the save never reached the disk";
        // As the window asks; a read that waits for the save is given ten seconds, then the
        // save goes on so that the test ends.
        auto asked = std::async(std::launch::async, [file] {
            QStringList facts = windowFacts(*file);
            facts << QStringLiteral("edit %1").arg(file->SetField(FieldArtist, QStringLiteral("Edited meanwhile")));
            return facts;
        });
        const bool answered = asked.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        EXPECT_TRUE(answered) << "the window's reads waited for the save";
        EXPECT_TRUE(save.release());
        const QStringList during = asked.get();
        QStringList differing;
        for (qsizetype i = 0; i < before.size(); ++i)
            if (during.value(i) != before[i])
                differing << QStringLiteral("%1, during the save: %2").arg(before[i], during.value(i));
        EXPECT_TRUE(differing.isEmpty()) << "the window read otherwise while the save held the file: "
                                         << qPrintable(differing.join(QLatin1String("; ")));
        EXPECT_EQ(during.last(), QStringLiteral("edit 1")) << "an edit during the save was refused";
        EXPECT_EQ(titleOnDisk(path), QStringLiteral("Saved while read"));
        EXPECT_TRUE(file->IsFieldChanged(FieldArtist)) << "the edit made during the save is kept for the next";
        forget(file);
    }
}

// A value the file's tag cannot hold as typed, entered while a save of that file holds its
// back-end, is refused at entry with its reason (or taken as the tag keeps it, and said so), as
// at any other time; the window does not wait for the save to tell. Also in the moment after the
// save's end, before it lets go of the back-end, when what the file refuses is told anew; and
// where the save changes what the file holds a value as, a value typed while it ran is checked
// again at its end, not refused by the next save.
TEST(WindowReads, AValueTheFileCannotHoldIsRefusedAtEntryWhileASaveHoldsTheFile)
{
    struct Case {
        const char *fixture;
        int row;
        QString typed;
        const char *reason; // a text of what is said
        QString shown = {}; // taken as the tag keeps it: what the window shows; empty: refused
    };
    const Case cases[] = {
        {"tagged.m4a", FieldTrack, QStringLiteral("abc"), "MP4 tag holds the track"},
        {"tagged.m4a", originalReleaseTimeRow(), QStringLiteral("1999-04-05"), "MP4 tag has no item"},
        {"tone.mod", FieldTitle, QStringLiteral("A Title Longer Than Its Header"), "20 Latin-1 characters"},
        {"tone.s3m", FieldComment, QStringLiteral("Two\nlines"), "1 sample name"},
        {"tagged.mp3", originalReleaseTimeRow(), QStringLiteral("2001-02-03"), "ID3v2.3",
         QStringLiteral("2001")},
        // An ID3v2.4 tag that loses nothing as ID3v2.3, which the save then writes: a date typed
        // before the save's end is checked again at its end, as the tag it left holds it.
        {"rich-date.mp3", originalReleaseTimeRow(), QStringLiteral("2001-02-03"), "ID3v2.3",
         QStringLiteral("2001")},
    };
    for (const Moment moment : {Moment::FirstDiskStep, Moment::BeforeRelease})
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(moment == Moment::FirstDiskStep ? "at the first disk step, " : "before the release, ") +
                     c.fixture + ", " + qPrintable(c.typed));
        Upstairs up;
        TempDir dir;
        const QString path = dir.copyFixture(QString::fromLatin1(c.fixture));
        CMediaFile *file = openRead(path);
        ASSERT_TRUE(file->HasFlag(CMediaFile::FlagRead));
        const QString old = file->GetField(c.row);
        ASSERT_TRUE(file->SetField(c.row == FieldTitle ? FieldComment : FieldTitle, QStringLiteral("Saved")));

        HeldSave save(file, moment);
        ASSERT_TRUE(save.held()) << "the save never reached the disk";
        auto typed = std::async(std::launch::async, [&] { return file->SetField(c.row, c.typed); });
        const bool answered = typed.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        EXPECT_TRUE(answered) << "the entry waited for the save";
        EXPECT_TRUE(save.release());
        const std::vector<QString> said = up.errors.unkept();
        EXPECT_EQ(typed.get(), !c.shown.isEmpty());
        EXPECT_EQ(file->GetField(c.row), c.shown.isEmpty() ? old : c.shown);
        EXPECT_EQ(said.size(), 1u) << "nothing was said at entry or at the save's end";
        if (!said.empty()) {
            EXPECT_TRUE(said.front().contains(QFileInfo(path).fileName()) &&
                        said.front().contains(QString::fromLatin1(c.reason)))
                << qPrintable(said.front());
        }
        EXPECT_TRUE(file->SaveChanges(true)) << "the next save refused what the window shows: "
                                             << qPrintable(file->SaveProblem());
        forget(file);
    }
}

// Lyrics, which the window has not read (no list column reads them), typed twice while a save
// holds the file: each is taken at once and shown, without waiting for the save; once the save
// lets go the last one is an edit against the lyrics the file held, and the next save writes it.
TEST(WindowReads, AValueOfARowNotReadYetIsTakenAtOnceWhileASaveHoldsTheFile)
{
    const auto lyricsOnDisk = [](const QString &path) {
        TagLib::FileRef ref(QFile::encodeName(path).constData());
        if (ref.isNull() || !ref.file())
            return QStringLiteral("<unreadable>");
        return QString::fromStdWString(ref.file()->properties()["LYRICS"].toString().toWString());
    };
    for (const char *fixture : {"tagged.mp3", "tagged.flac"}) {
        SCOPED_TRACE(fixture);
        Upstairs up;
        TempDir dir;
        const QString path = dir.copyFixture(QString::fromLatin1(fixture));
        const QString before = lyricsOnDisk(path);
        CMediaFile *file = openRead(path);
        ASSERT_TRUE(file->HasFlag(CMediaFile::FlagRead));
        ASSERT_FALSE(file->IsFieldKnown(FieldLyrics)) << "the lyrics were read with the file";
        ASSERT_TRUE(file->SetField(FieldTitle, QStringLiteral("Saved while typed")));

        HeldSave save(file);
        ASSERT_TRUE(save.held()) << "the save never reached the disk";
        auto typed = std::async(std::launch::async, [file] {
            const bool first = file->SetField(FieldLyrics, QStringLiteral("First words"));
            const bool second = file->SetField(FieldLyrics, QStringLiteral("Typed while saved"));
            return QStringLiteral("%1 %2 %3").arg(first).arg(second).arg(file->GetField(FieldLyrics));
        });
        const bool answered = typed.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        EXPECT_TRUE(answered) << "the entry waited for the save";
        EXPECT_TRUE(save.release());
        EXPECT_EQ(typed.get(), QStringLiteral("1 1 Typed while saved")) << "the typed lyrics were not shown at once";
        EXPECT_EQ(titleOnDisk(path), QStringLiteral("Saved while typed"));
        for (int i = 0; i < 1000 && !file->IsFieldChanged(FieldLyrics); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(file->IsFieldChanged(FieldLyrics)) << "the lyrics typed during the save are no edit after it";
        EXPECT_EQ(file->GetField(FieldLyrics), QStringLiteral("Typed while saved"));
        QString original;
        EXPECT_TRUE(file->GetOriginalValue(FieldLyrics, original));
        EXPECT_EQ(original, before) << "the edit's original is not what the file held";
        EXPECT_TRUE(file->SaveChanges(true)) << qPrintable(file->SaveProblem());
        EXPECT_EQ(lyricsOnDisk(path), QStringLiteral("Typed while saved"));
        forget(file);
    }
}

// A value kept aside while a save held the file, then a save asked for by the one who set it (a
// preset's step sets a value, then saves): that save writes the value, also before the worker that
// makes it an edit has had its turn; the worker then finds nothing left to do.
TEST(WindowReads, ASaveAskedForAfterAValueWasKeptAsideWritesIt)
{
    Upstairs up;
    TempDir dir;
    const QString path = dir.copyFixture(QStringLiteral("tagged.mp3"));
    CMediaFile *file = openRead(path);
    ASSERT_FALSE(file->IsFieldKnown(FieldLyrics)) << "the lyrics were read with the file";
    ASSERT_TRUE(file->SetField(FieldTitle, QStringLiteral("Saved while typed")));
    HeldSave save(file);
    ASSERT_TRUE(save.held()) << "the save never reached the disk";
    // Every worker of the pool busy: the job that makes the kept value an edit waits for its turn.
    std::promise<void> go;
    const std::shared_future<void> gate = go.get_future().share();
    QThreadPool *pool = platform::jobPool();
    for (int i = 0; i < pool->maxThreadCount(); ++i)
        pool->start(platform::handOff([gate] { gate.wait(); }));
    EXPECT_TRUE(file->SetField(FieldLyrics, QStringLiteral("Typed while saved")));
    EXPECT_TRUE(save.release());
    EXPECT_TRUE(file->SaveChanges(true)) << qPrintable(file->SaveProblem());
    TagLib::FileRef ref(QFile::encodeName(path).constData());
    const QString onDisk = ref.isNull() || !ref.file()
                               ? QStringLiteral("<unreadable>")
                               : QString::fromStdWString(ref.file()->properties()["LYRICS"].toString().toWString());
    go.set_value();
    EXPECT_TRUE(pool->waitForDone(30000));
    EXPECT_EQ(onDisk, QStringLiteral("Typed while saved")) << "the save left out the value kept aside";
    EXPECT_EQ(titleOnDisk(path), QStringLiteral("Saved while typed"));
    EXPECT_FALSE(file->IsFieldChanged(FieldLyrics)) << "the saved value became an edit again";
    EXPECT_EQ(file->GetField(FieldLyrics), QStringLiteral("Typed while saved"));
    forget(file);
}
