// The save session on its own: what it reads and finally writes against a plain model of the
// file, when it writes in place and when it makes a new file, what the new file carries over,
// and that a failure at any write leaves the file as it was.
#include "DiskFaults.h"
#include "SaveTestSupport.h"

#include "platform/save/SaveSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cstring>
#include <random>

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Whether this process holds a new file in `folder` besides `file`, as a session that has
// switched to writing the file anew does (named or not yet named).
bool holdsNewFile(const QString &folder, const QString &file)
{
    const QByteArray inFolder = QFile::encodeName(QFileInfo(folder).canonicalFilePath()) + '/';
    const QByteArray own = QFile::encodeName(QFileInfo(file).canonicalFilePath());
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : descriptors.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const ssize_t n =
            ::readlink(QFile::encodeName(descriptors.filePath(fd)).constData(), target, sizeof target - 1);
        const QByteArray link(target, n > 0 ? int(n) : 0);
        if (link.startsWith(inFolder) && link != own)
            return true;
    }
    return false;
}

QByteArray randomBytes(std::mt19937 &random, qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(random());
    return bytes;
}

// What a file does with the same calls, as the session must show it.
struct Model {
    QByteArray bytes;

    void write(qint64 pos, const QByteArray &data)
    {
        if (pos > bytes.size())
            bytes.append(QByteArray(pos - bytes.size(), '\0'));
        if (pos + data.size() > bytes.size())
            bytes.resize(pos + data.size());
        std::memcpy(bytes.data() + pos, data.constData(), size_t(data.size()));
    }
    void replace(qint64 start, qint64 replaced, const QByteArray &data)
    {
        if (start >= bytes.size())
            return write(start, data);
        replaced = std::min(replaced, bytes.size() - start);
        bytes = bytes.left(start) + data + bytes.mid(start + replaced);
    }
    void remove(qint64 start, qint64 size)
    {
        if (size <= 0 || start >= bytes.size())
            return;
        if (start + size >= bytes.size())
            bytes.truncate(start);
        else
            bytes.remove(start, size);
    }
    void truncate(qint64 length)
    {
        if (length < bytes.size())
            bytes.truncate(length);
        else
            bytes.append(QByteArray(length - bytes.size(), '\0'));
    }
};

// One random step on both, with reads compared on the way.
void randomStep(std::mt19937 &random, SaveSession &session, Model &model)
{
    const qint64 length = model.bytes.size();
    const auto upTo = [&random](qint64 n) { return qint64(random() % uint64_t(n + 1)); };
    switch (random() % 6) {
    case 0: {
        const QByteArray data = randomBytes(random, 1 + upTo(60));
        const qint64 pos = upTo(length + 20);
        session.write(pos, data.constData(), data.size());
        model.write(pos, data);
        break;
    }
    case 1:
    case 2: {
        // Mostly near the end, where tags that end a file live, and sometimes anywhere.
        const qint64 start = random() % 2 ? std::max<qint64>(0, length - upTo(200)) : upTo(length);
        const qint64 replaced = upTo(80);
        const QByteArray data = randomBytes(random, upTo(90));
        session.replace(start, replaced, data.constData(), data.size());
        model.replace(start, replaced, data);
        break;
    }
    case 3: {
        const qint64 start = upTo(length);
        const qint64 size = upTo(50);
        session.remove(start, size);
        model.remove(start, size);
        break;
    }
    case 4: {
        const qint64 to = std::max<qint64>(0, length - 40 + upTo(60));
        session.truncate(to);
        model.truncate(to);
        break;
    }
    default: {
        const qint64 pos = upTo(length);
        const qint64 size = upTo(300);
        QByteArray got(size, Qt::Uninitialized);
        got.resize(session.read(pos, got.data(), size));
        ASSERT_EQ(got, model.bytes.mid(pos, size)) << "read at " << pos;
        break;
    }
    }
    ASSERT_EQ(session.length(), model.bytes.size());
}

} // namespace

