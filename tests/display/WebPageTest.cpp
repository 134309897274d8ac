// The info pane's Web page as a person uses it on a real display: the built-in browser shows the
// home page of a server of the test's own, goes back, forward, home and to a typed address,
// searches for the selected file, opens the maker's search, keeps pages from running scripts of
// their own and from downloading, and lets a picture in a link be dragged onto a file. The test
// reads the view's page through the probe, the server's log, and the files on disk (mutagen).
#include "DisplayFiles.h"
#include "DisplayRun.h"
#include "HttpTestServer.h"

#include "settings/SettingsFile.h"
#include "settings/VarMap.h"
#include "views/info/InfoPaneLayout.h"
#include "views/info/InfoPaneState.h"

#include <QBuffer>
#include <QDateTime>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QImage>
#include <QTcpServer>

#include <optional>

namespace {

QByteArray bluePng()
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(QColor(0, 0, 255));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

QByteArray page(const char *title, const QByteArray &body = {})
{
    return "<!DOCTYPE html><html><head><title>" + QByteArray(title) +
           "</title></head><body style=\"margin:0\">" + body + "</body></html>";
}

class WebPage : public DisplayRun {
protected:
    void SetUp() override
    {
        DisplayRun::SetUp();
        ASSERT_TRUE(m_server.startError().isEmpty()) << qPrintable(m_server.startError());
        QString whyNot;
        ASSERT_TRUE(QDir().mkpath(m_folders.root() + QStringLiteral("/tls")));
        ASSERT_TRUE(makeTestCertificates(m_folders.root() + QStringLiteral("/tls"), &m_certificates, &whyNot))
            << qPrintable(whyNot);
        m_searchServer.emplace(HttpTestServer::Tls{m_certificates.serverCert, m_certificates.serverKey});
        ASSERT_TRUE(m_searchServer->startError().isEmpty()) << qPrintable(m_searchServer->startError());

        m_server.setPage("/home",
                         page("Home", "<a href=\"/third\" target=\"_blank\" style=\"position:absolute;left:0;"
                                      "top:0;width:100px;height:40px\">In a new window</a>"));
        m_server.setPage("/second", page("Second"));
        m_server.setPage("/third", page("Third"));
        m_server.setPage("/linked", page("Linked"));
        m_server.setPage("/linked?q=it%27s", page("Linked"));
        TestRoute cover;
        cover.body = bluePng();
        cover.contentType = "image/png";
        m_server.setRoute("/cover.png", cover);
        m_server.setRoute("/after.png", cover);
        m_server.setRoute("/freed.png", cover);
        m_searchServer->setPage("/w/index.php?title=Special%3ASearch&search=AC+DC+Back+in+Black",
                                page("Encyclopedia"));
        m_searchServer->setPage("/?iar=images&q=AC+DC+Back+in+Black", page("Images"));

        // The program's user runs it as root here: the sandbox is turned off for this run by the
        // environment, as such a user would. Chromium draws without a GPU under Xvfb, and the
        // search engines' hosts are this test's own server (its certificate names 127.0.0.1).
        // The desktop's opener is a recorder: what Browser hands to the user's browser lands in a file.
        QString bin;
        ASSERT_NO_FATAL_FAILURE(installOpenerRecorder(bin));
        saveVariable("PATH", bin.toUtf8() + ':' + qgetenv("PATH"));

        const QString port = QString::number(m_searchServer->port());
        saveVariable("QTWEBENGINE_DISABLE_SANDBOX", "1");
        saveVariable(
            "QTWEBENGINE_CHROMIUM_FLAGS",
            QStringLiteral("--disable-gpu --ignore-certificate-errors "
                           "--host-resolver-rules=\"MAP en.wikipedia.org 127.0.0.1:%1, MAP duckduckgo.com "
                           "127.0.0.1:%1\"")
                .arg(port)
                .toUtf8());
        // Under AddressSanitizer, for the program these tests start only: Chromium inside Qt
        // WebEngine frees some of its own objects through a base of another size when a page goes,
        // and leaves records of its own and of fontconfig's unfreed at exit, all on stacks of
        // libraries without symbols here (nothing of ours on them), which no suppression by name
        // can tell from ours. The rest of the suite checks our code for leaks; these tests check
        // the browser's behaviour, with every other sanitizer check on.
        if (qEnvironmentVariableIsSet("ASAN_OPTIONS"))
            saveVariable("ASAN_OPTIONS",
                         qgetenv("ASAN_OPTIONS") + ":new_delete_type_mismatch=0:detect_leaks=0");
    }
    void TearDown() override
    {
        DisplayRun::TearDown();
        for (const auto &[name, value] : m_saved) {
            if (value)
                qputenv(name.constData(), *value);
            else
                qunsetenv(name.constData());
        }
    }
    void saveVariable(const char *name, const QByteArray &value)
    {
        m_saved.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name))
                                                                   : std::nullopt);
        qputenv(name, value);
    }

    // The settings of a user who set a home page and the maker's site (here the test's server),
    // and who synchronised just now (so the start asks the site nothing).
    void writeSettings(const QString &home, bool makerSite = true)
    {
        Settings::CVarMap root;
        *root.GetStringById(1009) = home;
        *root.GetStringById(70008) = makerSite ? m_server.url(QStringLiteral("/")) : QString();
        *root.GetById<uint64_t>(70001) = uint64_t(QDateTime::currentSecsSinceEpoch());
        ASSERT_TRUE(QDir().mkpath(m_folders.settingsFolder()));
        ASSERT_TRUE(Settings::SaveFile(root, m_folders.settingsFolder() + QStringLiteral("Settings.dat")));
    }
    void startListing(const QString &home, int files = 1, bool makerSite = true)
    {
        ASSERT_NO_FATAL_FAILURE(writeSettings(home, makerSite));
        ASSERT_NO_FATAL_FAILURE(m_files.make(m_folders.root() + QStringLiteral("/Music"), files));
        ASSERT_TRUE(DisplayFiles::setTags({m_files.filePath(1), QStringLiteral("TPE1"),
                                           QStringLiteral("AC/DC"), m_files.filePath(1),
                                           QStringLiteral("TALB"), QStringLiteral("Back in Black")}));
        ASSERT_NO_FATAL_FAILURE(start({m_files.folder()}));
        ASSERT_TRUE(waitUntil([&] { return listRows() == files; })) << "the folder was not listed";
    }

    static QPoint middle(const QRect &rect) { return rect.center(); }
    QRect paneRect()
    {
        const QJsonObject r = ask(QStringLiteral("widget InfoPane")).value(QStringLiteral("rect")).toObject();
        return {r.value(QStringLiteral("x")).toInt(), r.value(QStringLiteral("y")).toInt(),
                r.value(QStringLiteral("w")).toInt(), r.value(QStringLiteral("h")).toInt()};
    }
    // A tab (1 to 5) or a Web page button (16 to 21) on the screen, where the pane lays it out.
    QRect paneButton(int index)
    {
        const QRect pane = paneRect();
        const auto [first, last] = InfoPaneState::pageButtonRange(PageWeb);
        const InfoPaneLayout layout =
            InfoPaneLayout::compute(pane.width(), pane.height(), PageWeb, last - first + 1);
        const QRect local =
            index <= PageWeb ? layout.tabs[size_t(index)] : layout.buttons[size_t(index - first)];
        return local.translated(pane.topLeft());
    }
    void click(const QPoint &point)
    {
        apartFromLastClick();
        ASSERT_TRUE(xdo(at(point) + QStringList{QStringLiteral("click"), QStringLiteral("1")}));
    }
    void clickPaneButton(int index, bool arrow = false)
    {
        const QRect r = paneButton(index);
        click(arrow ? QPoint(r.right() - 6, r.center().y()) : QPoint(r.left() + 20, r.center().y()));
    }

    QJsonObject view() { return ask(QStringLiteral("widget WebView")); }
    // Waits up to `ms` for the line that stands for a page that could not be loaded.
    bool failureShows(QJsonObject &failure, int ms)
    {
        return waitUntil(
            [&] {
                failure = ask(QStringLiteral("widget WebLoadFailure"));
                return failure.value(QStringLiteral("visible")).toBool();
            },
            ms);
    }
    QString viewUrl() { return view().value(QStringLiteral("url")).toString(); }
    int loads() { return view().value(QStringLiteral("loads")).toInt(); }
    // Waits until the view has loaded a page since `before` loads and shows the title.
    testing::AssertionResult showsPage(int before, const QString &title)
    {
        QJsonObject seen;
        if (waitUntil(
                [&] {
                    seen = view();
                    return seen.value(QStringLiteral("loads")).toInt() > before &&
                           seen.value(QStringLiteral("title")).toString() == title;
                },
                30000))
            return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << "the view shows '" << qPrintable(seen.value(QStringLiteral("title")).toString()) << "' at "
               << qPrintable(seen.value(QStringLiteral("url")).toString()) << " after "
               << seen.value(QStringLiteral("loads")).toInt() << " loads";
    }
    // Opens the Web page (its first visit makes the browser, which opens the home page).
    void openWebPage(const QString &homeTitle)
    {
        ASSERT_NO_FATAL_FAILURE(click(middle(paneButton(PageWeb))));
        ASSERT_TRUE(waitUntil([&] { return view().value(QStringLiteral("visible")).toBool(); }, 30000))
            << "the Web page shows no browser: "
            << qPrintable(ask(QStringLiteral("widget WebNotice")).value(QStringLiteral("text")).toString());
        ASSERT_TRUE(showsPage(0, homeTitle));
    }
    // Go To...: the "Navigate to..." dialog, the address typed, Enter (a long one typed fast, or
    // xdotool's time runs out).
    void goTo(const QString &address)
    {
        ASSERT_NO_FATAL_FAILURE(clickPaneButton(19));
        ASSERT_TRUE(waitUntil([&] {
            for (const QJsonValue window :
                 ask(QStringLiteral("windows")).value(QStringLiteral("windows")).toArray())
                if (window.toObject().value(QStringLiteral("title")).toString() ==
                        QLatin1String("Navigate to...") &&
                    window.toObject().value(QStringLiteral("active")).toBool())
                    return true;
            return false;
        })) << "the Navigate to... dialog did not open";
        ASSERT_TRUE(xdo(address.size() > 200 ? QStringList{QStringLiteral("type"), QStringLiteral("--delay"),
                                                           QStringLiteral("1"), address}
                                             : QStringList{QStringLiteral("type"), address}));
        key(QStringLiteral("Return"));
    }

    // The screen's pixels in the rectangle, as the X server holds them.
    QImage grab(const QRect &rect)
    {
        const QString file = ask(QStringLiteral("grabScreen %1 %2 %3 %4")
                                     .arg(rect.x())
                                     .arg(rect.y())
                                     .arg(rect.width())
                                     .arg(rect.height()))
                                 .value(QStringLiteral("file"))
                                 .toString();
        return file.isEmpty() ? QImage() : QImage(file).convertToFormat(QImage::Format_RGB32);
    }
    static QRect rectOf(const QJsonObject &r)
    {
        return {r.value(QStringLiteral("x")).toInt(), r.value(QStringLiteral("y")).toInt(),
                r.value(QStringLiteral("w")).toInt(), r.value(QStringLiteral("h")).toInt()};
    }
    // The text of a tip or balloon on the screen that holds `part`; empty when none does.
    QString tipHolding(const QString &part)
    {
        for (const QJsonValue window :
             ask(QStringLiteral("windows")).value(QStringLiteral("windows")).toArray())
            if (window.toObject().value(QStringLiteral("text")).toString().contains(part))
                return window.toObject().value(QStringLiteral("text")).toString();
        return {};
    }
    // Where the pane writes its line beside the Web page, on the screen.
    QRect statusArea()
    {
        const QRect pane = paneRect();
        const auto [first, last] = InfoPaneState::pageButtonRange(PageWeb);
        return InfoPaneLayout::compute(pane.width(), pane.height(), PageWeb, last - first + 1)
            .textArea.translated(pane.topLeft());
    }

    QString downloadsLeft()
    {
        QStringList found;
        QDirIterator it(m_folders.root(), {QStringLiteral("*.zip*"), QStringLiteral("*.crdownload")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        return found.join(QLatin1Char(' '));
    }


    HttpTestServer m_server;
    TestCertificates m_certificates;
    std::optional<HttpTestServer> m_searchServer;
    DisplayFiles m_files;
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> m_saved;
};

TEST_F(WebPage, ShowsTheHomePageAndGoesBackForwardHomeAndToATypedAddress)
{
    const QString home = m_server.url(QStringLiteral("/home"));
    ASSERT_NO_FATAL_FAILURE(startListing(home));
    ASSERT_NO_FATAL_FAILURE(openWebPage(QStringLiteral("Home")));
    // A home page the user named is asked for as it stands, without the version.
    EXPECT_EQ(viewUrl(), home);
    EXPECT_EQ(m_server.hits("/home"), 1);

    int before = loads();
    ASSERT_NO_FATAL_FAILURE(goTo(m_server.url(QStringLiteral("/second"))));
    ASSERT_TRUE(showsPage(before, QStringLiteral("Second")));
    before = loads();
    ASSERT_NO_FATAL_FAILURE(goTo(m_server.url(QStringLiteral("/third"))));
    ASSERT_TRUE(showsPage(before, QStringLiteral("Third")));

    before = loads();
    ASSERT_NO_FATAL_FAILURE(clickPaneButton(17)); // Back
    ASSERT_TRUE(showsPage(before, QStringLiteral("Second")));
    // The browser keys, with the focus in the page (a file selected in the list): Delete stays
    // with the page and never moves the file to the trash.
    clickCell(0, 0);
    ASSERT_TRUE(waitForSelection({0}));
    const QJsonObject rect = view().value(QStringLiteral("rect")).toObject();
    const QPoint inPage(rect.value(QStringLiteral("x")).toInt() + 20,
                        rect.value(QStringLiteral("y")).toInt() + 20);
    ASSERT_NO_FATAL_FAILURE(click(inPage));
    key(QStringLiteral("Delete"));
    before = loads();
    key(QStringLiteral("XF86Back"));
    ASSERT_TRUE(showsPage(before, QStringLiteral("Home")));
    before = loads();
    key(QStringLiteral("XF86Forward"));
    ASSERT_TRUE(showsPage(before, QStringLiteral("Second")));
    before = loads();
    key(QStringLiteral("XF86HomePage"));
    ASSERT_TRUE(showsPage(before, QStringLiteral("Home")));
    EXPECT_EQ(m_server.hits("/home"), 2);

    before = loads();
    ASSERT_NO_FATAL_FAILURE(goTo(m_server.url(QStringLiteral("/third"))));
    ASSERT_TRUE(showsPage(before, QStringLiteral("Third")));
    before = loads();
    ASSERT_NO_FATAL_FAILURE(clickPaneButton(20)); // Home
    ASSERT_TRUE(showsPage(before, QStringLiteral("Home")));
    EXPECT_EQ(viewUrl(), home);

    // A link meant for a new window opens in the pane.
    before = loads();
    ASSERT_NO_FATAL_FAILURE(click(inPage));
    ASSERT_TRUE(showsPage(before, QStringLiteral("Third")));

    // Browser: the page shown, in the user's own browser.
    ASSERT_NO_FATAL_FAILURE(clickPaneButton(18));
    ASSERT_TRUE(waitUntil([&] { return !opened().isEmpty(); })) << "Browser opened nothing";
    EXPECT_EQ(opened(), QStringList{m_server.url(QStringLiteral("/third"))});
    EXPECT_TRUE(QFile::exists(m_files.filePath(1))) << "Delete in the page moved the selected file";
    EXPECT_EQ(listRows(), 1);
    // The program ends cleanly with its browser made.
    ASSERT_NO_FATAL_FAILURE(closeProgram());
}

TEST_F(WebPage, SearchesAndOnlineInfoOpenTheirAddressesForTheSelectedFile)
{
    ASSERT_NO_FATAL_FAILURE(startListing(m_server.url(QStringLiteral("/home"))));
    ASSERT_NO_FATAL_FAILURE(openWebPage(QStringLiteral("Home")));
    clickCell(0, 0);
    ASSERT_TRUE(waitForSelection({0}));

    // Online Info's body: the encyclopedia's search for artist and album.
    int before = loads();
    ASSERT_NO_FATAL_FAILURE(clickPaneButton(16));
    ASSERT_TRUE(showsPage(before, QStringLiteral("Encyclopedia")));
    EXPECT_EQ(
        viewUrl(),
        QStringLiteral(
            "https://en.wikipedia.org/w/index.php?title=Special%3ASearch&search=AC+DC+Back+in+Black#search"));

    // Its arrow: the menu, DuckDuckGo's image search.
    ASSERT_NO_FATAL_FAILURE(clickPaneButton(16, true));
    QJsonObject choice;
    ASSERT_TRUE(waitUntil([&] {
        for (const QJsonValue item : ask(QStringLiteral("popup")).value(QStringLiteral("items")).toArray())
            if (item.toObject().value(QStringLiteral("text")).toString() == QLatin1String("DuckDuckGo"))
                choice = item.toObject().value(QStringLiteral("rect")).toObject();
        return !choice.isEmpty();
    })) << "the search menu did not open";
    before = loads();
    ASSERT_NO_FATAL_FAILURE(
        click({choice.value(QStringLiteral("x")).toInt() + choice.value(QStringLiteral("w")).toInt() / 2,
               choice.value(QStringLiteral("y")).toInt() + choice.value(QStringLiteral("h")).toInt() / 2}));
    ASSERT_TRUE(showsPage(before, QStringLiteral("Images")));
    EXPECT_EQ(viewUrl(), QStringLiteral("https://duckduckgo.com/?iar=images&q=AC+DC+Back+in+Black"));

    // Online Info (Alt+W): the maker's search, in the pane.
    m_server.setPage("/plintor/search?artist=AC+DC&album=Back+in+Black", page("Maker's search"));
    before = loads();
    key(QStringLiteral("alt+w"));
    ASSERT_TRUE(showsPage(before, QStringLiteral("Maker's search")));
    EXPECT_EQ(viewUrl(), m_server.url(QStringLiteral("/plintor/search?artist=AC+DC&album=Back+in+Black")));
}

TEST_F(WebPage, PagesRunNoScriptsOfTheirOwnAndDownloadNothing)
{
    // The script would retitle the page; the picture after it loads once the script's turn is over.
    m_server.setPage("/scripted",
                     page("Kept",
                          "<script>document.title = 'Changed';</script><img src=\"/after.png\">"
                          "<a id=\"get\" href=\"/file.zip\" download style=\"display:block;width:200px;"
                          "height:60px;background:#0c0\">Download</a>"));
    TestRoute archive;
    archive.body = QByteArray(4096, 'z');
    archive.contentType = "application/zip";
    archive.headers = {{"Content-Disposition", "attachment; filename=\"file.zip\""}};
    m_server.setRoute("/file.zip", archive);
    ASSERT_NO_FATAL_FAILURE(startListing(m_server.url(QStringLiteral("/scripted"))));
    ASSERT_NO_FATAL_FAILURE(openWebPage(QStringLiteral("Kept")));
    ASSERT_TRUE(waitUntil([&] { return m_server.hits("/after.png") == 1; }));
    EXPECT_EQ(view().value(QStringLiteral("title")).toString(), QStringLiteral("Kept"));

    // The download link, clicked: the server is asked, nothing is written.
    const QJsonObject rect = view().value(QStringLiteral("rect")).toObject();
    const QPoint link(rect.value(QStringLiteral("x")).toInt() + 100,
                      rect.value(QStringLiteral("y")).toInt() + 64 + 30);
    ASSERT_NO_FATAL_FAILURE(click(link));
    ASSERT_TRUE(waitUntil([&] { return m_server.hits("/file.zip") >= 1; }, 30000))
        << "the link was not followed";
    // A page loaded after it: whatever the download would have written is there by then.
    const int before = loads();
    ASSERT_NO_FATAL_FAILURE(goTo(m_server.url(QStringLiteral("/second"))));
    ASSERT_TRUE(showsPage(before, QStringLiteral("Second")));
    EXPECT_EQ(downloadsLeft(), QString());
}

TEST_F(WebPage, APictureInALinkDragsOntoAFileAndAClickStillFollowsTheLink)
{
    // The link's address holds a quote: it is followed as an address, never run as code.
    // A style that shows a mark, with a picture of its own, beside a link that lost its address:
    // the picture is asked for once the program's own script has run over the page, which the
    // page's own scripts never do.
    m_server.setPage("/gallery",
                     page("Gallery",
                          "<style>a:not([href]) + span { display:inline-block; width:8px; "
                          "height:8px; background:url(/freed.png) }</style><a href=\"/linked?q=it's\">"
                          "<img src=\"/cover.png\" width=\"64\" height=\"64\"></a><span></span>"));
    ASSERT_NO_FATAL_FAILURE(startListing(m_server.url(QStringLiteral("/gallery")), 2));
    const int title = column(QStringLiteral("Title"));
    ASSERT_NO_FATAL_FAILURE(openWebPage(QStringLiteral("Gallery")));

    const QJsonObject rect = view().value(QStringLiteral("rect")).toObject();
    const QPoint picture(rect.value(QStringLiteral("x")).toInt() + 32,
                         rect.value(QStringLiteral("y")).toInt() + 32);
    const QPoint to = cellPoint(1, title);

    ASSERT_TRUE(waitUntil([&] { return m_server.hits("/freed.png") == 1; })) << "the picture is still a link";

    apartFromLastClick();
    ASSERT_TRUE(xdo(at(picture) + QStringList{QStringLiteral("sleep"), QStringLiteral("0.2"),
                                              QStringLiteral("mousedown"), QStringLiteral("1")}));
    QStringList moves;
    for (int step = 1; step <= 12; ++step)
        moves << at(picture + (to - picture) * step / 12) << QStringLiteral("sleep")
              << QStringLiteral("0.05");
    for (const QPoint &rest : {to + QPoint(1, 0), to})
        moves << at(rest) << QStringLiteral("sleep") << QStringLiteral("0.1");
    ASSERT_TRUE(xdo(moves + QStringList{QStringLiteral("mouseup"), QStringLiteral("1")}));
    // The drop chose the row it landed on, whose picture the pane shows; Update writes it.
    ASSERT_TRUE(waitForSelection({1}));
    clickCell(1, 0);
    ASSERT_TRUE(waitUntil([&] {
        return ask(QStringLiteral("actions"))
            .value(QStringLiteral("actions"))
            .toObject()
            .value(QStringLiteral("32800"))
            .toObject()
            .value(QStringLiteral("enabled"))
            .toBool();
    }));
    key(QStringLiteral("ctrl+s"));
    EXPECT_TRUE(waitUntil([&] { return isBlue(pictureOnDisk(m_files.filePath(2))); }))
        << "the dragged picture is not in the tag of the file it was dropped on";
    EXPECT_TRUE(pictureOnDisk(m_files.filePath(1)).isNull());

    // Back on the Web page, a click on the picture follows the link.
    ASSERT_NO_FATAL_FAILURE(click(middle(paneButton(PageWeb))));
    ASSERT_TRUE(waitUntil([&] { return view().value(QStringLiteral("visible")).toBool(); }));
    const int before = loads();
    ASSERT_NO_FATAL_FAILURE(click(picture));
    ASSERT_TRUE(showsPage(before, QStringLiteral("Linked")));
    EXPECT_EQ(viewUrl(), m_server.url(QStringLiteral("/linked?q=it%27s")));
}

// The pane's line beside the page shows all it says (the pointer on it shows the whole text),
// and goes when the next page loads; a page that cannot be reached says so, and why, in one line
// where the page would be.
TEST_F(WebPage, ItsLineShowsItsWholeTextUntilTheNextPageAndAnUnreachablePageSaysWhy)
{
    // Neither a home page nor the maker's site: the first visit has no page to open.
    ASSERT_NO_FATAL_FAILURE(startListing(QString(), 1, false));
    ASSERT_NO_FATAL_FAILURE(click(middle(paneButton(PageWeb))));
    ASSERT_TRUE(waitUntil([&] { return view().value(QStringLiteral("visible")).toBool(); }, 30000))
        << "the Web page shows no browser";
    const QString noHome =
        QStringLiteral("No home page: the maker's site is not set. Name a home page in Options.");
    const QRect line = statusArea();
    ASSERT_NO_FATAL_FAILURE(moveTo(line.topLeft() + QPoint(10, 10)));
    EXPECT_TRUE(waitUntil([&] { return tipHolding(QStringLiteral("No home page")) == noHome; }))
        << "the pointer on the line shows '" << qPrintable(tipHolding(QStringLiteral("No home page"))) << "'";

    // An address nothing answers at: a port that was free a moment ago.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const QString nowhere = QStringLiteral("http://127.0.0.1:%1/nowhere").arg(probe.serverPort());
    probe.close();
    ASSERT_NO_FATAL_FAILURE(goTo(nowhere));
    QJsonObject failure;
    EXPECT_TRUE(failureShows(failure, 30000)) << "a page that cannot be reached shows no line of its own";
    EXPECT_EQ(failure.value(QStringLiteral("text")).toString().toStdString(),
              (QStringLiteral("could not be reached: ") + nowhere + QStringLiteral(" (connection refused)"))
                  .toStdString());
    // The line beside the page was about the page before: it is gone, pixels and tip.
    const QImage area = grab(QRect(line.topLeft(), QSize(line.width(), qMin(line.height(), 60))));
    ASSERT_FALSE(area.isNull());
    bool blank = true;
    for (int y = 0; y < area.height() && blank; ++y)
        for (int x = 0; x < area.width() && blank; ++x)
            blank = area.pixel(x, y) == area.pixel(0, 0);
    EXPECT_TRUE(blank) << "the line still shows text";
    ASSERT_NO_FATAL_FAILURE(moveTo(line.topLeft() + QPoint(12, 12)));
    QTest::qWait(2500); // longer than a tip takes to show
    EXPECT_EQ(tipHolding(QStringLiteral("No home page")), QString());

    // The next page replaces the line.
    const int before = loads();
    ASSERT_NO_FATAL_FAILURE(goTo(m_server.url(QStringLiteral("/second"))));
    ASSERT_TRUE(showsPage(before, QStringLiteral("Second")));
    EXPECT_FALSE(ask(QStringLiteral("widget WebLoadFailure")).value(QStringLiteral("visible")).toBool());
}

// The window's bars stay painted once the Web page's browser is made after the player showed a
// video: the video viewer, a window of its own, must not turn the frame's bars into native
// windows, which the browser's drawing through OpenGL would then leave unpainted.
TEST_F(WebPage, TheWindowsBarsStayPaintedWhenTheBrowserComesAfterAVideo)
{
    m_playerOutput.clear(); // the user's player, with its video viewer
    ASSERT_NO_FATAL_FAILURE(writeSettings(m_server.url(QStringLiteral("/home"))));
    const QString folder = m_folders.root() + QStringLiteral("/Videos");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("tagged.mkv")), folder + QStringLiteral("/clip.mkv")));
    ASSERT_NO_FATAL_FAILURE(start({folder}));
    ASSERT_TRUE(waitUntil([&] { return listRows() == 1; })) << "the folder was not listed";

    clickCell(0, 0);
    ASSERT_TRUE(waitForSelection({0}));
    // Play, once the selection has reached the commands.
    ASSERT_TRUE(waitUntil([&] {
        return ask(QStringLiteral("actions"))
            .value(QStringLiteral("actions"))
            .toObject()
            .value(QStringLiteral("32841"))
            .toObject()
            .value(QStringLiteral("enabled"))
            .toBool();
    })) << "Play stays disabled";
    ASSERT_TRUE(ask(QStringLiteral("trigger 32841")).value(QStringLiteral("found")).toBool());
    QString viewer;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const QJsonValue window :
                 ask(QStringLiteral("windows")).value(QStringLiteral("windows")).toArray())
                if (window.toObject().value(QStringLiteral("title")).toString() ==
                    QLatin1String("Plintor Video Viewer"))
                    viewer = window.toObject().value(QStringLiteral("id")).toString();
            return !viewer.isEmpty();
        },
        kWaitMs))
        << "the video did not show; the program shows "
        << QJsonDocument(ask(QStringLiteral("windows"))).toJson().constData();
    // The viewer goes aside, clear of the main window, which comes to the front again.
    ASSERT_TRUE(xdo({QStringLiteral("windowminimize"), viewer}));
    ASSERT_NO_FATAL_FAILURE(click(middle(paneButton(PageInfo))));

    const QRect bar = rectOf(ask(QStringLiteral("menubar")).value(QStringLiteral("rect")).toObject());
    ASSERT_FALSE(bar.isEmpty());
    QImage before;
    ASSERT_TRUE(waitUntil([&] {
        before = grab(bar);
        return !before.isNull() && before == grab(bar); // the window has settled
    }));
    ASSERT_NO_FATAL_FAILURE(openWebPage(QStringLiteral("Home")));
    QTest::qWait(1500); // a few frames of the page
    const QImage after = grab(bar);
    ASSERT_EQ(after.size(), before.size());
    int changed = 0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            changed += after.pixel(x, y) != before.pixel(x, y);
    EXPECT_LT(changed, after.width() * after.height() / 100)
        << changed << " of the menu bar's " << after.width() * after.height() << " pixels changed";
}

