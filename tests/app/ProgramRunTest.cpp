// The real program, started as a child process on a fresh set of user folders.
#include "ProgramRun.h"
#include "ToolSlowdown.h"
#include "UserFolders.h"
#include "app/SettingDefaults.h"
#include "presets/PlayList.h"
#include "settings/SettingsFile.h"
#include "settings/VarMap.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Settings;

namespace {

// How long a start, or an end asked for, may take before the test gives up on it: the
// sanitizers' builds start and end many times slower on a busy machine.
constexpr int kStartMs = 20000 * kToolSlowdown;

class ProgramStarts : public testing::Test {
protected:
    void TearDown() override { m_first.kill(); }

    void startFirst(std::function<void()> inChild = {})
    {
        ProgramOptions options;
        options.environment = m_folders.environment();
        options.output = ProgramOptions::Output::Forwarded;
        options.inChild = std::move(inChild);
        ASSERT_TRUE(m_first.start(QStringLiteral(PLINTOR_EXECUTABLE), {}, options))
            << qPrintable(m_first.result().whyNotStarted);
        // It is ready for a second start once its channel listens.
        ASSERT_TRUE(m_first.waitFor(
                        [&] {
                            return !QDir(m_folders.runtime())
                                        .entryList({QStringLiteral("*.socket")}, QDir::System)
                                        .isEmpty();
                        },
                        kStartMs) ||
                    !m_first.running());
        ASSERT_TRUE(m_first.running());
    }

    // Runs a second start with the arguments to its end; its exit code.
    int runSecond(const QStringList &arguments)
    {
        ProgramOptions options;
        options.environment = m_folders.environment();
        options.output = ProgramOptions::Output::Forwarded;
        options.workingFolder = m_secondFolder;
        options.limitMs = kStartMs;
        const ProgramResult second = runProgram(QStringLiteral(PLINTOR_EXECUTABLE), arguments, options);
        EXPECT_TRUE(second.ended && !second.timedOut) << qPrintable(second.whyNotStarted);
        EXPECT_TRUE(second.exitedNormally());
        return second.exitCode;
    }

