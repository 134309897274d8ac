// The info pane's widget-free decisions for the Lyrics, Picture and Web pages: addresses, the
// picture's place, lookup starts and their status, the artwork menu, lyrics texts.
#include "views/info/InfoPaneLookups.h"
#include "media/MediaFile.h"
#include "views/info/InfoPaneState.h"
#include "views/info/LyricsPage.h"
#include "views/info/PicturePage.h"
#include "views/info/WebUrlBuilder.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace InfoPaneLookups;

// Search addresses join the two terms with '+' for spaces, turn a slash into '+' as well, and send
// letters beyond ASCII as percent-encoded UTF-8 bytes, so one accented letter becomes two escapes.
// For the online-info address, a null pointer leaves its key out, while a pointer to an empty
// string still writes the key with no value. With neither pointer, or with no site, the result is
// empty.
TEST(WebUrlBuilder, SearchAndOnlineInfoAddresses)
{
    const QString site = QStringLiteral("https://maker.example");
    const QString artist = QStringLiteral("Guns N' Roses");
    // An empty but present artist, set against the null pointers below: the key is written and
    // only its value is empty.
    const QString empty;
    const QString album = QStringLiteral("X");
    const QString motor = QStringLiteral("Motörhead");
    struct Case {
        const char *name;
        QString got;
        QString expected;
    };
    // The homeUrl cases give three outcomes. An empty home, or one equal to the site's default
    // page, both give that page with its query appended. Any other home comes back as given. With
    // neither home nor site the result is empty. A trailing slash on the site is not doubled in
    // the online-info address either.
    const Case cases[] = {
        {"encyclopedia",
         WebUrlBuilder::searchUrl(WebUrlBuilder::Search::Encyclopedia, "AC/DC", "Back in Black"),
         "https://en.wikipedia.org/w/index.php?title=Special%3ASearch&search=AC+DC+Back+in+Black#search"},
        {"images", WebUrlBuilder::searchUrl(WebUrlBuilder::Search::Images, "AC/DC", "Back in Black"),
         "https://duckduckgo.com/?iar=images&q=AC+DC+Back+in+Black"},
        {"letters beyond ASCII as UTF-8",
         WebUrlBuilder::searchUrl(WebUrlBuilder::Search::Images, motor, "Ace"),
         "https://duckduckgo.com/?iar=images&q=Mot%C3%B6rhead+Ace"},
        {"apostrophe kept", WebUrlBuilder::onlineInfoUrl(site, &artist, nullptr),
         "https://maker.example/plintor/search?artist=Guns+N'+Roses"},
        {"empty artist", WebUrlBuilder::onlineInfoUrl(site, &empty, &album),
         "https://maker.example/plintor/search?artist=&album=X"},
        {"album only", WebUrlBuilder::onlineInfoUrl(site + "/", nullptr, &album),
         "https://maker.example/plintor/search?album=X"},
        {"Motörhead online", WebUrlBuilder::onlineInfoUrl(site, &motor, nullptr),
         "https://maker.example/plintor/search?artist=Mot%C3%B6rhead"},
        {"neither asked", WebUrlBuilder::onlineInfoUrl(site, nullptr, nullptr), ""},
        {"no maker's site", WebUrlBuilder::onlineInfoUrl(QString(), &artist, &album), ""},
        {"default home", WebUrlBuilder::homeUrl(QString(), site),
         "https://maker.example/plintor/webtab?ver=23001"},
        {"home set to the default", WebUrlBuilder::homeUrl(site + "/plintor/webtab", site),
         "https://maker.example/plintor/webtab?ver=23001"},
        {"another home", WebUrlBuilder::homeUrl("https://other.example/", site), "https://other.example/"},
        {"no home at all", WebUrlBuilder::homeUrl(QString(), QString()), ""},
    };
    // All cases run in one test, so SCOPED_TRACE puts the case name on any failure.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.expected);
    }
}

