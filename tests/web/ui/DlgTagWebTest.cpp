/*
 * Drives the Tag From Web dialog, CDlgTagWeb, over real media files copied into a temporary
 * folder, with every lookup answered by a local HTTP test server. DialogFixture registers the
 * databases of a fixture script and supplies the hooks the dialog calls for the selection,
 * frequent values, errors and opened links. MusicBrainzDialog does the same over the built-in
 * database alone. Each test builds its fixture, sets the preferences, constructs the dialog and
 * calls OnInitDialog. It then finds controls by their numeric names, clicks them with QTest, and
 * reads written tags back through Mutagen.
 */
#include "web/ui/DlgTagWeb.h"

#include "BalloonText.h"
#include "HttpTestServer.h"
#include "OperationFakes.h"
#include "ProxyEnvironment.h"
#include "TagTestSupport.h"
#include "TempDir.h"
#include "WebTestSupport.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "media/StringTable.h"
#include "settings/VarMap.h"
#include "uikit/ControlName.h"
#include "uikit/XInfoTip.h"
#include "web/ui/TrackListView.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>

using namespace TagFromWeb;

namespace {

// Turns on the setting that InfoOpensOnlyWebAddresses turns off to avoid a search at opening. It
// then stores the preferred database's name and whether only that database may be tried.
void setPreferences(const QString &preferred, bool preferredOnly)
{
    Settings::RootPtr root = Settings::GetSettings();
    *root->GetBoolById(40003) = true;
    *root->GetBoolById(40004) = preferredOnly;
    *root->GetStringById(40008) = preferred;
}

// The three databases of three-dbs.js on a test server; a dialog over real media files.
struct DialogFixture {
    // Built before the server and the dialog, so the quick machine setup and local targets are in
    // place for every lookup; being destroyed last, it puts both back after everything else.
    QuickMachines quick;
    HttpTestServer server;
    TempDir dir;
    // Holds the databases the dialog offers; a test may register more scripts into it before it
    // builds the dialog.
    TagWebDbSourceList list;
    // This is what the selection hook returns. Left empty, it makes the dialog call Select All,
    // which copies afterSelectAll in and counts the call.
    QList<CMediaFile *> selection;
    QList<CMediaFile *> afterSelectAll;
    int selectAllCalls = 0;
    // Returned by frequentValues as the artist query. albumQuery stays empty unless a test sets
    // it, and an empty value gives an empty list.
    QString artistQuery = QStringLiteral("ABBA");
    QString albumQuery;
    // These collect the errors the dialog would show and the links it would open, so tests can
    // check them without any window appearing.
    QStringList errors;
    QList<QUrl> opened;

    explicit DialogFixture(bool brokenScript = false)
    {
        // The script's %SERVER% becomes the test server's root address, so each of its databases
        // fetches a page named after itself, such as /One.
        dir.write(QStringLiteral("three-dbs.js"),
                  fixtureScript(QStringLiteral("three-dbs.js"), server.url(QString())));
        list.RegisterScriptDbs(TagWebDbSource::ScriptFile, dir.path(QStringLiteral("three-dbs.js")));
        // The broken script's load failure ends up in list.errors(), which the Opening test
        // expects to be appended to its one message.
        if (brokenScript) {
            dir.write(QStringLiteral("broken.js"), fixtureScript(QStringLiteral("syntax-error.js")));
            list.RegisterScriptDbs(TagWebDbSource::ScriptFile, dir.path(QStringLiteral("broken.js")));
        }
    }
    ~DialogFixture()
    {
        for (CMediaFile *file : std::as_const(opens))
            forget(file);
    }
    CMediaFile *open(const QString &fixture, const QString &as)
    {
        CMediaFile *file = openRead(dir.copyFixture(fixture, as));
        opens << file;
        return file;
    }
    void answer(const QByteArray &db, const QByteArray &text)
    {
        // Setting a route again replaces its answer, so a test can change what a database returns
        // between searches.
        server.setRoute("/" + db, textRoute(text, "text/plain"));
    }
    TagWebDialogHooks hooks()
    {
        TagWebDialogHooks h;
        h.selection = [this] { return selection; };
        h.selectAll = [this] {
            ++selectAllCalls;
            selection = afterSelectAll;
        };
        // The file list and the last argument are ignored; only the artist and album attributes
        // give a value.
        h.frequentValues = [this](const QList<CMediaFile *> &, int attribute, int) {
            const QString value = attribute == FieldArtist  ? artistQuery
                                  : attribute == FieldAlbum ? albumQuery
                                                            : QString();
            return value.isEmpty() ? QStringList() : QStringList{value};
        };
        h.showError = [this](const QString &text) { errors << text; };
        h.openUrl = [this](const QUrl &url) { opened << url; };
        return h;
    }

    QList<CMediaFile *> opens;
};

template <class W> W *control(QWidget &dialog, int id)
{
    // Controls are named by MiscMFC::ControlName from their numeric ids; null comes back when no
    // child of type W has that name.
    return dialog.findChild<W *>(MiscMFC::ControlName(id));
}

int columnNamed(TrackListView *list, const QString &name)
{
    QAbstractItemModel *model = list->model();
    // The first column whose header text matches wins; -1 comes back when none does, which the
    // tests' ASSERT_GE then catches.
    for (int c = 0; c < model->columnCount(); ++c) {
        if (model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == name)
            return c;
    }
    return -1;
}

QString cell(TrackListView *list, int row, int column)
{
    // Returns a cell's display text. The tests read the last column for each row's file name or
    // the mark's text.
    return list->model()->index(row, column).data().toString();
}

// Whether the dialog shows a picture in its frame: the record's picture is coloured, the frame
// around it and a text in its place are shades of grey.
bool showsPicture(CDlgTagWeb &dialog)
{
    QWidget *frame = control<QWidget>(dialog, 1069);
    // Grabs only the rectangle of frame 1069, mapped into dialog coordinates, so colours elsewhere
    // in the dialog do not count.
    const QImage shown = dialog.grab(QRect(frame->mapTo(&dialog, QPoint(0, 0)), frame->size())).toImage();
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QColor c = shown.pixelColor(x, y);
            // A channel spread over 100 means colour. Grey has equal channels and a spread of 0,
            // while a noisyPicture pixel such as (3, 0) is rgb(111, 0, 15), a spread of 111.
            if (std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 100)
                return true;
        }
    }
    return false;
}