    // Starts the program with the test's hand inside it (tests/app/hand), which selects the
    // first listed file and edits it, and waits until it has; its stderr is kept for the test.
    void startWithHand()
    {
        launchWithHand();
        ASSERT_TRUE(m_first.waitFor([&] { return handSaid("edited"); }, kStartMs) || !m_first.running())
            << "the hand did not get to edit a file";
        ASSERT_TRUE(m_first.running());
    }
    // Starts the program with the hand inside it, waiting for nothing.
    void launchWithHand()
    {
        ASSERT_TRUE(QDir().mkpath(handFolder()));
        ProgramOptions options;
        options.environment = m_folders.environment();
        options.environment.emplace_back(QStringLiteral("QT_PLUGIN_PATH"),
                                         QStringLiteral(PLINTOR_HAND_PLUGINS));
        options.environment.emplace_back(QStringLiteral("QT_QPA_GENERIC_PLUGINS"),
                                         QStringLiteral("plintorhand:") + handFolder());
        options.output = ProgramOptions::Output::Separate;
        ASSERT_TRUE(m_first.start(QStringLiteral(PLINTOR_EXECUTABLE), {}, options))
            << qPrintable(m_first.result().whyNotStarted);
    }
    QString handFolder() const { return m_folders.root() + QStringLiteral("/hand"); }
    bool handSaid(const char *name) const
    {
        return QFileInfo::exists(handFolder() + QLatin1Char('/') + QLatin1String(name));
    }
    QString handRead(const char *name) const
    {
        QFile file(handFolder() + QLatin1Char('/') + QLatin1String(name));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Whole or not at all: the hand reads the file as soon as it exists.
    void tellHand(const QString &name, const QByteArray &text) const
    {
        QSaveFile file(handFolder() + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        ASSERT_TRUE(file.commit());
    }
    void tellHand(const char *name) const
    {
        QFile file(handFolder() + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Waits for the first program's end, which must come well within the time given.
    void expectEndWithin(int ms)
    {
        ASSERT_TRUE(m_first.waitForEnd(ms * kToolSlowdown)) << "the program did not end";
        EXPECT_TRUE(m_first.result().exitedNormally());
        EXPECT_EQ(m_first.result().exitCode, 0);
        m_stderr = QString::fromLocal8Bit(m_first.result().err);
    }
    QString settingsFile() const { return m_folders.settingsFolder() + QStringLiteral("Settings.dat"); }

    // Asks the first program to close as a session manager does, and waits for its end.
    void closeFirst()
    {
        m_first.signal(SIGTERM);
        ASSERT_TRUE(m_first.waitForEnd(kStartMs));
        EXPECT_TRUE(m_first.result().exitedNormally());
        EXPECT_EQ(m_first.result().exitCode, 0);
    }

    UserFolders m_folders;
    ChildProgram m_first;
    QString m_secondFolder; // the second start's working folder; empty: this process's own
    QString m_stderr;       // what the first program logged, once it has ended
};

QByteArray fixtureBytes(const char *name)
{
    QFile file(fixturePath(QString::fromLatin1(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

template <class T> T storedValue(CVarMap &root, uint32_t id)
{
    const VarPtr var = root.GetVar(id);
    if (!var || var->GetType() != TypeCodeOf<T>::value) {
        ADD_FAILURE() << "setting " << id << " is missing or of another type";
        return T{};
    }
    return *static_cast<T *>(var->GetValuePtr());
}

// The page engines `parent` started: its children running the engine's program.
QList<pid_t> enginesOf(pid_t parent)
{
    QList<pid_t> engines;
    for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = pid_t(name.toInt(&number));
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('(');
        const qsizetype close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        // The name is cut to 15 characters: "plintor-page-en".
        if (fields.size() > 1 && fields[1].toInt() == parent &&
            QByteArray("plintor-page-engine").startsWith(line.mid(open + 1, close - open - 1)))
            engines.append(pid);
    }
    return engines;
}

// Whether the process still runs (one that has ended and waits for its parent to read it has not).
bool stillRuns(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const QByteArray state = line.mid(line.lastIndexOf(')') + 2, 1);
    return state != "Z" && state != "X";
}

} // namespace

TEST_F(ProgramStarts, FirstRunStartsClosesAndKeepsItsSettings)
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

TEST_F(ProgramStarts, SecondStartHandsItsFolderToTheFirstAndEnds)
{
    const QString folder = m_folders.root() + QStringLiteral("/My Music");
    ASSERT_TRUE(QDir().mkpath(folder));
    startFirst();

    EXPECT_EQ(runSecond({folder}), 0);
    EXPECT_TRUE(m_first.running());
    // A relative folder is taken against the second start's own working folder.
    m_secondFolder = m_folders.root();
    EXPECT_EQ(runSecond({QStringLiteral("My Music")}), 0);
    // The running program refuses what is not a folder, and the second start says so.
    EXPECT_EQ(runSecond({folder + QStringLiteral("/missing")}), 1);
    EXPECT_TRUE(m_first.running());
    // A start without a folder brings the running program's window forward and ends too.
    EXPECT_EQ(runSecond({}), 0);
    EXPECT_TRUE(m_first.running());

    closeFirst();
    // Only the first program wrote settings.
    CVarMap root;
    ASSERT_TRUE(LoadFile(root, m_folders.settingsFolder() + QStringLiteral("Settings.dat")));
    EXPECT_EQ(storedValue<uint32_t>(root, 1013), SettingDefaults::kVersionNumber);
}

// With Auto-Update on, the close saves the edited file; here that save is refused (the file was
// cut to a damaged one, or deleted, while listed). The close still ends, names the file once and
// writes the settings, whether the user chose File > Exit or the session sent SIGTERM.
TEST_F(ProgramStarts, ACloseWhoseSaveIsRefusedEndsNamesTheFileOnceAndKeepsTheSettings)
{
    enum class Damage { CutShort, Deleted };
    enum class Close { FileExit, Sigterm };
    const struct Case {
        const char *name;
        Damage damage;
        Close close;
    } cases[] = {
        {"cut short, File > Exit", Damage::CutShort, Close::FileExit},
        {"cut short, SIGTERM", Damage::CutShort, Close::Sigterm},
        {"deleted, File > Exit", Damage::Deleted, Close::FileExit},
        {"deleted, SIGTERM", Damage::Deleted, Close::Sigterm},
    };
    const QString song = m_folders.musicFolder() + QStringLiteral("/song.mp3");
    const QByteArray damaged = fixtureBytes("truncated.mp3");
    ASSERT_FALSE(damaged.isEmpty());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(handFolder()).removeRecursively();
        QFile::remove(settingsFile());
        QFile::remove(song);
        ASSERT_TRUE(QDir().mkpath(m_folders.musicFolder()));
        ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("tagged.mp3")), song));
        ASSERT_NO_FATAL_FAILURE(startWithHand());

        if (c.damage == Damage::CutShort) {
            QFile file(song);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(file.write(damaged), damaged.size());
        } else {
            ASSERT_TRUE(QFile::remove(song));
        }
        if (c.close == Close::FileExit)
            tellHand("exit");
        else
            m_first.signal(SIGTERM);
        ASSERT_NO_FATAL_FAILURE(expectEndWithin(5000));

        CVarMap root;
        EXPECT_TRUE(LoadFile(root, settingsFile()));
        EXPECT_EQ(storedValue<uint32_t>(root, 1013), SettingDefaults::kVersionNumber);
        // The refused save wrote nothing.
        if (c.damage == Damage::CutShort) {
            QFile file(song);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), damaged);
        } else {
            EXPECT_FALSE(QFileInfo::exists(song));
        }
        // One report: a message for the user at the screen, the log alone for the session.
        EXPECT_EQ(m_stderr.count(QStringLiteral("could not be saved at the close")), 1)
            << qPrintable(m_stderr);
        if (c.close == Close::FileExit) {
            EXPECT_TRUE(handRead("message-1").contains(song)) << qPrintable(handRead("message-1"));
            EXPECT_TRUE(handRead("message-1").contains(QStringLiteral("were not saved")));
            EXPECT_FALSE(handSaid("message-2"));
        } else {
            EXPECT_FALSE(handSaid("message-1"));
        }
    }
}

// A SIGTERM asks nothing (Auto-Update off: the edit stays unsaved), also when it comes while the
// user's close asks whether to save, and a second one changes nothing of that: the program ends
// within seconds with the settings written, the file as it was, and the file named on stderr.
TEST_F(ProgramStarts, ASigtermAsksNothingAndNamesTheEditItDidNotWrite)
{
    enum class Way { Sigterm, WhileTheUserCloseAsks, TwoSigterms };
    const struct Case {
        const char *name;
        Way way;
    } cases[] = {
        {"SIGTERM", Way::Sigterm},
        {"SIGTERM while File > Exit asks", Way::WhileTheUserCloseAsks},
        {"two SIGTERMs", Way::TwoSigterms},
    };
    const QString song = m_folders.musicFolder() + QStringLiteral("/song.mp3");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(handFolder()).removeRecursively();
        {
            CVarMap root;
            *root.GetBoolById(1004) = false;
            ASSERT_TRUE(SaveFile(root, settingsFile()));
        }
        QFile::remove(song);
        ASSERT_TRUE(QDir().mkpath(m_folders.musicFolder()));
        ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("tagged.mp3")), song));
        ASSERT_NO_FATAL_FAILURE(startWithHand());

        if (c.way == Way::WhileTheUserCloseAsks) {
            tellHand("exit");
            ASSERT_TRUE(m_first.waitFor([&] { return handSaid("message-1"); }, 10000));
            EXPECT_TRUE(handRead("message-1").contains(QStringLiteral("modified but not saved")))
                << qPrintable(handRead("message-1"));
            EXPECT_FALSE(m_first.waitForEnd(300)); // the question holds the user's close
        }
        m_first.signal(SIGTERM);
        if (c.way == Way::TwoSigterms)
            m_first.signal(SIGTERM);
        ASSERT_NO_FATAL_FAILURE(expectEndWithin(5000));
        EXPECT_FALSE(handSaid(c.way == Way::WhileTheUserCloseAsks ? "message-2" : "message-1"));
        EXPECT_TRUE(m_stderr.contains(QStringLiteral("were not written")) && m_stderr.contains(song))
            << qPrintable(m_stderr);
        CVarMap root;
        ASSERT_TRUE(LoadFile(root, settingsFile()));
        EXPECT_FALSE(storedValue<bool>(root, 1004));
        EXPECT_EQ(storedValue<uint32_t>(root, 1013), SettingDefaults::kVersionNumber); // written by the program
        QFile file(song);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), fixtureBytes("tagged.mp3")); // no one asked for the save
    }
}

