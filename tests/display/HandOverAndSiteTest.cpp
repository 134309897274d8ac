// What reaches a running program from outside its window: a folder handed over by a second start
// while the first is still listing, and the maker's site changed in the Options dialog, which the
// Help menu's pages and the update check use from the moment the dialog closes. Checked on the
// list, on what the desktop was asked to open and on what a test server was asked.
#include "DisplayRun.h"
#include "HttpTestServer.h"

#include "settings/SettingsFile.h"
#include "settings/VarMap.h"

#include <QDateTime>
#include <QSet>

#include <climits>
#include <csignal>
#include <dirent.h>
#include <unistd.h>

namespace {

class HandOverAndSite : public DisplayRun {
protected:
    void SetUp() override
    {
        DisplayRun::SetUp();
        // The desktop's opener is a recorder: every address the program hands to the desktop
        // lands in a file instead of a browser.
        QString bin;
        ASSERT_NO_FATAL_FAILURE(installOpenerRecorder(bin));
        m_path = qgetenv("PATH");
        m_pathSaved = true;
        qputenv("PATH", bin.toUtf8() + ':' + m_path);
    }
    void TearDown() override
    {
        if (m_second.state() != QProcess::NotRunning) {
            m_second.kill();
            m_second.waitForFinished(5000);
        }
        DisplayRun::TearDown();
        if (m_pathSaved)
            qputenv("PATH", m_path);
    }

    // Settings of a user who has run the program before: synchronised just now, so the start
    // neither greets nor asks the site anything.
    void writeSettings(const QString &makerSite)
    {
        Settings::CVarMap root;
        *root.GetStringById(70008) = makerSite;
        *root.GetById<uint64_t>(70001) = uint64_t(QDateTime::currentSecsSinceEpoch());
        ASSERT_TRUE(QDir().mkpath(m_folders.settingsFolder()));
        ASSERT_TRUE(Settings::SaveFile(root, m_folders.settingsFolder() + QStringLiteral("Settings.dat")));
    }


    // Clicks the middle of a widget of the front window, by its name.
    void clickWidget(const QString &name)
    {
        const QJsonObject widget = ask(QStringLiteral("widget ") + name);
        ASSERT_TRUE(widget.value(QStringLiteral("visible")).toBool()) << qPrintable(name) << " is not shown";
        const QJsonObject rect = widget.value(QStringLiteral("rect")).toObject();
        const QPoint middle(
            rect.value(QStringLiteral("x")).toInt() + rect.value(QStringLiteral("w")).toInt() / 2,
            rect.value(QStringLiteral("y")).toInt() + rect.value(QStringLiteral("h")).toInt() / 2);
        apartFromLastClick();
        ASSERT_TRUE(xdo(at(middle) + QStringList{QStringLiteral("click"), QStringLiteral("1")}));
    }
    bool activeWindowIs(const QString &title)
    {
        for (const QJsonValue window :
             ask(QStringLiteral("windows")).value(QStringLiteral("windows")).toArray())
            if (window.toObject().value(QStringLiteral("active")).toBool() &&
                window.toObject().value(QStringLiteral("title")).toString() == title)
                return true;
        return false;
    }

    // The name the program `pid` bound its socket for second starts to: that of its one listening
    // socket with "plintor-" in it (the kernel keeps the name bound, which the program then
    // renames into place). Empty when it has none.
    static QString instanceSocketOf(qint64 pid)
    {
        QSet<QByteArray> inodes;
        const QByteArray fds = "/proc/" + QByteArray::number(pid) + "/fd/";
        if (DIR *folder = ::opendir(fds.constData())) {
            while (const dirent *entry = ::readdir(folder)) {
                char target[PATH_MAX];
                const ssize_t length = ::readlink((fds + entry->d_name).constData(), target, sizeof target);
                const QByteArray link(target, length > 0 ? int(length) : 0);
                if (link.startsWith("socket:[") && link.endsWith(']'))
                    inodes.insert(link.mid(8, link.size() - 9));
            }
            ::closedir(folder);
        }
        QFile table(QStringLiteral("/proc/net/unix"));
        if (!table.open(QIODevice::ReadOnly))
            return {};
        // Num RefCount Protocol Flags Type St Inode Path; a listening socket has flag 0x10000.
        for (const QByteArray &line : table.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() == 8 && (fields[3].toUInt(nullptr, 16) & 0x10000) && inodes.contains(fields[6]) &&
                fields[7].contains("plintor-"))
                return QFile::decodeName(fields[7]);
        }
        return {};
    }
    // The sockets bound to the name: the listening one, and one for each connection the program
    // has not yet taken or closed.
    static int socketsNamed(const QString &path)
    {
        QFile table(QStringLiteral("/proc/net/unix"));
        if (!table.open(QIODevice::ReadOnly))
            return 0;
        int count = 0;
        const QByteArray name = QFile::encodeName(path);
        for (const QByteArray &line : table.readAll().split('\n'))
            count += line.simplified().endsWith(' ' + name);
        return count;
    }

