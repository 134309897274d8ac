// The journal that keeps a save's writes in place together: what the next open makes of the
// journal a kill leaves at each point of a save, of one cut short, damaged or of another file, of
// a live save's; and a session that keeps its changes together, failing at any step.
#include "DiskFaults.h"
#include "FilePlaces.h"
#include "SaveTestSupport.h"

#include "platform/files/Paths.h"
#include "platform/save/SaveJournal.h"
#include "platform/save/SaveSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtEndian>

#include <QDirIterator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <zlib.h>

namespace {

void writeAt(const QString &path, qint64 pos, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(pos));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

struct stat journalStatOf(const QString &path)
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

// Leaves the journal of `noted` for `path` on the disk, as a save killed right after making it
// does; its path.
QString leaveJournal(const QString &path, const std::vector<SaveJournal::Region> &noted = regions())
{
    SaveJournal journal;
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(journal.begin(native, fd, noted), 0);
    ::close(fd);
    return QFile::decodeName(journal.path());
}

// The names in the journals' folder, which the suite's tests share when they run in one process:
// a test that means to leave a journal of its own (one whose file is gone, another user's) leaves it
// there for the program's own rules to clear, days later.
QStringList journalNames()
{
    return QDir(platform::settingsFolder() + QStringLiteral("journals"))
        .entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Copies `bytes` over the file as cp does: the same inode, written anew from its start.
void copyOver(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

void appendTo(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    ASSERT_EQ(file.write(bytes), bytes.size());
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
         [](const QString &file, const QString &) { appendTo(file, "more"); }, R::Dropped, false},
        // The save was cut short while another program added to the file: the regions are finished
        // and the added bytes kept.
        {"killed between the regions, the file grown meanwhile",
         [](const QString &file, const QString &) {
             writeAt(file, 100, regions()[0].after);
             appendTo(file, "more");
         },
         R::Finished, true},
        // A backup put back over the half-saved file, by cp (the same inode), is the user's file.
        {"a backup copied back over it",
         [](const QString &file, const QString &) {
             writeAt(file, 100, regions()[0].after);
             copyOver(file, kOld);
         },
         R::Dropped, false},
        {"a backup copied back over it with its times",
         [](const QString &file, const QString &) {
             const struct stat before = journalStatOf(file);
             writeAt(file, 100, regions()[0].after);
             copyOver(file, kOld);
             const struct timespec times[2] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
         },
         R::Dropped, false},
        {"killed before the first region, the file written again since",
         [](const QString &file, const QString &) { copyOver(file, kOld); }, R::Dropped, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FastTempDir dir;
        const QString path = dir.path(QStringLiteral("a.mka"));
        writeFile(path, kOld);
        const QString journal = leaveJournal(path);
        ASSERT_TRUE(QFile::exists(journal));
        // Nothing of ours beside the file; the journal says whose it is.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("a.mka")});
        EXPECT_TRUE(QFileInfo(journal).fileName().endsWith(QLatin1String("-a.mka")));
        ASSERT_NO_FATAL_FAILURE(c.damage(path, journal));
        const QByteArray left = bytesOf(path);
        const ino_t inode = journalStatOf(path).st_ino;

        EXPECT_EQ(SaveJournal::recover(QFile::encodeName(path)), c.recovery);
        EXPECT_TRUE(bytesOf(path) == (c.finished ? withRegions(left) : left));
        EXPECT_EQ(journalStatOf(path).st_ino, inode);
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

// A file removed after its save was cut short, and put back as a new file under its name (a
// backup restored with cp or mv), is another file: the save's bytes never go into it.
TEST(SaveJournal, AFileRemovedAndMadeAgainSinceIsLeftAsItIs)
{
    FastTempDir dir;
    const QString path = dir.path(QStringLiteral("a.mka"));
    writeFile(path, kOld);
    const QString journal = leaveJournal(path);
    writeAt(path, 100, regions()[0].after); // killed between the regions
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(SaveJournal::recover(QFile::encodeName(path)), SaveJournal::Recovery::None);
    writeFile(path, withRegions(kOld).left(100) + kOld.mid(100));
    EXPECT_NE(SaveJournal::recover(QFile::encodeName(path)), SaveJournal::Recovery::Finished);
    EXPECT_TRUE(bytesOf(path) == withRegions(kOld).left(100) + kOld.mid(100));
    EXPECT_EQ(SaveJournal::recover(QFile::encodeName(path)), SaveJournal::Recovery::None);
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
    QString journal;
    {
        const int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC);
        SaveJournal live;
        ASSERT_EQ(live.begin(native, fd, regions()), 0);
        journal = QFile::decodeName(live.path());
        EXPECT_EQ(SaveJournal::recover(native), SaveJournal::Recovery::Busy);
        // A second save of the same file meanwhile cannot make a journal of its own, by that name
        // or another.
        SaveJournal second;
        EXPECT_EQ(second.begin(native, fd, regions()), EBUSY);
        const QString link = dir.path(QStringLiteral("linked.mka"));
        ASSERT_TRUE(QFile::link(path, link)); // a symbolic link: the file itself stays untouched
        SaveJournal third;
        EXPECT_EQ(third.begin(QFile::encodeName(link), fd, regions()), EBUSY);
        ::close(fd);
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
        const ino_t inode = journalStatOf(path).st_ino;
        QString why;
        const bool saved = saveTwoRegions(path, n, EIO, &why);
        const int calls = DiskFaults::calls();
        // The next open, as the program makes it, finishes or drops what the save left.
        SaveJournal::recover(QFile::encodeName(path));
        EXPECT_TRUE(leftoverTemps(dir.path()).isEmpty());
        EXPECT_EQ(journalStatOf(path).st_ino, inode) << "changes that fit in place made a new file";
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

namespace {

// A save that changes bytes twice, as one that makes an old element Void space where its new one
// is then written: the step ('v') at 100, a change between (the title, '2') far from it, then the
// new bytes ('1') over the step and past it.
const QByteArray kStep(10, 'v');
const QByteArray kBetween(5000, '2');
const QByteArray kOver(30, '1');

std::vector<SaveJournal::Region> steppedRegions()
{
    return {{100, kOld.mid(100, kStep.size()), kStep, 0, quint8(SaveSession::Pass::Unlink), true},
            {200000, kOld.mid(200000, kBetween.size()), kBetween, 0, quint8(SaveSession::Pass::Between)},
            {100, kOld.mid(100, kOver.size()), kOver, 0, quint8(SaveSession::Pass::Point)}};
}

// The file as the save's passes leave it, in their order: old, the step down, the change between
// too, all down.
std::vector<QByteArray> steppedStates()
{
    QByteArray step = kOld;
    step.replace(100, kStep.size(), kStep);
    QByteArray between = step;
    between.replace(200000, kBetween.size(), kBetween);
    QByteArray all = between;
    all.replace(100, kOver.size(), kOver);
    return {kOld, step, between, all};
}

// Which of steppedStates() the file holds; -1 for none.
int steppedStateOf(const QByteArray &bytes)
{
    const std::vector<QByteArray> states = steppedStates();
    const auto found = std::find(states.begin(), states.end(), bytes);
    return found == states.end() ? -1 : int(found - states.begin());
}

} // namespace

// Bytes a save changes twice (a step on the way, then its new bytes over it) go down in the order
// of their passes, each flushed before the next: a program reading the file between two writes
// finds the old bytes, the step, the step with the change between, or all. A kill leaves them in
// any of those states, or a write cut short between two of them; the next open finishes the save
// from each, again in that order, and drops a journal whose bytes hold anything else.
TEST(SaveJournal, BytesChangedTwiceGoDownInTheirPassesOrderAndAreFinishedFromAnyState)
{
    const std::vector<QByteArray> states = steppedStates();
    std::vector<bool> met(states.size(), false);
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        ASSERT_LT(n, 30) << "the save never got through";
        FastTempDir dir;
        const QString path = dir.path(QStringLiteral("a.mka"));
        writeFile(path, kOld);
        SaveSession session;
        ASSERT_EQ(session.open(QFile::encodeName(path)), SaveSession::Opened::Yes);
        session.keepTogether();
        session.writeStep(100, kStep.constData(), kStep.size(), SaveSession::Pass::Unlink);
        session.write(200000, kBetween.constData(), kBetween.size(), SaveSession::Pass::Between);
        session.write(100, kOver.constData(), kOver.size());
        QByteArray seen;
        DiskFaults::runAtCall(n, [&] { seen = bytesOf(path); });
        QString why;
        ASSERT_TRUE(session.commit(&why)) << qPrintable(why);
        const int calls = DiskFaults::calls();
        DiskFaults::failCall(0, 0);
        EXPECT_TRUE(bytesOf(path) == states.back());
        if (calls < n)
            break;
        const int state = steppedStateOf(seen);
        EXPECT_GE(state, 0) << "a reader met bytes out of the passes' order";
        if (state >= 0)
            met[size_t(state)] = true;
    }
    EXPECT_EQ(met, std::vector<bool>(states.size(), true))
        << "the step, or the change between, never stood on the disk alone";

    using R = SaveJournal::Recovery;
    struct Case {
        const char *name;
        QByteArray left; // what the kill left of the file
        R recovery;
    };
    QByteArray cutOver = states[2];
    cutOver.replace(100, 5, kOver.left(5)); // the new bytes over the step, cut short
    QByteArray cutStep = kOld;
    cutStep.replace(100, 4, kStep.left(4));
    QByteArray foreign = states[1];
    foreign[105] = 'x';
    const Case cases[] = {
        {"killed before the step", states[0], R::Finished},
        {"killed within the step", cutStep, R::Finished},
        {"killed after the step", states[1], R::Finished},
        {"killed after the change between", states[2], R::Finished},
        {"killed within the new bytes over the step", cutOver, R::Finished},
        {"killed before the journal went", states[3], R::Finished},
        {"a byte under the step changed by another program", foreign, R::Dropped},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each gated step of the recovery in turn is where a reader looks.
        for (int n = 1;; ++n) {
            SCOPED_TRACE(n);
            ASSERT_LT(n, 20) << "the recovery never got through";
            FastTempDir dir;
            const QString path = dir.path(QStringLiteral("a.mka"));
            writeFile(path, kOld);
            const QString journal = leaveJournal(path, steppedRegions());
            if (c.left != kOld) // written, the file's times would say another program wrote it
                writeAt(path, 0, c.left);
            QByteArray seen;
            DiskFaults::runAtCall(n, [&] { seen = bytesOf(path); });
            EXPECT_EQ(SaveJournal::recover(QFile::encodeName(path)), c.recovery);
            const int calls = DiskFaults::calls();
            DiskFaults::failCall(0, 0);
            EXPECT_TRUE(bytesOf(path) == (c.recovery == R::Finished ? states.back() : c.left));
            EXPECT_FALSE(QFile::exists(journal));
            if (calls < n)
                break;
            // Past the first write the file holds one of the passes' states.
            if (seen != c.left) {
                EXPECT_GE(steppedStateOf(seen), 0) << "the recovery wrote out of the passes' order";
            }
        }
    }
}

// A folder that refuses the journal, or a disk too full for it, gets one write over the span of
// changes close together, and a refusal, the file as it was, for changes too far apart to hold in
// memory between them, or one change too large, each refusal saying which.
TEST(SaveJournal, AFolderThatRefusesTheJournalGetsOneWriteOrARefusal)
{
    enum class Change { TwoRegions, OneLargeWrite, OneLargeClear };
    struct Case {
        qint64 size;
        int error; // of the journal's first write
        Change change;
        const char *refusal; // part of the reason, "" when it saves
    };
    constexpr qint64 kLarge = 17 << 20;
    const Case cases[] = {{kFileSize, EACCES, Change::TwoRegions, ""},
                          {kFileSize, ENOSPC, Change::TwoRegions, ""},
                          {(16 << 20) + 8192, EACCES, Change::TwoRegions, "changes so far apart"},
                          {(16 << 20) + 8192, ENOSPC, Change::TwoRegions, "changes so far apart"},
                          {kLarge + 8192, ENOSPC, Change::OneLargeWrite, "a change of 17 MB in one place"},
                          {kLarge + 8192, ENOSPC, Change::OneLargeClear, "a change of 17 MB in one place"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " " << c.error << " " << int(c.change));
        FastTempDir dir;
        const QString path = dir.path(QStringLiteral("a.mka"));
        ASSERT_NO_FATAL_FAILURE(makeFile(path, c.size));
        const QByteArray old = bytesOf(path);
        QString why;
        bool saved = false;
        if (c.change == Change::TwoRegions) {
            saved = saveTwoRegions(path, 1, c.error, &why);
        } else {
            SaveSession session;
            ASSERT_EQ(session.open(QFile::encodeName(path)), SaveSession::Opened::Yes);
            session.keepTogether();
            if (c.change == Change::OneLargeWrite)
                session.write(1, QByteArray(kLarge, 'L').constData(), kLarge);
            else
                session.clear(1, kLarge);
            DiskFaults::failCall(1, c.error);
            saved = session.commit(&why);
            DiskFaults::failCall(0, 0);
        }
        EXPECT_EQ(saved, !*c.refusal) << qPrintable(why);
        EXPECT_TRUE(bytesOf(path) == (saved ? withTwoRegions(old) : old));
        if (*c.refusal) {
            EXPECT_TRUE(why.contains(QLatin1String("journal"))) << qPrintable(why);
            EXPECT_TRUE(why.contains(QLatin1String(c.refusal))) << qPrintable(why);
        }
        EXPECT_TRUE(leftoverTemps(dir.path()).isEmpty());
    }
}

// A half-saved file is finished by whatever path opens it next, and nothing of the save stays in
// the folder it was saved in.
TEST(SaveJournal, AnInterruptedSaveIsFinishedWhateverPathOpensTheFile)
{
    struct Case {
        const char *name;
        bool throughLink; // saved through a symbolic link in the other folder
        // From the file saved and the other folder: the path that opens it next.
        std::function<QString(const QString &file, const QString &other)> reopen;
    };
    const Case cases[] = {
        {"moved to another folder", false,
         [](const QString &file, const QString &other) {
             const QString moved = other + QStringLiteral("/moved.mka");
             EXPECT_TRUE(QFile::rename(file, moved));
             return moved;
         }},
        {"opened through a hard link elsewhere", false,
         [](const QString &file, const QString &other) {
             const QString link = other + QStringLiteral("/linked.mka");
             EXPECT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(link).constData()), 0);
             return link;
         }},
        {"saved through a symbolic link, opened by its real path", true,
         [](const QString &file, const QString &) { return file; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList before = journalNames();
        FastTempDir saved;
        FastTempDir other;
        const QString path = saved.path(QStringLiteral("a.mka"));
        writeFile(path, kOld);
        QString savedAs = path;
        if (c.throughLink) {
            savedAs = other.path(QStringLiteral("shown.mka"));
            ASSERT_TRUE(QFile::link(path, savedAs));
        }
        const QString journal = leaveJournal(savedAs);
        ASSERT_FALSE(journal.isEmpty());
        writeAt(path, 100, regions()[0].after); // killed between the regions
        const QString opened = c.reopen(path, other.path());

        EXPECT_EQ(SaveJournal::recover(QFile::encodeName(opened)), SaveJournal::Recovery::Finished);
        EXPECT_TRUE(bytesOf(opened) == withRegions(kOld));
        EXPECT_FALSE(QFile::exists(journal));
        // Nothing of this save is left among the journals either (those of other tests' files may
        // wait there, or be cleared meanwhile).
        for (const QString &name : journalNames()) {
            EXPECT_TRUE(before.contains(name)) << "left in the journals' folder: " << qPrintable(name);
        }
        // Nothing of ours is left in either folder.
        for (const QString &folder : {saved.path(), other.path()}) {
            EXPECT_TRUE(leftoverTemps(folder).isEmpty()) << qPrintable(folder);
        }
        if (!QFile::exists(path)) {
            EXPECT_TRUE(QDir().rmdir(saved.path())) << "the folder the file left cannot be removed";
        }
    }
}

// Another user's file named as our journals once were, beside the file, stands in no save's way;
// something standing at the journal's own name leaves changes close together to go as one write,
// and a refusal naming it for changes too far apart.
TEST(SaveJournal, AFileInTheJournalsWayIsNamedOrWrittenAround)
{
    {
        FastTempDir dir;
        const QString path = dir.path(QStringLiteral("a.mka"));
        ASSERT_NO_FATAL_FAILURE(makeFile(path, kFileSize));
        const struct stat st = journalStatOf(path);
        const QString foreign = dir.path(QStringLiteral(".plintor-tmp-journal-%1-%2")
                                             .arg(quint64(st.st_dev), 0, 16)
                                             .arg(quint64(st.st_ino), 0, 16));
        writeFile(foreign, "someone else's");
        const QByteArray old = bytesOf(path);
        QString why;
        EXPECT_TRUE(saveTwoRegions(path, 0, 0, &why)) << qPrintable(why);
        EXPECT_TRUE(bytesOf(path) == withTwoRegions(old));
        EXPECT_EQ(bytesOf(foreign), QByteArray("someone else's"));
    }
    struct Case {
        qint64 size;
        bool saves;
    };
    for (const Case &c : {Case{kFileSize, true}, Case{(16 << 20) + 8192, false}}) {
        SCOPED_TRACE(c.size);
        FastTempDir dir;
        const QString path = dir.path(QStringLiteral("a.mka"));
        ASSERT_NO_FATAL_FAILURE(makeFile(path, c.size));
        // A folder at the journal's name: the name a journal of the file takes.
        QString inTheWay;
        {
            const QByteArray native = QFile::encodeName(path);
            const int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC);
            SaveJournal probe;
            ASSERT_EQ(probe.begin(native, fd, regions()), 0);
            inTheWay = QFile::decodeName(probe.path());
            ASSERT_EQ(probe.end(), 0);
            ::close(fd);
        }
        ASSERT_TRUE(QDir().mkdir(inTheWay));
        const QByteArray old = bytesOf(path);
        QString why;
        EXPECT_EQ(saveTwoRegions(path, 0, 0, &why), c.saves) << qPrintable(why);
        EXPECT_TRUE(bytesOf(path) == (c.saves ? withTwoRegions(old) : old));
        if (!c.saves) {
            EXPECT_TRUE(why.contains(inTheWay)) << qPrintable(why);
        }
        EXPECT_TRUE(QFileInfo(inTheWay).isDir());
        ASSERT_TRUE(QDir().rmdir(inTheWay));
    }
}

// A journal of more regions than any save writes is none of ours: it is refused, and the file
// left alone.
TEST(SaveJournal, AJournalOfMoreRegionsThanASaveWritesIsRefused)
{
    FastTempDir dir;
    const QString path = dir.path(QStringLiteral("a.mka"));
    writeFile(path, kOld);
    std::vector<SaveJournal::Region> many;
    for (qint64 i = 0; i <= qint64(SaveJournal::kMaxRegions); ++i)
        many.push_back({i * 2, QByteArray(1, 'o'), QByteArray(1, 'x')});
    const QString journal = leaveJournal(path, many);
    ASSERT_TRUE(QFile::exists(journal));
    EXPECT_EQ(SaveJournal::recover(QFile::encodeName(path)), SaveJournal::Recovery::Dropped);
    EXPECT_TRUE(bytesOf(path) == kOld);
    EXPECT_FALSE(QFile::exists(journal));
}

namespace {

// Rewrites the journal as `change` has it, its checksum made right again: a journal no save of
// ours wrote, which passes every check of its form.
void craft(const QString &journal, const std::function<void(QByteArray &bytes, qint64 regionsAt)> &change)
{
    QByteArray bytes = bytesOf(journal);
    ASSERT_GT(bytes.size(), 100);
    const auto number = [&bytes](qint64 at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
    // The header, then the file's path, its file system's key and its mount point.
    const qint64 regionsAt = 96 + qint64(number(84)) + number(88) + number(92);
    bytes.chop(4);
    change(bytes, regionsAt);
    const quint32 sum = quint32(::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(bytes.constData()),
                                        uInt(bytes.size())));
    char sumBytes[4];
    qToLittleEndian(sum, sumBytes);
    bytes.append(sumBytes, 4);
    writeFile(journal, bytes);
}

void putAt(QByteArray &bytes, qint64 at, qint64 value)
{
    char field[8];
    qToLittleEndian(value, field);
    bytes.replace(at, 8, field, 8);
}

} // namespace

// Journals the program never writes, made to pass the checks of their form: each is refused, and
// the file left as it is.
TEST(SaveJournal, ACraftedJournalIsRefused)
{
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    struct Case {
        const char *name;
        std::vector<SaveJournal::Region> noted;
        std::function<void(QByteArray &, qint64)> change;
        bool restored; // a backup copied back over the file (old bytes everywhere) since
    };
    const Case cases[] = {
        // Two cleared regions whose lengths overflow a signed sum, in a file said to be as long as
        // they need.
        {"lengths that overflow their sum",
         {{0, {}, {}, 4096, 3}, {8192, {}, {}, 4096, 3}},
         [](QByteArray &bytes, qint64 regionsAt) {
             putAt(bytes, 16, kMax); // the file's length
             const qint64 second = regionsAt + 24 + 4; // past the first region and its sum
             putAt(bytes, second, 0);
             putAt(bytes, second + 8, kMax - 100);
         },
         false},
        // A region whose new bytes are its old ones passes for written; the file copied back from a
        // backup then takes the other region's new bytes.
        {"a region whose new bytes are its old ones",
         {{100, QByteArray(10, 'o'), QByteArray(10, 'o')},
          {200000, QByteArray(5000, 'o'), QByteArray(5000, '2')}},
         {},
         true},
        // Steps a save never writes: bytes left out of every later region would keep the step's
        // bytes for good, and bytes changed three times or back are no save's order.
        {"a step that the later regions do not cover whole",
         {{100, QByteArray(10, 'o'), QByteArray(10, 'v'), 0, quint8(SaveSession::Pass::Unlink), true},
          {100, QByteArray(5, 'o'), QByteArray(5, '1')}},
         {},
         false},
        {"a step under a region of an earlier pass",
         {{100, QByteArray(10, 'o'), QByteArray(10, 'v'), 0, quint8(SaveSession::Pass::Point), true},
          {100, QByteArray(10, 'o'), QByteArray(10, '1'), 0, quint8(SaveSession::Pass::Unlink)}},
         {},
         false},
        {"two steps over the same bytes",
         {{100, QByteArray(10, 'o'), QByteArray(10, 'v'), 0, quint8(SaveSession::Pass::Unlink), true},
          {105, QByteArray(10, 'o'), QByteArray(10, 'w'), 0, quint8(SaveSession::Pass::Between), true},
          {100, QByteArray(20, 'o'), QByteArray(20, '1')}},
         {},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FastTempDir dir;
        const QString path = dir.path(QStringLiteral("a.mka"));
        writeFile(path, kOld);
        const QString journal = leaveJournal(path, c.noted);
        ASSERT_TRUE(QFile::exists(journal));
        if (c.change) {
            ASSERT_NO_FATAL_FAILURE(craft(journal, c.change));
        }
        if (c.restored)
            copyOver(path, kOld);
        EXPECT_EQ(SaveJournal::recover(QFile::encodeName(path)), SaveJournal::Recovery::Dropped);
        EXPECT_TRUE(bytesOf(path) == kOld) << "a crafted journal was applied";
        EXPECT_FALSE(QFile::exists(journal));
    }
}

// The journal finds its file on the disk it was written for, and only there. The save was killed
// between its regions on a disk seen as UUID "disk-a", device 0x801, mounted at the first folder;
// the file opened next is that file on the same disk attached again as another device, a clone of
// the disk (a backup made before the save: old bytes, the same inode and birth) mounted at another
// folder, or a file of the same inode on another disk.
TEST(SaveJournal, AJournalIsAppliedOnlyToItsFileOnTheDiskItWasWrittenFor)
{
    using R = SaveJournal::Recovery;
    struct Case {
        const char *name;
        bool copy;        // the file opened is an old copy in the second folder, else the file saved
        quint64 device;   // as the file opened is told
        const char *uuid; // of its file system
        bool atSecond;    // mounted at the second folder, else at the first
        R recovery;
    };
    const Case cases[] = {
        {"the disk attached again as another device", false, 0x811, "disk-a", false, R::Finished},
        {"the same disk through another device at another place", false, 0x811, "disk-a", true, R::Elsewhere},
        {"a clone of the disk mounted at another place", true, 0x821, "disk-a", true, R::Elsewhere},
        {"a file of the same inode on another disk", true, 0x831, "disk-b", true, R::None},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FilePlaces::Reset reset;
        FastTempDir first;
        FastTempDir second;
        const QString path = first.path(QStringLiteral("a.mka"));
        writeFile(path, kOld);
        const auto born = FilePlaces::bornOf(path);
        ASSERT_NO_FATAL_FAILURE(FilePlaces::set(path, {0x801, 7, "disk-a", first.path(), born}));
        const QString journal = leaveJournal(path);
        writeAt(path, 100, regions()[0].after); // killed between the regions
        const QByteArray halfSaved = bytesOf(path);
        QString opened = path;
        if (c.copy) {
            opened = second.path(QStringLiteral("a.mka"));
            writeFile(opened, kOld);
        }
        ASSERT_NO_FATAL_FAILURE(
            FilePlaces::set(opened, {c.device, 7, c.uuid, c.atSecond ? second.path() : first.path(), born}));
        const QByteArray before = bytesOf(opened);

        EXPECT_EQ(SaveJournal::recover(QFile::encodeName(opened)), c.recovery);
        if (c.recovery == R::Finished) {
            EXPECT_TRUE(bytesOf(opened) == withRegions(kOld));
            EXPECT_FALSE(QFile::exists(journal));
            continue;
        }
        EXPECT_TRUE(bytesOf(opened) == before) << "a journal was applied to a file it was not written for";
        EXPECT_TRUE(QFile::exists(journal)) << "the journal of the file saved went";
        // The file it was written for, back at its place, is finished.
        ASSERT_NO_FATAL_FAILURE(FilePlaces::set(path, {0x801, 7, "disk-a", first.path(), born}));
        EXPECT_TRUE(bytesOf(path) == halfSaved);
        EXPECT_EQ(SaveJournal::recover(QFile::encodeName(path)), R::Finished);
        EXPECT_TRUE(bytesOf(path) == withRegions(kOld));
        EXPECT_FALSE(QFile::exists(journal));
    }
}

namespace {

// Runs a system tool as root does; its exit code and output.
std::pair<int, QByteArray> runAsRoot(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return {-1, {}};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            p.readAllStandardOutput().trimmed() + p.readAllStandardError().trimmed()};
}

// An XFS file system in an image file attached as a loop device, as a disk plugged in: root, loop
// devices and mkfs.xfs (xfsprogs) are needed. Each attach takes another loop device.
class LoopDisk {
public:
    explicit LoopDisk(const QString &folder)
        : m_image(folder + QStringLiteral("/disk.img"))
        , m_spare(folder + QStringLiteral("/spare.img"))
    {
        QFile image(m_image);
        QFile spare(m_spare);
        m_usable = ::geteuid() == 0 && image.open(QIODevice::WriteOnly) && image.resize(320 << 20) &&
                   spare.open(QIODevice::WriteOnly) && spare.resize(1 << 20) &&
                   runAsRoot(QStringLiteral("mkfs.xfs"), {QStringLiteral("-q"), QStringLiteral("-f"), m_image}).first == 0;
    }
    ~LoopDisk()
    {
        detach();
        for (const QString &device : m_spares)
            runAsRoot(QStringLiteral("losetup"), {QStringLiteral("-d"), device});
    }
    bool usable() const { return m_usable; }

    // Attached as a loop device other than the one before (`sameDevice`: the one before), mounted
    // at `at`.
    bool attachAt(const QString &at, bool sameDevice = false)
    {
        if (sameDevice && !m_device.isEmpty()) {
            if (runAsRoot(QStringLiteral("losetup"), {m_device, m_image}).first != 0)
                return false;
            m_mountedAt = at;
            return runAsRoot(QStringLiteral("mount"), {m_device, at}).first == 0;
        }
        if (!m_device.isEmpty()) {
            // The device number it had is taken, as another disk plugged in meanwhile takes it.
            const auto [code, spare] =
                runAsRoot(QStringLiteral("losetup"), {QStringLiteral("-f"), QStringLiteral("--show"), m_spare});
            if (code != 0)
                return false;
            m_spares << QString::fromUtf8(spare);
        }
        const auto [code, device] =
            runAsRoot(QStringLiteral("losetup"), {QStringLiteral("-f"), QStringLiteral("--show"), m_image});
        if (code != 0)
            return false;
        m_device = QString::fromUtf8(device);
        m_mountedAt = at;
        return runAsRoot(QStringLiteral("mount"), {m_device, at}).first == 0;
    }
    void detach()
    {
        if (!m_mountedAt.isEmpty())
            runAsRoot(QStringLiteral("umount"), {m_mountedAt});
        m_mountedAt.clear();
        if (!m_device.isEmpty())
            runAsRoot(QStringLiteral("losetup"), {QStringLiteral("-d"), m_device});
    }

private:
    QString m_image;
    QString m_spare;
    bool m_usable = false;
    QString m_device;
    QString m_mountedAt;
    QStringList m_spares;
};

// Makes the journal of `file` one that the version before wrote: its file system keyed, in the
// journal and in its name, by the id the system gives the disk (statfs's, which XFS makes of its
// device number) rather than by the UUID the file system tells. Its new path.
QString keyedAsTheVersionBefore(const QString &journal, const QString &file)
{
    struct statfs fs {};
    EXPECT_EQ(::statfs(QFile::encodeName(file).constData(), &fs), 0);
    quint64 fsid = 0;
    std::memcpy(&fsid, &fs.f_fsid, std::min(sizeof fsid, sizeof fs.f_fsid));
    const QByteArray key = 'f' + QByteArray::number(fsid, 16);
    QByteArray told;
    craft(journal, [&](QByteArray &bytes, qint64) {
        const quint32 pathBytes = qFromLittleEndian<quint32>(bytes.constData() + 84);
        const quint32 keyBytes = qFromLittleEndian<quint32>(bytes.constData() + 88);
        told = bytes.mid(96 + pathBytes, keyBytes);
        bytes.replace(96 + pathBytes, keyBytes, key);
        char length[4];
        qToLittleEndian(quint32(key.size()), length);
        bytes.replace(88, 4, length, 4);
    });
    const QFileInfo info(journal);
    EXPECT_TRUE(info.fileName().startsWith(QString::fromLatin1(told + '_')));
    const QString renamed =
        info.path() + QLatin1Char('/') + QString::fromLatin1(key) + info.fileName().mid(told.size());
    EXPECT_TRUE(QFile::rename(journal, renamed));
    return renamed;
}

} // namespace

// A disk whose file system the system names no UUID link for (no udev: a container, a minimal
// system), XFS, whose file system id comes from its device number: a save killed on it is finished
// once the disk is attached again, as another device, at its mount point; at another mount point it
// is left as it is (it may be a clone of the disk). A journal the version before left there, keyed
// by that device number, is found by an open of the file and by the sweep, and finished on the same
// disk at its device.
TEST(SaveJournal, ADiskWithoutUuidLinksAttachedAgainAsAnotherDeviceIsKnown)
{
    if (QFileInfo::exists(QStringLiteral("/dev/disk/by-uuid")))
        GTEST_SKIP() << "the system names its disks by UUID: this is the case of a system that does not";
    using R = SaveJournal::Recovery;
    struct Case {
        const char *name;
        bool atAnotherPlace;
        R recovery;
        bool earlier = false;    // the journal keyed as the version before keyed it
        bool sameDevice = false; // attached again as the device it was
        bool swept = false;      // finished by the sweep of the journals, else by an open of the file
    };
    const Case cases[] = {
        {"attached again at its mount point", false, R::Finished},
        {"attached again at another mount point", true, R::Elsewhere},
        {"the version before's journal, the disk again at its device, the file opened", false, R::Finished,
         true, true},
        {"the version before's journal, the disk again at its device, swept", false, R::Finished, true, true,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        LoopDisk disk(dir.path());
        if (!disk.usable())
            GTEST_SKIP() << "making an XFS disk takes root, loop devices and mkfs.xfs (xfsprogs)";
        const QString first = dir.path() + QStringLiteral("/first");
        const QString second = dir.path() + QStringLiteral("/second");
        ASSERT_TRUE(QDir().mkpath(first) && QDir().mkpath(second));
        if (!disk.attachAt(first))
            GTEST_SKIP() << "this system cannot mount a loop device";
        const QString path = first + QStringLiteral("/a.mka");
        writeFile(path, kOld);
        QString journal = leaveJournal(path);
        if (c.earlier)
            journal = keyedAsTheVersionBefore(journal, path);
        writeAt(path, 100, regions()[0].after); // killed between the regions
        const QByteArray halfSaved = bytesOf(path);
        disk.detach();
        const QString where = c.atAnotherPlace ? second : first;
        ASSERT_TRUE(disk.attachAt(where, c.sameDevice));
        const QString opened = where + QStringLiteral("/a.mka");

        if (c.swept)
            SaveJournal::sweep();
        else
            EXPECT_EQ(SaveJournal::recover(QFile::encodeName(opened)), c.recovery);
        EXPECT_TRUE(bytesOf(opened) == (c.recovery == R::Finished ? withRegions(kOld) : halfSaved));
        EXPECT_EQ(QFile::exists(journal), c.recovery != R::Finished);
        if (QFile::exists(journal)) {
            // Back at its place, it is finished.
            disk.detach();
            ASSERT_TRUE(disk.attachAt(first));
            EXPECT_EQ(SaveJournal::recover(QFile::encodeName(path)), R::Finished);
            EXPECT_TRUE(bytesOf(path) == withRegions(kOld));
        }
        disk.detach();
    }
}

namespace {

std::mutex g_saidMutex;
QStringList g_said;

void keepWhatIsSaid(QtMsgType, const QMessageLogContext &, const QString &text)
{
    std::lock_guard lock(g_saidMutex);
    g_said << text;
}

qint64 folderBytes(const QString &folder)
{
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

} // namespace

// Journals that cannot be applied now are cleared or said: a sweep finishes a journal whose file is
// at its path, keeps one whose disk is away, and says, then clears after some days, one whose file
// is gone from its path (deleted, or moved to another disk).
TEST(SaveJournal, AJournalWhoseFileIsGoneIsSaidThenCleared)
{
    struct Case {
        const char *name;
        bool removed;     // the file is gone from its path
        bool diskAway;    // written on a disk that is not at its mount point now
        int daysOld;      // of the journal
        bool earlier;     // written by the program's version before, in its own format
        bool kept;        // the journal stays
        bool finished;    // the file holds the save
        const char *said; // part of what the sweep says, "" for nothing
    };
    const Case cases[] = {
        {"its file at its path", false, false, 0, false, false, true, ""},
        {"its file deleted, the journal new", true, false, 0, false, true, false, "no longer at that path"},
        {"its file deleted a while ago", true, false, SaveJournal::kOrphanDays + 1, false, false, false,
         "has not been at that path"},
        {"its disk away", false, true, SaveJournal::kOrphanDays + 1, false, true, false,
         "waits for the disk"},
        {"an earlier version's", false, false, 0, true, true, false, "earlier version"},
        {"an earlier version's, a while ago", false, false, SaveJournal::kOrphanDays + 1, true, false, false,
         "earlier version"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FilePlaces::Reset reset;
        FastTempDir dir;
        const QString path = dir.path(QStringLiteral("a.mka"));
        writeFile(path, kOld);
        if (c.diskAway) {
            ASSERT_NO_FATAL_FAILURE(FilePlaces::set(path, {0x801, 7, "disk-away", dir.path(), {}}));
        }
        const QString journal = leaveJournal(path);
        writeAt(path, 100, regions()[0].after);
        const QByteArray halfSaved = bytesOf(path);
        if (c.removed) {
            ASSERT_TRUE(QFile::remove(path));
        }
        if (c.earlier) {
            // Its header: magic, file system, inode, length, three times, regions, the path's length.
            QByteArray earlier("PLNJRNL2");
            earlier += QByteArray(3 * 8 + 6 * 8 + 4, '\0');
            const QByteArray native = QFile::encodeName(path);
            const quint32 length = quint32(native.size());
            earlier.append(reinterpret_cast<const char *>(&length), 4);
            earlier += native + QByteArray(4, '\0');
            writeFile(journal, earlier);
        }
        const struct timespec old = {::time(nullptr) - c.daysOld * 24 * 3600, 0};
        const struct timespec times[2] = {old, old};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(journal).constData(), times, 0), 0);
        {
            std::lock_guard lock(g_saidMutex);
            g_said.clear();
        }
        const QtMessageHandler before = qInstallMessageHandler(keepWhatIsSaid);
        SaveJournal::sweep();
        qInstallMessageHandler(before);
        EXPECT_EQ(QFile::exists(journal), c.kept);
        if (!c.removed) {
            EXPECT_TRUE(bytesOf(path) == (c.finished ? withRegions(kOld) : halfSaved));
        }
        std::lock_guard lock(g_saidMutex);
        if (*c.said) {
            const QString named = g_said.filter(QLatin1String(c.said)).join(QLatin1Char('\n'));
            EXPECT_TRUE(named.contains(path)) << qPrintable(g_said.join(QLatin1Char('\n')));
        }
        if (QFile::exists(journal)) {
            ASSERT_TRUE(QFile::remove(journal));
        }
    }
}

// Bytes a save clears to zeros (a removed picture's) are put down last, and journaled by the sums of
// their old pages rather than the bytes: the journal of clearing 8 MB holds a few KB. A failure or
// a kill at any step leaves, once the file is opened again, the old file or the new one; also on a
// file system that makes zeros only by writing them (FAT, exFAT), a megabyte at a time, where the
// step may fall between two of those writes.
TEST(SaveJournal, ClearedBytesAreJournaledWithoutThemAndFinishedAfterAFailure)
{
    constexpr qint64 kSize = 12 << 20;
    constexpr qint64 kClearedAt = (2 << 20) + 100;
    constexpr qint64 kCleared = 8 << 20;
    QByteArray old(kSize, Qt::Uninitialized);
    for (qint64 i = 0; i < kSize; ++i)
        old[i] = char((i * 7919) >> 5);
    QByteArray saved = old;
    saved.replace(10, 5, "first");
    saved.replace(kClearedAt, kCleared, QByteArray(kCleared, '\0'));
    saved.replace(kClearedAt + 50, 4, "void");
    const QString journals = platform::settingsFolder() + QStringLiteral("journals");
    struct Case {
        const char *name;
        bool noFallocate;
    };
    const Case cases[] = {{"zeros made by fallocate", false}, {"zeros written, as on FAT", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DiskWrites::g_noFallocate = c.noFallocate;
        struct Restore {
            ~Restore() { DiskWrites::g_noFallocate = false; }
        } restore;
        int steps = 0;
        for (int n = 1;; ++n) {
            SCOPED_TRACE(n);
            ASSERT_LT(n, 40) << "the save never got through";
            FastTempDir dir;
            const QString path = dir.path(QStringLiteral("a.mka"));
            writeFile(path, old);
            SaveSession session;
            ASSERT_EQ(session.open(QFile::encodeName(path)), SaveSession::Opened::Yes);
            session.keepTogether();
            session.write(10, "first", 5);
            session.clear(kClearedAt, kCleared);
            session.write(kClearedAt + 50, "void", 4, SaveSession::Pass::Free);
            qint64 largestJournal = 0;
            DiskFaults::runAtCall(n, [&] { largestJournal = std::max(largestJournal, folderBytes(journals)); });
            DiskWrites::t_faultPlan.failAt = n;
            DiskWrites::t_faultPlan.error = EIO;
            QString why;
            const bool done = session.commit(&why);
            const int calls = DiskFaults::calls();
            DiskFaults::failCall(0, 0);
            EXPECT_LT(largestJournal, 64 * 1024) << "the journal holds the cleared bytes";
            if (!done) {
                SaveJournal::recover(QFile::encodeName(path));
            }
            const QByteArray now = bytesOf(path);
            EXPECT_TRUE(now == old || now == saved) << qPrintable(why);
            if (done) {
                EXPECT_TRUE(now == saved);
            }
            if (calls < n) {
                steps = calls;
                break;
            }
        }
        if (c.noFallocate) {
            EXPECT_GE(steps, 8) << "the zeros' writes are no steps of their own";
        }
    }
}
