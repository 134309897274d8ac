/*
 * Exercises the platform file shell: moving, renaming and copying files without replacing
 * anything, picking free and shortened names, checking path limits, trashing, making and pruning
 * folders, read-only bits and file identity. Each test builds its files in a fresh TempDir, calls
 * one shell function and checks the returned status, the error message and the exact folder
 * listing, so a leftover temporary file also fails the test. The transfer tests run every entry of
 * a shared Transfer table, whose arm() writes seam settings into the process-wide shellTestSeam()
 * to force cross-device copies, named temporaries or rename fallbacks. A SeamGuard then resets the
 * seam when the test ends. The crash test forks a child that moves a batch of files, kills it with
 * SIGKILL at a random moment and checks that no file was lost or damaged.
 */
#include "platform/files/Shell.h"

#include "TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::ShellResult;
using platform::ShellStatus;

namespace {

// Puts the test seam back however a test ends.
struct SeamGuard {
    // The seam is one shared object, so a test that stops at a failed ASSERT would otherwise leave
    // its forced settings on for every later test. The values set here are the ones that select
    // the normal code paths, and -1 turns the injected write failure off.
    ~SeamGuard()
    {
        platform::ShellTestSeam &seam = platform::shellTestSeam();
        seam.forceCrossDevice = false;
        seam.forceNamedTemp = false;
        seam.renameFallback = 0;
        seam.failWriteAfter = -1;
    }
};

// Every name in a folder, hidden ones included.
QStringList entries(const QString &folder)
{
    // System is included so that FIFOs, sockets and device files also show up, not only regular
    // files and folders.
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // Sorting makes the comparison independent of directory order; callers sort their expected
    // lists the same way.
    names.sort();
    return names;
}

// Distinct, reproducible content for file number `i`.
QByteArray contentFor(int i, int size)
{
    // The seed depends only on i, so writing and later checking file i give the same bytes. For
    // example, i = 1 seeds 7920 and i = 2 seeds 15839.
    std::mt19937 random(static_cast<unsigned>(i) * 7919u + 1u);
    // Uninitialized skips the zero fill, because every byte is overwritten by the loop below.
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &b : bytes)
        b = static_cast<char>(random());
    return bytes;
}

// lstat describes a symlink itself rather than its target. On failure the check is recorded and
// the zeroed struct comes back, so later field checks fail as well.
struct stat statOf(const QString &path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << qPrintable(path);
    return st;
}

