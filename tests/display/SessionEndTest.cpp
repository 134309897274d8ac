// A logout's SIGTERM with edits not saved (Auto-Update off), on a real display: the program asks
// nothing, ends within seconds, writes no file, and names on standard error each file whose edits
// it did not write. The same when the SIGTERM comes while the user's own close asks whether to
// save, and when a second SIGTERM follows the first. And an end right after the start, while a
// library the program loads ahead is still loading.
#include "DisplayFiles.h"
#include "DisplayRun.h"

#include "settings/SettingsFile.h"
#include "settings/VarMap.h"

#include <QDateTime>
#include <QFile>

#include <csignal>

namespace {

constexpr int kFiles = 3;
const QLatin1String kNewTitle("Not Saved Yet");

class SessionEnd : public DisplayRun {
protected:
    void SetUp() override
    {
        DisplayRun::SetUp();
        m_errorChannel = QProcess::SeparateChannels;
        Settings::RootPtr root(new Settings::CVarMap);
        *root->GetBoolById(1004) = false; // Auto-Update off: only Update saves
        *root->GetById<uint64_t>(70001) = uint64_t(QDateTime::currentSecsSinceEpoch());
        ASSERT_TRUE(Settings::SaveFile(*root, m_folders.settingsFolder() + QStringLiteral("Settings.dat")));
    }

    bool questionShown() { return windowSays(QStringLiteral("not saved")); }
    void signal()
    {
        const qint64 pid = m_program.processId(); // 0 once it has ended: never kill(0, ...)
        if (m_program.state() == QProcess::Running && pid > 0)
            ::kill(pid_t(pid), SIGTERM);
    }

    DisplayFiles m_files;
};

} // namespace

TEST_F(SessionEnd, SigtermWithUnsavedEditsEndsWithinSecondsAndNamesTheFiles)
{
    enum class Way { OneSigterm, WhileTheCloseAsks, TwoSigterms };
    const struct Case {
        const char *name;
        Way way;
    } cases[] = {
        {"one SIGTERM", Way::OneSigterm},
        {"SIGTERM while the close asks", Way::WhileTheCloseAsks},
        {"two SIGTERMs", Way::TwoSigterms},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = m_folders.root() + QStringLiteral("/Music-%1").arg(int(c.way));
        ASSERT_NO_FATAL_FAILURE(m_files.make(folder, kFiles));
        ASSERT_NO_FATAL_FAILURE(start({folder}));
        ASSERT_TRUE(waitUntil([&] { return listRows() == kFiles; })) << "the folder was not listed";
        const int title = column(QStringLiteral("Title"));
        ASSERT_GT(title, 0);
        ASSERT_NO_FATAL_FAILURE(selectAllRows(kFiles));
        ASSERT_NO_FATAL_FAILURE(editCell(0, title, kNewTitle));
        ASSERT_TRUE(waitUntil([&] {
            return ask(QStringLiteral("cell %1 %2").arg(kFiles - 1).arg(title))
                       .value(QStringLiteral("text"))
                       .toString() == kNewTitle;
        }));

        if (c.way == Way::WhileTheCloseAsks) {
            key(QStringLiteral("alt+F4"));
            ASSERT_TRUE(waitUntil([&] { return questionShown(); })) << "the close did not ask";
        }
        signal();
        if (c.way == Way::TwoSigterms) {
            QTest::qWait(100);
            signal();
        }
        // The program may have ended while the test waited to send the second signal.
        const bool ended = m_program.state() == QProcess::NotRunning || m_program.waitForFinished(10000);
        ASSERT_TRUE(ended) << "the program still ran 10 s after SIGTERM; a question was "
                           << (questionShown() ? "shown" : "not shown");
        // On a loaded machine the second signal can come after the close has ended and the
        // settings are saved, where a SIGTERM ends the program as by default; what it must have
        // done by then (nothing saved, every file named) is checked below all the same.
        const bool endedBySecond = c.way == Way::TwoSigterms &&
                                   m_program.exitStatus() == QProcess::CrashExit &&
                                   m_program.exitCode() == SIGTERM;
        if (!endedBySecond) {
            EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(m_program.exitCode(), 0);
        }
        const QString errors = QString::fromLocal8Bit(m_program.readAllStandardError());
        for (int n = 1; n <= kFiles; ++n) {
            EXPECT_EQ(DisplayFiles::tag(m_files.filePath(n), QStringLiteral("TIT2")),
                      QStringLiteral("Song %1").arg(n, 2, 10, QLatin1Char('0')))
                << "no one asked for this save";
            EXPECT_TRUE(errors.contains(m_files.filePath(n)))
                << qPrintable(m_files.filePath(n)) << " is not named; stderr:\n"
                << qPrintable(errors);
        }
    }
}

// The download library is loaded on a thread of its own once the window is filled. A program
// ended right then, by a logout's SIGTERM or by the user's close, lets the loading finish before
// its exit unloads the libraries, and ends normally. The loading is made slow (a preloaded
// library holds its dlopen), so the end comes while it is under way.
TEST_F(SessionEnd, AnEndWhileTheDownloadLibraryStillLoadsWaitsForItAndEndsNormally)
{
    constexpr int kLoadMs = 3000;
    enum class Way { Sigterm, WindowClose };
    const struct Case {
        const char *name;
        Way way;
    } cases[] = {
        {"SIGTERM", Way::Sigterm},
        {"the window's close", Way::WindowClose},
    };
    const QString flag = m_folders.root() + QStringLiteral("/loads");
    const QString script = m_folders.root() + QStringLiteral("/slow-load-plintor");
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("#!/bin/sh\n"
                                  "export LD_PRELOAD='%1'\n"
                                  "export PLINTOR_SLOW_SYNC_FLAG='%2'\n"
                                  "export PLINTOR_SLOW_LOAD_NAME=libcurl.so.4\n"
                                  "export PLINTOR_SLOW_LOAD_MS=%3\n"
                                  "exec '%4' \"$@\"\n")
                       .arg(QStringLiteral(PLINTOR_SLOW_SYNC), flag)
                       .arg(kLoadMs)
                       .arg(QStringLiteral(PLINTOR_EXECUTABLE))
                       .toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    m_executable = script;
    const auto loads = [&] {
        QFile file(flag);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(flag);
        const QString folder = m_folders.root() + QStringLiteral("/Music-%1").arg(int(c.way));
        ASSERT_NO_FATAL_FAILURE(m_files.make(folder, kFiles));
        ASSERT_NO_FATAL_FAILURE(start({folder}));
        ASSERT_TRUE(waitUntil([&] { return loads().contains(QLatin1String("load libcurl.so.4")); }))
            << "the download library was not loaded after the start";
        if (c.way == Way::Sigterm)
            signal();
        else
            key(QStringLiteral("alt+F4"));
        ASSERT_TRUE(m_program.waitForFinished(kWaitMs)) << "the program did not end";
        EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(m_program.exitCode(), 0);
        EXPECT_TRUE(loads().contains(QLatin1String("loaded libcurl.so.4")))
            << "the program ended while the download library was loading; loads noted:\n"
            << qPrintable(loads()) << "stderr:\n"
            << m_program.readAllStandardError().constData();
    }
}
