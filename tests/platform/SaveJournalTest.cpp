// The journal that keeps a save's writes in place together: what the next open makes of the
// journal a kill leaves at each point of a save, of one cut short, damaged or of another file, of
// a live save's; and a session that keeps its changes together, failing at any step.
#include "DiskFaults.h"
#include "SaveTestSupport.h"

#include "platform/SaveJournal.h"
#include "platform/SaveSession.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

void writeAt(const QString &path, qint64 pos, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(pos));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

struct stat statOf(const QString &path)
{
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    return st;
}

constexpr qint64 kFileSize = 256 * 1024;
const QByteArray kOld(kFileSize, 'o');

// Two regions far apart in a file of 'o's, the second across pages.
std::vector<SaveJournal::Region> regions()
{
    return {{100, QByteArray(10, 'o'), QByteArray(10, '1')},
            {200000, QByteArray(5000, 'o'), QByteArray(5000, '2')}};
}

QByteArray withRegions(QByteArray bytes)
{
    for (const SaveJournal::Region &r : regions())
        bytes.replace(r.pos, r.after.size(), r.after);
    return bytes;
}

// Leaves the journal of the regions for `path` on the disk, as a save killed right after making
// it does; its path.
QString leaveJournal(const QString &path)
{
    SaveJournal journal;
    const QByteArray native = QFile::encodeName(path);
    EXPECT_EQ(journal.begin(native, statOf(path), regions()), 0);
    return QFile::decodeName(SaveJournal::pathFor(native, statOf(path)));
}

} // namespace

TEST(SaveJournal, TheNextOpenFinishesAnInterruptedSaveAndDropsAJournalItCannotTrust)
{
    using Damage = std::function<void(const QString &file, const QString &journal)>;
    struct Case {
        const char *name;
        Damage damage; // what the kill and what came after it left
        SaveJournal::Recovery recovery;
        bool finished; // the file holds the new bytes; else it stays as the damage left it
    };
    // Cuts the journal to `keep` bytes (counted from its end when negative), as a kill while it
    // was written leaves it.
    const auto cut = [](qint64 keep) {
        return [keep](const QString &, const QString &journal) {
            const qint64 size = QFileInfo(journal).size();
            ASSERT_EQ(::truncate(QFile::encodeName(journal).constData(), keep < 0 ? size + keep : keep), 0);
        };
    };
    using R = SaveJournal::Recovery;
    const Case cases[] = {
        {"killed before the first region", [](const QString &, const QString &) {}, R::Finished, true},
        {"killed between the regions",
         [](const QString &file, const QString &) { writeAt(file, 100, regions()[0].after); }, R::Finished,
         true},
        {"killed within a region",
         [](const QString &file, const QString &) {
             writeAt(file, 100, regions()[0].after);
             writeAt(file, 200000, regions()[1].after.left(4096 - 200000 % 4096));
         },
         R::Finished, true},
        {"killed before the journal went",
         [](const QString &file, const QString &) { writeFile(file, withRegions(kOld)); }, R::Finished, true},
        {"journal without its checksum", cut(-4), R::Dropped, false},
        {"journal cut in a region", cut(5000), R::Dropped, false},
        {"journal cut in its header", cut(20), R::Dropped, false},
        {"journal with a byte changed",
         [](const QString &, const QString &journal) { writeAt(journal, 60, "x"); }, R::Dropped, false},
        {"journal of another file",
         [](const QString &file, const QString &journal) {
             const QString other = file + QStringLiteral(".other");
             writeFile(other, kOld);
             const QString theirs = leaveJournal(other);
             ASSERT_TRUE(QFile::remove(journal));
             ASSERT_TRUE(QFile::rename(theirs, journal));
         },
         R::Dropped, false},
        {"region changed by another program since",
         [](const QString &file, const QString &) {
             writeAt(file, 100, regions()[0].after);
             writeAt(file, 201000, "x");
         },
         R::Dropped, false},
        {"file grown by another program since",
         [](const QString &file, const QString &) {
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::Append));
             f.write("more");
         },
         R::Dropped, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FastTempDir dir;
        const QString path = dir.path(QStringLiteral("a.mka"));
        writeFile(path, kOld);
        const QString journal = leaveJournal(path);
        ASSERT_TRUE(QFile::exists(journal));
        // Hidden, and no leftover that a sweep may take.
        EXPECT_TRUE(QFileInfo(journal).fileName().startsWith(QLatin1Char('.')));
        EXPECT_FALSE(isSaveTempName(QFileInfo(journal).fileName()));
        ASSERT_NO_FATAL_FAILURE(c.damage(path, journal));
        const QByteArray left = bytesOf(path);
        const ino_t inode = statOf(path).st_ino;

        EXPECT_EQ(SaveJournal::recover(QFile::encodeName(path)), c.recovery);
        EXPECT_TRUE(bytesOf(path) == (c.finished ? withRegions(kOld) : left));
        EXPECT_EQ(statOf(path).st_ino, inode);
        EXPECT_FALSE(QFile::exists(journal));
        EXPECT_EQ(SaveJournal::recover(QFile::encodeName(path)), SaveJournal::Recovery::None);
    }
}