// Gives a file a mode and an old modification time a copy must carry over.
void setModeAndTime(const QString &path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    // Access and modification times are both set to 1000000000 s plus 123456789 ns. The nonzero
    // nanoseconds catch a copy that keeps only whole seconds.
    const struct timespec times[2] = {{1000000000, 123456789}, {1000000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// Turns a status into a readable name so that failed checks print words instead of enum values. A
// value outside the switch yields an empty string.
std::string statusName(ShellStatus status)
{
    switch (status) {
    case ShellStatus::Done:
        return "Done";
    case ShellStatus::Unchanged:
        return "Unchanged";
    case ShellStatus::Copied:
        return "Copied";
    case ShellStatus::TargetExists:
        return "TargetExists";
    case ShellStatus::SourceMissing:
        return "SourceMissing";
    case ShellStatus::NameTooLong:
        return "NameTooLong";
    case ShellStatus::PathTooLong:
        return "PathTooLong";
    case ShellStatus::CrossDevice:
        return "CrossDevice";
    case ShellStatus::Failed:
        return "Failed";
    }
    return {};
}

// Compares status names rather than raw enums and prints the result's message on failure, which
// usually names the paths involved.
#define EXPECT_STATUS(result, expected)                                                                      \
    EXPECT_EQ(statusName((result).status), statusName(expected)) << qPrintable((result).message)

// One way of getting a file to a new name, with the seam settings that select its code path.
struct Transfer {
    // Printed through SCOPED_TRACE so that a failure names the code path it came from.
    const char *name;
    std::function<ShellResult(const QString &, const QString &)> run;
    // True when a successful run must leave the source file in place, as a copy does.
    bool keepsSource;
    // Status expected when the target name is free.
    ShellStatus onSuccess;
    bool crossDevice = false;
    bool namedTemp = false;
    // Handed on unchanged to the seam; the table uses 0, 1 and 2, described by the entry names.
    int renameFallback = 0;

    // Must run before each call, because the seam stays set between loop iterations.
    // failWriteAfter is not touched here and keeps whatever value it had.
    void arm() const
    {
        platform::ShellTestSeam &seam = platform::shellTestSeam();
        seam.forceCrossDevice = crossDevice;
        seam.forceNamedTemp = namedTemp;
        seam.renameFallback = renameFallback;
    }
};

const auto kRename = [](const QString &a, const QString &b) { return platform::renameNoReplace(a, b); };
const auto kMove = [](const QString &a, const QString &b) { return platform::moveFile(a, b); };
const auto kMoveCopyMode = [](const QString &a, const QString &b) {
    // In Copy mode a move across file systems keeps the source and reports Copied instead of Done,
    // as the table's last move entry expects.
    return platform::moveFile(a, b, {platform::AcrossFileSystems::Copy});
};
const auto kCopy = [](const QString &a, const QString &b) { return platform::copyFile(a, b); };

const std::vector<Transfer> &allTransfers()
{
    // Fields after onSuccess fill in order crossDevice, namedTemp and renameFallback. For example,
    // "move across, named temp, no atomic rename" sets true, true, 2. Built once on first use and
    // shared by three tests.
    static const std::vector<Transfer> transfers = {
        {"rename", kRename, false, ShellStatus::Done},
        {"rename, no-replace flag refused", kRename, false, ShellStatus::Done, false, false, 1},
        {"rename, no hard links either", kRename, false, ShellStatus::Done, false, false, 2},
        {"move", kMove, false, ShellStatus::Done},
        {"move across, unnamed temp", kMove, false, ShellStatus::Done, true},
        {"move across, named temp", kMove, false, ShellStatus::Done, true, true},
        {"move across, named temp, no atomic rename", kMove, false, ShellStatus::Done, true, true, 2},
        {"move in copy mode, same file system", kMoveCopyMode, false, ShellStatus::Done},
        {"move in copy mode across", kMoveCopyMode, true, ShellStatus::Copied, true},
        {"copy", kCopy, true, ShellStatus::Done},
        {"copy, named temp", kCopy, true, ShellStatus::Done, false, true},
    };
    return transfers;
}

} // namespace

TEST(Shell, TransfersNeverReplaceAFile)
{
    SeamGuard seam;
    struct Target {
        const char *name;
        const char *to;
        bool taken;
    };
    const Target targets[] = {
        {"free target", "b.mp3", false},
        {"taken target", "b.mp3", true},
        {"target differing only in case", "A.mp3", true}, // a different file on Linux: it must survive
    };
    // 11 transfers times 3 targets gives 33 runs, each in its own TempDir so no run sees another's
    // files.
    for (const Transfer &transfer : allTransfers()) {
        for (const Target &target : targets) {
            SCOPED_TRACE(std::string(transfer.name) + ", " + target.name);
            transfer.arm();
            TempDir dir;
            // 70000 bytes makes the copy paths move real data rather than a single short write.
            const QString from = dir.write("a.mp3", contentFor(1, 70000));
            // Mode 0640 and the old time are checked on the target afterwards, so a copy path that
            // loses metadata fails.
            setModeAndTime(from, 0640);
            const QString to = dir.path(target.to);
            if (target.taken)
                dir.write(target.to, "the other file");

            // A refused transfer must report TargetExists and touch neither file.
            const ShellResult result = transfer.run(from, to);

            // The target name is expected in every case; the source name is added only where it
            // must survive.
            QStringList expected = {target.to};
            if (target.taken) {
                EXPECT_STATUS(result, ShellStatus::TargetExists);
                // The message must name the source so that a user can tell which file was refused.
                EXPECT_TRUE(result.message.contains(from)) << qPrintable(result.message);
                EXPECT_EQ(dir.read(target.to), "the other file");
                EXPECT_EQ(dir.read("a.mp3"), contentFor(1, 70000));
                expected << "a.mp3";
            } else {
                EXPECT_STATUS(result, transfer.onSuccess);
                EXPECT_TRUE(result.message.isEmpty()) << qPrintable(result.message);
                EXPECT_EQ(dir.read(target.to), contentFor(1, 70000));
                const struct stat copy = statOf(to);
                // Masking with 07777 keeps the permission and setuid, setgid and sticky bits and
                // drops the file type bits.
                EXPECT_EQ(copy.st_mode & 07777, 0640u);
                EXPECT_EQ(copy.st_mtim.tv_sec, 1000000000);
                EXPECT_EQ(copy.st_mtim.tv_nsec, 123456789);
                if (transfer.keepsSource) {
                    EXPECT_EQ(dir.read("a.mp3"), contentFor(1, 70000));
                    expected << "a.mp3";
                }
            }
            expected.sort();
            EXPECT_EQ(entries(dir.path()), expected); // no temporary file left behind either
        }
    }
}

// Moving a file onto a name that already refers to it counts as success, not as a taken target,
// and must not lose the data.
TEST(Shell, SameFileUnderAnotherNameIsNoLoss)
{
    SeamGuard seam;
    struct Case {
        const char *name;
        const char *to;
        bool hardLink;
        const char *endsAs;
    };
    const Case cases[] = {
        {"identical path", "a.mp3", false, "a.mp3"},
        {"other spelling of the path", "./a.mp3", false, "a.mp3"},
        {"second hard link as target", "b.mp3", true, "b.mp3"},
    };
    for (const Transfer &transfer : allTransfers()) {
        if (transfer.keepsSource)
            continue; // a copy onto the file itself is refused like any taken name
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(transfer.name) + ", " + c.name);
            transfer.arm();
            TempDir dir;
            const QString from = dir.write("a.mp3", "A");
            if (c.hardLink) {
                ASSERT_EQ(::link(QFile::encodeName(from).constData(),
                                 QFile::encodeName(dir.path(c.to)).constData()),
                          0);
            }

            // The path is joined by hand so that "./a.mp3" reaches the function unnormalised.
            const ShellResult result = transfer.run(from, dir.path() + '/' + c.to);

            EXPECT_TRUE(result.ok()) << qPrintable(result.message);
            // Exactly one name is left: for the hard-link case the source name a.mp3 is dropped
            // and b.mp3 remains.
            EXPECT_EQ(entries(dir.path()), QStringList{c.endsAs});
            EXPECT_EQ(dir.read(c.endsAs), "A");
        }
    }
}