// A page whose server takes the request and never answers: the pane shows at once that it is
// loading, and after the time-out that the page could not be reached, and why.
TEST_F(WebPage, APageThatNeverComesShowsThatItIsLoadingThenThatItTimedOut)
{
    TestRoute silent;
    silent.stall = true;
    m_server.setRoute("/silent", silent);
    ASSERT_NO_FATAL_FAILURE(startListing(m_server.url(QStringLiteral("/home"))));
    ASSERT_NO_FATAL_FAILURE(openWebPage(QStringLiteral("Home")));

    const QString address = m_server.url(QStringLiteral("/silent"));
    ASSERT_NO_FATAL_FAILURE(goTo(address));
    QJsonObject loading;
    EXPECT_TRUE(waitUntil([&] {
        loading = ask(QStringLiteral("widget WebLoading"));
        return loading.value(QStringLiteral("visible")).toBool();
    })) << "nothing shows that the page is loading";
    EXPECT_EQ(loading.value(QStringLiteral("text")).toString().toStdString(),
              (QStringLiteral("Loading ") + address + QStringLiteral("...")).toStdString());
    ASSERT_TRUE(waitUntil([&] { return m_server.hits("/silent") >= 1; })) << "the server was not asked";

    QJsonObject failure;
    EXPECT_TRUE(failureShows(failure, 90000)) << "the page still loads";
    EXPECT_EQ(failure.value(QStringLiteral("text")).toString().toStdString(),
              (QStringLiteral("could not be reached: ") + address + QStringLiteral(" (timed out)")).toStdString());
    EXPECT_FALSE(ask(QStringLiteral("widget WebLoading")).value(QStringLiteral("visible")).toBool());

    // The next page loads as ever.
    const int before = loads();
    ASSERT_NO_FATAL_FAILURE(goTo(m_server.url(QStringLiteral("/second"))));
    ASSERT_TRUE(showsPage(before, QStringLiteral("Second")));
    EXPECT_FALSE(ask(QStringLiteral("widget WebLoadFailure")).value(QStringLiteral("visible")).toBool());
}