// Finishing an interrupted save may itself be cut short, at any of its steps: the journal stays
// until the file holds every region's new bytes, and the next open finishes it.
TEST(SaveJournal, ARecoveryCutShortIsFinishedByTheNext)
{
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        ASSERT_LT(n, 10) << "the recovery never got through";
        FastTempDir dir;
        const QString path = dir.path(QStringLiteral("a.mka"));
        writeFile(path, kOld);
        const QString journal = leaveJournal(path);
        DiskFaults::failCall(n, EIO);
        const SaveJournal::Recovery first = SaveJournal::recover(QFile::encodeName(path));
        const int calls = DiskFaults::calls();
        DiskFaults::failCall(0, 0);
        if (first == SaveJournal::Recovery::Failed) {
            EXPECT_TRUE(QFile::exists(journal));
            EXPECT_EQ(SaveJournal::recover(QFile::encodeName(path)), SaveJournal::Recovery::Finished);
        } else {
            EXPECT_EQ(first, SaveJournal::Recovery::Finished);
        }
        // A journal whose removal failed is finished again, harmlessly, and goes.
        if (QFile::exists(journal)) {
            EXPECT_EQ(SaveJournal::recover(QFile::encodeName(path)), SaveJournal::Recovery::Finished);
        }
        EXPECT_FALSE(QFile::exists(journal));
        EXPECT_TRUE(bytesOf(path) == withRegions(kOld));
        if (calls < n)
            break;
    }
}

// A journal holds the bytes to write into the file: one that another user made (in a folder others
// may write to) is never applied, nor removed.
TEST(SaveJournal, AJournalOfAnotherUserIsLeftAlone)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user takes root";
    FastTempDir dir;
    const QString path = dir.path(QStringLiteral("a.mka"));
    writeFile(path, kOld);
    const QString journal = leaveJournal(path);
    ASSERT_EQ(::chown(QFile::encodeName(journal).constData(), 65534, 65534), 0);
    EXPECT_EQ(SaveJournal::recover(QFile::encodeName(path)), SaveJournal::Recovery::None);
    EXPECT_TRUE(bytesOf(path) == kOld);
    EXPECT_TRUE(QFile::exists(journal));
}

TEST(SaveJournal, ALiveSavesJournalIsLeftAloneByRecoveryAndBySweeps)
{
    FastTempDir dir;
    const QString path = dir.path(QStringLiteral("a.mka"));
    writeFile(path, kOld);
    const QByteArray native = QFile::encodeName(path);
    const QString journal = QFile::decodeName(SaveJournal::pathFor(native, statOf(path)));
    {
        SaveJournal live;
        ASSERT_EQ(live.begin(native, statOf(path), regions()), 0);
        EXPECT_EQ(SaveJournal::recover(native), SaveJournal::Recovery::Busy);
        // A second save of the same file meanwhile cannot make a journal of its own.
        SaveJournal second;
        EXPECT_EQ(second.begin(native, statOf(path), regions()), EEXIST);
        EXPECT_TRUE(bytesOf(path) == kOld);
    }
    // The save was killed: its journal outlasts the first save into the folder, which sweeps the
    // leftovers of killed saves, and a save of the file finishes it first.
    const QString other = dir.path(QStringLiteral("b.bin"));
    writeFile(other, "b");
    {
        SaveSession session;
        ASSERT_EQ(session.open(QFile::encodeName(other)), SaveSession::Opened::Yes);
        session.write(0, "c", 1);
        QString why;
        ASSERT_TRUE(session.commit(&why)) << qPrintable(why);
    }
    ASSERT_TRUE(QFile::exists(journal));
    SaveSession session;
    ASSERT_EQ(session.open(native), SaveSession::Opened::Yes);
    ASSERT_TRUE(session.finishInterrupted());
    EXPECT_FALSE(QFile::exists(journal));
    QByteArray read(10, '\0');
    EXPECT_EQ(session.read(100, read.data(), read.size()), 10);
    EXPECT_EQ(read, regions()[0].after);
    session.abort();
    EXPECT_TRUE(bytesOf(path) == withRegions(kOld));
    EXPECT_TRUE(leftoverTemps(dir.path()).isEmpty());
}

