/*
 * Drives the application object against a fake file list and a fresh settings map to check how it
 * starts and stops. The tests cover whether the desktop entry for opening folders is written, and
 * how browse commands handed over from another start reach the file list. They also cover what is
 * listed at start, what is saved on close and how help pages resolve. The fixture installs
 * FakeBrowser as the FolderBrowser instance for each test, so every listing request lands in its
 * calls vector. Settings are seeded and read through value(). A listing in progress is simulated
 * by setting listing and later calling endListing().
 */
#include "app/AppPlintor.h"

#include "UserFolders.h"
#include "app/BrowseCommand.h"
#include "app/BrowseWith.h"
#include "uikit/FolderBrowser.h"
#include "app/HelpPages.h"
#include "app/InstanceChannel.h"
#include "app/MainFrame.h"
#include "app/SettingDefaults.h"
#include "media/StringTable.h"
#include "settings/VarMap.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>

using namespace Settings;

namespace {

// Records what the program asks the file list to open.
class FakeBrowser final : public FolderBrowser {
public:
    // One recorded request: depth is set only by browseFolder, so a test tells the two entry
    // points apart by whether depth has a value.
    struct Call {
        QString text;
        std::optional<Depth> depth; // none for a location text
        ListMode mode;
    };
    // Records the folder with its depth and mode and reports success without listing anything.
    bool browseFolder(const QString &folder, Depth depth, ListMode mode) override
    {
        calls.push_back({folder, depth, mode});
        return true;
    }
    bool browseLocation(const QString &location, ListMode mode) override
    {
        // Stores no depth, which tests use to recognise a location text such as the start folders.
        calls.push_back({location, std::nullopt, mode});
        return true;
    }
    // A listing in progress: what waits for its end is run by endListing().
    bool isListing() const override { return listing; }
    // Queues the continuation while listing is set and runs it at once otherwise, so without a
    // simulated listing the code under test sees the listing as already ended.
    void whenListed(std::function<void()> then) override
    {
        if (listing)
            waiting.push_back(std::move(then));
        else
            then();
    }
    void endListing()
    {
        listing = false;
        // Clears listing before the loop so continuations see no listing in progress, and takes
        // the whole queue out first so the loop walks a vector that no continuation can change.
        for (std::function<void()> &then : std::exchange(waiting, {}))
            then();
    }
    // Every request in order of arrival; tests clear it between cases.
    std::vector<Call> calls;
    // Set directly by tests to simulate a listing in progress.
    bool listing = false;
    // Continuations held until endListing(); a test may also pull one out and run it itself while
    // listing stays set.
    std::vector<std::function<void()>> waiting;
};

// Gives each test a fresh CVarMap root, a UserFolders instance and the fake file list, registered
// as the FolderBrowser instance for the test's duration.
class AppPlintorTest : public testing::Test {
protected:
    void SetUp() override { FolderBrowser::setInstance(&m_browser); }
    // Resets the global instance so a later test never reaches this fixture's destroyed fake.
    void TearDown() override { FolderBrowser::setInstance(nullptr); }

    // An application object over its own settings root, started without a message box.
    std::unique_ptr<CAppPlintor> start(const QString &folder = QString())
    {
        auto app = std::make_unique<CAppPlintor>(m_root);
        // Stop messages are collected in m_stopMessages instead of being shown, so a test can
        // compare them.
        app->setStopMessage([this](const QString &text) { m_stopMessages << text; });
        // Every start through this helper is expected to succeed; the failing start is built by
        // hand in its own test.
        EXPECT_TRUE(app->InitInstance(folder));
        return app;
    }
    QString makeFolder(const QString &name) const
    {
        const QString path = m_folders.root() + QLatin1Char('/') + name;
        // mkpath creates the intermediate folders too, so a name like Music/Jazz makes both
        // levels.
        EXPECT_TRUE(QDir().mkpath(path)) << qPrintable(path);
        return path;
    }
    // Returns a typed pointer to variable id in the root, replacing it with a new variable of the
    // given type when it is missing or of another type; the pointer stays tied to the root it came
    // from.
    template <class T> T *value(uint32_t id, uint8_t type)
    {
        VarPtr var = m_root->GetVar(id);
        if (!var || var->GetType() != type)
            var = m_root->SetVar(id, type);
        return static_cast<T *>(var->GetValuePtr());
    }

