// Start paths the program cannot list as asked, started as a user starts it on a real display:
// an empty name, a folder the user may not read, a name that is not valid UTF-8, and a folder
// holding a file or a folder of such a name. Each says why in the window itself (its warning
// balloon), not only on a terminal the user may not see.
#include "DisplayFiles.h"
#include "DisplayRun.h"

#include "settings/SettingsFile.h"
#include "settings/VarMap.h"

#include <QDateTime>
#include <QJsonArray>

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <linux/capability.h>

namespace {

class StartPaths : public DisplayRun {
protected:
    // What the program's windows say, joined.
    QString windowTexts()
    {
        QStringList shown;
        for (const QJsonValue window : ask(QStringLiteral("windows")).value(QStringLiteral("windows")).toArray())
            shown << window.toObject().value(QStringLiteral("text")).toString();
        return shown.join(QLatin1Char('|'));
    }
    testing::AssertionResult saysInTheWindow(const QString &expected)
    {
        QString shown;
        if (waitUntil([&] { return (shown = windowTexts()).contains(expected); }))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "the windows say: " << qPrintable(shown);
    }
    // A copy of the fixture under a name of raw bytes (which QString could not hold).
    static bool copyAs(const QByteArray &path)
    {
        QFile from(fixturePath(QStringLiteral("tone.mp3")));
        if (!from.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = from.readAll();
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0)
            return false;
        const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
        ::close(fd);
        return written;
    }
};

TEST_F(StartPaths, AnEmptyNameSaysSoInTheWindow)
{
    ASSERT_NO_FATAL_FAILURE(start({QString()}));
    EXPECT_TRUE(saysInTheWindow(QStringLiteral("Cannot open \"\": the name is empty.")));
    ASSERT_NO_FATAL_FAILURE(closeProgram());
}

// Root reads every folder: the program runs without the two capabilities that let it, as any
// other user does (the folder belongs to the test's user, who may not read it either).
TEST_F(StartPaths, AFolderTheUserMayNotReadSaysWhyInTheWindow)
{
    DisplayFiles files;
    ASSERT_NO_FATAL_FAILURE(files.make(m_folders.root() + QStringLiteral("/Locked"), 1));
    ASSERT_TRUE(QFile::setPermissions(files.folder(), QFileDevice::Permissions()));
    m_program.setChildProcessModifier([] {
        ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
        ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
    });
    ASSERT_NO_FATAL_FAILURE(start({files.folder()}));
    EXPECT_TRUE(saysInTheWindow(QStringLiteral("Cannot list %1: Permission denied.").arg(files.folder())));
    EXPECT_EQ(listRows(), 0);
    ASSERT_NO_FATAL_FAILURE(closeProgram());
    QFile::setPermissions(files.folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A name QString cannot hold is said with the marks that stand for its bytes, for what it is.
TEST_F(StartPaths, NamesThatAreNotValidUtf8AreSaidInTheWindow)
{
    const QByteArray music = QFile::encodeName(m_folders.root() + QStringLiteral("/Music"));
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(music)));
    ASSERT_TRUE(copyAs(music + "/Song.mp3"));
    ASSERT_TRUE(copyAs(music + "/Caf\xe9.mp3"));
    const QByteArray latin = QFile::encodeName(m_folders.root()) + "/Caf\xe9";
    ASSERT_EQ(::mkdir(latin.constData(), 0755), 0);
    ASSERT_TRUE(copyAs(latin + "/Song.mp3"));
    const QString shownFolder = m_folders.root() + QStringLiteral("/Caf\uFFFD");

    // The start folder itself: the shell hands its bytes over as they are.
    const QString launcher = m_folders.root() + QStringLiteral("/launch");
    {
        QFile script(launcher);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nexec '" PLINTOR_EXECUTABLE "' \"$(printf '%s\\351' \"$1\")\"\n");
    }
    ASSERT_TRUE(QFile::setPermissions(launcher, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    m_executable = launcher;
    ASSERT_NO_FATAL_FAILURE(start({m_folders.root() + QStringLiteral("/Caf")}));
    EXPECT_TRUE(saysInTheWindow(
        QStringLiteral("Cannot open %1: the name is not valid UTF-8 text, which Plintor cannot open.").arg(shownFolder)));
    ASSERT_NO_FATAL_FAILURE(closeProgram());

    // A file of such a name in a folder listed: the others are listed, and its skip is said.
    m_executable = QStringLiteral(PLINTOR_EXECUTABLE);
    ASSERT_NO_FATAL_FAILURE(start({QFile::decodeName(music)}));
    ASSERT_TRUE(waitUntil([&] { return listRows() == 1; }));
    EXPECT_TRUE(saysInTheWindow(
        QStringLiteral("Cannot list %1/Caf\uFFFD.mp3: the name is not valid UTF-8 text, which Plintor cannot open.")
            .arg(QFile::decodeName(music))));
    ASSERT_NO_FATAL_FAILURE(closeProgram());
}

// A folder of such a name inside the one opened: the folder tree, which cannot show it, says so,
// and so does a listing with subfolders, which cannot list it; the folder's other files and
// folders are shown and listed. A listing of the folder alone, which lists no folder, says
// nothing of it. A file of such a name that a shell puts into a listed folder is said too.
TEST_F(StartPaths, AFolderWhoseNameIsNotValidUtf8IsSaidByTheTreeAndTheListing)
{
    const QString music = m_folders.musicFolder();
    const QByteArray bytes = QFile::encodeName(music);
    ASSERT_TRUE(QDir().mkpath(music + QStringLiteral("/Plain")));
    ASSERT_EQ(::mkdir((bytes + "/Caf\xe9").constData(), 0755), 0);
    ASSERT_TRUE(copyAs(bytes + "/Top.mp3"));
    ASSERT_TRUE(copyAs(bytes + "/Plain/Song.mp3"));
    ASSERT_TRUE(copyAs(bytes + "/Caf\xe9/Song.mp3"));
    const QString shown = music + QStringLiteral("/Caf\uFFFD");
    const QString why = QStringLiteral(": the name is not valid UTF-8 text, which Plintor cannot open.");

    for (const bool withSubfolders : {false, true}) {
        SCOPED_TRACE(withSubfolders ? "listed with subfolders" : "listed alone");
        // The user has run the program before, and browses with subfolders or without.
        Settings::CVarMap root;
        *root.GetBoolById(1018) = withSubfolders;
        *root.GetById<uint64_t>(70001) = uint64_t(QDateTime::currentSecsSinceEpoch());
        ASSERT_TRUE(Settings::SaveFile(root, m_folders.settingsFolder() + QStringLiteral("Settings.dat")));
        ASSERT_NO_FATAL_FAILURE(start({music}));
        const int rows = withSubfolders ? 2 : 1;
        ASSERT_TRUE(waitUntil([&] { return listRows() == rows; })) << "the list holds " << listRows() << " rows";
        ASSERT_TRUE(waitUntil([&] { return treeItem(music).value(QStringLiteral("found")).toBool(); }))
            << "the tree does not show " << qPrintable(music);
        if (!treeItem(music).value(QStringLiteral("expanded")).toBool()) {
            ASSERT_NO_FATAL_FAILURE(toggleTreeItem(music));
        }
        EXPECT_TRUE(waitUntil([&] { return treeChildren(music) == QStringList{QStringLiteral("Plain")}; }))
            << "the tree shows " << qPrintable(treeChildren(music).join(QLatin1Char('|')));
        EXPECT_TRUE(saysInTheWindow(QStringLiteral("Cannot show %1").arg(shown) + why));
        if (withSubfolders) {
            EXPECT_TRUE(saysInTheWindow(QStringLiteral("Cannot list %1").arg(shown) + why));
        } else {
            EXPECT_FALSE(windowTexts().contains(QStringLiteral("Cannot list"))) << qPrintable(windowTexts());
        }
        EXPECT_EQ(listRows(), rows);
        // A file of such a name copied into the listed folder from a shell is said as well.
        const QByteArray copied = withSubfolders ? "/Plain/Caf\xe9 2.mp3" : "/Caf\xe9 2.mp3";
        ASSERT_TRUE(copyAs(bytes + copied));
        EXPECT_TRUE(saysInTheWindow(QStringLiteral("Cannot list %1").arg(QFile::decodeName(bytes + copied)) + why));
        EXPECT_EQ(listRows(), rows);
        ASSERT_NO_FATAL_FAILURE(closeProgram());
        ASSERT_EQ(::unlink((bytes + copied).constData()), 0);
    }
}

} // namespace
