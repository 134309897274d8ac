// Closing the main window while the action queue still saves hundreds of files, on a real
// display: the program asks whether the work may go on in the background, keeps answering
// whatever the answer, and leaves every file either as it was or with its new tag, whole. A
// logout's SIGTERM asks nothing and ends the program within seconds, on the same terms.
#include "DisplayFiles.h"
#include "DisplayRun.h"

#include "actions/QueueThread.h"
#include "app/MainFrame.h"

#include <QRegularExpression>

#include <map>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kFiles = 400;
const QLatin1String kNewTitle("Saved While Closing");

class ClosingDuringSaves : public DisplayRun {
protected:
    // Lists the files, gives every one of them the new title in one edit and starts the saves
    // with Update; Alt+F4 follows at once, while the queue is still saving.
    void saveAllThenCloseTheWindow()
    {
        ASSERT_NO_FATAL_FAILURE(editAllTitles());
        ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("ctrl+s"), QStringLiteral("alt+F4")}));
    }
    void editAllTitles(int coverBytes = 600000)
    {
        ASSERT_NO_FATAL_FAILURE(m_files.make(m_folders.root() + QStringLiteral("/Music"), kFiles));
        ASSERT_NO_FATAL_FAILURE(addCoversWithoutPadding(coverBytes));
        ASSERT_NO_FATAL_FAILURE(start({m_files.folder()}));
        // 400 files with covers of megabytes, read by code under the sanitizer (if any) on a busy machine.
        ASSERT_TRUE(waitUntil([&] { return listRows() == kFiles; }, 60000 * kToolSlowdown))
            << "the folder was not listed";
        const int title = column(QStringLiteral("Title"));
        ASSERT_GT(title, 0);
        ASSERT_NO_FATAL_FAILURE(selectAllRows(kFiles));
        // Holding the button on a selected cell opens its editor; the text goes to every file.
        ASSERT_NO_FATAL_FAILURE(moveTo(cellPoint(0, title, 0.3)));
        apartFromLastClick();
        ASSERT_TRUE(xdo({QStringLiteral("mousedown"), QStringLiteral("1")}));
        ASSERT_TRUE(waitUntil([&] {
            return ask(QStringLiteral("widget CellEditor")).value(QStringLiteral("visible")).toBool();
        })) << "no cell editor";
        ASSERT_TRUE(xdo({QStringLiteral("mouseup"), QStringLiteral("1")}));
        ASSERT_TRUE(
            xdo({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("type"), kNewTitle}));
        key(QStringLiteral("Return"));
        ASSERT_TRUE(waitUntil([&] { return cellText(kFiles - 1, title) == kNewTitle; }));
        ASSERT_TRUE(waitUntil([&] { return updateEnabled(); })) << "Update stays disabled";
    }

    // A cover of a few hundred kilobytes in each file, as a user's files carry, and no room
    // left in the tag: the longer title makes every save write the whole file again, so the
    // saves still run when the window is closed. mutagen puts the cover into one file of each
    // length of title ("Song 01", "Song 100"); every other file is that one with its own title's
    // digits put in place, written here: mutagen over all 400 files took two loaded cores more
    // than five minutes.
    void addCoversWithoutPadding(int coverBytes)
    {
        const QString script =
            QStringLiteral("import sys, random, mutagen.id3 as m\n"
                           "data = random.Random(7).randbytes(int(sys.argv[1]))\n"
                           "for p in sys.argv[2:]:\n"
                           "    t = m.ID3(p)\n"
                           "    t.add(m.APIC(encoding=3, mime='image/jpeg', type=3, desc='', data=data))\n"
                           "    t.save(p, v2_version=3, padding=lambda info: 0)\n");
        const auto modelOf = [](int n) { return n < 100 ? 1 : 100; };
        QStringList models;
        for (int n : {1, 100})
            if (n <= kFiles)
                models << m_files.filePath(n);
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     QStringList{QStringLiteral("-c"), script, QString::number(coverBytes)} + models);
        ASSERT_TRUE(python.waitForFinished(300000) && python.exitCode() == 0)
            << python.readAllStandardError().constData();
        // The title as the ID3v2.3 tag holds it: UTF-16, little-endian after its byte order mark.
        const auto titleBytes = [](int n) {
            const QString title = QStringLiteral("Song %1").arg(n, 2, 10, QLatin1Char('0'));
            return QByteArray(reinterpret_cast<const char *>(title.utf16()), title.size() * 2);
        };
        std::map<int, QByteArray> bytes;
        for (int model : {1, 100}) {
            if (model > kFiles)
                continue;
            QFile file(m_files.filePath(model));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            bytes[model] = file.readAll();
            // The title's frame comes first, before the cover, whose bytes could hold the text.
            const qsizetype at = bytes[model].indexOf(titleBytes(model));
            ASSERT_TRUE(at > 0 && at < 200) << "no title in the tag of " << qPrintable(file.fileName());
        }
        for (int n = 1; n <= kFiles; ++n) {
            const int model = modelOf(n);
            if (n == model)
                continue;
            QByteArray made = bytes[model];
            made.replace(made.indexOf(titleBytes(model)), titleBytes(n).size(), titleBytes(n));
            QFile file(m_files.filePath(n));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                        file.write(made) == made.size())
                << qPrintable(file.fileName());
        }
    }

    QString cellText(int row, int column)
    {
        return ask(QStringLiteral("cell %1 %2").arg(row).arg(column))
            .value(QStringLiteral("text"))
            .toString();
    }
    bool updateEnabled()
    {
        return ask(QStringLiteral("actions"))
            .value(QStringLiteral("actions"))
            .toObject()
            .value(QStringLiteral("32800"))
            .toObject()
            .value(QStringLiteral("enabled"))
            .toBool();
    }
    QJsonArray windows() { return ask(QStringLiteral("windows")).value(QStringLiteral("windows")).toArray(); }
    bool questionShown() { return windowSays(QStringLiteral("still being processed")); }
    bool mainWindowShown()
    {
        for (const QJsonValue window : windows())
            if (window.toObject().value(QStringLiteral("main")).toBool())
                return true;
        return false;
    }
    bool running() { return m_program.state() == QProcess::Running; }
    // Notes each text the busy pane shows; true while it shows one.
    bool sampleBusyPane()
    {
        bool shown = false;
        for (const QJsonValue &text : ask(QStringLiteral("status")).value(QStringLiteral("texts")).toArray())
            if (text.toString().contains(QLatin1String("in progress"))) {
                shown = true;
                if (!m_busySeen.contains(text.toString()))
                    m_busySeen << text.toString();
            }
        return shown;
    }

    // Waits for the question; fails with what happened instead.
    void expectTheQuestion()
    {
        QString story;
        const bool asked = waitUntil(
            [&] {
                if (!running()) {
                    story = QStringLiteral("the program ended without asking");
                    return true;
                }
                sampleBusyPane();
                return questionShown();
            },
            kWaitMs);
        ASSERT_TRUE(asked && story.isEmpty())
            << "no question about the files still being saved: "
            << qPrintable(story.isEmpty() ? QStringLiteral("none came within 20 s") : story);
    }
    void waitForTheEnd()
    {
        ASSERT_TRUE(m_program.waitForFinished(120000)) << "the program did not end";
        EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(m_program.exitCode(), 0);
    }

    struct OnDisk {
        int newTitles = 0;
        QStringList oldFiles; // the paths of the files that kept their old title
        QStringList faults;   // files neither as they were nor whole with the new tag
    };
    // Every file read back by mutagen in one run: its title and artist, and whether the audio
    // after the tag is the audio every file was made with.
    OnDisk readBack()
    {
        const QString script = QStringLiteral(
            "import sys, json, hashlib, mutagen.id3 as m\n"
            "def audio(p):\n"
            "    d = open(p, 'rb').read()\n"
            "    if d[:3] != b'ID3': return hashlib.md5(d).hexdigest()\n"
            "    s = 10 + ((d[6] << 21) | (d[7] << 14) | (d[8] << 7) | d[9])\n"
            "    e = len(d) - 128 if d[-128:-125] == b'TAG' else len(d)\n"
            "    return hashlib.md5(d[s:e]).hexdigest()\n"
            "out = []\n"
            "for p in sys.argv[1:]:\n"
            "    try:\n"
            "        t = m.ID3(p)\n"
            "        pics = t.getall('APIC')\n"
            "        pic = hashlib.md5(pics[0].data).hexdigest() if len(pics) == 1 else 'pictures: %d' % "
            "len(pics)\n"
            "        out.append([str(t.get('TIT2', '')), str(t.get('TPE1', '')), audio(p) + pic])\n"
            "    except Exception as e:\n"
            "        out.append(['<unreadable: %s>' % e, '', ''])\n"
            "print(json.dumps(out))\n");
        QStringList paths;
        for (int n = 1; n <= kFiles; ++n)
            paths << m_files.filePath(n);
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + paths);
        OnDisk disk;
        if (!python.waitForFinished(120000) || python.exitCode() != 0) {
            disk.faults << QStringLiteral("mutagen could not read the files");
            return disk;
        }
        const QJsonArray files = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
        // The audio and the cover every file was made with, as the first file holds them.
        const QString audio = files.first().toArray().at(2).toString();
        for (int i = 0; i < files.size(); ++i) {
            const QJsonArray file = files.at(i).toArray();
            const QString title = file.at(0).toString();
            const QString old = QStringLiteral("Song %1").arg(i + 1, 2, 10, QLatin1Char('0'));
            if (title == kNewTitle)
                ++disk.newTitles;
            else if (title == old)
                disk.oldFiles << paths.at(i);
            if ((title != kNewTitle && title != old) || file.at(1).toString() != QLatin1String("Artist") ||
                file.at(2).toString() != audio || audio.isEmpty())
                disk.faults << QStringLiteral("%1: \"%2\" \"%3\"")
                                   .arg(QFileInfo(paths.at(i)).fileName(), title, file.at(1).toString());
        }
        if (files.size() != kFiles)
            disk.faults << QStringLiteral("%1 files read of %2").arg(files.size()).arg(kFiles);
        return disk;
    }

    // How long one file's save takes here while the queue saves its batches: the whole file
    // written anew and flushed, by as many writers at once as the queue runs (three workers'
    // batches of 32, which flush together), each into a file of its own in a folder the program
    // does not see; the slowest writer's time.
    qint64 oneSaveMs(const QString &model)
    {
        constexpr int kWriters = 3 * 32;
        const QString folder = m_folders.root() + QStringLiteral("/one-save");
        QDir().mkpath(folder);
        QFile source(model);
        if (!source.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray bytes = source.readAll();
        std::vector<qint64> took(kWriters, -1);
        std::vector<std::thread> writers;
        for (int n = 0; n < kWriters; ++n) {
            writers.emplace_back([&, n] {
                QElapsedTimer clock;
                clock.start();
                const QByteArray path = QFile::encodeName(folder + QStringLiteral("/%1.mp3").arg(n));
                const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                if (fd < 0)
                    return;
                const bool whole =
                    ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size() && ::fsync(fd) == 0;
                ::close(fd);
                ::unlink(path.constData());
                if (whole)
                    took[size_t(n)] = clock.elapsed();
            });
        }
        for (std::thread &writer : writers)
            writer.join();
        return *std::min_element(took.begin(), took.end()) < 0 ? -1
                                                               : *std::max_element(took.begin(), took.end());
    }
    // The count a line of standard error gives: "... of 12 file(s) ..." by its pattern; -1 when
    // no line says it.
    static int countIn(const QString &errors, const QString &pattern)
    {
        const QRegularExpressionMatch match = QRegularExpression(pattern).match(errors);
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    }

    DisplayFiles m_files;
    QStringList m_busySeen;
};