    UserFolders m_folders;
    // Replaced for each case in the version test so no case sees settings left by the previous
    // start.
    RootPtr m_root{new CVarMap};
    FakeBrowser m_browser;
    QStringList m_stopMessages;
};

// The Exec line of a desktop entry split into its arguments, as a launcher reads it: the value's
// own escapes first, then the quoting of arguments, then "%%".
QStringList execArguments(const QString &entry)
{
    // The last Exec= line wins; an entry without one yields an empty list.
    QString exec;
    for (const QString &line : entry.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Exec=")))
            exec = line.mid(5);
    }
    QString value;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        // A recognised letter becomes a control character or a space, and any other escaped
        // character stands for itself, so a doubled backslash becomes one; a lone backslash at the
        // very end is kept.
        if (exec[i] == QLatin1Char('\\') && i + 1 < exec.size()) {
            const QChar next = exec[++i];
            value += next == QLatin1Char('n')   ? QChar('\n')
                     : next == QLatin1Char('t') ? QChar('\t')
                     : next == QLatin1Char('r') ? QChar('\r')
                     : next == QLatin1Char('s') ? QChar(' ')
                                                : next;
        } else {
            value += exec[i];
        }
    }
    QStringList arguments;
    QString current;
    bool inQuotes = false, inArgument = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // Inside quotes a backslash takes the next character literally, which lets a quoted
        // program path keep its quotes, dollar signs and backquotes.
        if (inQuotes) {
            if (c == QLatin1Char('\\') && i + 1 < value.size())
                current += value[++i];
            else if (c == QLatin1Char('"'))
                inQuotes = false;
            else
                current += c;
        } else if (c == QLatin1Char('"')) {
            // A quote marks an argument as started even if nothing follows, so two adjacent quotes
            // give an empty argument.
            inQuotes = inArgument = true;
        } else if (c == QLatin1Char(' ')) {
            // Runs of spaces outside quotes collapse: only a started argument is emitted.
            if (inArgument)
                arguments << current;
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument)
        arguments << current;
    // The field code is left as it is; every other argument has doubled percent signs reduced, so
    // a path written as 100%% in the entry comes back as 100%.
    for (QString &argument : arguments) {
        if (argument != QLatin1String("%f"))
            argument.replace(QLatin1String("%%"), QLatin1String("%"));
    }
    return arguments;
}

QString readFile(const QString &path)
{
    QFile file(path);
    // Gives an empty string for a file that cannot be opened, so a missing entry never equals the
    // expected text.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// For each case seeds the last-run setting and possibly an old entry, starts the application, then
// checks whether the entry was rewritten for the current program or left as found.
TEST_F(AppPlintorTest, FolderActionIsRegisteredAnewOnlyAfterOlderVersions)
{
    const QString stale = QStringLiteral("[Desktop Entry]\nExec=/old/plintor %f\n");
    struct Case {
        const char *name;
        std::optional<uint32_t> lastRun; // none: the setting is missing (first run)
        bool staleEntry;
        bool expectFresh;
    };
    // Per the table, a missing setting, 0 or 20211 must lead to a fresh entry, while 20212 and the
    // current version leave the disk as it was.
    const Case cases[] = {
        {"first run", std::nullopt, false, true},
        {"never run", 0, true, true},
        {"older version", 20211, true, true},
        {"the version that registered it", 20212, true, false},
        {"current version", SettingDefaults::kVersionNumber, false, false},
    };
    // Built from this test program's path, since the application under test runs from it.
    const QString expected = BrowseWith::entryText(QCoreApplication::applicationFilePath());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the entry and replacing the root first keeps each case independent of the one
        // before.
        QFile::remove(m_folders.desktopEntry());
        m_root = RootPtr(new CVarMap);
        if (c.lastRun)
            *value<uint32_t>(1013, TypeULong) = *c.lastRun;
        if (c.staleEntry) {
            QDir().mkpath(m_folders.data() + QStringLiteral("/applications"));
            QFile file(m_folders.desktopEntry());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(stale.toUtf8());
        }
        auto app = start();
        if (c.expectFresh) {
            EXPECT_TRUE(IsBrowseWithRegistered());
            EXPECT_EQ(readFile(m_folders.desktopEntry()), expected);
        } else {
            // Without re-registration, the entry exists only if the case placed one on disk.
            EXPECT_EQ(IsBrowseWithRegistered(), c.staleEntry);
            if (c.staleEntry) {
                EXPECT_EQ(readFile(m_folders.desktopEntry()), stale);
            }
        }
    }
}

