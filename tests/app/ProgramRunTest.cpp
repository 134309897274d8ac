// The real program, started as a child process on a fresh set of user folders.
#include "UserFolders.h"
#include "app/SettingDefaults.h"
#include "settings/SettingsFile.h"
#include "settings/VarMap.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

using namespace Settings;

namespace {

class ProgramRun : public testing::Test {
protected:
    void TearDown() override
    {
        for (QProcess *process : {&m_first, &m_second}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    void startFirst()
    {
        m_first.setProcessEnvironment(m_folders.environment());
        m_first.setProcessChannelMode(QProcess::ForwardedChannels);
        m_first.start(QStringLiteral(PLINTOR_EXECUTABLE), {});
        ASSERT_TRUE(m_first.waitForStarted(10000));
        // It is ready for a second start once its channel listens.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return !QDir(m_folders.runtime())
                            .entryList({QStringLiteral("*.socket")}, QDir::System)
                            .isEmpty() ||
                       m_first.state() == QProcess::NotRunning;
            },
            20000));
        ASSERT_EQ(m_first.state(), QProcess::Running);
    }

    // Runs a second start with the arguments to its end; its exit code.
    int runSecond(const QStringList &arguments)
    {
        m_second.setProcessEnvironment(m_folders.environment());
        m_second.setProcessChannelMode(QProcess::ForwardedChannels);
        m_second.start(QStringLiteral(PLINTOR_EXECUTABLE), arguments);
        EXPECT_TRUE(m_second.waitForFinished(20000));
        EXPECT_EQ(m_second.exitStatus(), QProcess::NormalExit);
        return m_second.exitCode();
    }

    // Asks the first program to close as a session manager does, and waits for its end.
    void closeFirst()
    {
        m_first.terminate();
        ASSERT_TRUE(m_first.waitForFinished(20000));
        EXPECT_EQ(m_first.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(m_first.exitCode(), 0);
    }

    UserFolders m_folders;
    QProcess m_first;
    QProcess m_second;
};

template <class T> T storedValue(CVarMap &root, uint32_t id)
{
    const VarPtr var = root.GetVar(id);
    if (!var || var->GetType() != TypeCodeOf<T>::value) {
        ADD_FAILURE() << "setting " << id << " is missing or of another type";
        return T{};
    }
    return *static_cast<T *>(var->GetValuePtr());
}

} // namespace

TEST_F(ProgramRun, FirstRunStartsClosesAndKeepsItsSettings)
{
    startFirst();
    EXPECT_TRUE(QFileInfo::exists(m_folders.desktopEntry())); // the first run registers the folder action
    closeFirst();

    CVarMap root;
    ASSERT_TRUE(LoadFile(root, m_folders.settingsFolder() + QStringLiteral("Settings.dat")));
    EXPECT_EQ(storedValue<uint32_t>(root, 1013), SettingDefaults::kVersionNumber);
    EXPECT_EQ(storedValue<QString>(root, 1001), m_folders.musicFolder());
    EXPECT_TRUE(QFileInfo(m_folders.musicFolder()).isDir());
    EXPECT_TRUE(storedValue<bool>(root, 1004));
    EXPECT_EQ(storedValue<uint8_t>(root, 1012), 2);
    EXPECT_EQ(storedValue<uint64_t>(root, 70001), 0u);
    EXPECT_EQ(storedValue<QString>(root, 50003), QStringLiteral("<artist#1#up>"));
    EXPECT_TRUE(root.GetVar(3001) && root.GetVar(3001)->GetType() == TypeWordArray);
    EXPECT_TRUE(root.GetVar(3002) && root.GetVar(3002)->GetType() == TypeWordArray);
    // The channel's socket goes with the program.
    EXPECT_TRUE(QDir(m_folders.runtime()).entryList({QStringLiteral("*.socket")}, QDir::System).isEmpty());

    // The next start finds this version and leaves the folder action alone.
    ASSERT_TRUE(QFile::remove(m_folders.desktopEntry()));
    startFirst();
    closeFirst();
    EXPECT_FALSE(QFileInfo::exists(m_folders.desktopEntry()));
}

TEST_F(ProgramRun, SecondStartHandsItsFolderToTheFirstAndEnds)
{
    const QString folder = m_folders.root() + QStringLiteral("/My Music");
    ASSERT_TRUE(QDir().mkpath(folder));
    startFirst();

    EXPECT_EQ(runSecond({folder}), 0);
    EXPECT_EQ(m_first.state(), QProcess::Running);
    // A relative folder is taken against the second start's own working folder.
    m_second.setWorkingDirectory(m_folders.root());
    EXPECT_EQ(runSecond({QStringLiteral("My Music")}), 0);
    // The running program refuses what is not a folder, and the second start says so.
    EXPECT_EQ(runSecond({folder + QStringLiteral("/missing")}), 1);
    EXPECT_EQ(m_first.state(), QProcess::Running);

    closeFirst();
    // Only the first program wrote settings.
    CVarMap root;
    ASSERT_TRUE(LoadFile(root, m_folders.settingsFolder() + QStringLiteral("Settings.dat")));
    EXPECT_EQ(storedValue<uint32_t>(root, 1013), SettingDefaults::kVersionNumber);
}