// Cancel keeps the window, which answers while the saves go on; the busy pane counts one file in
// progress for each worker running an action, never the files still waiting. Once the saves end,
// a close asks nothing.
TEST_F(ClosingDuringSaves, CancelKeepsTheWindowAnsweringAndTheBusyPaneCountsTheWorkersFiles)
{
    ASSERT_NO_FATAL_FAILURE(saveAllThenCloseTheWindow());
    ASSERT_NO_FATAL_FAILURE(expectTheQuestion());
    ASSERT_NO_FATAL_FAILURE(clickButton(QStringLiteral("Cancel")));
    ASSERT_TRUE(waitUntil([&] { return !questionShown(); }));
    EXPECT_TRUE(mainWindowShown());

    const QRegularExpression busy(QStringLiteral("^(\\d+) files? in progress$"));
    qint64 slowest = 0;
    QElapsedTimer clock;
    clock.start();
    bool idle = false;
    while (!idle && clock.elapsed() < 120000) {
        QElapsedTimer answered;
        answered.start();
        idle = !sampleBusyPane();
        slowest = std::max(slowest, answered.elapsed());
        QTest::qWait(50);
    }
    const QStringList &seen = m_busySeen;
    ASSERT_TRUE(idle) << "the saves did not end within two minutes";
    // A window that waits for the saves stops answering for about as long as they take; the bound
    // grows with that time, so that a slow build on a busy machine is not taken for it.
    const qint64 bound = std::max<qint64>(3000, clock.elapsed() / 4);
    EXPECT_LT(slowest, bound) << "the window stopped answering for " << slowest << " ms of the saves' "
                              << clock.elapsed() << " ms";
    ASSERT_FALSE(seen.isEmpty()) << "the busy pane never showed the saves";
    for (const QString &text : seen) {
        const QRegularExpressionMatch match = busy.match(text);
        ASSERT_TRUE(match.hasMatch()) << qPrintable(text);
        const int files = match.captured(1).toInt();
        EXPECT_TRUE(files >= 1 && files <= CQueueThread::kWorkers)
            << "the busy pane read \"" << qPrintable(text) << "\" with " << CQueueThread::kWorkers
            << " workers; it showed: " << qPrintable(seen.join(QLatin1String(" | ")));
    }
    const OnDisk disk = readBack();
    EXPECT_TRUE(disk.faults.isEmpty()) << qPrintable(disk.faults.join(QLatin1Char('\n')));
    EXPECT_EQ(disk.newTitles, kFiles);

    // Nothing is left to ask about.
    ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("alt+F4")}));
    ASSERT_NO_FATAL_FAILURE(waitForTheEnd());
}