// Unlike a move, copying a file onto its own path is refused and the content is left as it was.
TEST(Shell, CopyOntoItselfIsRefused)
{
    TempDir dir;
    const QString file = dir.write("a.mp3", "A");
    EXPECT_STATUS(platform::copyFile(file, file), ShellStatus::TargetExists);
    EXPECT_EQ(dir.read("a.mp3"), "A");
}

TEST(Shell, FailedTransferLeavesSourceAndNoTrace)
{
    SeamGuard seam;
    struct Case {
        const char *name;
        bool crossDevice;
        bool namedTemp;
        bool copy;
        bool missingFolder;
    };
    const Case cases[] = {
        {"move across, disk full, unnamed temp", true, false, false, false},
        {"move across, disk full, named temp", true, true, false, false},
        {"copy, disk full, unnamed temp", false, false, true, false},
        {"copy, disk full, named temp", false, true, true, false},
        {"move, target folder missing", false, false, false, true},
        {"move across, target folder missing", true, true, false, true},
        {"copy, target folder missing", false, true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        platform::ShellTestSeam &s = platform::shellTestSeam();
        s.forceCrossDevice = c.crossDevice;
        s.forceNamedTemp = c.namedTemp;
        // The 1000000-byte file fails at 300000 bytes. The missing-folder cases keep injection off
        // (-1) and fail because the target folder does not exist.
        s.failWriteAfter = c.missingFolder ? -1 : 300000; // midway through the file
        TempDir dir;
        // The source sits in its own subfolder so that its listing can be checked to hold nothing
        // but the original.
        const QString from = dir.write("src/a.mp3", contentFor(2, 1000000));
        if (!c.missingFolder)
            QDir().mkpath(dir.path("dst"));
        const QString to = dir.path(c.missingFolder ? "nowhere/b.mp3" : "dst/b.mp3");

        const ShellResult result = c.copy ? platform::copyFile(from, to) : platform::moveFile(from, to);

        EXPECT_FALSE(result.ok());
        // Both paths must appear in the message.
        EXPECT_TRUE(result.message.contains(from) && result.message.contains(to))
            << qPrintable(result.message);
        EXPECT_EQ(dir.read("src/a.mp3"), contentFor(2, 1000000));
        EXPECT_EQ(entries(dir.path("src")), QStringList{"a.mp3"});
        // For the missing-folder cases "dst" never exists, and QDir then lists nothing, so this
        // check still holds.
        EXPECT_EQ(entries(dir.path("dst")), QStringList{});
    }
}

TEST(Shell, MovesToAnotherFileSystem)
{
    TempDir dir;
    // A second file system is needed for a real cross-device move, so the test looks for one at
    // /dev/shm.
    QTemporaryDir other(QStringLiteral("/dev/shm/plintor-test-XXXXXX"));
    struct stat here {
    }, there{};
    // Equal st_dev values mean both folders are on one file system, and the test is skipped.
    if (!other.isValid() || ::stat(QFile::encodeName(other.path()).constData(), &there) != 0 ||
        ::stat(QFile::encodeName(dir.path()).constData(), &here) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";

    const QString from = dir.write("a.mp3", contentFor(3, 200000));
    setModeAndTime(from, 0604);
    const QString to = other.filePath("b.mp3");
    // renameNoReplace never copies. It reports CrossDevice and leaves the source for the moveFile
    // call that follows.
    EXPECT_STATUS(platform::renameNoReplace(from, to), ShellStatus::CrossDevice);

    // moveFile falls back to copying; the source must be gone and mode and time carried over.
    EXPECT_STATUS(platform::moveFile(from, to), ShellStatus::Done);
    EXPECT_FALSE(QFileInfo::exists(from));
    QFile moved(to);
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), contentFor(3, 200000));
    EXPECT_EQ(statOf(to).st_mode & 07777, 0604u);
    EXPECT_EQ(statOf(to).st_mtim.tv_sec, 1000000000);

    // Back again onto a taken name, then in copy mode.
    dir.write("a.mp3", "taken");
    // The cross-device path also refuses a taken name and keeps the file already there.
    EXPECT_STATUS(platform::moveFile(to, from), ShellStatus::TargetExists);
    EXPECT_EQ(dir.read("a.mp3"), "taken");
    // Copy mode across file systems leaves the source at `to` and reports Copied.
    EXPECT_STATUS(platform::moveFile(to, dir.path("c.mp3"), {platform::AcrossFileSystems::Copy}),
                  ShellStatus::Copied);
    EXPECT_EQ(dir.read("c.mp3"), contentFor(3, 200000));
    EXPECT_TRUE(QFileInfo::exists(to));
    EXPECT_EQ(entries(dir.path()), (QStringList{"a.mp3", "c.mp3"}));
    EXPECT_EQ(entries(other.path()), QStringList{"b.mp3"});
}