// Only http and https addresses come through. Text without a scheme is taken as a host and gets
// https, surrounding spaces are dropped, and the scheme and host come back in lower case. Any
// other scheme, in any case, gives an invalid QUrl, and so do an empty string and a scheme with no
// host.
TEST(WebUrlBuilder, OpensOnlyWebAddresses)
{
    struct Case {
        const char *typed;
        // An empty expected string means the result must be invalid: the check turns an invalid
        // QUrl into an empty string before comparing.
        const char *opened; // "" refused
    };
    const Case cases[] = {
        {"https://example.org/a?b=c", "https://example.org/a?b=c"},
        {"http://example.org", "http://example.org"},
        {"example.org/page", "https://example.org/page"},
        {"example.org:8080/x", "https://example.org:8080/x"},
        {"  HTTPS://Example.org  ", "https://example.org"},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"JavaScript:alert(1)", ""},
        {"ftp://example.org", ""},
        {"data:text/html,hi", ""},
        {"", ""},
        {"http://", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        const QUrl url = WebUrlBuilder::safeUrl(QString::fromUtf8(c.typed));
        EXPECT_EQ(url.isValid() ? url.toString() : QString(), QString::fromUtf8(c.opened));
    }
}

TEST(WebUrlBuilder, ReplacesWhatIsNoLetterOrDigit)
{
    QString text = QStringLiteral("Sigur Rós: ( ) 1/2 'n' Ωmega");
    // The returned 10 counts each replaced character: six spaces plus ':', '(', ')' and '/'. The
    // apostrophes are in the keep list, and the accented and Greek letters count as letters, so
    // the run after the first word becomes six '+' signs.
    EXPECT_EQ(WebUrlBuilder::replaceUnsafeQueryChars(text, QLatin1Char('+'), QStringLiteral("'")), 10);
    EXPECT_EQ(text, QStringLiteral("Sigur+Rós++++++1+2+'n'+Ωmega"));
}

TEST(PicturePage, FitsThePictureIntoTheFrame)
{
    struct Case {
        const char *name;
        QRect frame;
        int a, b, margin;
        QRect expected;
    };
    // Each expected rect keeps the a:b proportion, fills the frame less the margin along one side
    // and centres on the other. First case: 420 by 300 less 20 leaves 400 by 280, and 200:100
    // scaled to 400 wide is 200 high, centred at y = (300 - 200) / 2 = 50. Uneven case: 401 wide
    // gives 401 * 200 / 300 = 267.3, kept as 267, so y = (301 - 267) / 2 = 17. A zero in a or b
    // gives an empty rect.
    const Case cases[] = {
        {"wide, width-limited", {0, 0, 420, 300}, 200, 100, 20, {10, 50, 400, 200}},
        {"offset frame", {5, 7, 420, 300}, 200, 100, 20, {15, 57, 400, 200}},
        {"tall, height-limited", {0, 0, 420, 300}, 100, 200, 20, {140, 10, 140, 280}},
        {"small pictures grow", {0, 0, 420, 300}, 2, 1, 20, {10, 50, 400, 200}},
        {"uneven: halves truncated", {0, 0, 421, 301}, 300, 200, 20, {10, 17, 401, 267}},
        {"no width", {0, 0, 420, 300}, 0, 100, 20, {}},
        {"no height", {0, 0, 420, 300}, 100, 0, 20, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PicturePage::FitRectToImage(c.frame, c.a, c.b, c.margin), c.expected);
    }
}

// Copies the bytes into a CSmartBuffer of the same size; the size is cast to uint32_t, which suits
// the small arrays these tests build.
CSmartBuffer bytes(const QByteArray &data)
{
    CSmartBuffer buffer(uint32_t(data.size()));
    memcpy(buffer.data(), data.constData(), size_t(data.size()));
    return buffer;
}

// The rule the picture cache looks over the selection with.
TEST(PicturePage, OnePictureOnlyWhenAllBytesAreTheSame)
{
    // 120 equal bytes. The copy below differs only at its second byte, and the 100-byte prefix
    // differs only in length.
    const QByteArray picture(120, 'p');
    QByteArray offsetOne = picture;
    offsetOne[1] = 'q';
    const CSmartBuffer a = bytes(picture);
    EXPECT_TRUE(PicturePage::isSamePicture(a, bytes(picture)));
    EXPECT_TRUE(PicturePage::isSamePicture(a, a));
    // Two empty buffers count as one picture; an empty and a full one do not.
    EXPECT_TRUE(PicturePage::isSamePicture(CSmartBuffer(), CSmartBuffer()));
    // A sampled comparison would take these for one picture: they are two.
    EXPECT_FALSE(PicturePage::isSamePicture(a, bytes(offsetOne)));
    EXPECT_FALSE(PicturePage::isSamePicture(a, bytes(picture.left(100))));
    EXPECT_FALSE(PicturePage::isSamePicture(a, CSmartBuffer()));
}