// Yes: the window goes at once, the saves end in the background, then the program.
TEST_F(ClosingDuringSaves, YesLetsTheWindowGoAndTheSavesEndInTheBackground)
{
    ASSERT_NO_FATAL_FAILURE(saveAllThenCloseTheWindow());
    ASSERT_NO_FATAL_FAILURE(expectTheQuestion());
    ASSERT_NO_FATAL_FAILURE(clickButton(QStringLiteral("Yes")));
    // While the program runs on, it answers; its main window is gone.
    bool gone = false;
    ASSERT_TRUE(waitUntil(
        [&] {
            if (!running())
                return true;
            QElapsedTimer answered;
            answered.start();
            gone = !mainWindowShown();
            EXPECT_LT(answered.elapsed(), 3000) << "the program stopped answering";
            return gone;
        },
        5000))
        << "the main window stayed after Yes";
    ASSERT_NO_FATAL_FAILURE(waitForTheEnd());
    const OnDisk disk = readBack();
    EXPECT_TRUE(disk.faults.isEmpty()) << qPrintable(disk.faults.join(QLatin1Char('\n')));
    EXPECT_EQ(disk.newTitles, kFiles) << "not every save finished in the background";
}

// No: what had not started is dropped, the files being written are finished whole, then the
// program ends. Every file is either as it was or has its new tag.
TEST_F(ClosingDuringSaves, NoAbortsTheWaitingSavesAndLeavesNoFileHalfWritten)
{
    ASSERT_NO_FATAL_FAILURE(saveAllThenCloseTheWindow());
    ASSERT_NO_FATAL_FAILURE(expectTheQuestion());
    ASSERT_NO_FATAL_FAILURE(clickButton(QStringLiteral("No")));
    ASSERT_NO_FATAL_FAILURE(waitForTheEnd());
    const OnDisk disk = readBack();
    EXPECT_TRUE(disk.faults.isEmpty()) << qPrintable(disk.faults.join(QLatin1Char('\n')));
    EXPECT_LT(disk.newTitles, kFiles) << "No did not abort any save";
}