TEST(Shell, UniqueNameNumbersCollisions)
{
    struct Case {
        const char *name;
        QStringList existing;
        const char *asked;
        const char *expected;
    };
    // A numbered name is recognised only as digits between dots: "x.3.mp3" continues to 4, while a
    // sign or ten digits is treated as part of the title and gets ".1" added. Names are compared
    // case-sensitively.
    const Case cases[] = {
        {"free name", {}, "x.mp3", "x.mp3"},
        {"taken once", {"x.mp3"}, "x.mp3", "x.1.mp3"},
        {"taken twice", {"x.mp3", "x.1.mp3"}, "x.mp3", "x.2.mp3"},
        {"numbered name counts on", {"x.3.mp3"}, "x.3.mp3", "x.4.mp3"},
        {"other case is another name", {"X.mp3"}, "x.mp3", "x.mp3"},
        {"no extension", {"notes"}, "notes", "notes.1"},
        {"a sign is no number", {"x.-1.mp3"}, "x.-1.mp3", "x.-1.1.mp3"},
        {"too many digits is no number", {"x.1234567890.mp3"}, "x.1234567890.mp3", "x.1234567890.1.mp3"},
        {"dangling link counts as taken", {"@x.mp3"}, "x.mp3", "x.1.mp3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        for (const QString &name : c.existing) {
            // A leading '@' asks for a symlink to the absent "gone", which makes a dangling link.
            if (name.startsWith('@'))
                ASSERT_TRUE(QFile::link(dir.path("gone"), dir.path(name.mid(1))));
            else
                dir.write(name, "x");
        }
        const QString unique = platform::uniqueName(dir.path(c.asked));
        EXPECT_EQ(unique, dir.path(c.expected));
        struct stat st;
        // lstat is used so that a dangling link at the returned name would also count as taken.
        EXPECT_NE(::lstat(QFile::encodeName(unique).constData(), &st), 0); // never a taken name
    }
}

// A name too long for the file system loses the end of its title, whole characters only, and
// keeps its extension, with room for the number uniqueName may add; a name that fits stays.
TEST(Shell, TrimToLimitsShortensTheTitleOnly)
{
    // One UTF-8 character of two bytes, so a cut between its bytes would produce invalid UTF-8.
    const QString e(QChar(0x00e9));                        // two bytes in UTF-8
    const QString clef = QString::fromUcs4(U"\U0001D11E"); // four bytes, a surrogate pair
    struct Case {
        const char *name;
        QString folder;
        QString file;
        int reserve;
        QString expected; // the file name; empty: no result
    };
    // Sixteen 250-byte folders, each after a slash, come to 4016 bytes, which leaves 78 bytes for
    // "/name" under the path limit.
    const QString deep = "/" + QStringList(16, QString(250, 'd')).join('/'); // 4016 bytes
    // Traces: 300 'a' + ".mp3" gives 251 + 4 = 255 bytes. 200 é gives 125 * 2 + 4 = 254, since 126
    // would give 256. Reserve 2 lowers 255 to 253, so 250 'a' becomes 249. After the 4016-byte
    // folder, 4017 + 78 = 4095 bytes. An 81-byte extension cannot fit in 78, so the result is
    // empty.
    const Case cases[] = {
        {"fits", "/music", "song.mp3", 0, "song.mp3"},
        {"fits but for the reserve", "/music", QString(250, 'a') + ".mp3", 2, QString(249, 'a') + ".mp3"},
        {"long ascii title", "/music", QString(300, 'a') + ".mp3", 0, QString(251, 'a') + ".mp3"},
        {"two-byte characters stay whole", "/music", QString(200, e[0]) + ".mp3", 0,
         QString(125, e[0]) + ".mp3"},
        {"a surrogate pair stays whole", "/music", QString(300, 'a').left(250) + clef + clef + ".flac", 0,
         QString(250, 'a') + ".flac"},
        {"no extension", "/music", QString(300, 'x'), 0, QString(255, 'x')},
        {"long path, short room", deep, QString(100, 'b') + ".mp3", 0, QString(74, 'b') + ".mp3"},
        {"only the extension would fit", deep, "b." + QString(80, 'x'), 0, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString trimmed = platform::trimToLimits(c.folder + "/" + c.file, c.reserve);
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(trimmed.isEmpty()) << trimmed.size();
            continue;
        }
        EXPECT_EQ(trimmed, c.folder + "/" + c.expected);
        // Every trimmed result must itself pass the limit check.
        EXPECT_STATUS(platform::checkPathLimits(trimmed), ShellStatus::Done);
    }
    // The one copy the converter and the file move share: a trimmed name that is taken is
    // numbered, and the number still fits.
    TempDir dir;
    const QString wanted = dir.path(QString(300, 'a') + ".mp3");
    // With reserve 12, 300 'a' + ".mp3" is cut to 243 bytes, which leaves room for a ".1" added
    // later.
    const QString fitted = platform::trimToLimits(wanted, 12);
    // mid() strips the folder and its slash, because dir.write takes a relative name.
    dir.write(fitted.mid(dir.path().size() + 1), "taken");
    const QString free = platform::uniqueName(fitted);
    // The numbered name is the trimmed one with ".1" inserted, and it still passes the limits.
    EXPECT_TRUE(free.endsWith(".1.mp3")) << free.toStdString();
    EXPECT_STATUS(platform::checkPathLimits(free), ShellStatus::Done);
}