namespace {

// Saves the bytes "first" at 10 and 2000 'L's 3000 bytes before the end of the file, kept
// together, the `failAt`-th step on the disk failing with `error`; whether it saved.
bool saveTwoRegions(const QString &path, int failAt, int error, QString *why)
{
    SaveSession session;
    EXPECT_EQ(session.open(QFile::encodeName(path)), SaveSession::Opened::Yes);
    session.keepTogether();
    session.write(10, "first", 5);
    session.write(session.length() - 3000, QByteArray(2000, 'L').constData(), 2000);
    DiskFaults::failCall(failAt, error);
    const bool saved = session.commit(why);
    DiskFaults::failCall(0, 0);
    return saved;
}

QByteArray withTwoRegions(QByteArray bytes)
{
    bytes.replace(10, 5, "first");
    bytes.replace(bytes.size() - 3000, 2000, QByteArray(2000, 'L'));
    return bytes;
}

// A file of `size` bytes, all but its first page a hole.
void makeFile(const QString &path, qint64 size)
{
    writeFile(path, QByteArray(4096, 'h'));
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), size), 0);
}

} // namespace

// Changes kept together are written in place, the file never copied; a failure at any step of
// the save leaves the file as it was, and what is left on the disk makes the next open see the
// old file or the new one.
TEST(SaveJournal, ChangesKeptTogetherFailingAtAnyStepLeaveTheOldFileOrTheNewOne)
{
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        ASSERT_LT(n, 30) << "the save never got through";
        FastTempDir dir;
        const QString path = dir.path(QStringLiteral("a.mka"));
        ASSERT_NO_FATAL_FAILURE(makeFile(path, kFileSize));
        const QByteArray old = bytesOf(path);
        const ino_t inode = statOf(path).st_ino;
        QString why;
        const bool saved = saveTwoRegions(path, n, EIO, &why);
        const int calls = DiskFaults::calls();
        // The next open, as the program makes it, finishes or drops what the save left.
        SaveJournal::recover(QFile::encodeName(path));
        EXPECT_TRUE(leftoverTemps(dir.path()).isEmpty());
        EXPECT_EQ(statOf(path).st_ino, inode) << "changes that fit in place made a new file";
        const QByteArray now = bytesOf(path);
        if (!saved) {
            EXPECT_TRUE(now == old) << qPrintable(why);
            continue;
        }
        EXPECT_TRUE(now == withTwoRegions(old));
        if (calls < n)
            break;
    }
}

// A folder that refuses the journal, or a disk too full for it, gets one write over the span of
// changes close together, and a refusal, the file as it was, for changes too far apart to hold in
// memory between them.
TEST(SaveJournal, AFolderThatRefusesTheJournalGetsOneWriteOrARefusal)
{
    struct Case {
        qint64 size;
        int error; // of the journal's first write
        bool saves;
    };
    const Case cases[] = {{kFileSize, EACCES, true},
                          {kFileSize, ENOSPC, true},
                          {(16 << 20) + 8192, EACCES, false},
                          {(16 << 20) + 8192, ENOSPC, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " " << c.error);
        FastTempDir dir;
        const QString path = dir.path(QStringLiteral("a.mka"));
        ASSERT_NO_FATAL_FAILURE(makeFile(path, c.size));
        const QByteArray old = bytesOf(path);
        QString why;
        EXPECT_EQ(saveTwoRegions(path, 1, c.error, &why), c.saves) << qPrintable(why);
        EXPECT_TRUE(bytesOf(path) == (c.saves ? withTwoRegions(old) : old));
        if (!c.saves) {
            EXPECT_TRUE(why.contains(QLatin1String("journal"))) << qPrintable(why);
        }
        EXPECT_TRUE(leftoverTemps(dir.path()).isEmpty());
    }
}