    QProcess m_second;
    QByteArray m_path;
    bool m_pathSaved = false;
};

} // namespace

// The first start lists a large folder; a second start hands another folder over while that
// listing runs and is told the folder is taken. Once the listing ends the list holds the handed
// folder's file too (it used to be dropped by the busy list, though the second start had been
// told otherwise).
TEST_F(HandOverAndSite, AFolderHandedOverDuringAListingIsListedWhenItEnds)
{
    // Enough files that the listing lasts well beyond the moment it takes the folder; hard links,
    // so the folder costs no disk and little time to make.
    constexpr int kBig = 40000;
    const QString big = m_folders.root() + QStringLiteral("/Big");
    ASSERT_TRUE(QDir().mkpath(big));
    const QByteArray source = QFile::encodeName(fixturePath(QStringLiteral("tone.mp3")));
    for (int i = 0; i < kBig; ++i) {
        const QByteArray name =
            QFile::encodeName(big + QStringLiteral("/b%1.mp3").arg(i, 5, 10, QLatin1Char('0')));
        ASSERT_EQ(::link(source.constData(), name.constData()), 0) << name.constData();
    }
    const QString handed = m_folders.root() + QStringLiteral("/Handed");
    ASSERT_TRUE(QDir().mkpath(handed));
    ASSERT_TRUE(
        QFile::copy(fixturePath(QStringLiteral("tagged.mp3")), handed + QStringLiteral("/handed.mp3")));

    ASSERT_NO_FATAL_FAILURE(start({big}));
    ASSERT_TRUE(waitUntil([&] { return listRows() > 0; }, 30000)) << "the large folder is not being listed";
    const qint64 first = m_program.processId();
    const QString socket = instanceSocketOf(first);
    ASSERT_FALSE(socket.isEmpty()) << "the program listens for no second start";

    // The first program is held still while the second start connects and sends its folder, so
    // that it takes the folder the moment it runs again, early in the listing however fast this
    // machine lists (the kernel queues the connection and its bytes meanwhile).
    ASSERT_EQ(::kill(pid_t(first), SIGSTOP), 0);
    m_second.setProcessEnvironment(m_folders.processEnvironment());
    m_second.setProcessChannelMode(QProcess::ForwardedChannels);
    m_second.start(QStringLiteral(PLINTOR_EXECUTABLE), {handed});
    const bool connected = waitUntil(
        [&] { return socketsNamed(socket) > 1 || m_second.state() == QProcess::NotRunning; }, 20000);
    QTest::qWait(300); // the command follows the connection at once
    ::kill(pid_t(first), SIGCONT);
    ASSERT_TRUE(connected) << "the second start never connected";
    ASSERT_TRUE(m_second.waitForFinished(20000));
    EXPECT_EQ(m_second.exitCode(), 0) << "the running program did not take the folder";
    // The hand-over came while the listing ran: the test means nothing otherwise.
    const int rowsAtHandOver = listRows();
    ASSERT_LT(rowsAtHandOver, kBig) << "the listing ended before the second start; the folder is too small";
    RecordProperty("rowsAtHandOver", rowsAtHandOver);

    ASSERT_TRUE(waitUntil([&] { return listRows() >= kBig; }, 120000)) << "the large folder was not listed";
    EXPECT_TRUE(waitUntil([&] { return listRows() == kBig + 1; }))
        << "the folder handed over during the listing was not listed; the list has " << listRows() << " rows";
    closeProgram();
}

