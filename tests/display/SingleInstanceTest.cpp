// Two starts of the program at the same moment on one settings folder, as a double click in a
// file manager or two folder actions in a row make them: one program shows its window, the other
// hands its folder over and ends. Two windows on one settings file would each write it at their
// close, the later one dropping what the earlier kept.
#include "DisplayRun.h"

#include <QJsonArray>

namespace {

class SingleInstance : public DisplayRun {
protected:
    void TearDown() override
    {
        for (QProcess *program : {&m_first, &m_second})
            if (program->state() != QProcess::NotRunning) {
                program->kill();
                program->waitForFinished(5000);
            }
        DisplayRun::TearDown();
    }

    // A folder holding one audio file.
    QString folderWithOneFile(const QString &name)
    {
        const QString folder = m_folders.root() + QLatin1Char('/') + name;
        EXPECT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(
            QFile::copy(fixturePath(QStringLiteral("tone.mp3")), folder + QStringLiteral("/tone.mp3")));
        return folder;
    }
    int mainWindows()
    {
        int count = 0;
        for (const QJsonValue window :
             ask(QStringLiteral("windows")).value(QStringLiteral("windows")).toArray())
            count += window.toObject().value(QStringLiteral("main")).toBool() ? 1 : 0;
        return count;
    }

    QProcess m_first;
    QProcess m_second;
};

} // namespace

// Each round starts both programs back to back; which one wins is up to the machine. Both load
// the probe, but only a program that runs its window answers it.
TEST_F(SingleInstance, TwoStartsAtOnceMakeOneWindowThatListsBothFolders)
{
    constexpr int kRounds = 6;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const QString one = folderWithOneFile(QStringLiteral("One%1").arg(round));
        const QString two = folderWithOneFile(QStringLiteral("Two%1").arg(round));
        QDir(probeFolder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(probeFolder()));
        for (QProcess *program : {&m_first, &m_second}) {
            program->setProcessEnvironment(programEnvironment());
            program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        }
        m_first.start(QStringLiteral(PLINTOR_EXECUTABLE), {one});
        m_second.start(QStringLiteral(PLINTOR_EXECUTABLE), {two});
        ASSERT_TRUE(m_first.waitForStarted(kWaitMs) && m_second.waitForStarted(kWaitMs));

        ASSERT_TRUE(waitUntil([&] {
            return m_first.state() == QProcess::NotRunning || m_second.state() == QProcess::NotRunning;
        })) << "both starts run, each with a window of its own";
        QProcess &ended = m_first.state() == QProcess::NotRunning ? m_first : m_second;
        QProcess &running = &ended == &m_first ? m_second : m_first;
        EXPECT_EQ(ended.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(ended.exitCode(), 0) << "the start that ended did not hand its folder over";
        ASSERT_EQ(running.state(), QProcess::Running) << "both starts ended";

        ASSERT_TRUE(waitUntil([&] { return QFile::exists(probeFolder() + QStringLiteral("/ready")); }))
            << "the remaining program shows no window";
        EXPECT_TRUE(waitUntil([&] { return listRows() == 2; }))
            << "the window lists " << listRows() << " files, not the file of each folder";
        EXPECT_EQ(mainWindows(), 1);

        running.terminate();
        ASSERT_TRUE(running.waitForFinished(20000));
        EXPECT_EQ(running.exitCode(), 0);
    }
}