TEST(SaveSession, ReadsAndWritesWhatAFileWouldHold)
{
    FastTempDir dir;
    std::mt19937 random(20260101); // fixed seed: the same sequences on every run
    int inPlace = 0;
    int copied = 0;
    for (int run = 0; run < 150; ++run) {
        SCOPED_TRACE(run);
        const QString path = dir.path(QStringLiteral("f%1.bin").arg(run));
        Model model{randomBytes(random, run % 3 == 0 ? 120 : 4000)};
        const qsizetype originalSize = model.bytes.size();
        writeFile(path, model.bytes);
        const ino_t inode = inodeOf(path);
        SaveSession session;
        ASSERT_EQ(session.open(QFile::encodeName(path)), SaveSession::Opened::Yes);
        const int steps = 1 + int(random() % 12);
        for (int i = 0; i < steps; ++i)
            ASSERT_NO_FATAL_FAILURE(randomStep(random, session, model));
        // A file that grows is replaced whole, whatever the session gathered.
        const bool inPlaceExpected = model.bytes.size() <= originalSize && !holdsNewFile(dir.path(), path);
        QString why;
        ASSERT_TRUE(session.commit(&why)) << qPrintable(why);
        EXPECT_EQ(bytesOf(path), model.bytes);
        // In place keeps the file; a new file replaces it.
        EXPECT_EQ(inodeOf(path) == inode, inPlaceExpected);
        (inPlaceExpected ? inPlace : copied) += 1;
        EXPECT_TRUE(leftoverTemps(dir.path()).isEmpty());
    }
    // Both ways were taken often enough for the comparison to mean something.
    EXPECT_GT(inPlace, 20);
    EXPECT_GT(copied, 20);
}

// Reads of a file changed in place, where changes, cleared ranges and the file's own bytes meet
// (a read takes only the bytes no change covers from the disk): every read at every place shows
// the bytes the commit then puts down. A cleared range reads as zeros, except where a change is
// written over it, before or after.
TEST(SaveSession, ReadsWhereChangesClearedRangesAndTheFileMeet)
{
    enum class Op { Write, WriteFill, Clear };
    struct Step {
        Op op;
        qint64 pos;
        qint64 size;
    };
    const struct {
        const char *name;
        std::vector<Step> steps;
    } cases[] = {
        {"a change at the start", {{Op::Write, 0, 10}}},
        {"a change at the end", {{Op::Write, 54, 10}}},
        {"two changes with the file between", {{Op::Write, 4, 8}, {Op::Write, 20, 6}}},
        {"changes of two passes that touch", {{Op::WriteFill, 10, 8}, {Op::Write, 18, 8}}},
        {"a cleared range alone", {{Op::Clear, 12, 20}}},
        {"a change inside a cleared range", {{Op::Clear, 8, 30}, {Op::Write, 14, 6}}},
        {"a cleared range over a change and past it", {{Op::Write, 10, 6}, {Op::Clear, 4, 20}}},
        {"a cleared range that meets a change", {{Op::Clear, 0, 16}, {Op::Write, 16, 16}}},
        {"the whole file changed", {{Op::Write, 0, 64}}},
        {"the whole file cleared and changed in pieces",
         {{Op::Clear, 0, 64}, {Op::Write, 0, 5}, {Op::Write, 30, 4}, {Op::Write, 60, 4}}},
    };
    FastTempDir dir;
    std::mt19937 random(20261216);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.path(QStringLiteral("f.bin"));
        const QByteArray original = randomBytes(random, 64);
        writeFile(path, original);
        // What the file holds after the commit: changes stand over cleared bytes.
        QByteArray expected = original;
        std::vector<bool> written(size_t(original.size()), false);
        SaveSession session;
        ASSERT_EQ(session.open(QFile::encodeName(path)), SaveSession::Opened::Yes);
        for (const Step &step : c.steps) {
            if (step.op == Op::Clear) {
                session.clear(step.pos, step.size);
                for (qint64 i = step.pos; i < step.pos + step.size; ++i) {
                    if (!written[size_t(i)])
                        expected[i] = '\0';
                }
                continue;
            }
            const QByteArray data = randomBytes(random, step.size);
            session.write(step.pos, data.constData(), data.size(),
                          step.op == Op::WriteFill ? SaveSession::Pass::Fill : SaveSession::Pass::Point);
            std::memcpy(expected.data() + step.pos, data.constData(), size_t(data.size()));
            for (qint64 i = step.pos; i < step.pos + step.size; ++i)
                written[size_t(i)] = true;
        }
        for (qint64 pos = 0; pos <= expected.size(); ++pos) {
            for (qint64 size = 1; pos + size <= expected.size() + 4; ++size) {
                QByteArray got(size, Qt::Uninitialized);
                got.resize(session.read(pos, got.data(), size));
                ASSERT_EQ(got, expected.mid(pos, size)) << "read of " << size << " at " << pos;
            }
        }
        QString why;
        ASSERT_TRUE(session.commit(&why)) << qPrintable(why);
        EXPECT_EQ(bytesOf(path), expected);
    }
}