// The icon a column's header shows, as drawn.
QImage headerIcon(TrackListView *list, int column)
{
    const QIcon icon = list->model()->headerData(column, Qt::Horizontal, Qt::DecorationRole).value<QIcon>();
    // Drawn at 16 by 16 so that two states of the same column's icon can be compared as images.
    return icon.pixmap(16, 16).toImage();
}

QString id3(const QJsonObject &tags, const char *frame)
{
    // Returns the first value of an ID3 frame in Mutagen's JSON. A missing frame gives an empty
    // string, which the tests use to prove a frame was not written.
    return tags.value(QStringLiteral("id3"))
        .toObject()
        .value(QStringLiteral("frames"))
        .toObject()
        .value(QLatin1String(frame))
        .toArray()
        .at(0)
        .toString();
}

QString xiph(const QJsonObject &tags, const QString &key)
{
    // Vorbis comment keys match without regard to case. The first pair with the key gives its
    // value, and no match gives an empty string.
    for (const QJsonValue &pair : tags.value(QStringLiteral("comments")).toArray()) {
        if (pair.toArray().at(0).toString().compare(key, Qt::CaseInsensitive) == 0)
            return pair.toArray().at(1).toString();
    }
    return {};
}

// A cover the picture limits take: big enough in bytes and pixels.
QByteArray noisyPicture()
{
    QImage image(100, 100, QImage::Format_RGB32);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            image.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y * 7) % 256, (x * 5 + y * 91) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A one-track record with no total, so the dialog shows the position alone, '1', and keeps Next
// enabled.
const QByteArray kGold = "artist: ABBA\nalbum: Gold\ntracks: {\n1: {\ntitle: One\n}\n}\n";

} // namespace

TEST(DlgTagWeb, Opening)
{
    // Selected gives the dialog a file at once. SelectAllFills leaves the selection empty until
    // Select All fills it, and Nothing leaves it empty even after Select All.
    enum Selection { Selected, SelectAllFills, Nothing };
    struct Case {
        const char *name;
        Selection selection;
        const char *artist;
        const char *preferred;
        bool preferredOnly;
        bool brokenScript;
        QList<QPair<QByteArray, QByteArray>> answers; // unanswered databases get a 404
        bool opens;
        // The database combo's index after opening.
        int index;
        bool found;
        int firstError; // the message the error starts with, 0 for none
        bool otherErrors;
        // How many requests each path got on the test server.
        QList<QPair<QByteArray, int>> hits;
    };
    // three-dbs.js lists One at index 0 and Three at index 2, plus a database served at /Skipped
    // that the fallback never asks. When the preferred database finds nothing, the others are
    // tried in order unless preferred only is set. A preferred name that is not listed means the
    // first database.
    const Case cases[] = {
        {"no files even after Select All",
         Nothing,
         "ABBA",
         "One",
         false,
         false,
         {{"One", kGold}},
         false,
         0,
         false,
         kMsgNoFiles,
         false,
         {{"/One", 0}}},
        {"Select All gives the files",
         SelectAllFills,
         "ABBA",
         "Three",
         false,
         false,
         {{"Three", kGold}},
         true,
         2,
         true,
         0,
         false,
         {{"/Three", 1}, {"/One", 0}}},
        {"a preferred name that is missing means the first",
         Selected,
         "ABBA",
         "Gone",
         false,
         false,
         {{"One", kGold}},
         true,
         0,
         true,
         0,
         false,
         {{"/One", 1}, {"/Three", 0}}},
        {"fallback in order, skipping #SkipAS",
         Selected,
         "ABBA",
         "One",
         false,
         false,
         {{"One", "notfound"}, {"Three", kGold}},
         true,
         2,
         true,
         0,
         false,
         {{"/One", 1}, {"/Skipped", 0}, {"/Three", 1}}},
        {"preferred only",
         Selected,
         "ABBA",
         "One",
         true,
         false,
         {{"One", "notfound"}, {"Three", kGold}},
         true,
         0,
         false,
         141,
         false,
         {{"/One", 1}, {"/Three", 0}}},
        {"all failing adds the load errors",
         Selected,
         "ABBA",
         "Three",
         false,
         true,
         {{"Three", "notfound"}},
         true,
         2,
         false,
         141,
         true,
         {{"/Three", 1}, {"/One", 1}, {"/Skipped", 0}}},
        {"both queries empty",
         Selected,
         "",
         "One",
         false,
         false,
         {{"One", kGold}},
         true,
         0,
         false,
         kMsgNoQuery,
         false,
         {{"/One", 0}, {"/Three", 0}}},
    };
    // Each case builds a fresh fixture and server, so hits and errors count for that case alone.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Upstairs up;
        DialogFixture f(c.brokenScript);
        ASSERT_TRUE(f.server.startError().isEmpty());
        for (const auto &[db, text] : c.answers)
            f.answer(db, text);
        CMediaFile *file = f.open(QStringLiteral("tone.mp3"), QStringLiteral("a.mp3"));
        if (c.selection == Selected)
            f.selection = {file};
        else if (c.selection == SelectAllFills)
            f.afterSelectAll = {file};
        f.artistQuery = QString::fromLatin1(c.artist);
        setPreferences(QString::fromLatin1(c.preferred), c.preferredOnly);

        // OnInitDialog returns only after its first search has ended, so hits and errors can be
        // checked right after it.
        CDlgTagWeb dialog(f.hooks(), nullptr, &f.list);
        EXPECT_EQ(dialog.OnInitDialog(), c.opens);
        // Select All is called only when the selection hook gives no file.
        EXPECT_EQ(f.selectAllCalls, c.selection == Selected ? 0 : 1);
        for (const auto &[path, count] : c.hits)
            EXPECT_EQ(f.server.hits(path), count) << path.toStdString();
        if (!c.firstError) {
            EXPECT_TRUE(f.errors.isEmpty()) << f.errors.join(u'|').toStdString();
        } else {
            // A failure is reported in one message. With the broken script, that message ends with
            // the list's load errors under 'Other Errors'.
            ASSERT_EQ(f.errors.size(), 1);
            EXPECT_TRUE(f.errors[0].startsWith(Strings::text(c.firstError))) << f.errors[0].toStdString();
            EXPECT_EQ(f.errors[0].contains(QStringLiteral("\n\nOther Errors\n") + f.list.errors()),
                      c.otherErrors)
                << f.errors[0].toStdString();
        }
        // A dialog that did not open has no state worth checking.
        if (!c.opens)
            continue;
        EXPECT_EQ(control<QComboBox>(dialog, 1089)->currentIndex(), c.index);
        EXPECT_EQ(control<QComboBox>(dialog, 1078)->currentText(), f.artistQuery);
        // Edit 1006 shows the album of the record found. The position label reads '1' for kGold's
        // record and '-/-' when nothing was found.
        EXPECT_EQ(control<QLineEdit>(dialog, 1006)->text(), c.found ? QStringLiteral("Gold") : QString());
        EXPECT_EQ(control<QLabel>(dialog, 1066)->text(),
                  c.found ? QStringLiteral("1") : QStringLiteral("-/-"));
        EXPECT_EQ(control<QPushButton>(dialog, 1)->isEnabled(), c.found) << "Set Tags";
    }
}