TEST(PicturePage, RefusesWhatIsNoPicture)
{
    PicturePage::Imported out;
    // Bytes that decode to no image are refused and leave out.jpeg empty.
    EXPECT_FALSE(PicturePage::importPicture(QByteArray("not a picture"), out));
    EXPECT_TRUE(out.jpeg.isEmpty());
    QImage line(1, 50, QImage::Format_RGB32);
    line.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(line.save(&buffer, "PNG"));
    // A 1-by-50 image decodes but is refused, as the message says, for being under 2 pixels wide.
    EXPECT_FALSE(PicturePage::importPicture(png, out)) << "under 2 pixels wide";
    QImage ok(3, 2, QImage::Format_ARGB32);
    ok.fill(Qt::transparent);
    // The buffer stays open on png, so the array is cleared and the buffer sought back to 0; the
    // second image is then written from the start rather than after the first.
    png.clear();
    buffer.seek(0);
    ASSERT_TRUE(ok.save(&buffer, "PNG"));
    ASSERT_TRUE(PicturePage::importPicture(png, out));
    // FF D8 is the JPEG start-of-image marker: a PNG with transparency comes back stored as JPEG
    // at its own 3-by-2 size.
    EXPECT_TRUE(out.jpeg.startsWith("\xFF\xD8")) << "stored as JPEG";
    EXPECT_EQ(out.image.size(), QSize(3, 2));
}

TEST(PicturePage, ExportOffersOnlyFormatsWeWrite)
{
    const QString filter = PicturePage::exportFilter();
    EXPECT_TRUE(filter.startsWith(QStringLiteral("JPEG Format (*.jpg)")));
    EXPECT_FALSE(filter.contains(QStringLiteral("gif"))) << "Qt cannot write GIF";
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // A write into a folder that does not exist, with an extension no writer knows, must report
    // failure.
    EXPECT_FALSE(PicturePage::exportPicture(image, QStringLiteral("/nonexistent-folder/x.unknownformat")));
}

TEST(PicturePage, PreviewGoesToAFolderOfTheUsersOwn)
{
    // The test takes an empty path to mean no such folder exists here, and skips.
    const QString path = PicturePage::previewPicturePath();
    if (path.isEmpty())
        GTEST_SKIP() << "no runtime or cache folder here";
    // The preview must not sit at a fixed name under the shared temporary folder.
    EXPECT_FALSE(path.startsWith(QStringLiteral("/tmp/plintor_preview")));
    const QFileInfo folder(QFileInfo(path).path());
    // The folder may carry no read or write bit for group or others: the masked permissions must
    // come out empty.
    EXPECT_EQ(folder.permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther |
                                      QFileDevice::ReadGroup | QFileDevice::WriteGroup),
              QFileDevice::Permissions());
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::green);
    QString written;
    ASSERT_TRUE(PicturePage::writePreview(image, &written));
    // writePreview reports where it wrote. That must be the path given above, and the file must
    // load back as an image before it is removed.
    EXPECT_EQ(written, path);
    EXPECT_FALSE(QImage(written).isNull());
    QFile::remove(written);
}