TEST(SaveSession, ChoosesInPlaceOnlyWhileNothingBeforeTheEndMoves)
{
    const QByteArray base = QByteArray(9000, 'a') + QByteArray(1000, 't');
    struct Case {
        const char *name;
        qint64 start, replaced, size;
        bool inPlace; // else the session writes a new file at once
    };
    const Case cases[] = {
        {"same size at the start", 0, 100, 100, true},
        {"a tag at the end grows", 9000, 1000, 3000, true},
        {"a tag with a short tail behind it shrinks", 9000, 800, 100, true},
        {"appended", 10000, 0, 500, true},
        {"a tag at the start grows", 0, 100, 200, false},
        {"a tag at the start shrinks", 0, 100, 50, false},
        {"a long tail would move", 100, 10, 20, false},
    };
    FastTempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.path(QStringLiteral("a.bin"));
        writeFile(path, base);
        const ino_t inode = inodeOf(path);
        SaveSession session;
        ASSERT_EQ(session.open(QFile::encodeName(path)), SaveSession::Opened::Yes);
        const QByteArray data(c.size, 'n');
        session.replace(c.start, c.replaced, data.constData(), data.size());
        EXPECT_EQ(holdsNewFile(dir.path(), path), !c.inPlace);
        Model model{base};
        model.replace(c.start, c.replaced, data);
        QString why;
        ASSERT_TRUE(session.commit(&why)) << qPrintable(why);
        EXPECT_EQ(bytesOf(path), model.bytes);
        // Gathered in place, a file that grows is still written as a new file at the commit: its
        // end is never rewritten where a crash could cut the write.
        const bool grows = model.bytes.size() > base.size();
        EXPECT_EQ(inodeOf(path) == inode, c.inPlace && !grows);
    }
}