// The record of SetTagsFromTheDialog: two tracks with a composer and a comment, two genres and a
// picture from the server.
QByteArray twoTrackRecord(const HttpTestServer &server)
{
    // totalrecords: 2 makes the position label read '1/2', the genre line becomes the combo's
    // joined choice, and picurl points at a route the test serves.
    return "artist: Band\nalbum: Album\nyear: 2001\ngenre: Rock; Pop\nurl: https://records.example/1\n"
           "totalrecords: 2\npicurl: " +
           server.url(QStringLiteral("/cover.jpg")).toUtf8() +
           "\ntracks: {\n"
           "1: {\ntitle: First Little Song\ncomposer: Some Composer\ncomment: web comment\n}\n"
           "2: {\ntitle: Second Little Song\ncomposer: Other Composer\ncomment: web comment\n}\n}\n";
}

TEST(DlgTagWeb, SetTagsFromTheDialogKeepOpenWithoutKeepFiles)
{
    Upstairs up;
    DialogFixture f;
    f.answer("One", twoTrackRecord(f.server));
    f.server.setRoute("/cover.jpg", textRoute(noisyPicture(), "image/png"));
    // The files are opened and selected out of track order. The dialog still places each file
    // beside the track whose title its name carries: first in row 0, second in row 1.
    CMediaFile *second = f.open(QStringLiteral("tone.flac"), QStringLiteral("02 - Second Little Song.flac"));
    CMediaFile *aside = f.open(QStringLiteral("tagged.mp3"), QStringLiteral("zzz.mp3"));
    CMediaFile *first = f.open(QStringLiteral("tone.mp3"), QStringLiteral("01 - First Little Song.mp3"));
    for (CMediaFile *file : {first, second, aside})
        ASSERT_TRUE(file->HasFlag(CMediaFile::FlagRead));
    const QString asideTitle = aside->GetField(FieldTitle);
    // zzz.mp3 matches no track title, so it lands below the mark in row 3, with the mark at row 2
    // after the two tracks.
    f.selection = {second, aside, first};
    setPreferences(QStringLiteral("One"), false);

    CDlgTagWeb dialog(f.hooks(), nullptr, &f.list);
    ASSERT_TRUE(dialog.OnInitDialog());
    ASSERT_TRUE(f.errors.isEmpty()) << f.errors.join(u'|').toStdString();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto *list = control<TrackListView>(dialog, 1005);
    const int fileColumn = list->model()->columnCount() - 1;
    EXPECT_EQ(cell(list, 0, fileColumn), QStringLiteral("01 - First Little Song.mp3"));
    EXPECT_EQ(cell(list, 1, fileColumn), QStringLiteral("02 - Second Little Song.flac"));
    EXPECT_EQ(cell(list, 3, fileColumn), QStringLiteral("zzz.mp3")) << "below the mark";
    EXPECT_EQ(control<QLabel>(dialog, 1066)->text(), QStringLiteral("1/2"));
    // With a total of two and the first record shown, Next is on and Back is off.
    EXPECT_TRUE(control<QPushButton>(dialog, 1063)->isEnabled()) << ">";
    EXPECT_FALSE(control<QPushButton>(dialog, 1064)->isEnabled()) << "<";
    // The joined genre line is the combo's current choice, and the picture box is on and checked
    // because the cover was fetched.
    EXPECT_EQ(control<QComboBox>(dialog, 1003)->currentText(), QStringLiteral("Rock; Pop"));
    auto *picture = control<QCheckBox>(dialog, 1076);
    EXPECT_TRUE(picture->isEnabled() && picture->isChecked());
    EXPECT_TRUE(showsPicture(dialog));

    // The comment column is turned off by a click on its header; the composer stays on.
    const int comment = columnNamed(list, QStringLiteral("Comment"));
    const int composer = columnNamed(list, QStringLiteral("Composer"));
    ASSERT_GE(comment, 2);
    ASSERT_GE(composer, 2);
    const QImage checked = headerIcon(list, comment);
    ASSERT_FALSE(checked.isNull());
    QHeaderView *header = list->horizontalHeader();
    // Clicks eight pixels into the comment column's header section, half way down, where the test
    // expects the column's icon to toggle.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(comment) + 8, header->height() / 2));
    EXPECT_NE(headerIcon(list, comment), checked) << "the comment's box is cleared";
    EXPECT_EQ(headerIcon(list, composer), checked);

    control<QCheckBox>(dialog, 1072)->setChecked(false); // no year
    control<QCheckBox>(dialog, 1091)->setChecked(true);  // Keep Open, not Keep Files
    EXPECT_TRUE(control<QCheckBox>(dialog, 1092)->isVisibleTo(&dialog));
    QTest::mouseClick(control<QPushButton>(dialog, 1), Qt::LeftButton);
    // Keep Open leaves the dialog shown. Keep Files (1092) is visible but left off, so the written
    // files are taken out of the track rows.
    EXPECT_TRUE(dialog.isVisible()) << "Keep Open";
    EXPECT_EQ(cell(list, 0, fileColumn), QStringLiteral("   (no match)"));
    EXPECT_EQ(cell(list, 1, fileColumn), QStringLiteral("   (no match)"));
    // The written files left the dialog: neither beside a track nor below the mark.
    EXPECT_EQ(list->model()->rowCount(), 4);
    EXPECT_EQ(cell(list, 3, fileColumn), QStringLiteral("zzz.mp3"));
    // Set Tags never changes the file below the mark.
    EXPECT_FALSE(aside->HasFlag(CMediaFile::FlagModified));
    EXPECT_TRUE(*Settings::GetSettings()->GetBoolById(40002)) << "the joined genres were chosen";

    // A second Set Tags finds no file beside a track.
    ASSERT_TRUE(first->SaveChanges(true));
    ASSERT_TRUE(second->SaveChanges(true));
    // A pending change that a Set Tags over this file would overwrite; because it survives, no
    // file was left beside a track.
    first->SetField(FieldAlbum, QStringLiteral("Mine"), false);
    QTest::mouseClick(control<QPushButton>(dialog, 1), Qt::LeftButton);
    EXPECT_EQ(first->GetField(FieldAlbum), QStringLiteral("Mine"));
    // Undone so that the unsaved change does not stay on the file.
    first->RevertField(FieldAlbum);
    // A single genre chosen at Set Tags is remembered as such.
    control<QComboBox>(dialog, 1003)->setCurrentIndex(0);
    QTest::mouseClick(control<QPushButton>(dialog, 1), Qt::LeftButton);
    EXPECT_FALSE(*Settings::GetSettings()->GetBoolById(40002));

    const QJsonObject a = mutagenTags(first->GetFilePath());
    // The record's artist goes into both TPE1 and TPE2, and the track number is written with two
    // digits.
    EXPECT_EQ(id3(a, "TIT2"), QStringLiteral("First Little Song"));
    EXPECT_EQ(id3(a, "TRCK"), QStringLiteral("01"));
    EXPECT_EQ(id3(a, "TALB"), QStringLiteral("Album"));
    EXPECT_EQ(id3(a, "TPE1"), QStringLiteral("Band"));
    EXPECT_EQ(id3(a, "TPE2"), QStringLiteral("Band"));
    EXPECT_EQ(id3(a, "TCON"), QStringLiteral("Rock; Pop"));
    EXPECT_EQ(id3(a, "TCOM"), QStringLiteral("Some Composer"));
    EXPECT_TRUE(id3(a, "COMM").isEmpty()) << "the unchecked column";
    EXPECT_TRUE(id3(a, "TDRC").isEmpty() && id3(a, "TYER").isEmpty()) << "Year unchecked";
    EXPECT_EQ(a.value(QStringLiteral("id3")).toObject().value(QStringLiteral("pictures")).toArray().size(),
              1);

    // The FLAC gets Vorbis comments and a picture of its own, and its composer is the second
    // track's.
    const QJsonObject b = mutagenTags(second->GetFilePath());
    EXPECT_EQ(xiph(b, QStringLiteral("TITLE")), QStringLiteral("Second Little Song"));
    EXPECT_EQ(xiph(b, QStringLiteral("ALBUM")), QStringLiteral("Album"));
    EXPECT_EQ(xiph(b, QStringLiteral("COMPOSER")), QStringLiteral("Other Composer"));
    EXPECT_TRUE(xiph(b, QStringLiteral("COMMENT")).isEmpty());
    EXPECT_EQ(b.value(QStringLiteral("pictures")).toArray().size(), 1);

    EXPECT_EQ(aside->GetField(FieldTitle), asideTitle) << "below the mark: untouched";
}

