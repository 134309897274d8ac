#pragma once

// The real program on a real display of the test's own: Plintor started as main() starts it,
// on Qt's xcb platform under Xvfb and openbox, with fresh user folders. The test's mouse and
// keys go through the X server (xdotool); what came of them is read from the program's probe
// (tests/app/hand/Probe.h) and from the files on disk.
#include "RealDisplay.h"
#include "ToolSlowdown.h"
#include "UserFolders.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QColor>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QProcess>
#include <QSaveFile>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

class DisplayRun : public testing::Test {
protected:
    // How long a window, a click's answer or a probe's answer may take. Ten times what an idle
    // machine takes: a machine running several suites at once (two cores, a sanitizer) makes the
    // program that much slower, and a sanitizer's build slower again. A test waits this long only
    // when it fails.
    static constexpr int kWaitMs = 30000 * kToolSlowdown;
    // Two clicks closer in time than this are a double click (Qt's default): a test that means
    // two clicks waits this long between them, as a user's hand does.
    static constexpr int kDoubleClickMs = 450;

    void SetUp() override { ASSERT_FALSE(m_display.name().isEmpty()) << qPrintable(m_display.error()); }

    void TearDown() override
    {
        if (m_peer.state() != QProcess::NotRunning) {
            m_peer.kill();
            m_peer.waitForFinished(5000);
        }
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished(5000);
        }
    }

    // Starts the program with the arguments (a folder to list) and waits until its main window
    // is shown, mapped and active.
    void start(const QStringList &arguments = {})
    {
        QDir(probeFolder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(probeFolder()));
        m_program.setProcessEnvironment(programEnvironment());
        m_program.setProcessChannelMode(m_errorChannel);
        m_program.start(m_executable, arguments);
        ASSERT_TRUE(m_program.waitForStarted(kWaitMs));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return QFile::exists(probeFolder() + QStringLiteral("/ready")) ||
                       m_program.state() == QProcess::NotRunning;
            },
            20000 * kToolSlowdown))
            << "the main window did not show";
        ASSERT_EQ(m_program.state(), QProcess::Running);
        // The main window by its own X id: a panel the program shows at start (kept open at the
        // last exit) is a top-level window of the same process, and the window manager may focus
        // whichever of the two mapped last. The request is repeated until the program sees its
        // main window active, so a panel that maps after the first request cannot keep the focus.
        QString mainId;
        ASSERT_TRUE(waitUntil([&] {
            for (const QJsonValue window : ask(QStringLiteral("windows")).value(QStringLiteral("windows")).toArray())
                if (window.toObject().value(QStringLiteral("main")).toBool())
                    mainId = window.toObject().value(QStringLiteral("id")).toString();
            return !mainId.isEmpty();
        })) << "the main window did not show";
        bool active = false;
        QElapsedTimer activating;
        activating.start();
        while (!active && activating.elapsed() < 2 * kWaitMs) {
            xdo({QStringLiteral("windowactivate"), mainId});
            active = QTest::qWaitFor(
                [&] {
                    for (const QJsonValue window :
                         ask(QStringLiteral("windows")).value(QStringLiteral("windows")).toArray())
                        if (window.toObject().value(QStringLiteral("main")).toBool() &&
                            window.toObject().value(QStringLiteral("active")).toBool())
                            return true;
                    return false;
                },
                1000);
        }
        // Keys reach the window's shortcuts only once the program has seen it active.
        ASSERT_TRUE(active) << "the main window did not become active";
    }

    // What the program is started with: the test's user folders, its display and its probe.
    QProcessEnvironment programEnvironment() const
    {
        QProcessEnvironment environment = m_folders.processEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), m_display.name());
        environment.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(PLINTOR_HAND_PLUGINS));
        environment.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"),
                           QStringLiteral("plintorprobe:") + probeFolder());
        if (m_playerOutput.isEmpty())
            environment.remove(QStringLiteral("PLINTOR_PLAYER_OUTPUT"));
        else
            environment.insert(QStringLiteral("PLINTOR_PLAYER_OUTPUT"), m_playerOutput);
        return environment;
    }

    // Closes the program as a logout does (SIGTERM), and waits for its end.
    void closeProgram()
    {
        m_program.terminate();
        ASSERT_TRUE(m_program.waitForFinished(20000 * kToolSlowdown));
        EXPECT_EQ(m_program.exitCode(), 0);
    }

    // Sends X input through xdotool. A press counts from when it reached the X server, which a
    // busy machine may make later than asked: the next press keeps a double click's time from it.
    bool xdo(const QStringList &arguments)
    {
        const bool sent = m_display.xdo(arguments);
        if (arguments.contains(QLatin1String("click")) || arguments.contains(QLatin1String("mousedown")))
            m_lastPress.start();
        return sent;
    }

    // One question to the probe and its answer.
    QJsonObject ask(const QString &question)
    {
        const QString answerPath = probeFolder() + QStringLiteral("/answer");
        QFile::remove(answerPath);
        QSaveFile file(probeFolder() + QStringLiteral("/ask"));
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(question.toUtf8());
        file.commit();
        if (!QTest::qWaitFor([&] { return QFile::exists(answerPath); }, kWaitMs)) {
            ADD_FAILURE() << "the probe did not answer " << qPrintable(question);
            return {};
        }
        QFile answer(answerPath);
        answer.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(answer.readAll()).object();
    }

    // One question to the probe, its round trip timed: a window that nothing holds answers within
    // kAnswerMs. The slowest answer is kept, and each late one noted with when it came (from the
    // first timed question).
    static constexpr qint64 kAnswerMs = 100;
    QJsonObject timedAsk(const QString &question)
    {
        if (!m_timedSince.isValid())
            m_timedSince.start();
        QElapsedTimer clock;
        clock.start();
        const QJsonObject answer = ask(question);
        const qint64 took = clock.elapsed();
        if (took > m_slowest) {
            m_slowest = took;
            m_slowestQuestion = question;
        }
        if (took >= kAnswerMs)
            m_late << QStringLiteral("%1 ms (\"%2\") at %3 ms").arg(took).arg(question).arg(m_timedSince.elapsed());
        ++m_answers;
        return answer;
    }
    QString describeSlowest() const
    {
        return QStringLiteral("the slowest of %1 answers took %2 ms (\"%3\"); late: %4")
            .arg(m_answers)
            .arg(m_slowest)
            .arg(m_slowestQuestion, m_late.join(QStringLiteral(", ")));
    }
    // How long the window's thread may be away from its events for its own work or a wait of its
    // own: kAnswerMs, the program's bound, in a plain build. Under a sanitizer the bound is the
    // tool's: the window's own work runs several times slower there (the 5,000 tracks of a Tag
    // From Web record take 36 ms of the window's processor time in a Release build, 221 ms under
    // AddressSanitizer), and its thread waits for the tool's allocator, whose locks every thread
    // shares, while a worker holds one and the busy machine runs other work (0.36 s at a load of
    // 40). The bound there stays under the five-second holds these tests make, so a window that
    // waits for one still fails; the program's own bound is checked by the plain build.
    static constexpr qint64 kWindowAwayMs = kToolSlowdown == 1 ? kAnswerMs : 10 * kToolSlowdown * kAnswerMs;
    static_assert(kWindowAwayMs < 5000);
    // A late answer counts against the window when its thread was away from its events that long
    // for its own work or a wait of its own; what it spent ready to run while the machine's other
    // work had the processors (and the test's own side of the round trip) does not. `held` is the
    // probe's answer to "held" asked after the timed part ("held" asked before it starts the count).
    void expectWindowAnswered(const QJsonObject &held, const char *during)
    {
        const double selfMs = held.value(QStringLiteral("longestSelfMs")).toDouble();
        if (m_slowest >= kAnswerMs) {
            EXPECT_LT(selfMs, double(kWindowAwayMs))
                << qPrintable(describeSlowest()) << "; the window's thread was away " << selfMs
                << " ms not waiting for a processor " << during;
        }
    }
    // Timed answers from here on are judged afresh.
    void forgetAnswerTimes()
    {
        m_slowest = 0;
        m_slowestQuestion.clear();
        m_answers = 0;
        m_late.clear();
        m_timedSince.invalidate();
    }

    // Asks until the test holds, for at most the time given; false if it never did.
    bool waitUntil(const std::function<bool()> &test, int ms = kWaitMs)
    {
        return QTest::qWaitFor(test, ms);
    }

    std::vector<int> selectedRows()
    {
        std::vector<int> rows;
        for (const QJsonValue &row : ask(QStringLiteral("list")).value(QStringLiteral("selected")).toArray())
            rows.push_back(row.toInt());
        return rows;
    }
    int listRows() { return ask(QStringLiteral("list")).value(QStringLiteral("rows")).toInt(); }
    testing::AssertionResult waitForSelection(const std::vector<int> &rows)
    {
        std::vector<int> seen;
        if (waitUntil([&] { return (seen = selectedRows()) == rows; }))
            return testing::AssertionSuccess();
        std::string text;
        for (int row : seen)
            text += std::to_string(row) + ' ';
        return testing::AssertionFailure() << "the selected rows are { " << text << "}";
    }

    // The middle of a cell, or a point at `fraction` across it, on the screen.
    QPoint cellPoint(int row, int column, double fraction = 0.5)
    {
        const QJsonObject rect = ask(QStringLiteral("cell %1 %2").arg(row).arg(column));
        return {rect.value(QStringLiteral("x")).toInt() + int(rect.value(QStringLiteral("w")).toInt() * fraction),
                rect.value(QStringLiteral("y")).toInt() + rect.value(QStringLiteral("h")).toInt() / 2};
    }
    static QStringList at(const QPoint &point)
    {
        return {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())};
    }
    static QStringList with(const char *keys, const QStringList &inner)
    {
        if (!keys)
            return inner;
        return QStringList{QStringLiteral("keydown"), QLatin1String(keys)} + inner +
               QStringList{QStringLiteral("keyup"), QLatin1String(keys)};
    }
    // A click on a cell with the keys held (as "ctrl", "shift"), through the X server.
    void clickCell(int row, int column, const char *keys = nullptr)
    {
        apartFromLastClick();
        ASSERT_TRUE(xdo(with(keys, at(cellPoint(row, column)) + QStringList{QStringLiteral("click"), QStringLiteral("1")})));
    }
    void key(const QString &keys, int times = 1)
    {
        QStringList arguments{QStringLiteral("key")};
        for (int i = 0; i < times; ++i)
            arguments << keys;
        ASSERT_TRUE(xdo(arguments));
    }
    // Presses at one point, moves through the others, releases at the last; each step once the
    // program has seen the one before, as a hand's moves come apart (X merges the moves that
    // wait unread, which would make a sweep one jump).
    void drag(const std::vector<QPoint> &points, const char *keys = nullptr)
    {
        if (keys) {
            ASSERT_TRUE(xdo({QStringLiteral("keydown"), QLatin1String(keys)}));
        }
        ASSERT_NO_FATAL_FAILURE(moveTo(points.front()));
        const QJsonObject before = ask(QStringLiteral("mouse"));
        apartFromLastClick();
        ASSERT_TRUE(xdo({QStringLiteral("mousedown"), QStringLiteral("1")}));
        ASSERT_TRUE(waitUntil([&] { return mouseCount("presses") > before.value(QStringLiteral("presses")).toInt(); }));
        for (size_t i = 1; i < points.size(); ++i)
            ASSERT_NO_FATAL_FAILURE(moveTo(points[i]));
        ASSERT_TRUE(xdo({QStringLiteral("mouseup"), QStringLiteral("1")}));
        ASSERT_TRUE(waitUntil([&] { return mouseCount("releases") > before.value(QStringLiteral("releases")).toInt(); }));
        if (keys) {
            ASSERT_TRUE(xdo({QStringLiteral("keyup"), QLatin1String(keys)}));
        }
    }
    void moveTo(const QPoint &point)
    {
        const QJsonObject seen = ask(QStringLiteral("mouse"));
        if (QPoint(seen.value(QStringLiteral("x")).toInt(), seen.value(QStringLiteral("y")).toInt()) == point)
            return;
        ASSERT_TRUE(xdo(at(point)));
        ASSERT_TRUE(waitUntil([&] {
            const QJsonObject now = ask(QStringLiteral("mouse"));
            return QPoint(now.value(QStringLiteral("x")).toInt(), now.value(QStringLiteral("y")).toInt()) == point;
        })) << "the program did not see the mouse move";
    }
    // Clicks on different rows in quick succession would make a double click: each press comes
    // a double click's time after the one before, as a user's do.
    void apartFromLastClick()
    {
        if (m_lastPress.isValid() && m_lastPress.elapsed() < kDoubleClickMs)
            QTest::qWait(int(kDoubleClickMs - m_lastPress.elapsed()));
        m_lastPress.start();
    }
    // Clicks the middle of the button of that text in the active window, once it shows there.
    void clickButton(const QString &text)
    {
        QJsonObject button;
        ASSERT_TRUE(waitUntil([&] {
            button = ask(QStringLiteral("button ") + text);
            return button.value(QStringLiteral("found")).toBool();
        })) << "no button "
            << qPrintable(text) << " in the active window";
        const QJsonObject rect = button.value(QStringLiteral("rect")).toObject();
        apartFromLastClick();
        ASSERT_TRUE(
            xdo(at({rect.value(QStringLiteral("x")).toInt() + rect.value(QStringLiteral("w")).toInt() / 2,
                    rect.value(QStringLiteral("y")).toInt() + rect.value(QStringLiteral("h")).toInt() / 2}) +
                QStringList{QStringLiteral("click"), QStringLiteral("1")}));
    }
    // Selects every one of the list's `rows` rows as a user does: a click on the first, Ctrl+A.
    void selectAllRows(int rows)
    {
        clickCell(0, 0);
        ASSERT_TRUE(waitForSelection({0}));
        key(QStringLiteral("ctrl+a"));
        ASSERT_TRUE(waitUntil([&] { return int(selectedRows().size()) == rows; }));
    }
    // Whether a shown window (a message box, a balloon) says the text.
    bool windowSays(const QString &text)
    {
        for (const QJsonValue window : ask(QStringLiteral("windows")).value(QStringLiteral("windows")).toArray())
            if (window.toObject().value(QStringLiteral("text")).toString().contains(text))
                return true;
        return false;
    }
    int mouseCount(const char *what) { return ask(QStringLiteral("mouse")).value(QLatin1String(what)).toInt(); }
    bool popupOpen() { return !ask(QStringLiteral("popup")).isEmpty(); }
    bool widgetVisible(const QString &name)
    {
        return ask(QStringLiteral("widget ") + name).value(QStringLiteral("visible")).toBool();
    }
    // Holds the button on a list cell until its in-place editor opens, as a user starts an edit.
    void holdToEdit(int row, int column)
    {
        ASSERT_NO_FATAL_FAILURE(moveTo(cellPoint(row, column, 0.3)));
        apartFromLastClick();
        ASSERT_TRUE(xdo({QStringLiteral("mousedown"), QStringLiteral("1")}));
        ASSERT_TRUE(waitUntil([&] { return widgetVisible(QStringLiteral("CellEditor")); }))
            << "no cell editor";
        ASSERT_TRUE(xdo({QStringLiteral("mouseup"), QStringLiteral("1")}));
    }
    // Types a new value into a list cell through its in-place editor, and waits until it shows.
    void editCell(int row, int column, const QString &text)
    {
        ASSERT_NO_FATAL_FAILURE(holdToEdit(row, column));
        ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("type"), text}));
        key(QStringLiteral("Return"));
        ASSERT_TRUE(waitUntil([&] {
            return ask(QStringLiteral("cell %1 %2").arg(row).arg(column))
                       .value(QStringLiteral("text"))
                       .toString() == text;
        })) << "the edit did not show";
    }
    // Types an expression into the Expression Editor, a part after each "<": the "<" offers the
    // attributes in a menu, which Escape closes, and the typing goes on.
    void typeExpression(const QStringList &parts)
    {
        for (const QString &part : parts) {
            ASSERT_TRUE(xdo({QStringLiteral("type"), QStringLiteral("<")}));
            ASSERT_TRUE(waitUntil([&] { return popupOpen(); }));
            key(QStringLiteral("Escape"));
            ASSERT_TRUE(waitUntil([&] { return !popupOpen(); }));
            ASSERT_TRUE(xdo({QStringLiteral("type"), part}));
        }
    }
    int column(const QString &header) { return ask(QStringLiteral("column ") + header).value(QStringLiteral("column")).toInt(); }

    // The folder tree's item of a path as the probe sees it, and the names of its children.
    QJsonObject treeItem(const QString &path) { return ask(QStringLiteral("tree ") + path); }
    QStringList treeChildren(const QString &path)
    {
        QStringList names;
        for (const QJsonValue &name : treeItem(path).value(QStringLiteral("children")).toArray())
            names << name.toString();
        return names;
    }
    // A click on the tree item's expand mark, which opens or closes it.
    void toggleTreeItem(const QString &path)
    {
        const QJsonObject answer = treeItem(path);
        const QJsonObject rect = answer.value(QStringLiteral("rect")).toObject();
        const QPoint mark(
            rect.value(QStringLiteral("x")).toInt() - answer.value(QStringLiteral("indentation")).toInt() / 2,
            rect.value(QStringLiteral("y")).toInt() + rect.value(QStringLiteral("h")).toInt() / 2);
        const bool wasOpen = answer.value(QStringLiteral("expanded")).toBool();
        apartFromLastClick();
        ASSERT_TRUE(xdo(at(mark) + QStringList{QStringLiteral("click"), QStringLiteral("1")}));
        ASSERT_TRUE(waitUntil([&] {
            return treeItem(path).value(QStringLiteral("expanded")).toBool() != wasOpen;
        })) << qPrintable(path)
            << (wasOpen ? " did not close" : " did not open");
    }

    // Another program on the display (tests/display/peer); waits for its first line that starts
    // with `word` and returns it.
    QString startPeer(const QStringList &arguments, const QString &word)
    {
        QProcessEnvironment environment = m_folders.processEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), m_display.name());
        m_peer.setProcessEnvironment(environment);
        m_peer.setProcessChannelMode(QProcess::SeparateChannels);
        m_peer.setReadChannel(QProcess::StandardOutput);
        m_peer.start(QStringLiteral(PLINTOR_DISPLAY_PEER), arguments);
        return peerLine(word);
    }
    QString peerLine(const QString &word)
    {
        QString found;
        waitUntil([&] {
            while (m_peer.canReadLine()) {
                const QString line = QString::fromUtf8(m_peer.readLine()).trimmed();
                if (line.startsWith(word))
                    found = line;
            }
            return !found.isEmpty() || m_peer.state() == QProcess::NotRunning;
        });
        return found;
    }
    QProcess m_peer;

    static QPoint middle(const QJsonObject &rect)
    {
        return {rect.value(QStringLiteral("x")).toInt() + rect.value(QStringLiteral("w")).toInt() / 2,
                rect.value(QStringLiteral("y")).toInt() + rect.value(QStringLiteral("h")).toInt() / 2};
    }
    // The item of the open menu with the text (without its '&' marks), once a menu shows it;
    // `seen` gets the texts of the last menu looked at.
    QJsonObject menuItem(const QString &text, QStringList *seen = nullptr)
    {
        QJsonObject item;
        waitUntil([&] {
            if (seen)
                seen->clear();
            for (const QJsonValue &entry :
                 ask(QStringLiteral("popup")).value(QStringLiteral("items")).toArray()) {
                const QString shown = entry.toObject().value(QStringLiteral("text")).toString();
                if (seen)
                    *seen << shown;
                if (shown == text)
                    item = entry.toObject();
            }
            return !item.isEmpty();
        });
        return item;
    }

    QString probeFolder() const { return m_folders.root() + QStringLiteral("/probe"); }

    UserFolders m_folders;
    RealDisplay m_display;
    // The player's output: "fake" plays to nothing; empty plays as a user's program does, its
    // sound to the system's device and a video in the video viewer.
    QString m_playerOutput = QStringLiteral("fake");
    QProcess m_program;
    // What start() runs: the real program, or a script of the test's own that ends by running it
    // (to hand it what QProcess cannot, such as an argument that is not valid UTF-8).
    QString m_executable = QStringLiteral(PLINTOR_EXECUTABLE);
    // Where the program's standard error goes: to the test's own, or kept for the test to read
    // (SeparateChannels: readAllStandardError()).
    QProcess::ProcessChannelMode m_errorChannel = QProcess::ForwardedErrorChannel;
    QElapsedTimer m_lastPress;
    // What timedAsk() saw.
    qint64 m_slowest = 0;
    QString m_slowestQuestion;
    int m_answers = 0;
    QStringList m_late;
    QElapsedTimer m_timedSince;

    // The desktop's opener is a recorder: every address the program hands to the desktop lands
    // in a file (opened()) instead of a browser. `bin` is the folder to put first on PATH.
    void installOpenerRecorder(QString &bin)
    {
        bin = m_folders.root() + QStringLiteral("/bin");
        ASSERT_TRUE(QDir().mkpath(bin));
        QFile opener(bin + QStringLiteral("/xdg-open"));
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
        opener.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + openedPath().toUtf8() + "'\n");
        opener.close();
        opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString openedPath() const { return m_folders.root() + QStringLiteral("/opened"); }
    QStringList opened() const
    {
        QFile file(openedPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // The first picture of the file's ID3 tag as mutagen reads it; a null image when none.
    static QImage pictureOnDisk(const QString &path)
    {
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import sys, mutagen.id3 as m\n"
                                     "p = m.ID3(sys.argv[1]).getall('APIC')\n"
                                     "sys.stdout.buffer.write(p[0].data if p else b'')\n"),
                      path});
        if (!python.waitForFinished(20000) || python.exitCode() != 0)
            return {};
        return QImage::fromData(python.readAllStandardOutput());
    }
    static bool isBlue(const QImage &image)
    {
        if (image.isNull())
            return false;
        const QColor colour = image.pixelColor(image.width() / 2, image.height() / 2);
        return colour.blue() > 200 && colour.red() < 60 && colour.green() < 60; // JPEG: near, not exact
    }
};