TEST(SaveSession, AnyFailedWriteLeavesTheFileAsItWas)
{
    struct Case {
        const char *name;
        qint64 start, replaced, size; // one replace after a write in place at the start
    };
    const Case cases[] = {
        {"in place, growing at the end", 9000, 1000, 3000},
        {"in place, shrinking at the end", 9000, 1000, 10},
        {"new file", 10, 10, 500},
    };
    FastTempDir dir;
    const QByteArray base = QByteArray(9000, 'a') + QByteArray(1000, 't');
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.path(QStringLiteral("a.bin"));
        int n = 1;
        for (;; ++n) {
            SCOPED_TRACE(n);
            writeFile(path, base);
            SaveSession session;
            ASSERT_EQ(session.open(QFile::encodeName(path)), SaveSession::Opened::Yes);
            DiskFaults::failCall(n, ENOSPC);
            session.write(0, "head", 4);
            const QByteArray data(c.size, 'n');
            session.replace(c.start, c.replaced, data.constData(), data.size());
            QString why;
            const bool committed = session.commit(&why);
            const int calls = DiskFaults::calls();
            DiskFaults::failCall(0, 0);
            EXPECT_TRUE(leftoverTemps(dir.path()).isEmpty());
            if (calls < n) { // every write was made: the whole save went through
                ASSERT_TRUE(committed) << qPrintable(why);
                Model model{base};
                model.write(0, "head");
                model.replace(c.start, c.replaced, data);
                EXPECT_EQ(bytesOf(path), model.bytes);
                break;
            }
            if (committed) // only the flush of the folder after the rename may fail unreported
                continue;
            EXPECT_TRUE(why.endsWith(QStringLiteral("No space left on device"))) << qPrintable(why);
            ASSERT_EQ(bytesOf(path), base);
        }
        EXPECT_GT(n, 2);
    }
}

TEST(SaveSession, NewFileKeepsOwnerModeAttributesAndAccessTime)
{
    FastTempDir dir;
    const QString path = dir.path(QStringLiteral("a.bin"));
    writeFile(path, QByteArray(5000, 'a'));
    const QByteArray native = QFile::encodeName(path);
    ASSERT_EQ(::chmod(native.constData(), 0640), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(native.constData(), 4321, 4322), 0);
    }
    const bool attributes = ::setxattr(native.constData(), "user.plintor", "kept", 4, 0) == 0;
    const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, native.constData(), times, 0), 0);
    const ino_t before = inodeOf(path);

    SaveSession session;
    ASSERT_EQ(session.open(native), SaveSession::Opened::Yes);
    session.replace(0, 10, "a longer head", 13);
    ASSERT_TRUE(holdsNewFile(dir.path(), path));
    QString why;
    ASSERT_TRUE(session.commit(&why)) << qPrintable(why);

    struct stat st {};
    ASSERT_EQ(::stat(native.constData(), &st), 0);
    EXPECT_NE(st.st_ino, before);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 4322u);
    }
    if (attributes) {
        char value[16] = {};
        EXPECT_EQ(::getxattr(native.constData(), "user.plintor", value, sizeof value), 4);
        EXPECT_STREQ(value, "kept");
    } else {
        GTEST_LOG_(INFO) << "this file system takes no user attributes; that part was left out";
    }
    EXPECT_EQ(st.st_atim.tv_sec, 1000000000);
    EXPECT_GT(st.st_mtim.tv_sec, 1000000000); // saved now, as a write in place would be
}

TEST(SaveSession, LinksLeadToTheSavedFile)
{
    FastTempDir dir;
    const QString real = dir.path(QStringLiteral("real.bin"));
    const QString symlink = dir.path(QStringLiteral("link.bin"));
    const QString hardlink = dir.path(QStringLiteral("other-name.bin"));
    writeFile(real, QByteArray(3000, 'a'));
    ASSERT_TRUE(QFile::link(real, symlink));
    ASSERT_EQ(::link(QFile::encodeName(real).constData(), QFile::encodeName(hardlink).constData()), 0);

    SaveSession session;
    ASSERT_EQ(session.open(QFile::encodeName(symlink)), SaveSession::Opened::Yes);
    session.replace(0, 0, "new", 3);
    QString why;
    ASSERT_TRUE(session.commit(&why)) << qPrintable(why);

    // Saved through a symbolic link: the link stays a link, its target is the new file.
    EXPECT_TRUE(QFileInfo(symlink).isSymLink());
    EXPECT_EQ(bytesOf(real), "new" + QByteArray(3000, 'a'));
    EXPECT_EQ(bytesOf(symlink), bytesOf(real));
    // Another hard link of the old file keeps the old bytes.
    EXPECT_EQ(bytesOf(hardlink), QByteArray(3000, 'a'));
}