// A record's picture address comes from the lookup script: the dialog fetches it only where the
// script's own requests may go, says in the picture's place why it did not, and Set Tags then
// writes no picture. The script's service counts as public here; the picture's server is this
// computer.
TEST(DlgTagWeb, APictureTheLookupMayNotReachIsRefusedSaidAndNotWritten)
{
    struct Case {
        const char *name;
        bool localAllowed;
        bool redirected; // the address is on the service, which sends the request on
        bool fetched;
    };
    const Case cases[] = {
        {"local picture, local addresses not allowed", false, false, false},
        {"local picture, allowed", true, false, true},
        {"a public address sending it to a local one", true, true, false},
    };
    // Holds frame 1069's width in each case; every width must equal the one from the case that
    // shows the picture.
    QList<int> frameWidths;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Upstairs up;
        DialogFixture f;
        HttpTestServer inside;
        ASSERT_TRUE(f.server.startError().isEmpty());
        ASSERT_TRUE(inside.startError().isEmpty());
        // f.server now counts as public while inside stays local. The reach rule is thus tried
        // both on a local picture address and on a public one that redirects to it.
        PublicServer service(f.server);
        *f.quick.localTargets = c.localAllowed;
        inside.setRoute("/cover.png", textRoute(noisyPicture(), "image/png"));
        // A 302 from the public server to the local cover. Even with local targets allowed,
        // following it is refused.
        TestRoute jump;
        jump.status = 302;
        jump.headers = {{"Location", inside.url(QStringLiteral("/cover.png")).toUtf8()}};
        f.server.setRoute("/jump", jump);
        const QString address =
            c.redirected ? f.server.url(QStringLiteral("/jump")) : inside.url(QStringLiteral("/cover.png"));
        f.answer("One", "artist: ABBA\nalbum: Gold\npicurl: " + address.toUtf8() +
                            "\ntracks: {\n1: {\ntitle: One\n}\n}\n");
        CMediaFile *file = f.open(QStringLiteral("tone.mp3"), QStringLiteral("01 - One.mp3"));
        ASSERT_TRUE(file->HasFlag(CMediaFile::FlagRead));
        f.selection = {file};
        // Preferred only, so the One database alone answers.
        setPreferences(QStringLiteral("One"), true);

        CDlgTagWeb dialog(f.hooks(), nullptr, &f.list);
        ASSERT_TRUE(dialog.OnInitDialog());
        ASSERT_TRUE(f.errors.isEmpty()) << f.errors.join(u'|').toStdString();
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // Inside is hit only when the picture is fetched; a refused address, direct or redirected,
        // never reaches it.
        EXPECT_EQ(inside.hits("/cover.png"), c.fetched ? 1 : 0);
        auto *picture = control<QCheckBox>(dialog, 1076);
        EXPECT_EQ(picture->isEnabled(), c.fetched);
        EXPECT_EQ(picture->isChecked(), c.fetched);
        EXPECT_EQ(showsPicture(dialog), c.fetched);
        auto *refusal = dialog.findChild<QLabel *>(QStringLiteral("PictureRefusal"));
        ASSERT_TRUE(refusal);
        // The refusal label takes the picture's place exactly when no picture was fetched.
        EXPECT_EQ(refusal->isVisible(), !c.fetched);
        if (!c.fetched) {
            EXPECT_EQ(refusal->text(),
                      QStringLiteral("Picture refused: 127.0.0.1 is on this computer or its local network"));
        }
        frameWidths << control<QWidget>(dialog, 1069)->width();

        // Set Tags writes the album in every case, but writes a picture only when one was fetched.
        QTest::mouseClick(control<QPushButton>(dialog, 1), Qt::LeftButton);
        ASSERT_TRUE(file->SaveChanges(true));
        const QJsonObject tags = mutagenTags(file->GetFilePath());
        EXPECT_EQ(id3(tags, "TALB"), QStringLiteral("Gold"));
        EXPECT_EQ(
            tags.value(QStringLiteral("id3")).toObject().value(QStringLiteral("pictures")).toArray().size(),
            c.fetched ? 1 : 0);
    }
    // The text wraps in the picture's room: the dialog keeps the layout it has with a picture.
    EXPECT_EQ(frameWidths.count(frameWidths.value(1)), frameWidths.size()) << frameWidths.size();
}

