// The Tag From Web dialog's track list as a user meets it: the real program's dialog filled from
// a record that a lookup script fetches from a local server, the pointer moved over the list
// through the X server: the cell tip, and a file dragged by hand to another track.
#include "HttpTestServer.h"
#include "TagFromWebRun.h"

namespace {

// A composer name long enough that its tip line would run far past 500 pixels.
const QString kLongComposer = QStringLiteral(
    "The Harbour Lights Chamber Orchestra and Chorus conducted by Ada Marsh with the Late Sessions "
    "Quartet recorded live at the old pier pavilion on a long summer evening");

class TagFromWebTip : public TagFromWebRun {
protected:
    // Two listed files, the fixture database preferred and searched as the dialog opens, its
    // record served from `server`: by default two tracks with composers.
    void prepare(HttpTestServer &server, const QByteArray &tracks = {})
    {
        TestRoute record;
        record.contentType = "text/plain";
        record.body = "artist: Artist\nalbum: Harbour\nyear: 2019\ntotalrecords: 1\ntracks: {\n" +
                      (tracks.isEmpty() ? "1: {\ntitle: Song 01\ncomposer: Ada Marsh\n}\n"
                                          "2: {\ntitle: Song 02\ncomposer: " +
                                              kLongComposer.toUtf8() + "\n}\n"
                                        : tracks) +
                      "}\n";
        server.setRoute("/record", record);
        ASSERT_TRUE(writeLookupScript(m_folders.settingsFolder(), QStringLiteral("Fixture Records"),
                                      server.url(QStringLiteral("/record"))));
        ASSERT_NO_FATAL_FAILURE(m_files.make(m_folders.root() + QStringLiteral("/Music"), 2));
        ASSERT_TRUE(DisplayFiles::setTags({m_files.filePath(1), QStringLiteral("TALB"), QStringLiteral("Harbour"),
                                           m_files.filePath(2), QStringLiteral("TALB"), QStringLiteral("Harbour")}));
    }