// With few descriptors allowed, a flood of connections that never send a command must neither
// end the channel nor keep a second start from handing its folder over.
TEST_F(ProgramStarts, TheChannelOutlivesAFloodOfIdleConnectionsUnderALowDescriptorLimit)
{
    constexpr rlim_t kProgramLimit = 128;
    constexpr int kConnections = 200;
    // This process holds every connection; it needs room for them.
    rlimit own{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    if (own.rlim_cur < 2 * kConnections) {
        rlimit raised = own;
        raised.rlim_cur = std::min<rlim_t>(own.rlim_max, 4 * kConnections);
        if (raised.rlim_cur < 2 * kConnections || ::setrlimit(RLIMIT_NOFILE, &raised) != 0)
            GTEST_SKIP() << "this process may not hold " << kConnections << " connections";
    }
    ASSERT_NO_FATAL_FAILURE(startFirst([] {
        const rlimit low{kProgramLimit, kProgramLimit};
        ::setrlimit(RLIMIT_NOFILE, &low);
    }));
    const QStringList sockets =
        QDir(m_folders.runtime()).entryList({QStringLiteral("*.socket")}, QDir::System);
    ASSERT_EQ(sockets.size(), 1);
    const QByteArray path = QFile::encodeName(m_folders.runtime() + QLatin1Char('/') + sockets.first());

    std::vector<int> idle;
    for (int i = 0; i < kConnections; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        idle.push_back(fd);
        const timeval wait{5, 0}; // a full queue holds a connect back until the program accepts
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(size_t(path.size()), sizeof address.sun_path);
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ADD_FAILURE() << "connection " << i << " failed: " << std::strerror(errno);
            break;
        }
    }

    const QString folder = m_folders.root() + QStringLiteral("/Flooded");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_EQ(runSecond({folder}), 0);
    EXPECT_TRUE(m_first.running());
    for (int fd : idle)
        ::close(fd);
    closeFirst();
}