// Behind a proxy that alone knows the public names (the usual office network), a lookup whose
// first page is on such a name gets no reach into the user's own network from it: with local
// addresses not allowed, Tag From Web's lookup reaches none of them through the proxy.
TEST(DlgTagWeb, ALookupsFirstPageOnANameOnlyTheProxyKnowsGivesNoLocalReach)
{
    Upstairs up;
    DialogFixture f;
    // The proxy answers requests by their absolute address, so both the name only it knows and the
    // private addresses are served through it.
    HttpTestServer proxy;
    ASSERT_TRUE(proxy.startError().isEmpty());
    proxy.setPage("http://musicbrainz.invalid/first.html", "<body>the service's first page</body>");
    const QByteArray privateTargets[] = {"http://10.0.0.1/secret", "http://169.254.169.254/latest/meta-data/",
                                         "http://192.168.1.1/", "http://127.0.0.1/"};
    for (const QByteArray &target : privateTargets)
        proxy.setPage(target, "<body>secret</body>");
    // With http_proxy pointing at the proxy, the lookup's pages are asked of the proxy rather than
    // of their hosts.
    ProxyEnvironment environment;
    environment.set("http_proxy", proxy.url(QString()).toUtf8());
    *f.quick.localTargets = false;
    f.dir.write(QStringLiteral("elsewhere.js"), fixtureScript(QStringLiteral("first-page-elsewhere.js"),
                                                              QStringLiteral("http://musicbrainz.invalid")));
    f.list.RegisterScriptDbs(TagWebDbSource::ScriptFile, f.dir.path(QStringLiteral("elsewhere.js")));
    CMediaFile *file = f.open(QStringLiteral("tone.mp3"), QStringLiteral("01 - One.mp3"));
    f.selection = {file};
    setPreferences(QStringLiteral("Elsewhere"), true);

    CDlgTagWeb dialog(f.hooks(), nullptr, &f.list);
    ASSERT_TRUE(dialog.OnInitDialog());
    ASSERT_TRUE(f.errors.isEmpty()) << f.errors.join(u'|').toStdString();
    // One hit shows that the first page went through the proxy. The album edit then reads four
    // 'refused' words, and none of the private targets below was hit.
    EXPECT_EQ(proxy.hits("http://musicbrainz.invalid/first.html"), 1);
    EXPECT_EQ(control<QLineEdit>(dialog, 1006)->text(), QStringLiteral("refused refused refused refused"));
    for (const QByteArray &target : privateTargets)
        EXPECT_EQ(proxy.hits(target), 0) << target.constData();
}

TEST(DlgTagWeb, DraggingAFileOntoTheMarkRowAddsATrack)
{
    Upstairs up;
    DialogFixture f;
    // A record with an artist and an album but no tracks, so the list holds only the mark and the
    // file, and Set Tags stays off.
    f.answer("One", "artist: Band\nalbum: Album\n");
    CMediaFile *file = f.open(QStringLiteral("tagged.mp3"), QStringLiteral("a.mp3"));
    f.selection = {file};
    setPreferences(QStringLiteral("One"), false);
    CDlgTagWeb dialog(f.hooks(), nullptr, &f.list);
    ASSERT_TRUE(dialog.OnInitDialog());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto *list = control<TrackListView>(dialog, 1005);
    auto *setTags = control<QPushButton>(dialog, 1);
    const int fileColumn = list->model()->columnCount() - 1;
    ASSERT_EQ(list->model()->rowCount(), 2) << "the mark, then the file";
    EXPECT_EQ(cell(list, 0, fileColumn), QStringLiteral("No tracks in this record"));
    EXPECT_FALSE(setTags->isEnabled());

    // The drag runs from the file's row to the mark's row, between the centres of their file
    // cells.
    const QPoint from = list->visualRect(list->model()->index(1, fileColumn)).center();
    const QPoint to = list->visualRect(list->model()->index(0, fileColumn)).center();
    // The press holds the cell's drag until the release.
    QTimer::singleShot(0, list, [list, to] {
        QTest::mouseMove(list->viewport(), to);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, to);
    });
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, from);
    // Dropping on the mark adds a track made from the file above the mark, and the mark moves down
    // to row 1.
    ASSERT_EQ(list->model()->rowCount(), 2) << "the new track, then the mark";
    EXPECT_EQ(cell(list, 1, fileColumn), QStringLiteral("Drag files here to ignore or add"));
    EXPECT_EQ(cell(list, 0, 0), QStringLiteral("01"));
    EXPECT_EQ(cell(list, 0, 1), QStringLiteral("Tagged Title")) << "the file's own values";
    EXPECT_EQ(cell(list, 0, fileColumn), QStringLiteral("a.mp3"));
    EXPECT_TRUE(setTags->isEnabled());
    EXPECT_TRUE(control<QPushButton>(dialog, 1035)->isEnabled()) << "Export Text";

    // Without Keep Open, Set Tags ends the dialog and remembers its size.
    dialog.resize(820, 640);
    QTest::mouseClick(setTags, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The record's album is set on the file even though the record itself has no tracks.
    EXPECT_EQ(file->GetField(FieldAlbum), QStringLiteral("Album"));
    EXPECT_EQ(*Settings::GetSettings()->GetById<Settings::Size>(40001), (Settings::Size{820, 640}));
}