// Points the home trash somewhere private for one test, and restores the environment and the
// current folder afterwards.
struct TrashHome {
    // The current folder is saved as well, because one trash test changes it.
    explicit TrashHome(const QString &dataHome)
        : m_saved(qgetenv("XDG_DATA_HOME"))
        , m_cwd(QDir::currentPath())
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    }
    ~TrashHome()
    {
        // qgetenv returns a null array when the variable is unset, which lets an unset variable be
        // unset again instead of being set to empty.
        if (m_saved.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", m_saved);
        QDir::setCurrent(m_cwd);
    }
    QByteArray m_saved;
    QString m_cwd;
};

TEST(Shell, TrashKeepsNamesAndOrigins)
{
    TempDir dir;
    TrashHome home(dir.path("data"));
    const QString first = dir.write("music/a b.mp3", "first");
    const QString second = dir.write("other/a b.mp3", "second");

    EXPECT_STATUS(platform::moveToTrash(first), ShellStatus::Done);
    EXPECT_STATUS(platform::moveToTrash(second), ShellStatus::Done);

    EXPECT_FALSE(dir.exists("music/a b.mp3"));
    EXPECT_FALSE(dir.exists("other/a b.mp3"));
    // Two files with one name from different folders do not collide: the second is numbered, in
    // the style of uniqueName.
    EXPECT_EQ(entries(dir.path("data/Trash/files")), (QStringList{"a b.1.mp3", "a b.mp3"}));
    EXPECT_EQ(dir.read("data/Trash/files/a b.mp3"), "first");
    EXPECT_EQ(dir.read("data/Trash/files/a b.1.mp3"), "second");
    const QByteArray info = dir.read("data/Trash/info/a b.1.mp3.trashinfo");
    // The info file starts with the header and the original path, with the space written as %20,
    // then the deletion date.
    EXPECT_TRUE(info.startsWith("[Trash Info]\nPath=" + QFile::encodeName(dir.path()).replace(" ", "%20") +
                                "/other/a%20b.mp3\nDeletionDate="))
        << info.constData();

    // The first file is already gone, so trashing it again reports SourceMissing.
    EXPECT_STATUS(platform::moveToTrash(first), ShellStatus::SourceMissing);
}

TEST(Shell, TrashFailureLeavesTheFile)
{
    TempDir dir;
    const QString file = dir.write("music/a.mp3", "A");
    // A data folder below a regular file cannot be made, so there is no home trash.
    dir.write("plain-file", "x");
    // No folder can be made below a regular file, so no home trash can exist.
    TrashHome home(dir.path("plain-file/data"));
    QDir().mkpath(dir.path("cwd"));
    // An empty current folder shows whether anything was filed relative to it.
    QDir::setCurrent(dir.path("cwd"));

    const ShellResult result = platform::moveToTrash(file);

    EXPECT_STATUS(result, ShellStatus::Failed);
    EXPECT_TRUE(result.message.contains(file)) << qPrintable(result.message);
    EXPECT_EQ(dir.read("music/a.mp3"), "A");
    EXPECT_EQ(entries(dir.path("cwd")), QStringList{}); // not filed into the current folder either
}

TEST(Shell, TrashOnAnotherFileSystemUsesItsTopFolder)
{
    TempDir dir;
    TrashHome home(dir.path("data"));
    // Files on another file system go to a .Trash-<uid> folder at that file system's top, not to
    // the home trash.
    const QString shm = QStringLiteral("/dev/shm");
    struct stat here {
    }, there{};
    if (::stat(QFile::encodeName(shm).constData(), &there) != 0 ||
        ::stat(QFile::encodeName(dir.path()).constData(), &here) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    const QString trash = shm + "/.Trash-" + QString::number(::getuid());
    // Remembered so that cleanup removes the trash folder only when this test created it.
    const bool trashExisted = QFileInfo::exists(trash);
    QTemporaryDir other(shm + "/plintor-test-XXXXXX");
    ASSERT_TRUE(other.isValid());
    const QString file = other.filePath("x.mp3");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("X");
    }

    EXPECT_STATUS(platform::moveToTrash(file), ShellStatus::Done);

    EXPECT_FALSE(QFileInfo::exists(file));
    const QStringList trashed = entries(trash + "/files");
    // The shared trash may hold other entries, so the test finds its own by the path recorded in
    // each info file.
    const QString mine = [&] {
        for (const QString &name : trashed) {
            QFile info(trash + "/info/" + name + ".trashinfo");
            if (info.open(QIODevice::ReadOnly) && info.readAll().contains(QFile::encodeName(file)))
                return name;
        }
        return QString();
    }();
    ASSERT_FALSE(mine.isEmpty());
    QFile inTrash(trash + "/files/" + mine);
    ASSERT_TRUE(inTrash.open(QIODevice::ReadOnly));
    EXPECT_EQ(inTrash.readAll(), "X");
    // The file must not also have gone to the home trash.
    EXPECT_FALSE(QFileInfo::exists(dir.path("data/Trash/files/x.mp3")));
    QFile::remove(trash + "/files/" + mine);
    QFile::remove(trash + "/info/" + mine + ".trashinfo");
    if (!trashExisted)
        QDir(trash).removeRecursively();
}