// Playlists built to break a reader, and the playlist tests' hostile files (damaged XML that
// overran the reader used before, what the fuzz drivers found), given one after another to a
// freshly started program through Playlist > Import Playlists: it stays up, says for each it
// cannot read why, and lists nothing of any of them.
TEST_F(ProgramStarts, HostilePlaylistsImportedThroughTheMenuAreRefusedWithTheReason)
{
    QByteArray deep;
    for (int i = 0; i < 40000; ++i)
        deep += "<x>";
    QByteArray wide;
    for (int i = 0; i < 100000; ++i)
        wide += "a" + QByteArray::number(i) + "=\"\" ";
    struct Hostile {
        QString name;
        QByteArray bytes;
        QString why;
    };
    std::vector<Hostile> playlists = {
        {"deep.wpl", "<smil><body><seq><media src=\"a.mp3\">" + deep, "nested"},
        {"deep.b4s", "<W><playlist><entry Playstring=\"a.mp3\"><Name>" + deep, "nested"},
        {"wide.wpl", "<smil><body><seq><media " + wide + "src=\"a.mp3\"/></seq></body></smil>", "attributes"},
        {"wide.b4s", "<W><playlist><entry " + wide + "Playstring=\"a.mp3\"><Name>N</Name></entry></playlist></W>",
         "attributes"},
        {"bomb.wpl",
         "<!DOCTYPE smil [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
         "<smil><body><seq><media src=\"&b;.mp3\"/></seq></body></smil>",
         "document type"},
        {"binary.m3u", QByteArray("a.mp3\n\0\n", 8), "no text file"},
        {"empty.pls", "", "empty"},
    };
    const QString folder = m_folders.root() + QStringLiteral("/playlists");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QDir hostile(fixturePath(QStringLiteral("playlists/hostile")));
    const QStringList fixtures = hostile.entryList(QDir::Files);
    int refusedFixtures = 0;
    for (const QString &name : fixtures) {
        QFile fixture(hostile.filePath(name));
        ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
        const QByteArray bytes = fixture.readAll();
        // The reason the program gives is the reader's, for the file where the program reads it.
        const QString path = folder + QLatin1Char('/') + name;
        QFile copy(path);
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(bytes);
        copy.close();
        std::unique_ptr<Playlists::CPlayList> reader = Playlists::CreatePlaylist(path);
        ASSERT_TRUE(reader) << qPrintable(name);
        // One the reader reads (a writer's finding) lists its entries as any playlist does.
        if (reader->Load(path))
            continue;
        playlists.push_back({name, bytes, reader->lastError()});
        ++refusedFixtures;
    }
    ASSERT_GT(refusedFixtures, 0) << "the reader refuses none of the hostile files";
    launchWithHand();
    // Ready once its channel listens, as a second start finds it.
    ASSERT_TRUE(m_first.waitFor(
                    [&] {
                        return !QDir(m_folders.runtime())
                                    .entryList({QStringLiteral("*.socket")}, QDir::System)
                                    .isEmpty();
                    },
                    60000) ||
                !m_first.running());
    int asked = 0;
    for (const Hostile &playlist : playlists) {
        const QString path = folder + QLatin1Char('/') + playlist.name;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(playlist.bytes);
        file.close();
        ++asked;
        tellHand(QStringLiteral("import-%1").arg(asked), path.toUtf8());
        const QByteArray imported = QStringLiteral("imported-%1").arg(asked).toLatin1();
        ASSERT_TRUE(m_first.waitFor([&] { return handSaid(imported.constData()); }, 60000) ||
                    !m_first.running())
            << qPrintable(playlist.name) << "; the hand's folder holds "
            << qPrintable(QDir(handFolder()).entryList(QDir::Files).join(QLatin1Char(' ')))
            << "; the program said: " << m_first.result().err.right(2000).constData();
        ASSERT_TRUE(m_first.running()) << qPrintable(playlist.name);
        EXPECT_EQ(handRead(imported.constData()), QStringLiteral("0")) << qPrintable(playlist.name);
        bool said = false;
        for (int n = 1; handSaid(QStringLiteral("message-%1").arg(n).toLatin1().constData()); ++n) {
            const QString text = handRead(QStringLiteral("message-%1").arg(n).toLatin1().constData());
            said = said || (text.startsWith(QStringLiteral("Cannot read the playlist ") + path + QLatin1Char(':')) &&
                            text.contains(playlist.why));
        }
        EXPECT_TRUE(said) << qPrintable(playlist.name) << " was refused without its reason";
    }
    tellHand("exit");
    expectEndWithin(20000);
}