TEST(DlgTagWeb, InfoOpensOnlyWebAddresses)
{
    struct Case {
        const char *url;
        bool opened;
    };
    // Only http and https addresses are opened; a file URL, a bare path and a javascript URL are
    // not.
    const Case cases[] = {
        {"https://records.example/1", true}, {"http://records.example/2", true},
        {"file:///etc/passwd", false},       {"/usr/bin/xterm", false},
        {"javascript:alert(1)", false},
    };
    Upstairs up;
    DialogFixture f;
    CMediaFile *file = f.open(QStringLiteral("tone.mp3"), QStringLiteral("a.mp3"));
    f.selection = {file};
    *Settings::GetSettings()->GetBoolById(40003) = false; // no search at opening
    CDlgTagWeb dialog(f.hooks(), nullptr, &f.list);
    ASSERT_TRUE(dialog.OnInitDialog());
    // No search ran at opening, so each Search below asks the server afresh.
    EXPECT_EQ(f.server.hits("/One"), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        f.opened.clear();
        // The answer's url line gives the record's address, and the route is replaced for each
        // case.
        f.answer("One", "artist: Band\nalbum: Album\nurl: " + QByteArray(c.url) + "\n");
        // A new query each time: the database keeps the pages of the last one.
        control<QComboBox>(dialog, 1078)->setEditText(QString::fromLatin1(c.url));
        QTest::mouseClick(control<QPushButton>(dialog, 1080), Qt::LeftButton); // Search
        ASSERT_TRUE(f.errors.isEmpty()) << f.errors.join(u'|').toStdString();
        // The record keeps the address as given even when Info will not open it, and Info stays
        // enabled.
        EXPECT_EQ(dialog.record().m_url, QString::fromLatin1(c.url));
        auto *info = control<QPushButton>(dialog, 1067);
        EXPECT_TRUE(info->isEnabled());
        QTest::mouseClick(info, Qt::LeftButton);
        EXPECT_EQ(f.opened.size(), c.opened ? 1 : 0);
    }
}

TEST(DlgTagWeb, ExportText)
{
    Upstairs up;
    DialogFixture f;
    // The artist's slash and the album's colon cannot stand in a file name.
    f.answer("One", "artist: AC/DC\nalbum: Back: In Black\ntracks: {\n1: {\ntitle: One\n}\n}\n");
    CMediaFile *file = f.open(QStringLiteral("tone.mp3"), QStringLiteral("a.mp3"));
    f.selection = {file};
    setPreferences(QStringLiteral("One"), false);
    QString proposed;
    QString answer;
    TagWebDialogHooks hooks = f.hooks();
    // Stands in for the save dialog: it records the offered path and returns whatever answer holds
    // at the time of the click.
    hooks.saveFileName = [&](QWidget *, const QString &offered) {
        proposed = offered;
        return answer;
    };
    CDlgTagWeb dialog(hooks, nullptr, &f.list);
    ASSERT_TRUE(dialog.OnInitDialog());
    ASSERT_TRUE(f.errors.isEmpty()) << f.errors.join(u'|').toStdString();

    answer = f.dir.path(QStringLiteral("out.txt"));
    QTest::mouseClick(control<QPushButton>(dialog, 1035), Qt::LeftButton);
    // The offered name is 'artist - album.txt' in the test folder, with '/' replaced by '-' and
    // ':' by ';'.
    EXPECT_EQ(proposed, f.dir.path(QStringLiteral("AC-DC - Back; In Black.txt"))) << "made a valid name";
    // Lines end in CRLF. Each label is right aligned to ten characters before ' : ', and each
    // track is indented eight spaces as 'number - title '.
    EXPECT_EQ(fileBytes(answer), QByteArray("\r\n\r\n"
                                            "    Artist : AC/DC\r\n"
                                            "     Album : Back: In Black\r\n"
                                            "      Year : \r\n"
                                            "     Genre : \r\n"
                                            "\r\n\r\n"
                                            "        01 - One \r\n"
                                            "\r\n"));
    EXPECT_TRUE(f.errors.isEmpty());

    // A folder that does not exist makes the write fail with exactly one error.
    answer = f.dir.path(QStringLiteral("missing/out.txt"));
    QTest::mouseClick(control<QPushButton>(dialog, 1035), Qt::LeftButton);
    EXPECT_EQ(f.errors, QStringList{QStringLiteral("Could not write to file")});

    // Cancelled: nothing written, nothing said.
    f.errors.clear();
    // An empty name is taken as a cancelled save.
    answer.clear();
    QTest::mouseClick(control<QPushButton>(dialog, 1035), Qt::LeftButton);
    EXPECT_TRUE(f.errors.isEmpty());
}

TEST(DlgTagWeb, PagingPastTheEndAndAFailedSearch)
{
    Upstairs up;
    DialogFixture f;
    f.answer("One", kGold);
    CMediaFile *file = f.open(QStringLiteral("tone.mp3"), QStringLiteral("a.mp3"));
    f.selection = {file};
    setPreferences(QStringLiteral("One"), false);
    CDlgTagWeb dialog(f.hooks(), nullptr, &f.list);
    ASSERT_TRUE(dialog.OnInitDialog());
    auto *next = control<QPushButton>(dialog, 1063);
    // kGold has no totalrecords, so the dialog cannot yet know it is on the last record.
    ASSERT_TRUE(next->isEnabled()) << "the total is not known yet";
    EXPECT_FALSE(control<QPushButton>(dialog, 1064)->isEnabled());

    // Paging past the last record shows the last one again, now with the count known.
    f.answer("One", "notfound");
    // Next asks for the second record and gets 'notfound'. The dialog stays on the first record
    // and now knows the count is one.
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_TRUE(f.errors.isEmpty()) << f.errors.join(u'|').toStdString();
    EXPECT_EQ(control<QLabel>(dialog, 1066)->text(), QStringLiteral("1/1"));
    EXPECT_FALSE(next->isEnabled());

    // A search that finds nothing.
    control<QComboBox>(dialog, 1078)->setEditText(QStringLiteral("Nobody"));
    // A failed search leaves no record: there is one error, the '-/-' label, and Set Tags, Export
    // Text and Info are all disabled.
    QTest::mouseClick(control<QPushButton>(dialog, 1080), Qt::LeftButton);
    ASSERT_EQ(f.errors.size(), 1);
    EXPECT_TRUE(f.errors[0].startsWith(Strings::text(141))) << f.errors[0].toStdString();
    EXPECT_EQ(control<QLabel>(dialog, 1066)->text(), QStringLiteral("-/-"));
    EXPECT_FALSE(control<QPushButton>(dialog, 1)->isEnabled());
    EXPECT_FALSE(control<QPushButton>(dialog, 1035)->isEnabled());
    EXPECT_FALSE(control<QPushButton>(dialog, 1067)->isEnabled()) << "Info";
}