TEST(Shell, MakeFoldersReportsWhatStopsIt)
{
    TempDir dir;
    dir.write("file", "x");
    struct Case {
        const char *name;
        const char *path;
        ShellStatus expected;
        bool existsAfter;
    };
    // Cases run in order in one folder: an empty relative path means the TempDir itself, which
    // already exists, so Unchanged. "file" exists as a regular file, so it is TargetExists and
    // still exists afterwards.
    const Case cases[] = {
        {"nested new folders", "a/b/c", ShellStatus::Done, true},
        {"existing folder", "", ShellStatus::Unchanged, true},
        {"a file in the way", "file/sub", ShellStatus::Failed, false},
        {"a file of that name", "file", ShellStatus::TargetExists, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.path(c.path);
        const ShellResult result = platform::makeFolders(path);
        EXPECT_STATUS(result, c.expected);
        EXPECT_EQ(QFileInfo::exists(path), c.existsAfter);
        if (!result.ok()) {
            EXPECT_TRUE(result.message.contains(path)) << qPrintable(result.message);
        }
    }
    EXPECT_TRUE(QFileInfo(dir.path("a/b/c")).isDir());
}

TEST(Shell, RemoveEmptyFoldersStopsAtStopAndAtContent)
{
    struct Case {
        const char *name;
        QStringList files;  // files to make (a trailing "/" makes an empty folder)
        const char *folder; // where the removal starts, below the stop folder "top"
        ShellStatus expected;
        QStringList remaining; // folders that must still exist
        QStringList removed;   // folders that must be gone
    };
    // The climb stops below "top", at the first folder that still holds anything, whether a file
    // or another folder, as "top/a/other" keeps "top/a".
    const Case cases[] = {
        {"whole empty chain up to the stop",
         {"top/a/b/c/"},
         "top/a/b/c",
         ShellStatus::Done,
         {"top"},
         {"top/a", "top/a/b", "top/a/b/c"}},
        {"a file higher up stops the climb",
         {"top/a/keep.txt", "top/a/b/c/"},
         "top/a/b/c",
         ShellStatus::Done,
         {"top", "top/a"},
         {"top/a/b"}},
        {"an empty sibling folder stops the climb",
         {"top/a/other/", "top/a/b/"},
         "top/a/b",
         ShellStatus::Done,
         {"top/a", "top/a/other"},
         {"top/a/b"}},
        {"start folder holds a file", {"top/a/b/x.mp3"}, "top/a/b", ShellStatus::Unchanged, {"top/a/b"}, {}},
        {"start is the stop folder", {"top/"}, "top", ShellStatus::Unchanged, {"top"}, {}},
        {"start outside the stop folder",
         {"top/", "elsewhere/"},
         "elsewhere",
         ShellStatus::Failed,
         {"elsewhere"},
         {}},
        {"stop folder with similar name", {"top/", "top2/"}, "top2", ShellStatus::Failed, {"top2"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        for (const QString &file : c.files) {
            if (file.endsWith('/'))
                QDir().mkpath(dir.path(file));
            else
                dir.write(file, "x");
        }
        // The stop folder is always "top", whether or not the start folder lies below it.
        EXPECT_STATUS(platform::removeEmptyFolders(dir.path(c.folder), dir.path("top")), c.expected);
        for (const QString &folder : c.remaining)
            EXPECT_TRUE(QFileInfo(dir.path(folder)).isDir()) << qPrintable(folder);
        for (const QString &folder : c.removed)
            EXPECT_FALSE(QFileInfo::exists(dir.path(folder))) << qPrintable(folder);
        // No case may delete a file.
        for (const QString &file : c.files) {
            if (!file.endsWith('/')) {
                EXPECT_TRUE(dir.exists(file)) << qPrintable(file);
            }
        }
    }
}

TEST(Shell, ReadOnlyIsTheOwnerWriteBit)
{
    struct Case {
        mode_t start;
        bool readOnly;
        ShellStatus expected;
        mode_t after;
    };
    // Setting read-only clears every write bit, for example 0666 becomes 0444. Clearing it adds
    // only the owner's write bit, for example 0464 becomes 0664. A mode already in the asked state
    // reports Unchanged.
    const Case cases[] = {
        {0644, true, ShellStatus::Done, 0444},
        {0666, true, ShellStatus::Done, 0444},  // nobody may write a read-only file
        {0444, false, ShellStatus::Done, 0644}, // only the owner gets write access back
        {0464, false, ShellStatus::Done, 0664},
        {0444, true, ShellStatus::Unchanged, 0444},
        {0600, false, ShellStatus::Unchanged, 0600},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << c.start << " read-only " << c.readOnly);
        TempDir dir;
        const QString file = dir.write("a.mp3", "A");
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), c.start), 0);
        // Read-only means only that the owner write bit is clear: 0464 counts as read-only
        // although the group may write.
        EXPECT_EQ(platform::isReadOnly(file), std::optional<bool>((c.start & S_IWUSR) == 0));
        EXPECT_STATUS(platform::setReadOnly(file, c.readOnly), c.expected);
        EXPECT_EQ(statOf(file).st_mode & 07777, c.after);
        EXPECT_EQ(platform::isReadOnly(file), std::optional<bool>(c.readOnly));
    }
    TempDir dir;
    // A missing file has no answer rather than false, and setting its flag reports SourceMissing.
    EXPECT_EQ(platform::isReadOnly(dir.path("missing")), std::nullopt);
    EXPECT_STATUS(platform::setReadOnly(dir.path("missing"), false), ShellStatus::SourceMissing);
}