// The first lookup finds its engines loaded: once the window is filled the program starts two
// (the scan of a user's lookup script and the lookup each take one), which wait idle. However the
// program ends, a logout's SIGTERM or a kill, they end with it: their socket closes.
TEST_F(ProgramStarts, TheWindowStartsTwoLookupEnginesAheadThatEndWithTheProgram)
{
    const struct {
        const char *name;
        int signal;
    } ends[] = {{"SIGTERM", SIGTERM}, {"SIGKILL", SIGKILL}};
    for (const auto &end : ends) {
        SCOPED_TRACE(end.name);
        startFirst();
        QList<pid_t> engines;
        EXPECT_TRUE(m_first.waitFor(
            [&] {
                engines = enginesOf(m_first.pid());
                return engines.size() == 2;
            },
            kStartMs))
            << engines.size() << " engines started ahead";
        m_first.signal(end.signal);
        ASSERT_TRUE(m_first.waitForEnd(kStartMs));
        QElapsedTimer clock;
        clock.start();
        // Gone at once, their socket closed; a second at most for one that missed it (it looks
        // for its parent every second).
        while (std::any_of(engines.begin(), engines.end(), stillRuns) && clock.elapsed() < 3000)
            QThread::msleep(20);
        for (const pid_t engine : engines)
            EXPECT_FALSE(stillRuns(engine)) << "engine " << engine << " still runs after " << end.name;
    }
}