TEST(LookupStatus, ResultsThatDisagreeEndInSomeFailed)
{
    struct Case {
        const char *name;
        std::vector<bool> results;
        const char *expected;
    };
    // Every case starts from the searching status. The first result sets Successful or Failed, a
    // later result that disagrees gives Some Failed, and no later result takes that back.
    const Case cases[] = {
        {"all found", {true, true}, "Successful"},
        {"success, success, failure", {true, true, false}, "Some Failed"},
        {"failure, failure", {false, false}, "Failed"},
        {"failure, then success", {false, true}, "Some Failed"},
        {"disagreement stays", {true, false, true}, "Some Failed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString status = QStringLiteral("Searching..");
        for (bool result : c.results)
            status = nextStatus(status, result);
        EXPECT_EQ(status, QLatin1String(c.expected));
    }
    // An empty status takes a success as Successful, the same as the searching status does.
    EXPECT_EQ(nextStatus(QString(), true), QStringLiteral("Successful"));
}

// Records what would be queued, as the action queue would get it.
struct QueueRecord {
    // The file, the preset's flags and its expression, and whether it was put at the front of the
    // queue.
    CMediaFile *file;
    uint32_t flags;
    QString query;
    bool front;
};

class LookupDispatch : public ::testing::Test {
protected:
    // Each seam records into the fields below: queued presets, the lyrics back-off flag, reported
    // error ids and asked questions. Every question is answered with m_answer.
    LookupDispatch()
    {
        for (int i = 0; i < 3; ++i)
            m_files.push_back(std::make_unique<CMediaFile>(QStringLiteral("/music/%1.mp3").arg(i)));
        m_seams.queuePreset = [this](CMediaFile *file, const Presets::PPtr &preset, bool front) {
            m_queued.push_back({file, preset->m_flags, preset->m_expression, front});
        };
        m_seams.lyricsBackingOff = [this] { return m_backingOff; };
        m_seams.reportError = [this](int id) { m_errors.push_back(id); };
        m_seams.ask = [this](const QString &text) {
            m_questions.append(text);
            return m_answer;
        };
    }
    // The first n files of the fixture; n may be at most 3, the number the constructor makes.
    std::vector<CMediaFile *> files(size_t n) const
    {
        std::vector<CMediaFile *> out;
        for (size_t i = 0; i < n; ++i)
            out.push_back(m_files[i].get());
        return out;
    }

    std::vector<std::unique_ptr<CMediaFile>> m_files;
    Seams m_seams;
    std::vector<QueueRecord> m_queued;
    std::vector<int> m_errors;
    QStringList m_questions;
    // By default every question is answered Yes and the lyrics service is not backing off.
    Answer m_answer = Answer::Yes;
    bool m_backingOff = false;
};

TEST_F(LookupDispatch, LyricsAskBeforeOverwritingAndStepAtTheFront)
{
    // Only file 1 holds lyrics, so a plain lookup over all three asks once. No then skips that
    // file, and Cancel queues nothing.
    m_files[1]->SetFlags(CMediaFile::FlagHasLyrics);
    struct Case {
        const char *name;
        size_t files;
        bool tryNext;
        Answer answer;
        std::vector<int> queued; // indexes of the files
        bool front;
        bool asked;
    };
    const Case cases[] = {
        {"cancel queues nothing", 3, false, Answer::Cancel, {}, false, true},
        {"no skips files with lyrics", 3, false, Answer::No, {0, 2}, false, true},
        {"yes takes all", 3, false, Answer::Yes, {0, 1, 2}, false, true},
        {"try next, one file: front", 1, true, Answer::Yes, {0}, true, false},
        {"try next, several: back", 2, true, Answer::Yes, {0, 1}, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_queued.clear();
        m_questions.clear();
        m_answer = c.answer;
        // With tryNext set, no question is asked. One file goes to the front of the queue and
        // several go to the back, and every queued preset carries kNextResult beside
        // kLyricsLookup.
        findLyrics(files(c.files), c.tryNext, m_seams);
        ASSERT_EQ(m_queued.size(), c.queued.size());
        for (size_t i = 0; i < c.queued.size(); ++i) {
            EXPECT_EQ(m_queued[i].file, m_files[size_t(c.queued[i])].get());
            EXPECT_EQ(m_queued[i].front, c.front);
            EXPECT_EQ(m_queued[i].flags, kLyricsLookup | (c.tryNext ? kNextResult : 0u));
        }
        EXPECT_EQ(!m_questions.isEmpty(), c.asked);
    }
    EXPECT_TRUE(m_errors.empty());
}

TEST_F(LookupDispatch, LyricsServiceOverloadedQueuesNothing)
{
    m_backingOff = true;
    // While the lyrics service backs off, the lookup does not run, queues nothing and reports
    // error 210 once.
    EXPECT_FALSE(findLyrics(files(2), false, m_seams).ran);
    EXPECT_TRUE(m_queued.empty());
    EXPECT_EQ(m_errors, std::vector<int>{210});
    // An empty selection does not run either.
    EXPECT_FALSE(findLyrics({}, false, m_seams).ran);
}

TEST_F(LookupDispatch, PicturesStepASharedSearchOnAWorkerAtTheFront)
{
    struct Case {
        const char *name;
        QString query;
        bool shared;
        std::vector<QueueRecord> expected; // file as index
    };
    auto f = [this](int i) { return m_files[size_t(i)].get(); };
    // The query chooses the dispatch. ">>" or "<<" with a shared search queues the first file at
    // the front with kNextResult or kPreviousResult, and the rest at the back with no step.
    // Without a shared search those words are dropped and each file searches on its own. Any other
    // text goes to every file as the preset's expression.
    const Case cases[] = {
        {"each file its own words",
         "",
         false,
         {{f(0), kPictureLookup, "", false},
          {f(1), kPictureLookup, "", false},
          {f(2), kPictureLookup, "", false}}},
        {">> without a shared search: each on its own",
         ">>",
         false,
         {{f(0), kPictureLookup, "", false},
          {f(1), kPictureLookup, "", false},
          {f(2), kPictureLookup, "", false}}},
        {">> shared: one step first, the rest behind",
         ">>",
         true,
         {{f(0), kPictureLookup | kNextResult, "", true},
          {f(1), kPictureLookup, "", false},
          {f(2), kPictureLookup, "", false}}},
        {"<< shared",
         "<<",
         true,
         {{f(0), kPictureLookup | kPreviousResult, "", true},
          {f(1), kPictureLookup, "", false},
          {f(2), kPictureLookup, "", false}}},
        {"one query for all",
         "A\nB",
         false,
         {{f(0), kPictureLookup, "A\nB", false},
          {f(1), kPictureLookup, "A\nB", false},
          {f(2), kPictureLookup, "A\nB", false}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_queued.clear();
        // The returned count matches the number of presets recorded.
        EXPECT_EQ(findPictures(files(3), c.query, c.shared, m_seams).queued, int(c.expected.size()));
        ASSERT_EQ(m_queued.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(m_queued[i].file, c.expected[i].file);
            EXPECT_EQ(m_queued[i].flags, c.expected[i].flags);
            EXPECT_EQ(m_queued[i].query, c.expected[i].query);
            EXPECT_EQ(m_queued[i].front, c.expected[i].front);
        }
    }
    EXPECT_TRUE(m_questions.isEmpty()) << "no file has a picture";
    // With file 0 holding a picture, one question is asked; the answer No skips that file and
    // leaves two queued.
    m_files[0]->SetFlags(CMediaFile::FlagHasPicture);
    m_queued.clear();
    m_answer = Answer::No;
    findPictures(files(3), QString(), false, m_seams);
    ASSERT_EQ(m_questions.size(), 1);
    EXPECT_TRUE(m_questions[0].endsWith(QStringLiteral("Click No to skip files containing pictures.")));
    EXPECT_EQ(m_queued.size(), 2u);
}

TEST(ArtworkMenu, MostFrequentSearchesFirstAndTheDefaultItem)
{
    // Three files, no shared search and four recent queries. "A\nX" occurs twice, so it comes
    // before "B\nY"; the empty query is dropped; query ids start at 6.
    const ArtworkMenu several = buildArtworkMenu(3, false, false, {"A\nX", "B\nY", "A\nX", ""});
    std::vector<std::pair<int, QString>> items;
    for (const MenuItem &item : several.items)
        items.emplace_back(item.id, item.text);
    // Item 0 is the default per-file choice. Then come a separator with id 0, a heading with id 0,
    // the queries with a space before their line break, and Custom... with id 4.
    const std::vector<std::pair<int, QString>> expected = {{1, "Get each record's own artwork"},
                                                           {0, ""},
                                                           {0, "or Use one query for all:"},
                                                           {6, "A \nX"},
                                                           {7, "B \nY"},
                                                           {4, "Custom..."}};
    EXPECT_EQ(items, expected);
    EXPECT_TRUE(several.items[0].isDefault);
    EXPECT_EQ(several.items[2].kind, MenuItem::Heading);
    // Suggestions are the distinct queries with the line break shown as " - ".
    EXPECT_EQ(several.suggestions, (QStringList{"A - X", "B - Y"}));

    // With a shared search in progress the menu has four items, and Try Next, at index 1, is the
    // default instead of item 0.
    const ArtworkMenu shared = buildArtworkMenu(2, true, true, {});
    ASSERT_EQ(shared.items.size(), 4u);
    EXPECT_EQ(shared.items[1].text, QStringLiteral("Try Next"));
    EXPECT_TRUE(shared.items[1].isDefault);
    EXPECT_FALSE(shared.items[0].isDefault);
    EXPECT_EQ(shared.items[3].id, 4);

    // There are five distinct queries, but only four are offered. "e", the one given twice, comes
    // first at index 3, after the default item, the separator and the heading.
    const ArtworkMenu many = buildArtworkMenu(6, false, false, {"a", "b", "c", "d", "e", "e"});
    int queries = 0;
    for (const MenuItem &item : many.items)
        queries += item.id >= 6 ? 1 : 0;
    EXPECT_EQ(queries, 4) << "at most four";
    EXPECT_EQ(many.items[3].text, QStringLiteral("e"));

    // A custom query splits at " - " into two lines, and the second line keeps its leading space;
    // a dash without spaces is left as typed.
    EXPECT_EQ(customQuery(QStringLiteral("X - Y")), QStringLiteral("X\n Y"));
    EXPECT_EQ(customQuery(QStringLiteral("X-Y")), QStringLiteral("X-Y"));
}

TEST(LyricsPage, LineEnds)
{
    struct Case {
        const char *name;
        QString stored;
        QString shown;
    };
    const Case cases[] = {
        {"line feeds", "a\nb", "a\nb"},
        {"CR LF", "a\r\nb\r\n", "a\nb\n"},
        {"mixed, lone CR", "a\r\nb\nc\rd", "a\nb\nc\nd"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // For editing, CR LF and a lone CR both become a line feed.
        EXPECT_EQ(LyricsPage::forEdit(c.stored), c.shown);
    }
    // For storing, the flag decides whether line feeds become CR LF.
    EXPECT_EQ(LyricsPage::forStore(QStringLiteral("a\nb"), true), QStringLiteral("a\r\nb"));
    EXPECT_EQ(LyricsPage::forStore(QStringLiteral("a\nb"), false), QStringLiteral("a\nb"));
    // Export always writes CR LF, and a CR LF already there is not doubled into CR CR LF.
    EXPECT_EQ(LyricsPage::forExport(QStringLiteral("a\r\nb\nc")), QByteArray("a\r\nb\r\nc")) << "CR LF once";
}

TEST(LyricsPage, ButtonsFollowTheSelection)
{
    struct Case {
        const char *name;
        LyricsPage::Facts facts;
        bool full;
        std::vector<bool> down; // buttons 6 to 10
    };
    const Case cases[] = {
        {"nothing taggable", {false, 1, true, true, false, true}, true, {true, true, true, true, true}},
        {"one file with lyrics",
         {true, 1, true, false, false, true},
         true,
         {false, true, false, true, false}},
        {"one file, changed, no lyrics",
         {true, 1, false, true, false, true},
         true,
         {false, true, true, false, true}},
        {"several, finder not ready",
         {true, 3, false, false, false, false},
         true,
         {true, true, false, false, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InfoPaneState state;
        // The facts decide which of page buttons 6 to 10 are disabled; down[i - 6] holds the
        // expected state of button i.
        LyricsPage::applyButtons(state, c.facts, c.full);
        for (int i = 6; i <= 10; ++i)
            EXPECT_EQ(state.button(i).has(PaneButton::RF_DISABLED), c.down[size_t(i - 6)]) << "button " << i;
    }
}

} // namespace