TEST(DlgTagWeb, TheBalloonShowsWhileALookupWaits)
{
    Upstairs up;
    DialogFixture f;
    // The 200 ms delay keeps the lookup waiting through several 20 ms ticks of the watch timer.
    TestRoute slow = textRoute(kGold, "text/plain");
    slow.delayMs = 200;
    f.server.setRoute("/One", slow);
    CMediaFile *file = f.open(QStringLiteral("tone.mp3"), QStringLiteral("a.mp3"));
    f.selection = {file};
    setPreferences(QStringLiteral("One"), false);
    QWidget mainWindow;
    mainWindow.resize(600, 400);
    mainWindow.show();
    TagWebDialogHooks hooks = f.hooks();
    // The balloon is a CXInfoTip child of the main window given in the hooks.
    hooks.mainWindow = &mainWindow;
    CDlgTagWeb dialog(hooks, nullptr, &f.list);

    // A timer of this thread fires while the dialog waits for the slow answer.
    QString during;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto *tip = mainWindow.findChild<CXInfoTip *>();
        if (tip && !balloonText(*tip).isEmpty())
            during = balloonText(*tip);
    });
    watch.start();
    ASSERT_TRUE(dialog.OnInitDialog());
    // 'during' keeps the last non-empty text the watch saw, which is the text the balloon showed
    // while waiting.
    EXPECT_EQ(during, QStringLiteral("Connecting... Please Wait."));
    auto *tip = mainWindow.findChild<CXInfoTip *>();
    ASSERT_NE(tip, nullptr);
    // The tip widget itself remains a child of the main window; only its text is emptied.
    EXPECT_TRUE(balloonText(*tip).isEmpty()) << "removed when the lookup ends";
    EXPECT_EQ(control<QLineEdit>(dialog, 1006)->text(), QStringLiteral("Gold"));
}

namespace {

// The dialog over the built-in database only, asking the MusicBrainz answers on the test server.
struct MusicBrainzDialog {
    QuickMachines quick;
    HttpTestServer server;
    // Declared after the server so it can take the server's address. It points the built-in
    // services there, and its destructor empties their settings.
    PublicServicesOn services{server};
    TempDir dir;
    TagWebDbSourceList list;
    QList<CMediaFile *> files;
    QStringList errors;

    // The fixture writes no scripts into this folder, so scanning it leaves the built-in database
    // as the only one.
    MusicBrainzDialog() { list.ScanScriptFolder(dir.path(QStringLiteral("no-scripts"))); }
    ~MusicBrainzDialog()
    {
        for (CMediaFile *file : std::as_const(files))
            forget(file);
    }
    CMediaFile *open(const QString &fixture, const QString &as)
    {
        CMediaFile *file = openRead(dir.copyFixture(fixture, as));
        files << file;
        return file;
    }
    TagWebDialogHooks hooks()
    {
        TagWebDialogHooks h;
        // Every opened file is in the selection, in the order the files were opened.
        h.selection = [this] { return files; };
        h.selectAll = [] {};
        h.frequentValues = [](const QList<CMediaFile *> &, int attribute, int) {
            return attribute == FieldArtist  ? QStringList{QStringLiteral("The Quiet Lanterns")}
                   : attribute == FieldAlbum ? QStringList{QStringLiteral("Harbour Lights")}
                                             : QStringList();
        };
        h.showError = [this](const QString &text) { errors << text; };
        h.openUrl = [](const QUrl &) {};
        return h;
    }
};

QJsonArray id3Pictures(const QJsonObject &tags)
{
    return tags.value(QStringLiteral("id3")).toObject().value(QStringLiteral("pictures")).toArray();
}

// A stalled answer ends after this: the timeout case need not wait for the program's limits.
void briefMachine(CJavascriptMachine::Limits &limits, platform::http::HttpOptions &http)
{
    quickMachine(limits, http);
    // Keeps quickMachine's other limits and lowers only the HTTP total timeout to 600 ms.
    http.totalTimeoutMs = 600;
}

} // namespace