// A page that came stays shown however long the rest of it takes: its picture's server never
// answers and its text still arrives, steadily, past the time-out. The time-out is for a server
// that never starts to answer: the next address, whose server is silent, still times out.
TEST_F(WebPage, APageThatCameStaysShownWhileItsPictureNeverAnswersAndItsTextStillArrives)
{
    TestRoute silent;
    silent.stall = true;
    m_server.setRoute("/silent", silent);
    m_server.setRoute("/never.png", silent);
    // About 45 s of text, a piece every half second; the title and the picture come first.
    QByteArray lines;
    for (int line = 0; lines.size() < 90 * 64; ++line)
        lines += "<p>line " + QByteArray::number(line) + "</p>\n";
    TestRoute arriving;
    arriving.body = page("Arriving", "<img src=\"/never.png\" width=\"50\" height=\"50\">" + lines);
    arriving.trickleBytes = 64;
    arriving.trickleMs = 500;
    m_server.setRoute("/arriving", arriving);
    ASSERT_NO_FATAL_FAILURE(startListing(m_server.url(QStringLiteral("/home"))));
    ASSERT_NO_FATAL_FAILURE(openWebPage(QStringLiteral("Home")));

    QElapsedTimer sinceAsked;
    sinceAsked.start();
    ASSERT_NO_FATAL_FAILURE(goTo(m_server.url(QStringLiteral("/arriving"))));
    ASSERT_TRUE(waitUntil([&] {
        return view().value(QStringLiteral("title")).toString() == QLatin1String("Arriving");
    })) << "the page did not begin to show";
    ASSERT_TRUE(waitUntil([&] { return m_server.hits("/never.png") >= 1; }))
        << "the picture was not asked for";
    EXPECT_TRUE(waitUntil([&] {
        return !ask(QStringLiteral("widget WebLoading")).value(QStringLiteral("visible")).toBool();
    })) << "the loading line stayed over the page that came";

    // Past the time-out, counted from the request, with the text still coming.
    constexpr qint64 kPastTheTimeOutMs = 34000;
    QJsonObject replaced;
    EXPECT_FALSE(failureShows(replaced, int(std::max<qint64>(kPastTheTimeOutMs - sinceAsked.elapsed(), 0))))
        << "the page was replaced by: " << qPrintable(replaced.value(QStringLiteral("text")).toString());
    EXPECT_EQ(view().value(QStringLiteral("title")).toString(), QStringLiteral("Arriving"));
    EXPECT_EQ(view().value(QStringLiteral("url")).toString(), m_server.url(QStringLiteral("/arriving")));
    EXPECT_LT(sinceAsked.elapsed(), qint64(arriving.body.size() / arriving.trickleBytes) * arriving.trickleMs)
        << "the page had ended coming: the test shows nothing";

    // The picture still hangs and the text still comes: a silent server is still given up on.
    const QString address = m_server.url(QStringLiteral("/silent"));
    ASSERT_NO_FATAL_FAILURE(goTo(address));
    EXPECT_TRUE(waitUntil([&] {
        return ask(QStringLiteral("widget WebLoading")).value(QStringLiteral("text")).toString() ==
               QStringLiteral("Loading ") + address + QStringLiteral("...");
    })) << "nothing shows that the page is loading";
    QJsonObject failure;
    EXPECT_TRUE(failureShows(failure, 90000)) << "the page still loads";
    EXPECT_EQ(
        failure.value(QStringLiteral("text")).toString().toStdString(),
        (QStringLiteral("could not be reached: ") + address + QStringLiteral(" (timed out)")).toStdString());
}