// A logout's SIGTERM while the saves run: no question, the program ends within seconds (the
// bound is generous: it tells an end from a wait for an answer nobody gives), every file is as it
// was or whole with its new tag, and each file left as it was is named on standard error.
TEST_F(ClosingDuringSaves, SigtermEndsTheProgramWithinSecondsAndNamesTheFilesNotWritten)
{
    m_errorChannel = QProcess::SeparateChannels;
    ASSERT_NO_FATAL_FAILURE(editAllTitles());
    key(QStringLiteral("ctrl+s"));
    ASSERT_TRUE(waitUntil([&] { return sampleBusyPane(); })) << "the saves did not start";
    QElapsedTimer clock;
    clock.start();
    m_program.terminate();
    ASSERT_TRUE(m_program.waitForFinished(10000))
        << "the program still ran 10 s after SIGTERM; a question was "
        << (questionShown() ? "shown" : "not shown");
    EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_program.exitCode(), 0);
    const QString errors = QString::fromLocal8Bit(m_program.readAllStandardError());
    const OnDisk disk = readBack();
    EXPECT_TRUE(disk.faults.isEmpty()) << qPrintable(disk.faults.join(QLatin1Char('\n')));
    int unnamed = 0;
    for (const QString &path : disk.oldFiles)
        if (!errors.contains(path))
            ++unnamed;
    EXPECT_EQ(unnamed, 0) << "files left as they were and not named; " << disk.newTitles << " of " << kFiles
                          << " saved in " << clock.elapsed() << " ms; stderr:\n"
                          << qPrintable(errors.left(2000));
}