TEST(SaveSession, RefusesToReplaceAFileThatChangedMeanwhile)
{
    FastTempDir dir;
    const QString path = dir.path(QStringLiteral("a.bin"));
    writeFile(path, QByteArray(3000, 'a'));
    SaveSession session;
    ASSERT_EQ(session.open(QFile::encodeName(path)), SaveSession::Opened::Yes);
    session.replace(0, 0, "new", 3);
    // Another program puts a file of its own in place meanwhile.
    const QString theirs = dir.path(QStringLiteral("theirs.bin"));
    writeFile(theirs, "their file");
    ASSERT_EQ(::rename(QFile::encodeName(theirs).constData(), QFile::encodeName(path).constData()), 0);
    QString why;
    EXPECT_FALSE(session.commit(&why));
    EXPECT_TRUE(why.contains(QStringLiteral("changed on disk"))) << qPrintable(why);
    EXPECT_EQ(bytesOf(path), "their file");
    EXPECT_TRUE(leftoverTemps(dir.path()).isEmpty());
}

TEST(SaveSession, AbortAndRefusedOpenChangeNothing)
{
    FastTempDir dir;
    const QString path = dir.path(QStringLiteral("a.bin"));
    writeFile(path, QByteArray(3000, 'a'));
    {
        SaveSession session;
        ASSERT_EQ(session.open(QFile::encodeName(path)), SaveSession::Opened::Yes);
        session.write(0, "x", 1);
        session.replace(0, 0, "grown", 5);
        session.abort();
    }
    {
        SaveSession session; // dropped without a commit
        ASSERT_EQ(session.open(QFile::encodeName(path)), SaveSession::Opened::Yes);
        session.replace(0, 0, "grown", 5);
    }
    EXPECT_EQ(bytesOf(path), QByteArray(3000, 'a'));
    EXPECT_TRUE(leftoverTemps(dir.path()).isEmpty());

    SaveSession missing;
    EXPECT_EQ(missing.open(QFile::encodeName(dir.path(QStringLiteral("none.bin")))),
              SaveSession::Opened::Failed);
    EXPECT_FALSE(missing.error().isEmpty());
    SaveSession folder;
    EXPECT_EQ(folder.open(QFile::encodeName(dir.path())), SaveSession::Opened::Failed);
}

// A save killed between naming its new file and renaming it over the old one leaves a whole copy
// under a hidden name. The first save into that folder removes it, and nothing else: not a new
// file that another save holds (made and held as a save holds its own), not other names of the
// same prefix (a rename parks the user's file itself under one), not a link.
TEST(SaveSession, FirstSaveIntoAFolderRemovesLeftoversOfKilledSaves)
{
    FastTempDir dir;
    const QString path = dir.path(QStringLiteral("a.bin"));
    writeFile(path, QByteArray(3000, 'a'));
    const QString keep = dir.path(QStringLiteral("keep.txt"));
    writeFile(keep, "the user's");
    const QString prefix = QLatin1String(platform::kTempPrefix);
    const QString leftover = prefix + QStringLiteral("save-k1lledsave");
    writeFile(dir.path(leftover), "a whole copy");
    const QString held = prefix + QStringLiteral("save-livesave01");
    const int live = platform::createInUseFile(QFile::encodeName(dir.path(held)), 0600);
    ASSERT_GE(live, 0);
    const QStringList others = {prefix + QStringLiteral("abcdefghij"), prefix + QStringLiteral("save-abc"),
                                prefix + QStringLiteral("save-ABCDEFGHIJ"),
                                prefix + QStringLiteral("save-abcdefghij.bak"),
                                QStringLiteral("plintor-tmp-save-abcdefghij")};
    for (const QString &name : others)
        writeFile(dir.path(name), "not ours");
    const QString link = prefix + QStringLiteral("save-linkedname");
    ASSERT_TRUE(QFile::link(keep, dir.path(link)));
    EXPECT_TRUE(isSaveTempName(leftover));
    EXPECT_TRUE(isSaveTempName(link));

    SaveSession session;
    ASSERT_EQ(session.open(QFile::encodeName(path)), SaveSession::Opened::Yes);
    session.write(0, "b", 1);
    QString why;
    ASSERT_TRUE(session.commit(&why)) << qPrintable(why);

    EXPECT_FALSE(QFile::exists(dir.path(leftover)));
    EXPECT_TRUE(QFile::exists(dir.path(held)));
    for (const QString &name : others)
        EXPECT_EQ(bytesOf(dir.path(name)), "not ours") << qPrintable(name);
    EXPECT_TRUE(QFileInfo(dir.path(link)).isSymLink());
    EXPECT_EQ(bytesOf(keep), "the user's");
    EXPECT_EQ(bytesOf(path), "b" + QByteArray(2999, 'a'));
    ::close(live);
}