// The maker's site changed in Options (on its Web page) counts at once: Visit Home Page, Online
// FAQ, Online Video Tutorials and Check for Updates go to the new site without a restart.
TEST_F(HandOverAndSite, TheMakersSiteSetInOptionsCountsAtOnce)
{
    HttpTestServer server;
    ASSERT_TRUE(server.startError().isEmpty()) << server.startError().toStdString();
    TestRoute latest;
    latest.body = "#return:0";
    latest.contentType = "text/plain";
    server.setRoute("/old/checkupdate", latest);
    server.setRoute("/new/checkupdate", latest);
    const QString oldSite = server.url(QStringLiteral("/old/"));
    const QString newSite = server.url(QStringLiteral("/new/"));
    ASSERT_NO_FATAL_FAILURE(writeSettings(oldSite));
    ASSERT_NO_FATAL_FAILURE(start());

    // Options (Alt+O), its Web page (fourth in the page list), the maker's site typed over, OK.
    key(QStringLiteral("alt+o"));
    ASSERT_TRUE(waitUntil([&] { return activeWindowIs(QStringLiteral("Options")); }))
        << "Options did not open: " << QJsonDocument(ask(QStringLiteral("windows"))).toJson(QJsonDocument::Compact).constData();
    ASSERT_NO_FATAL_FAILURE(clickWidget(QStringLiteral("c1008")));
    // Keys go to the page list only once the click has given it the focus (a loaded machine may
    // take a while).
    ASSERT_TRUE(waitUntil([&] {
        return ask(QStringLiteral("list")).value(QStringLiteral("focus")).toString() == QLatin1String("c1008");
    })) << "the page list did not take the focus";
    // One key at a time, each once the list has taken the one before. On a loaded machine a key
    // typed the moment the dialog has the focus may still reach the main window (the X server and
    // the toolkit move the focus apart): a key the list did not take is pressed again.
    const auto pageRow = [&] { return ask(QStringLiteral("widget c1008")).value(QStringLiteral("current")).toInt(); };
    const auto press = [&](const QString &name, int row) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            key(name);
            if (QTest::qWaitFor([&] { return pageRow() == row; }, 3000))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(press(QStringLiteral("Home"), 0)) << "Home left the page list at row " << pageRow();
    for (int row = 1; row <= 3; ++row)
        ASSERT_TRUE(press(QStringLiteral("Down"), row)) << "Down left the page list at row " << pageRow();
    ASSERT_TRUE(waitUntil([&] {
        return ask(QStringLiteral("widget c1280")).value(QStringLiteral("visible")).toBool();
    })) << "the Web page did not show";
    ASSERT_EQ(ask(QStringLiteral("widget c1280")).value(QStringLiteral("text")).toString(), oldSite);
    ASSERT_NO_FATAL_FAILURE(clickWidget(QStringLiteral("c1280")));
    key(QStringLiteral("ctrl+a"));
    ASSERT_TRUE(xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), newSite}));
    ASSERT_TRUE(waitUntil([&] {
        return ask(QStringLiteral("widget c1280")).value(QStringLiteral("text")).toString() == newSite;
    }));
    ASSERT_NO_FATAL_FAILURE(clickButton(QStringLiteral("OK")));
    ASSERT_TRUE(waitUntil([&] { return !activeWindowIs(QStringLiteral("Options")); }))
        << "Options did not close";

    // Help > Visit Home Page, Online FAQ, Online Video Tutorials.
    for (const uint32_t id : {32858u, 33029u, 33030u})
        EXPECT_TRUE(ask(QStringLiteral("trigger %1").arg(id)).value(QStringLiteral("found")).toBool()) << id;
    ASSERT_TRUE(waitUntil([&] { return opened().size() == 3; }))
        << qPrintable(opened().join(QLatin1Char(' ')));
    // Each address goes to an opener of its own: they may note them in any order.
    QStringList pages = opened();
    pages.sort();
    const QStringList expected{newSite, newSite + QStringLiteral("faq"), newSite + QStringLiteral("tutorials")};
    EXPECT_EQ(pages.join(QLatin1Char(' ')).toStdString(), expected.join(QLatin1Char(' ')).toStdString());

    // Help > Check for Updates asks the new site, and says no update is there.
    EXPECT_TRUE(ask(QStringLiteral("trigger 32857")).value(QStringLiteral("found")).toBool());
    EXPECT_TRUE(waitUntil([&] { return activeWindowIs(QStringLiteral("No Updates Available")); }))
        << "the update check gave no answer";
    EXPECT_EQ(server.hits("/new/checkupdate"), 1);
    EXPECT_EQ(server.hits("/old/checkupdate"), 0);
    ASSERT_NO_FATAL_FAILURE(clickButton(QStringLiteral("OK")));
    ASSERT_TRUE(waitUntil([&] { return !activeWindowIs(QStringLiteral("No Updates Available")); }));
    closeProgram();
}

// A start with a path the program cannot list (no such folder, or a file) says why in the window
// itself, in the warning balloon, not only on a terminal the user may not see.
TEST_F(HandOverAndSite, AStartWithAPathThatIsNoFolderSaysWhyInTheWindow)
{
    const QString file = m_folders.root() + QStringLiteral("/song.mp3");
    ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("tone.mp3")), file));
    struct Case {
        const char *name;
        QString path;
        const char *reason;
    };
    const Case cases[] = {
        {"missing folder", m_folders.root() + QStringLiteral("/nonexistent/x"), "there is no such folder"},
        {"a file", file, "it is not a folder"},
    };
    ASSERT_NO_FATAL_FAILURE(writeSettings(QString()));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(start({c.path}));
        const QString expected = QStringLiteral("Cannot open %1: %2.").arg(c.path, QLatin1String(c.reason));
        QStringList shown;
        EXPECT_TRUE(waitUntil([&] {
            shown.clear();
            for (const QJsonValue window :
                 ask(QStringLiteral("windows")).value(QStringLiteral("windows")).toArray())
                shown << window.toObject().value(QStringLiteral("text")).toString();
            return shown.join(QLatin1Char('\n')).contains(expected);
        })) << "the windows say: "
            << qPrintable(shown.join(QLatin1Char('|')));
        EXPECT_EQ(listRows(), 0);
        ASSERT_NO_FATAL_FAILURE(closeProgram());
    }
}