// Paths with spaces, shell characters, quotes, a percent sign and control characters must all
// parse back to exactly the path followed by the %f field code.
TEST_F(AppPlintorTest, EntryStartsTheProgramWithTheFolderAsOneArgument)
{
    const char *const programs[] = {
        "/opt/plintor/bin/plintor",
        "/home/me/My Programs/plintor",
        "/tmp/a \"quoted\" $HOME `id` back\\slash 100% ;|&/plintor",
        "/tmp/new\nline\tand tab/plintor",
    };
    for (const char *program : programs) {
        SCOPED_TRACE(program);
        const QString entry = BrowseWith::entryText(QString::fromUtf8(program));
        EXPECT_EQ(execArguments(entry), (QStringList{QString::fromUtf8(program), QStringLiteral("%f")}));
        EXPECT_TRUE(entry.contains(QLatin1String("\nMimeType=inode/directory;\n")));
        EXPECT_TRUE(entry.contains(QLatin1String("\nName=Browse With Plintor\n")));
        // The count is the same for every path here, including the one holding a newline, so that
        // newline must be escaped inside the Exec value.
        EXPECT_EQ(entry.count(QLatin1Char('\n')), 9); // no line break escaped the value
    }
}

TEST_F(AppPlintorTest, EntryIsWrittenAndRemovedOnlyInTheUsersDataFolder)
{
    // Removing when nothing is registered reports false.
    EXPECT_FALSE(RegisterBrowseWith(false)); // nothing to remove
    EXPECT_TRUE(RegisterBrowseWith(true));
    EXPECT_TRUE(IsBrowseWithRegistered());
    // The entry is kept at the path UserFolders gives for it.
    EXPECT_EQ(BrowseWith::entryPath(), m_folders.desktopEntry());
    EXPECT_TRUE(RegisterBrowseWith(false));
    EXPECT_FALSE(IsBrowseWithRegistered());

    // A data folder that cannot hold the entry: the failure is reported.
    ASSERT_TRUE(QDir(m_folders.data() + QStringLiteral("/applications")).removeRecursively());
    // A plain file standing where the applications folder should be makes any write beneath it
    // fail.
    QFile blocker(m_folders.data() + QStringLiteral("/applications"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(RegisterBrowseWith(true));
    EXPECT_FALSE(IsBrowseWithRegistered());
}

// Only a well-formed command naming an existing absolute folder may reach the file list, exactly
// once, with Keep mode and the depth that setting 1018 selects.
TEST_F(AppPlintorTest, BrowseCommandOpensTheNamedFolderAndRefusesEverythingElse)
{
    const QString plain = makeFolder(QStringLiteral("Music/Jazz"));
    // A folder name containing the command's own end and start markers, showing the command is not
    // cut at the first marker.
    const QString tricky = makeFolder(QStringLiteral("Music/a\")] [Browse(\"b"));
    const QString file = m_folders.root() + QStringLiteral("/song.mp3");
    QFile(file).open(QIODevice::WriteOnly);
    auto app = start();
    ASSERT_NE(app->mainFrame(), nullptr);

    struct Case {
        const char *name;
        QString command;
        bool subfolders; // setting 1018
        std::optional<QString> opened;
    };
    const Case cases[] = {
        {"a folder", BrowseCommand::format(plain), false, plain},
        {"with its sub-folders", BrowseCommand::format(plain), true, plain},
        {"markers inside the name", BrowseCommand::format(tricky), false, tricky},
        {"no end marker", QStringLiteral("[Browse(\"") + plain, false, std::nullopt},
        {"text before the command", QStringLiteral("x") + BrowseCommand::format(plain), false, std::nullopt},
        {"text after the command", BrowseCommand::format(plain) + QStringLiteral("[Browse(\"/\")]"), false,
         std::nullopt},
        {"another command", QStringLiteral("[Open(\"") + plain + QStringLiteral("\")]"), false, std::nullopt},
        {"empty folder", BrowseCommand::format(QString()), false, std::nullopt},
        {"relative folder", BrowseCommand::format(QStringLiteral("Music/Jazz")), false, std::nullopt},
        {"missing folder", BrowseCommand::format(plain + QStringLiteral("/gone")), false, std::nullopt},
        {"a file", BrowseCommand::format(file), false, std::nullopt},
        {"a NUL inside", BrowseCommand::format(plain + QChar(0) + QStringLiteral("x")), false, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_browser.calls.clear();
        *value<bool>(1018, TypeBool) = c.subfolders;
        // The return value must be true exactly when the case expects a folder to open.
        EXPECT_EQ(app->OnDDECommand(c.command), c.opened.has_value());
        if (!c.opened) {
            EXPECT_TRUE(m_browser.calls.empty());
            continue;
        }
        ASSERT_EQ(m_browser.calls.size(), 1u);
        EXPECT_EQ(m_browser.calls[0].text, *c.opened);
        EXPECT_EQ(m_browser.calls[0].depth,
                  c.subfolders ? FolderBrowser::Depth::WithSubfolders : FolderBrowser::Depth::Folder);
        EXPECT_EQ(m_browser.calls[0].mode, FolderBrowser::ListMode::Keep);
    }

    // Before the file list exists the command still counts, and the window still comes forward.
    FolderBrowser::setInstance(nullptr);
    EXPECT_TRUE(app->OnDDECommand(BrowseCommand::format(plain)));
    EXPECT_TRUE(app->mainFrame()->isVisible());
}

// A folder handed over while the list is being filled is accepted and listed once that listing
// ends, in the order the folders came; a window closed meanwhile lists nothing more.
TEST_F(AppPlintorTest, FoldersHandedOverDuringAListingAreListedWhenItEnds)
{
    const QString first = makeFolder(QStringLiteral("first"));
    const QString second = makeFolder(QStringLiteral("second"));
    auto app = start();
    m_browser.calls.clear();

    m_browser.listing = true;
    EXPECT_TRUE(app->OnDDECommand(BrowseCommand::format(first)));
    EXPECT_TRUE(app->OnDDECommand(BrowseCommand::format(second)));
    EXPECT_TRUE(m_browser.calls.empty()) << "nothing is given to a list that is being filled";
    // Two commands during one listing leave a single continuation, so the second folder must join
    // the first rather than queue again.
    ASSERT_EQ(m_browser.waiting.size(), 1u);
    m_browser.endListing();
    ASSERT_EQ(m_browser.calls.size(), 2u);
    EXPECT_EQ(m_browser.calls[0].text, first);
    EXPECT_EQ(m_browser.calls[1].text, second);
    EXPECT_EQ(m_browser.calls[1].mode, FolderBrowser::ListMode::Keep);

    // The end comes while another listing has begun (the start folders): the folder waits again.
    m_browser.calls.clear();
    m_browser.listing = true;
    EXPECT_TRUE(app->OnDDECommand(BrowseCommand::format(first)));
    // Runs the queued continuation by hand while listing stays set, as if another listing had
    // begun before it fired.
    std::function<void()> end = std::move(m_browser.waiting.front());
    m_browser.waiting.clear();
    end(); // still listing
    // Nothing was listed, yet endListing below still lists the folder, so the continuation queued
    // itself again.
    EXPECT_TRUE(m_browser.calls.empty());
    m_browser.endListing();
    ASSERT_EQ(m_browser.calls.size(), 1u);
    EXPECT_EQ(m_browser.calls[0].text, first);

    // The window closes before the listing ends.
    m_browser.calls.clear();
    m_browser.listing = true;
    EXPECT_TRUE(app->OnDDECommand(BrowseCommand::format(second)));
    // Closing between the command and the end of the listing must drop the pending folder.
    app->mainFrame()->close();
    ASSERT_TRUE(app->mainFrame()->hasClosed());
    m_browser.endListing();
    EXPECT_TRUE(m_browser.calls.empty());
}

// A saved start location is listed after a plain start as one location text that clears the list;
// a start with a folder lists only that folder and keeps the list.
TEST_F(AppPlintorTest, StartFoldersAreListedUnlessStartedWithAFolder)
{
    *value<QString>(1001, TypeString) = QStringLiteral("/srv/a|/srv/b");
    {
        auto app = start();
        // The start folders are listed later, so the test waits up to five seconds for the first
        // request.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_browser.calls.empty(); }, 5000));
        ASSERT_EQ(m_browser.calls.size(), 1u);
        EXPECT_EQ(m_browser.calls[0].text, QStringLiteral("/srv/a|/srv/b"));
        EXPECT_FALSE(m_browser.calls[0].depth.has_value());
        EXPECT_EQ(m_browser.calls[0].mode, FolderBrowser::ListMode::Clear);
    }
    m_browser.calls.clear();
    const QString folder = makeFolder(QStringLiteral("given"));
    auto app = start(folder);
    // Waiting past the start-folders delay plus a margin means a late start-folders request would
    // have shown up as a second call.
    QTest::qWait(CMainFrame::kStartFoldersDelayMs + 500);
    ASSERT_EQ(m_browser.calls.size(), 1u);
    EXPECT_EQ(m_browser.calls[0].text, folder);
    EXPECT_EQ(m_browser.calls[0].mode, FolderBrowser::ListMode::Keep);
}

// The last-run setting reads zero after start and holds kVersionNumber once the frame closes, and
// the toolbar state is written to the Plintor.ini profile.
TEST_F(AppPlintorTest, ClosingTheFrameRecordsThisVersionAndTheBarLayout)
{
    auto app = start();
    EXPECT_EQ(*value<uint32_t>(1013, TypeULong), 0u);
    app->mainFrame()->close();
    EXPECT_EQ(*value<uint32_t>(1013, TypeULong), SettingDefaults::kVersionNumber);
    QSettings profile(m_folders.settingsFolder() + QStringLiteral("Plintor.ini"), QSettings::IniFormat);
    EXPECT_FALSE(profile.value(QStringLiteral("ToolBars/State")).toByteArray().isEmpty());
}

// A file standing at the settings base stops the start. The test checks that message 218 alone
// reaches the stop callback, that no frame exists and that nothing listens on this start's channel
// path.
TEST_F(AppPlintorTest, PlatformThatCannotStartShowsMessage218AndStops)
{
    // The settings folder cannot be made where a file stands.
    QFile blocker(m_folders.settingsBase());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Built by hand rather than through start(), which expects success, and given its own channel
    // path so the hand-over check looks at this instance only.
    CAppPlintor app(m_root);
    const QString channel = m_folders.root() + QStringLiteral("/channel.socket");
    app.setChannelPath(channel);
    app.setStopMessage([this](const QString &text) { m_stopMessages << text; });
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(m_stopMessages, QStringList{Strings::text(218)});
    EXPECT_TRUE(Strings::text(218).startsWith(QLatin1String("Plintor can't access some system resources")));
    EXPECT_EQ(app.mainFrame(), nullptr);
    // A second start finds no program to hand its folder to.
    EXPECT_EQ(InstanceChannel::handOver(channel, BrowseCommand::format(m_folders.root())),
              InstanceChannel::HandOver::NoInstance);
}

// Known page names, and an empty name for the contents, must map to files under the settings
// folder's Help subfolder, while unknown names and paths come back empty.
TEST_F(AppPlintorTest, HelpPagesAreWrittenToOurHelpFolderByNameOnly)
{
    struct Case {
        const char *name;
        QString page;
        QString file; // empty: refused
    };
    const Case cases[] = {
        {"contents", QString(), QStringLiteral("index.htm")},
        {"options", QLatin1String(HelpPages::kOptions), QStringLiteral("options.htm")},
        {"tag editor", QLatin1String(HelpPages::kEdit), QStringLiteral("edit.htm")},
        {"not ours", QStringLiteral("other.htm"), QString()},
        {"a path", QStringLiteral("../Settings.dat"), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = HelpPages::pagePath(c.page);
        if (c.file.isEmpty()) {
            EXPECT_TRUE(path.isEmpty());
            continue;
        }
        EXPECT_EQ(path, m_folders.settingsFolder() + QStringLiteral("Help/") + c.file);
        // The page is read back from disk, so resolving it must also have written the file.
        EXPECT_TRUE(readFile(path).contains(QLatin1String("<title>Plintor Help: ")));
    }
}