TEST(Shell, SameFileMeansDeviceAndInode)
{
    TempDir dir;
    const QString a = dir.write("a.mp3", "A");
    dir.write("copy.mp3", "A");
    ASSERT_EQ(::link(QFile::encodeName(a).constData(), QFile::encodeName(dir.path("link.mp3")).constData()),
              0);
    ASSERT_TRUE(QFile::link(a, dir.path("symlink.mp3")));
    // A hard link shares device and inode, and so does another spelling of the same path. A
    // separate copy with equal content does not.
    EXPECT_TRUE(platform::sameFile(a, dir.path("link.mp3")));
    EXPECT_TRUE(platform::sameFile(a, dir.path("./a.mp3")));
    EXPECT_FALSE(platform::sameFile(a, dir.path("copy.mp3")));
    EXPECT_FALSE(platform::sameFile(a, dir.path("symlink.mp3"))); // the link itself is another file
    EXPECT_FALSE(platform::sameFile(a, dir.path("missing.mp3")));
}

TEST(Shell, PathLimitsAreCheckedBeforeAnythingIsTouched)
{
    SeamGuard seam;
    TempDir dir;
    const QString base = dir.path();
    const QString e = QString::fromUtf8("\xc3\xa9"); // two bytes in UTF-8
    const QString deep = [&] {
        QString path = base;
        // Segments of 200 bytes plus a slash are added while another one and 10 spare bytes still
        // fit. The loop ends with between 10 and 210 bytes of room left.
        while (QFile::encodeName(path).size() + 201 + 10 <= platform::kMaxPathBytes)
            path += '/' + QString(200, 'd');
        return path;
    }();
    // rest 'p' bytes after one more slash bring the path to exactly kMaxPathBytes, 4095 by the
    // case names. One byte more gives PathTooLong.
    const int rest = platform::kMaxPathBytes - int(QFile::encodeName(deep).size()) - 1;
    struct Case {
        const char *name;
        QString path;
        ShellStatus expected;
    };
    // 251 + 4 = 255 bytes passes and 252 + 4 = 256 fails. 126 é + ".mp3" is 130 characters but 256
    // bytes, so bytes are what count. A 256-byte folder name is checked as well.
    const Case cases[] = {
        {"255-byte name", base + '/' + QString(251, 'n') + ".mp3", ShellStatus::Done},
        {"256-byte name", base + '/' + QString(252, 'n') + ".mp3", ShellStatus::NameTooLong},
        {"256 bytes in 130 characters", base + '/' + e.repeated(126) + ".mp3", ShellStatus::NameTooLong},
        {"too long folder name", base + '/' + QString(256, 'f') + "/a.mp3", ShellStatus::NameTooLong},
        {"4095-byte path", deep + '/' + QString(rest, 'p'), ShellStatus::Done},
        {"4096-byte path", deep + '/' + QString(rest + 1, 'p'), ShellStatus::PathTooLong},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STATUS(platform::checkPathLimits(c.path), c.expected);
        // Only limit-breaking paths are pushed through every transfer and makeFolders.
        if (c.expected == ShellStatus::Done)
            continue;
        for (const Transfer &transfer : allTransfers()) {
            SCOPED_TRACE(transfer.name);
            transfer.arm();
            TempDir source;
            const QString from = source.write("a.mp3", "A");
            // The refusal must come before any work: the same status, the source named, and the
            // source intact.
            const ShellResult result = transfer.run(from, c.path);
            EXPECT_STATUS(result, c.expected);
            EXPECT_TRUE(result.message.contains(from)) << qPrintable(result.message);
            EXPECT_EQ(source.read("a.mp3"), "A");
        }
        EXPECT_STATUS(platform::makeFolders(c.path), c.expected);
        // The deep folders only ever exist as strings, and sources live in a separate TempDir, so
        // anything under base was made by a call that should have refused.
        EXPECT_EQ(entries(base), QStringList{});
    }
}