// Slow saves (covers of a few megabytes, every file written anew) when one SIGTERM comes: the
// saves under way stop between their files at the session's mark, so the program stops its work
// within the README's three seconds plus one file's save, not when every save taken has ended, and
// ends right after. Each file is as it was or whole with its new tag, and standard error counts
// the files left as they were, once.
TEST_F(ClosingDuringSaves, ASigtermDuringSlowSavesEndsWithinTheBoundPlusOneSave)
{
    constexpr int kCoverBytes = 3000000;
    // The close's steps around the wait, and a timer's late wake on a busy processor: until the
    // program names the files it did not write, which it does once its workers have stopped.
    constexpr qint64 kCloseMs = 1000 * kToolSlowdown;
    // From there to the process's end: the settings, the objects' teardown and, under
    // AddressSanitizer, LeakSanitizer, which stops every thread and looks through the heap (2.8 s
    // of the end on three cores busy with other tests, against 0.6 s without it).
    constexpr qint64 kEndMs = kToolSlowdown == 1 ? 1500 : 3000 * kToolSlowdown;
    m_errorChannel = QProcess::SeparateChannels;
    ASSERT_NO_FATAL_FAILURE(editAllTitles(kCoverBytes));
    const qint64 oneSave = oneSaveMs(m_files.filePath(1));
    ASSERT_GT(oneSave, -1) << "a save could not be timed";
    key(QStringLiteral("ctrl+s"));
    ASSERT_TRUE(waitUntil([&] { return sampleBusyPane(); })) << "the saves did not start";
    QElapsedTimer clock;
    clock.start();
    m_program.terminate();
    // Standard error as it comes, each line's time noted: a late end says which of its steps
    // took the time (the session's mark, the workers' stop, what followed).
    QByteArray stderrBytes;
    QStringList timeline;
    qsizetype lineStart = 0;
    const auto takeErrors = [&] {
        stderrBytes += m_program.readAllStandardError();
        for (qsizetype end; (end = stderrBytes.indexOf('\n', lineStart)) >= 0; lineStart = end + 1) {
            const QByteArray line = stderrBytes.mid(lineStart, end - lineStart);
            if (line.startsWith("plintor:") || line.contains("dropped"))
                timeline
                    << QStringLiteral("%1 ms: %2").arg(clock.elapsed()).arg(QString::fromLocal8Bit(line));
        }
    };
    while (m_program.state() != QProcess::NotRunning && clock.elapsed() < 120000) {
        m_program.waitForReadyRead(100);
        takeErrors();
    }
    const qint64 took = clock.elapsed();
    ASSERT_EQ(m_program.state(), QProcess::NotRunning) << "the program still ran 120 s after SIGTERM";
    takeErrors();
    EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_program.exitCode(), 0);
    const QString errors = QString::fromLocal8Bit(stderrBytes);
    const OnDisk disk = readBack();
    EXPECT_TRUE(disk.faults.isEmpty()) << qPrintable(disk.faults.join(QLatin1Char('\n')));
    // The program's report of the files it did not write comes once its workers have stopped.
    const auto lineAt = [&](const QString &text) {
        for (const QString &line : timeline)
            if (line.contains(text))
                return line.section(QLatin1Char(' '), 0, 0).toLongLong();
        return took;
    };
    const qint64 stoppedAt = lineAt(QStringLiteral("were not written"));
    const qint64 bound = CMainFrame::kSessionWorkMs + oneSave + kCloseMs;
    const QString story =
        QStringLiteral("one save takes %1 ms; %2 of %3 files saved; the program ended %4 ms "
                       "after SIGTERM; its lines on standard error:\n%5")
            .arg(oneSave)
            .arg(disk.newTitles)
            .arg(kFiles)
            .arg(took)
            .arg(timeline.join(QLatin1Char('\n')));
    EXPECT_LT(stoppedAt, bound) << "the work stopped " << stoppedAt << " ms after SIGTERM; "
                                << qPrintable(story);
    EXPECT_LT(took - stoppedAt, kEndMs)
        << "the process ended " << took - stoppedAt << " ms after its work stopped; " << qPrintable(story);
    ASSERT_LT(disk.newTitles, kFiles) << "every save ended before the mark: the saves were not slow";
    const int notWritten =
        countIn(errors, QStringLiteral("the edits of (\\d+) file\\(s\\) were not written"));
    const int failed =
        countIn(errors, QStringLiteral("the changes of (\\d+) file\\(s\\) could not be saved"));
    EXPECT_EQ(std::max(notWritten, 0) + std::max(failed, 0), disk.oldFiles.size())
        << "stderr's counts are not the files left as they were:\n"
        << qPrintable(errors.left(3000));
    EXPECT_EQ(failed, -1) << "saves the end stopped were said to have failed";
    // No line counts more files than were left as they were.
    QRegularExpressionMatchIterator counts =
        QRegularExpression(QStringLiteral("(\\d+) file\\(s\\)")).globalMatch(errors);
    while (counts.hasNext()) {
        const QRegularExpressionMatch count = counts.next();
        EXPECT_LE(count.captured(1).toInt(), disk.oldFiles.size())
            << "stderr says \"" << qPrintable(count.captured(0)) << "\" of " << disk.oldFiles.size()
            << " files left";
    }
    for (const QString &path : disk.oldFiles)
        EXPECT_EQ(errors.count(path + QLatin1Char('\n')), 1) << qPrintable(path) << " is not named once";
}

} // namespace