    // Starts on the two files and opens the dialog on both (Ctrl+W); true once it shows the
    // record with the second file placed on the second track, in `fileColumn`.
    void openDialog(HttpTestServer &server, int fileColumn)
    {
        ASSERT_NO_FATAL_FAILURE(openTagFromWeb());
        ASSERT_TRUE(waitUntil([&] {
            return cell(1, fileColumn).value(QStringLiteral("text")).toString() ==
                   QLatin1String("Track 02.mp3");
        })) << "the dialog did not show the record with the files placed: "
            << qPrintable(cell(1, fileColumn).value(QStringLiteral("text")).toString()) << " windows "
            << QJsonDocument(ask(QStringLiteral("windows"))).toJson().constData() << " hits "
            << server.hits("/record")
            << QJsonDocument(ask(QStringLiteral("widget qt_msgbox_label"))).toJson().constData();
        EXPECT_EQ(server.hits("/record"), 1);
    }
    QJsonObject cell(int row, int column)
    {
        return ask(QStringLiteral("tablecell c1005 %1 %2").arg(row).arg(column));
    }
    static QPoint middle(const QJsonObject &rect)
    {
        return {rect.value(QStringLiteral("x")).toInt() + rect.value(QStringLiteral("w")).toInt() / 2,
                rect.value(QStringLiteral("y")).toInt() + rect.value(QStringLiteral("h")).toInt() / 2};
    }
    QJsonObject tip() { return ask(QStringLiteral("widget CellTip")); }
    bool tipShows(const QString &text)
    {
        const QJsonObject now = tip();
        return now.value(QStringLiteral("visible")).toBool() && now.value(QStringLiteral("text")).toString() == text;
    }
};

TEST_F(TagFromWebTip, FollowsTheMouseOverTheTrackListWithinItsWidthAndGoesWhenThePointerLeaves)
{
    HttpTestServer server;
    ASSERT_TRUE(server.startError().isEmpty()) << qPrintable(server.startError());
    ASSERT_NO_FATAL_FAILURE(prepare(server));
    // Columns "#", "Track Title", "Composer", "Selected Files"; the files placed on their tracks.
    ASSERT_NO_FATAL_FAILURE(openDialog(server, 3));
    EXPECT_EQ(cell(0, 2).value(QStringLiteral("text")).toString(), QStringLiteral("Ada Marsh"));

    // Over a file: what the file holds, beside the cell's top right corner; the drag cursor.
    const QJsonObject fileCell = cell(0, 3);
    ASSERT_NO_FATAL_FAILURE(moveTo(middle(fileCell)));
    ASSERT_TRUE(waitUntil([&] { return tip().value(QStringLiteral("visible")).toBool(); })) << "no tip over the file";
    const QString fileTip = tip().value(QStringLiteral("text")).toString();
    EXPECT_TRUE(fileTip.startsWith(QStringLiteral("Title: Song 01\nArtist: Artist\nAlbum: Harbour\n"))) << qPrintable(fileTip);
    EXPECT_TRUE(fileTip.contains(QStringLiteral("\nLocation: "))) << qPrintable(fileTip);
    const QJsonObject fileTipRect = tip().value(QStringLiteral("rect")).toObject();
    EXPECT_EQ(fileTipRect.value(QStringLiteral("x")).toInt(),
              fileCell.value(QStringLiteral("x")).toInt() + fileCell.value(QStringLiteral("w")).toInt() + 2);
    EXPECT_EQ(fileTipRect.value(QStringLiteral("y")).toInt(), fileCell.value(QStringLiteral("y")).toInt() - 22);
    EXPECT_EQ(cell(0, 3).value(QStringLiteral("cursor")).toInt(), int(Qt::OpenHandCursor));

    // Over the composers: what Set Tags will write; the long one wraps at 500 pixels, so its
    // tip is taller than the short one's with as many lines of text.
    const QString willWrite = QStringLiteral("Composer in the assigned file will be modified\n  from:\t(empty)\n  to:\t");
    ASSERT_NO_FATAL_FAILURE(moveTo(middle(cell(0, 2))));
    ASSERT_TRUE(waitUntil([&] { return tipShows(willWrite + QStringLiteral("Ada Marsh")); }))
        << "the tip shows " << qPrintable(tip().value(QStringLiteral("text")).toString());
    const QJsonObject shortRect = tip().value(QStringLiteral("rect")).toObject();
    ASSERT_NO_FATAL_FAILURE(moveTo(middle(cell(1, 2))));
    ASSERT_TRUE(waitUntil([&] { return tipShows(willWrite + kLongComposer); }))
        << "the tip shows " << qPrintable(tip().value(QStringLiteral("text")).toString());
    const QJsonObject longRect = tip().value(QStringLiteral("rect")).toObject();
    EXPECT_LE(longRect.value(QStringLiteral("w")).toInt(), 500);
    EXPECT_GT(longRect.value(QStringLiteral("h")).toInt(), shortRect.value(QStringLiteral("h")).toInt())
        << "the long line runs past the width instead of wrapping";
    EXPECT_EQ(cell(1, 2).value(QStringLiteral("cursor")).toInt(), int(Qt::ArrowCursor));

    // The fixed title column has no tip: it goes at once.
    ASSERT_NO_FATAL_FAILURE(moveTo(middle(cell(1, 1))));
    EXPECT_TRUE(waitUntil([&] { return !tip().value(QStringLiteral("visible")).toBool(); }));

    // Back over the file, then out of the list onto the dialog's buttons: the tip follows the
    // pointer out.
    ASSERT_NO_FATAL_FAILURE(moveTo(middle(cell(0, 3))));
    ASSERT_TRUE(waitUntil([&] { return tipShows(fileTip); }));
    const QJsonObject list = ask(QStringLiteral("widget c1005")).value(QStringLiteral("rect")).toObject();
    ASSERT_TRUE(xdo(at(QPoint(list.value(QStringLiteral("x")).toInt() + 20,
                              list.value(QStringLiteral("y")).toInt() + list.value(QStringLiteral("h")).toInt() + 15))));
    EXPECT_TRUE(waitUntil([&] { return !tip().value(QStringLiteral("visible")).toBool(); }, 3000))
        << "the tip stayed after the pointer left the list";
}

TEST_F(TagFromWebTip, AFileDraggedDownItsColumnScrollsTheListAndLandsOnATrackOutOfSight)
{
    HttpTestServer server;
    ASSERT_TRUE(server.startError().isEmpty()) << qPrintable(server.startError());
    QByteArray tracks;
    for (int number = 1; number <= 30; ++number)
        tracks += QStringLiteral("%1: {\ntitle: Song %2\n}\n")
                      .arg(number)
                      .arg(number, 2, 10, QLatin1Char('0'))
                      .toUtf8();
    ASSERT_NO_FATAL_FAILURE(prepare(server, tracks));
    // Columns "#", "Track Title", "Selected Files"; 30 tracks, then the mark row.
    ASSERT_NO_FATAL_FAILURE(openDialog(server, 2));
    const auto view = [&] { return ask(QStringLiteral("tableview c1005")); };
    const int rows = view().value(QStringLiteral("rows")).toInt();
    ASSERT_EQ(rows, 31);
    ASSERT_EQ(view().value(QStringLiteral("columns")).toInt(), 3);
    const int target = 25;
    const QJsonObject first = cell(0, 2);
    ASSERT_EQ(first.value(QStringLiteral("text")).toString(), QStringLiteral("Track 01.mp3"));
    ASSERT_LT(view().value(QStringLiteral("last")).toInt(), target) << "the track must start out of sight";
    const auto image = [&] { return ask(QStringLiteral("widget CellDragImage")); };

    // Press on the first file; its picture appears over its cell.
    ASSERT_NO_FATAL_FAILURE(moveTo(middle(first)));
    const int presses = mouseCount("presses");
    apartFromLastClick();
    ASSERT_TRUE(xdo({QStringLiteral("mousedown"), QStringLiteral("1")}));
    ASSERT_TRUE(waitUntil([&] { return mouseCount("presses") > presses; }));
    ASSERT_TRUE(waitUntil([&] { return image().value(QStringLiteral("visible")).toBool(); }))
        << "no picture of the cell";
    EXPECT_EQ(image().value(QStringLiteral("rect")).toObject().value(QStringLiteral("x")).toInt(),
              first.value(QStringLiteral("x")).toInt());

    // Held at the list's bottom edge, the list scrolls on to its end.
    const QJsonObject viewport = view().value(QStringLiteral("viewport")).toObject();
    const int x = middle(first).x();
    ASSERT_NO_FATAL_FAILURE(moveTo(
        {x, viewport.value(QStringLiteral("y")).toInt() + viewport.value(QStringLiteral("h")).toInt() - 2}));
    ASSERT_TRUE(waitUntil([&] { return view().value(QStringLiteral("atEnd")).toBool(); }))
        << "the list did not scroll: rows " << view().value(QStringLiteral("first")).toInt() << " to "
        << view().value(QStringLiteral("last")).toInt() << " in sight";

    // Onto the track now in sight; the picture follows the pointer up, in its column.
    const QJsonObject targetRow =
        ask(QStringLiteral("tableview c1005 %1").arg(target)).value(QStringLiteral("row")).toObject();
    const QPoint drop(x, targetRow.value(QStringLiteral("y")).toInt() +
                             targetRow.value(QStringLiteral("h")).toInt() / 2);
    ASSERT_NO_FATAL_FAILURE(moveTo(drop));
    const QJsonObject picture = image().value(QStringLiteral("rect")).toObject();
    EXPECT_EQ(picture.value(QStringLiteral("x")).toInt(), first.value(QStringLiteral("x")).toInt());
    EXPECT_EQ(picture.value(QStringLiteral("y")).toInt(),
              drop.y() - picture.value(QStringLiteral("h")).toInt() / 2);
    const int releases = mouseCount("releases");
    ASSERT_TRUE(xdo({QStringLiteral("mouseup"), QStringLiteral("1")}));
    ASSERT_TRUE(waitUntil([&] { return mouseCount("releases") > releases; }));
    EXPECT_TRUE(waitUntil([&] {
        return cell(target, 2).value(QStringLiteral("text")).toString() == QLatin1String("Track 01.mp3");
    })) << "track 26 holds "
        << qPrintable(cell(target, 2).value(QStringLiteral("text")).toString());
    EXPECT_EQ(cell(0, 2).value(QStringLiteral("text")).toString(), QStringLiteral("   (no match)"));
    EXPECT_FALSE(image().value(QStringLiteral("visible")).toBool()) << "the picture stayed";

    // A right button press while dragging cancels: the second file stays on its track.
    ASSERT_NO_FATAL_FAILURE(moveTo(middle(cell(1, 2))));
    apartFromLastClick();
    ASSERT_TRUE(xdo({QStringLiteral("mousedown"), QStringLiteral("1")}));
    ASSERT_TRUE(waitUntil([&] { return image().value(QStringLiteral("visible")).toBool(); }));
    ASSERT_NO_FATAL_FAILURE(moveTo(middle(cell(3, 2))));
    ASSERT_TRUE(xdo({QStringLiteral("click"), QStringLiteral("3")}));
    EXPECT_TRUE(waitUntil([&] { return !image().value(QStringLiteral("visible")).toBool(); }))
        << "the drag went on";
    ASSERT_TRUE(xdo({QStringLiteral("mouseup"), QStringLiteral("1")}));
    EXPECT_EQ(cell(1, 2).value(QStringLiteral("text")).toString(), QStringLiteral("Track 02.mp3"));
    EXPECT_EQ(cell(3, 2).value(QStringLiteral("text")).toString(), QStringLiteral("   (no match)"));
}

} // namespace