// An address far longer than the pane is wide: the line keeps its reason in sight, with the
// address shortened, and the pointer on it shows the whole text in a tip that stays on the screen.
TEST_F(WebPage, AVeryLongUnreachableAddressKeepsItsReasonInSightAndItsTipOnTheScreen)
{
    ASSERT_NO_FATAL_FAILURE(startListing(m_server.url(QStringLiteral("/home"))));
    ASSERT_NO_FATAL_FAILURE(openWebPage(QStringLiteral("Home")));
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const QString prefix = QStringLiteral("http://127.0.0.1:%1/").arg(probe.serverPort());
    probe.close();
    const QString nowhere = prefix + QString(3027 - prefix.size(), QLatin1Char('a'));
    ASSERT_EQ(nowhere.size(), 3027);
    ASSERT_NO_FATAL_FAILURE(goTo(nowhere));
    QJsonObject failure;
    ASSERT_TRUE(failureShows(failure, 30000)) << "a page that cannot be reached shows no line of its own";
    const QString shown = failure.value(QStringLiteral("text")).toString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("could not be reached: ") + prefix)) << qPrintable(shown.left(200));
    EXPECT_TRUE(shown.endsWith(QStringLiteral(" (connection refused)"))) << qPrintable(shown.right(200));
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << "the address is not shortened";
    const QRect line = rectOf(failure.value(QStringLiteral("rect")).toObject());
    EXPECT_LT(shown.size(), 3027 / 2);

    // The screen, as the X server has it.
    const QString screenSize = m_display.run(QStringLiteral("xdpyinfo"), {});
    const QString dimensions = screenSize.section(QStringLiteral("dimensions:"), 1).trimmed().section(QLatin1Char(' '), 0, 0);
    const QRect screen(0, 0, dimensions.section(QLatin1Char('x'), 0, 0).toInt(),
                       dimensions.section(QLatin1Char('x'), 1, 1).toInt());
    ASSERT_FALSE(screen.isEmpty()) << qPrintable(screenSize.left(300));

    ASSERT_NO_FATAL_FAILURE(moveTo(line.topLeft() + QPoint(30, 12)));
    QJsonObject tip;
    EXPECT_TRUE(waitUntil([&] {
        for (const QJsonValue window : ask(QStringLiteral("windows")).value(QStringLiteral("windows")).toArray()) {
            QString text = window.toObject().value(QStringLiteral("text")).toString();
            if (text.remove(QLatin1Char('\n')).contains(nowhere))
                tip = window.toObject();
        }
        return !tip.isEmpty();
    })) << "the pointer on the line shows no tip with the whole address";
    const QRect tipRect = rectOf(tip.value(QStringLiteral("rect")).toObject());
    EXPECT_TRUE(screen.contains(tipRect)) << "the tip at " << tipRect.x() << "," << tipRect.y() << " size "
                                          << tipRect.width() << "x" << tipRect.height() << " leaves the screen "
                                          << screen.width() << "x" << screen.height();
    QString whole = tip.value(QStringLiteral("text")).toString();
    EXPECT_EQ(whole.remove(QLatin1Char('\n')).toStdString(),
              (QStringLiteral("could not be reached: ") + nowhere + QStringLiteral(" (connection refused)")).toStdString());
}