// The libraries of downloads, conversion and playing bring in dozens of others between them: the
// start loads none of them. The download library is loaded ahead of the first lookup, on a thread
// of its own, once the window is filled and the lookup engines are started (while a library
// loads no thread can start); conversion and playing load theirs when first used.
TEST_F(ProgramStarts, TheStartLoadsNoneOfTheBigLibrariesAndTheDownloadOneComesOnceTheEnginesAreStarted)
{
    startFirst();
    const auto mapped = [&] {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(m_first.pid()));
        return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
    };
    EXPECT_TRUE(mapped().contains("libQt6Widgets.so")); // the file is the program's own
    qsizetype enginesThen = -1;
    ASSERT_TRUE(m_first.waitFor(
        [&] {
            if (!mapped().contains("libcurl.so"))
                return false;
            enginesThen = enginesOf(m_first.pid()).size();
            return true;
        },
        kStartMs))
        << "the download library was not loaded ahead";
    EXPECT_EQ(enginesThen, 2) << "the download library was loaded before the lookup engines started";
    const QByteArray after = mapped();
    EXPECT_FALSE(after.contains("libavcodec.so"));
    EXPECT_FALSE(after.contains("libgstreamer-1.0.so"));
    closeFirst();
}

// The program installed without its page engine, or with one it cannot run: the start says so,
// with the reason, and the program runs all the same.
TEST_F(ProgramStarts, WithoutItsPageEngineTheStartSaysWhyLookupsCannotRun)
{
    const struct {
        const char *name;
        bool placeholder; // a file of the engine's name there that is not a program
        const char *said;
    } cases[] = {
        {"no engine", false, "/plintor-page-engine is missing: web lookups cannot run"},
        {"an engine that cannot be run", true,
         "/plintor-page-engine cannot be run: it is not an executable program: web lookups cannot run"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The program looks for its engine beside itself: a copy of it in a folder of its own.
        const QString installed = m_folders.root() + QStringLiteral("/installed-") + QString::number(&c - cases);
        ASSERT_TRUE(QDir().mkpath(installed));
        const QString program = installed + QStringLiteral("/plintor");
        ASSERT_TRUE(QFile::copy(QStringLiteral(PLINTOR_EXECUTABLE), program));
        if (c.placeholder) {
            QFile engine(installed + QStringLiteral("/plintor-page-engine"));
            ASSERT_TRUE(engine.open(QIODevice::WriteOnly));
            engine.write("not a program\n");
        }
        ProgramOptions options;
        options.environment = m_folders.environment();
        options.output = ProgramOptions::Output::Separate;
        ChildProgram run;
        ASSERT_TRUE(run.start(program, {}, options)) << qPrintable(run.result().whyNotStarted);
        ASSERT_TRUE(run.waitFor(
                        [&] {
                            return !QDir(m_folders.runtime())
                                        .entryList({QStringLiteral("*.socket")}, QDir::System)
                                        .isEmpty();
                        },
                        kStartMs) ||
                    !run.running());
        EXPECT_TRUE(run.running()) << "the program did not run";
        run.signal(SIGTERM);
        ASSERT_TRUE(run.waitForEnd(kStartMs));
        EXPECT_EQ(run.result().exitCode, 0);
        const QString err = QString::fromLocal8Bit(run.result().err);
        EXPECT_TRUE(err.contains(QStringLiteral("plintor: the page engine ") + installed + QLatin1String(c.said)))
            << qPrintable(err);
    }
}