// A batch of moves killed at a random point leaves every file intact, at its source or its
// target. Within one file system that holds exactly: each move is one atomic rename. Across file
// systems no such step exists, so the one file in flight may be found in both places (never in
// neither), and a named temporary file may be left beside it.
TEST(ShellCrash, KilledBatchOfMovesLosesNothing)
{
    constexpr int kFiles = 500;
    constexpr int kRunsPerMode = 3;
    struct Mode {
        const char *name;
        bool crossDevice;
        bool namedTemp;
    };
    const Mode modes[] = {
        {"rename", false, false},
        {"copy with unnamed temp", true, false},
        {"copy with named temp", true, true},
    };
    // Each run gets a fresh seed, printed in the trace so that a failing run can be repeated.
    std::random_device seedSource;
    for (const Mode &mode : modes) {
        for (int run = 0; run < kRunsPerMode; ++run) {
            const unsigned seed = seedSource();
            SCOPED_TRACE(testing::Message() << mode.name << ", run " << run << ", seed " << seed);
            std::mt19937 random(seed);
            TempDir dir;
            // Names f000 to f499, zero-padded to three digits, so every name has the same length.
            const auto name = [](int i) { return QStringLiteral("f%1.bin").arg(i, 3, 10, QLatin1Char('0')); };
            // Sizes run from 1 to 40000 bytes. For example, i = 1 gives 978 and i = 41 gives 1 +
            // 40057 % 40000 = 58.
            const auto size = [](int i) { return 1 + (i * 977) % 40000; };
            for (int i = 0; i < kFiles; ++i)
                dir.write("a/" + name(i), contentFor(i, size(i)));
            QDir().mkpath(dir.path("b"));

            // The child writes one byte after each finished move, so the parent can count moves
            // without looking at the files.
            int progress[2];
            ASSERT_EQ(::pipe(progress), 0);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            // The child sets the seam in its own copy of memory after fork. _exit ends it without
            // running the parent's test teardown, and codes 2 and 3 make the check below fail.
            if (child == 0) {
                ::close(progress[0]);
                platform::shellTestSeam().forceCrossDevice = mode.crossDevice;
                platform::shellTestSeam().forceNamedTemp = mode.namedTemp;
                for (int i = 0; i < kFiles; ++i) {
                    if (!platform::moveFile(dir.path("a/" + name(i)), dir.path("b/" + name(i))).ok())
                        ::_exit(2);
                    if (::write(progress[1], "x", 1) != 1)
                        ::_exit(3);
                }
                ::_exit(0);
            }
            ::close(progress[1]);
            // Wait for a random number of finished moves, then strike a little later.
            const int before = std::uniform_int_distribution<int>(0, kFiles - 1)(random);
            char tick;
            // read returns 0 once the child exits, because the parent closed its own write end, so
            // the loop cannot hang if the batch finishes early.
            for (int seen = 0; seen < before && ::read(progress[0], &tick, 1) == 1; ++seen) {
            }
            ::usleep(std::uniform_int_distribution<useconds_t>(0, 2000)(random));
            ::kill(child, SIGKILL);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ::close(progress[0]);
            // The child either died from the kill or finished all 500 moves before it. Any other
            // exit means a move failed.
            ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
                << "the batch itself failed, status " << status;

            int inBoth = 0;
            for (int i = 0; i < kFiles; ++i) {
                const bool atSource = dir.exists("a/" + name(i));
                const bool atTarget = dir.exists("b/" + name(i));
                // Each file must exist at its source, its target or both, and every copy found
                // must hold its full original bytes.
                ASSERT_TRUE(atSource || atTarget) << "lost " << qPrintable(name(i));
                if (atSource && atTarget)
                    ++inBoth;
                if (atSource) {
                    ASSERT_EQ(dir.read("a/" + name(i)), contentFor(i, size(i))) << qPrintable(name(i));
                }
                if (atTarget) {
                    ASSERT_EQ(dir.read("b/" + name(i)), contentFor(i, size(i))) << qPrintable(name(i));
                }
            }
            // Only a copy across file systems can leave one file in both places; a rename leaves
            // none.
            EXPECT_LE(inBoth, mode.crossDevice ? 1 : 0);
            int temps = 0;
            for (const char *folder : {"a", "b"}) {
                for (const QString &entry : entries(dir.path(folder))) {
                    // Entries starting with kTempPrefix are counted as temporaries; every other
                    // entry must be one of the batch files.
                    if (entry.startsWith(QLatin1String(platform::kTempPrefix)))
                        ++temps;
                    else
                        EXPECT_TRUE(entry.startsWith('f') && entry.endsWith(".bin")) << qPrintable(entry);
                }
            }
            // At most one named temporary may remain, and only in the named-temp mode.
            EXPECT_LE(temps, mode.namedTemp ? 1 : 0);
        }
    }
}