TEST(DlgTagWeb, MusicBrainzReleasesAreFoundPagedAndWrittenToMp3AndFlac)
{
    Upstairs up;
    MusicBrainzDialog f;
    ASSERT_TRUE(f.server.startError().isEmpty());
    serveHarbourLights(f.server);
    // Only the first release has a front cover on the server, and it is shown as the dialog opens.
    f.server.setRoute("/caa/release/5e0c9a41-7d2b-4c1e-9f3a-6b8d2e4a1c01/front",
                      textRoute(noisyPicture(), "image/png"));
    CMediaFile *mp3 = f.open(QStringLiteral("tone.mp3"), QStringLiteral("01 - First Little Song.mp3"));
    CMediaFile *flac = f.open(QStringLiteral("tone.flac"), QStringLiteral("02 - Second Little Song.flac"));
    setPreferences(QStringLiteral("MusicBrainz"), true);

    CDlgTagWeb dialog(f.hooks(), nullptr, &f.list);
    ASSERT_TRUE(dialog.OnInitDialog());
    ASSERT_TRUE(f.errors.isEmpty()) << f.errors.join(u'|').toStdString();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto *list = control<TrackListView>(dialog, 1005);
    const int fileColumn = list->model()->columnCount() - 1;
    auto *count = control<QLabel>(dialog, 1066);
    auto *next = control<QPushButton>(dialog, 1063);
    auto *back = control<QPushButton>(dialog, 1064);
    // The search's three releases give a total of 3.
    EXPECT_EQ(count->text(), QStringLiteral("1/3"));
    EXPECT_EQ(cell(list, 0, fileColumn), QStringLiteral("01 - First Little Song.mp3"));
    EXPECT_EQ(cell(list, 1, fileColumn), QStringLiteral("02 - Second Little Song.flac"));
    EXPECT_TRUE(showsPicture(dialog)) << "the front cover of the Cover Art Archive";

    // Paging through the other releases of the search, and back: one search, each release once.
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(count->text(), QStringLiteral("2/3"));
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(count->text(), QStringLiteral("3/3"));
    EXPECT_FALSE(next->isEnabled());
    QTest::mouseClick(back, Qt::LeftButton);
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(count->text(), QStringLiteral("1/3"));
    ASSERT_TRUE(f.errors.isEmpty()) << f.errors.join(u'|').toStdString();
    EXPECT_EQ(f.server.hits("/ws/2/release"), 1);
    EXPECT_EQ(f.server.hits("/ws/2/release/5e0c9a41-7d2b-4c1e-9f3a-6b8d2e4a1c01"), 1);
    EXPECT_EQ(f.server.hits("/ws/2/release/7a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c02"), 1);
    EXPECT_EQ(f.server.hits("/ws/2/release/8b2c3d4e-5f6a-4b7c-9d8e-0f1a2b3c4d03"), 1);
    // After paging back to the first release, the files are still in their rows.
    EXPECT_EQ(cell(list, 0, fileColumn), QStringLiteral("01 - First Little Song.mp3"));

    // Set Tags runs with Keep Open off, and the changes are then saved to disk for Mutagen to
    // read.
    QTest::mouseClick(control<QPushButton>(dialog, 1), Qt::LeftButton);
    ASSERT_TRUE(mp3->SaveChanges(true));
    ASSERT_TRUE(flac->SaveChanges(true));

    const QJsonObject a = mutagenTags(mp3->GetFilePath());
    EXPECT_EQ(id3(a, "TIT2"), QStringLiteral("First Little Song"));
    EXPECT_EQ(id3(a, "TRCK"), QStringLiteral("01"));
    EXPECT_EQ(id3(a, "TALB"), QStringLiteral("Harbour Lights"));
    EXPECT_EQ(id3(a, "TPE1"), QStringLiteral("The Quiet Lanterns"));
    // The release's genres are written joined with '; '.
    EXPECT_EQ(id3(a, "TCON"), QStringLiteral("Indie Folk; Dream Pop"));
    EXPECT_EQ(id3(a, "TPUB"), QStringLiteral("Driftwood Records"));
    // The year may come as ID3v2.4's TDRC or as ID3v2.3's TYER; either must hold 2003.
    EXPECT_TRUE(id3(a, "TDRC").startsWith(u"2003") || id3(a, "TYER") == u"2003") << id3(a, "TDRC").toStdString();
    EXPECT_EQ(id3Pictures(a).size(), 1);

    const QJsonObject b = mutagenTags(flac->GetFilePath());
    // The second track's title keeps its quotes, and the track's own artist credit is written as
    // ARTIST.
    EXPECT_EQ(xiph(b, QStringLiteral("TITLE")), QStringLiteral("Second Little Song, \"Live\""));
    EXPECT_EQ(xiph(b, QStringLiteral("ARTIST")), QStringLiteral("Mara Venn feat. Tom Aske"));
    EXPECT_EQ(xiph(b, QStringLiteral("ALBUM")), QStringLiteral("Harbour Lights"));
    EXPECT_EQ(xiph(b, QStringLiteral("TRACKNUMBER")).toInt(), 2);
    EXPECT_EQ(b.value(QStringLiteral("pictures")).toArray().size(), 1);
}

TEST(DlgTagWeb, AFailingServiceSaysSoAndNothingIsWritten)
{
    struct Case {
        const char *name;
        TestRoute search;
        int message;
    };
    // A 503 whose JSON body carries an error text still counts as a failed connection.
    TestRoute slowDown = textRoute(R"({"error":"Your requests are exceeding the allowable rate limit."})",
                                   "application/json");
    slowDown.status = 503;
    TestRoute stalled;
    // A route that never answers; briefMachine's 600 ms total ends the wait.
    stalled.stall = true;
    // Each failure gives its own message: a 503 or a stall gives kMsgConnectFailed, JSON cut short
    // gives kMsgSearchError, and an empty result gives kMsgNotFound.
    const Case cases[] = {
        {"503 slow down", slowDown, kMsgConnectFailed},
        {"no answer in time", stalled, kMsgConnectFailed},
        {"malformed JSON", textRoute(R"({"count": 3, "releases": [ {"id": )", "application/json"),
         kMsgSearchError},
        {"nothing found", textRoute(serviceAnswer("mb-release-search-empty.json"), "application/json"),
         kMsgNotFound},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Upstairs up;
        MusicBrainzDialog f;
        // Stored after the fixture, because its QuickMachines stored quickMachine in its
        // constructor. That same member's destructor clears the setup again when the case ends.
        TagFromWeb::g_machineSetup.store(&briefMachine);
        ASSERT_TRUE(f.server.startError().isEmpty());
        serveHarbourLights(f.server);
        f.server.setRoute("/ws/2/release", c.search);
        CMediaFile *mp3 = f.open(QStringLiteral("tone.mp3"), QStringLiteral("01 - First Little Song.mp3"));
        setPreferences(QStringLiteral("MusicBrainz"), true);
        CDlgTagWeb dialog(f.hooks(), nullptr, &f.list);
        ASSERT_TRUE(dialog.OnInitDialog());
        ASSERT_EQ(f.errors.size(), 1) << "one message";
        EXPECT_TRUE(f.errors[0].startsWith(Strings::text(c.message))) << f.errors[0].toStdString();
        EXPECT_EQ(control<QLabel>(dialog, 1066)->text(), QStringLiteral("-/-"));
        EXPECT_FALSE(control<QPushButton>(dialog, 1)->isEnabled()) << "Set Tags";
        // The file stays unmodified and no release page was asked for, so nothing can be written.
        EXPECT_FALSE(mp3->HasFlag(CMediaFile::FlagModified));
        EXPECT_EQ(f.server.hits("/ws/2/release/5e0c9a41-7d2b-4c1e-9f3a-6b8d2e4a1c01"), 0);
    }
}