// The pane's line beside the page shows its whole text in a tip by the line: the tip stays on
// the screen however far right the line is, as every tip of the program does.
TEST_F(WebPage, TheLinesTipStaysOnTheScreen)
{
    ASSERT_NO_FATAL_FAILURE(startListing(QString(), 1, false));
    ASSERT_NO_FATAL_FAILURE(click(middle(paneButton(PageWeb))));
    ASSERT_TRUE(waitUntil([&] { return view().value(QStringLiteral("visible")).toBool(); }, 30000))
        << "the Web page shows no browser";
    const QString dimensions = m_display.run(QStringLiteral("xdpyinfo"), {})
                                   .section(QStringLiteral("dimensions:"), 1)
                                   .trimmed()
                                   .section(QLatin1Char(' '), 0, 0);
    const QRect screen(0, 0, dimensions.section(QLatin1Char('x'), 0, 0).toInt(),
                       dimensions.section(QLatin1Char('x'), 1, 1).toInt());
    ASSERT_FALSE(screen.isEmpty());
    const QRect line = statusArea();
    for (const QPoint &on : {line.topLeft() + QPoint(10, 10), QPoint(line.right() - 4, line.top() + 10)}) {
        SCOPED_TRACE(on.x());
        ASSERT_NO_FATAL_FAILURE(moveTo(on));
        QJsonObject tip;
        EXPECT_TRUE(waitUntil([&] {
            for (const QJsonValue window :
                 ask(QStringLiteral("windows")).value(QStringLiteral("windows")).toArray())
                if (window.toObject().value(QStringLiteral("text")).toString().contains(QStringLiteral("No home")))
                    tip = window.toObject();
            return !tip.isEmpty();
        })) << "the pointer on the line shows no tip";
        const QRect tipRect = rectOf(tip.value(QStringLiteral("rect")).toObject());
        EXPECT_TRUE(screen.contains(tipRect)) << "the tip at " << tipRect.x() << "," << tipRect.y() << " size "
                                              << tipRect.width() << "x" << tipRect.height()
                                              << " leaves the screen " << screen.width() << "x" << screen.height();
        ASSERT_NO_FATAL_FAILURE(moveTo(paneRect().topLeft() + QPoint(5, 5)));
        ASSERT_TRUE(waitUntil([&] { return tipHolding(QStringLiteral("No home")).isEmpty(); }));
    }
}

} // namespace