// The new file of a live save is no leftover, unnamed until just before its rename or named
// from the start (file systems without unnamed files): another save's sweep of the folder, as
// the first save of another run of the program makes it, leaves it alone.
TEST(SaveSession, ANewFileOfALiveSaveOutlastsAnotherSavesSweep)
{
    const auto restore = qScopeGuard([] { platform::shellTestSeam().forceNamedTemp = false; });
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "unnamed");
        platform::shellTestSeam().forceNamedTemp = named;
        FastTempDir dir;
        const QString path = dir.path(QStringLiteral("a.bin"));
        writeFile(path, QByteArray(3000, 'a'));
        SaveSession session;
        ASSERT_EQ(session.open(QFile::encodeName(path)), SaveSession::Opened::Yes);
        session.replace(0, 100, QByteArray(200, 'n').constData(), 200);
        ASSERT_TRUE(holdsNewFile(dir.path(), path));
        // The unnamed file gets its name as the commit would give it, through the session's
        // own descriptor.
        QString extraName;
        if (!named) {
            ASSERT_TRUE(leftoverTemps(dir.path()).isEmpty());
            for (int fd = 0; fd < 1024 && extraName.isEmpty(); ++fd) {
                const QByteArray fdPath = "/proc/self/fd/" + QByteArray::number(fd);
                char target[4096];
                const ssize_t n = ::readlink(fdPath.constData(), target, sizeof target - 1);
                if (n <= 0 || !QByteArray(target, n).startsWith(QFile::encodeName(dir.path()) + "/#"))
                    continue;
                extraName =
                    dir.path(QLatin1String(platform::kTempPrefix) + QStringLiteral("save-namedlater"));
                ASSERT_EQ(::linkat(AT_FDCWD, fdPath.constData(), AT_FDCWD,
                                   QFile::encodeName(extraName).constData(), AT_SYMLINK_FOLLOW),
                          0)
                    << std::strerror(errno);
            }
            ASSERT_FALSE(extraName.isEmpty()) << "no unnamed file of the session";
        }
        const QStringList temps = leftoverTemps(dir.path());
        ASSERT_EQ(temps.size(), 1);
        EXPECT_TRUE(isSaveTempName(temps.front())) << qPrintable(temps.front());

        EXPECT_EQ(platform::removeStaleFiles(dir.path(), isSaveTempName), 0);
        EXPECT_EQ(leftoverTemps(dir.path()), temps);
        QString why;
        ASSERT_TRUE(session.commit(&why)) << qPrintable(why);
        // An unnamed file is linked once only: the test's name goes after the commit.
        if (!extraName.isEmpty()) {
            ASSERT_EQ(::unlink(QFile::encodeName(extraName).constData()), 0);
        }
        EXPECT_EQ(bytesOf(path), QByteArray(200, 'n') + QByteArray(2900, 'a'));
        EXPECT_TRUE(leftoverTemps(dir.path()).isEmpty());
    }
}
