/*
 * Tests of the file list's model and painting: header clicks that sort, a selection that follows
 * its files through a sort, row refreshes asked for from other threads, row lookups from other
 * threads, many rows taken out or put in as one operation, cell colours, and long sorts, including
 * one on a worker while rows leave. ListedFiles opens a folder of five copies of one tone file, so
 * every row starts with the same tags and each test sets the titles or tracks that give the order
 * it checks. Most checks also confirm that rowOf finds each file at its row, since the model keeps
 * a lookup from file to row that every sort, removal and insertion must rebuild.
 */
#include "../ViewsTestSupport.h"
#include "platform/threads/JobPool.h"

#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "media/MediaFileMap.h"
#include "media/MediaServices.h"
#include "views/filelist/ColumnLayout.h"
#include "views/filelist/FileListModel.h"
#include "views/shared/CellStyle.h"

#include <QDeadlineTimer>
#include <QHeaderView>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <algorithm>
#include <thread>

namespace {

// Five listed files whose titles and track numbers a test sets.
class ListedFiles : public FileListTest {
protected:
    // Each test starts with rows a.mp3 to e.mp3 from the same fixture; the folder is opened
    // without sub-folders, so exactly these five are listed.
    ListedFiles()
    {
        for (const char *name : {"a", "b", "c", "d", "e"})
            m_dir.copyFixture(QStringLiteral("tone.mp3"), QStringLiteral("%1.mp3").arg(QLatin1String(name)));
        EXPECT_TRUE(list().OpenFolder(m_dir.path(), false));
        EXPECT_EQ(list().fileModel().rowCount(), 5);
    }
    // Takes the name without its extension: file("c") is the file in the row of c.mp3.
    CMediaFile *file(const QString &name) { return list().GetItemFile(rowOfName(name + ".mp3")); }
    // A failed ASSERT here returns from this helper only, so the calling test goes on after it.
    void set(int field, const std::vector<std::pair<QString, QString>> &values)
    {
        for (const auto &[name, value] : values)
            ASSERT_TRUE(file(name)->SetField(field, value)) << qPrintable(name);
    }
    // chop(4) drops ".mp3"; it holds because every listed name here ends in that four-character
    // extension.
    QStringList order() const
    {
        QStringList names = listedNames();
        for (QString &name : names)
            name.chop(4);
        return names;
    }
    // Every neighbouring pair is in the order CMediaFile::Compare gives.
    void expectOrderedBy(int field, bool ascending)
    {
        // With fewer than two rows the loop makes no comparison at all.
        for (int row = 0; row + 1 < list().fileModel().rowCount(); ++row)
            EXPECT_LE(list().GetItemFile(row)->Compare(*list().GetItemFile(row + 1), field, ascending), 0)
                << "rows " << row << " and " << row + 1;
    }
};

} // namespace

// Each click starts from the order the previous click left, so rows that compare equal keep that
// order: Alpha (b) and alpha (d) come b, d after the first click, but d, b after the last, because
// the track sort in between put d before b. Tracks compare as numbers, so 9 comes before 10.
TEST_F(ListedFiles, HeaderClicksSortByTheColumn)
{
    set(FieldTitle, {{"a", "delta"}, {"b", "Alpha"}, {"c", "charlie"}, {"d", "alpha"}, {"e", "Bravo"}});
    set(FieldTrack, {{"a", "10"}, {"b", "9"}, {"c", "03"}, {"d", "3"}, {"e", "1"}});
    // Clicks name view columns while the checks name fields; ColumnOfField joins the two.
    const int title = list().ColumnOfField(FieldTitle);
    const int track = list().ColumnOfField(FieldTrack);
    struct Click {
        const char *name;
        int column;
        int field;
        bool ascending;
        QStringList order;
    };
    const Click clicks[] = {
        // "Alpha" and "alpha" are equal ignoring case and keep the order they had.
        {"first click on a column sorts ascending", title, FieldTitle, true, {"b", "d", "e", "c", "a"}},
        {"second click on it sorts descending", title, FieldTitle, false, {"a", "c", "e", "b", "d"}},
        {"another column sorts ascending", track, FieldTrack, true, {"e", "d", "c", "b", "a"}},
        {"back to the first column, ascending again", title, FieldTitle, true, {"d", "b", "e", "c", "a"}},
    };
    for (const Click &click : clicks) {
        SCOPED_TRACE(click.name);
        list().SortByColumn(click.column);
        EXPECT_EQ(list().SortAttribute(), click.field);
        EXPECT_EQ(order(), click.order);
        expectOrderedBy(click.field, click.ascending);
        // After each sort the model's row lookup must agree with the new order.
        for (int row = 0; row < 5; ++row)
            EXPECT_EQ(list().fileModel().rowOf(list().GetItemFile(row)), row);
    }
}

// Column 0 is the state column, which sorts descending on its first click, so files with an icon
// come first.
TEST_F(ListedFiles, FirstClickOnTheStateColumnSortsDescending)
{
    // A modified file has a state icon; the others none.
    set(FieldTitle, {{"c", "changed"}});
    // Only c has been edited, so it alone has an icon and is the only row whose place the sort
    // decides.
    ASSERT_GT(file("c")->GetIconIndex(0), 0);
    list().SortByColumn(0);
    EXPECT_EQ(order().first(), QStringLiteral("c"));
    list().SortByColumn(0);
    EXPECT_EQ(order().last(), QStringLiteral("c"));
}

// Titles 5 down to 1 reverse the rows: a and b, selected in rows 0 and 1, end in rows 4 and 3.
TEST_F(ListedFiles, SortingKeepsTheSelectionOnItsFiles)
{
    set(FieldTitle, {{"a", "5"}, {"b", "4"}, {"c", "3"}, {"d", "2"}, {"e", "1"}});
    QItemSelectionModel *selection = list().selectionModel();
    // The selection spans every column of both rows; the Rows flag makes it a row selection.
    selection->select(
        QItemSelection(list().fileModel().index(rowOfName("a.mp3"), 0),
                       list().fileModel().index(rowOfName("b.mp3"), list().fileModel().columnCount() - 1)),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list().SortByColumn(list().ColumnOfField(FieldTitle));
    EXPECT_EQ(order(), QStringList({"e", "d", "c", "b", "a"}));
    // Both vectors are sorted by pointer so that the comparison ignores the order in which the
    // selection reports its files.
    std::vector<CMediaFile *> selected = list().selectedFiles();
    std::sort(selected.begin(), selected.end());
    std::vector<CMediaFile *> expected = {file("a"), file("b")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(selected, expected);
}

// The worker asks for a redraw 100 times while no events are delivered; the model must merge these
// into a single dataChanged for that row.
TEST_F(ListedFiles, AFileChangedByAWorkerRedrawsItsRow)
{
    FileListModel &model = list().fileModel();
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    CMediaFile *target = file("c");
    const int row = list().fileModel().rowOf(target);
    // A queue worker changes the file and tells the views, many times over.
    std::thread worker([target] {
        for (int i = 0; i < 100; ++i) {
            target->SetField(FieldTitle, QStringLiteral("From a worker %1").arg(i));
            target->UpdateViews();
        }
    });
    worker.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !changed.isEmpty(); }, 5000));
    // Delivers any request that came after the first signal, so that a count of exactly one shows
    // the requests were merged.
    QCoreApplication::processEvents();
    // The requests arrive together: one change, for that row only, over all its columns.
    EXPECT_EQ(changed.size(), 1);
    for (const QList<QVariant> &signal : changed) {
        EXPECT_EQ(signal.at(0).toModelIndex().row(), row);
        EXPECT_EQ(signal.at(1).toModelIndex().row(), row);
        // The change runs to the last column, so the whole row redraws.
        EXPECT_EQ(signal.at(1).toModelIndex().column(), model.columnCount() - 1);
    }
    const QModelIndex title = model.index(row, list().ColumnOfField(FieldTitle));
    EXPECT_EQ(title.data().toString(), QStringLiteral("From a worker 99"));

    // A refresh for a file no longer listed is ignored.
    changed.clear();
    // After its row is gone the file has no row, and a refresh asked for from a thread must send
    // nothing; the short wait gives a queued signal time to arrive.
    list().RemoveRow(row, FileListRemoval::Forget::No);
    std::thread([&] { MediaServices::views()->refreshListRow(target); }).join();
    QTest::qWait(20);
    EXPECT_TRUE(changed.isEmpty());
}

// The media layer asks for the row count, row and list position from a plain thread, not from the
// GUI thread.
TEST_F(ListedFiles, MediaLayerFindsRowsFromAnyThread)
{
    MediaServices::Views *views = MediaServices::views();
    ASSERT_NE(views, nullptr);
    CMediaFile *target = file("d");
    int count = 0, index = -1, listPos = 0;
    bool holds = false;
    std::thread([&] {
        count = views->listCount();
        index = views->listIndexOf(target);
        holds = views->listRowHolds(index, target);
        listPos = target->GetField(FieldListPos).toInt();
    }).join();
    EXPECT_EQ(count, 5);
    EXPECT_EQ(index, rowOfName(QStringLiteral("d.mp3")));
    EXPECT_TRUE(holds);
    // FieldListPos counts from 1: a file in row 3 shows 4.
    EXPECT_EQ(listPos, index + 1);
    // With no editor registered the selection count is 0, even though the list exists.
    EXPECT_EQ(views->selectionCount(), 0) << "no editor is registered";
}

// Takes out and puts back the same five files; they are pinned for the test and unpinned at its
// end.
TEST_F(ListedFiles, ManyRowsGoInOneOperationAndRowsStayFoundable)
{
    FileListModel &model = list().fileModel();
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    std::vector<CMediaFile *> files;
    for (int row = 0; row < 5; ++row)
        files.push_back(model.fileAt(row));
    for (CMediaFile *f : files)
        f->Pin();
    // Scattered rows leave in one removal; the others keep their order.
    const std::vector<CMediaFile *> taken = model.takeRows({3, 0, 1, 3});
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(taken, std::vector<CMediaFile *>({files[0], files[1], files[3]}));
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.fileAt(0), files[2]);
    EXPECT_EQ(model.fileAt(1), files[4]);
    EXPECT_EQ(model.rowOf(files[1]), -1);
    // Back in the middle, in one insertion, with a repeat and an already listed file left out.
    EXPECT_EQ(model.insertFiles({files[0], files[1], files[0], files[2], files[3]}, 1), 3);
    EXPECT_EQ(inserted.size(), 1);
    const std::vector<CMediaFile *> expected = {files[2], files[0], files[1], files[3], files[4]};
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(model.fileAt(row), expected[size_t(row)]);
        EXPECT_EQ(model.rowOf(expected[size_t(row)]), row);
    }
    for (CMediaFile *f : files)
        f->Unpin();
}

// Each case gives flags, holders, marker, value colour, previewed and selected, and the text and
// background cellColors must return. Most backgrounds blend a colour into the list background by a
// percentage; being converted also greys the text, and selection blends both text and background
// toward black.
TEST(CellStyle, ColoursOfCells)
{
    using namespace CellStyle;
    constexpr ColorRef kValue = Misc::Rgb(12, 45, 133);
    constexpr ColorRef kGrey = Misc::Rgb(160, 160, 160);
    struct Case {
        const char *name;
        uint32_t flags;
        uint8_t holders;
        uint8_t marker;
        bool previewed;
        bool selected;
        ColorRef text;
        ColorRef background;
    };
    const auto blend = [](ColorRef c, int p) { return Misc::BlendColors(c, kListBackground, p); };
    const Case cases[] = {
        {"plain", 0, 0, 0, false, false, kValue, kListBackground},
        {"previewed", 0, 0, 0, true, false, kPreviewText, kListBackground},
        {"being converted", CMediaFile::FlagConverting | CMediaFile::FlagPinned, CMediaFile::HolderPlayer, 2,
         false, false, Misc::Rgb(192, 192, 192), blend(kGrey, 10)},
        {"played", CMediaFile::FlagPinned, CMediaFile::HolderPlayer, 2, false, false, kValue,
         blend(Misc::Rgb(0, 50, 255), 19)},
        {"pinned with a marker", CMediaFile::FlagPinned, 0, 2, false, false, kValue,
         blend(Misc::Rgb(240, 0, 0), 17)},
        {"pinned without a marker", CMediaFile::FlagPinned, 0, 0, false, false, kValue, blend(kGrey, 17)},
        {"marked", 0, 0, 7, false, false, kValue, blend(Misc::Rgb(26, 179, 217), 12)},
        {"marker 12 is white", 0, 0, 12, false, false, kValue, blend(kWhite, 12)},
        {"selected", 0, 0, 0, false, true, Misc::BlendColors(kValue, 0, 60),
         Misc::BlendColors(kListBackground, 0, 75)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Colors colours = cellColors({c.flags, c.holders, c.marker, kValue, c.previewed, c.selected});
        EXPECT_EQ(colours.text, c.text);
        EXPECT_EQ(colours.background, c.background);
    }
    // Marker 12 is white; 0 and 16 fall outside the markers and give 0.
    EXPECT_EQ(markerColor(12), kWhite);
    EXPECT_EQ(markerColor(0), 0u);
    EXPECT_EQ(markerColor(16), 0u);
    // The swatch frame darkens each channel on its own, stopping at 0.
    const Frame frame = markerFrame(Misc::Rgb(0x10, 0x80, 0xF0));
    EXPECT_EQ(frame.topLeft, Misc::Rgb(0, 0x51, 0xC1));
    EXPECT_EQ(frame.bottomRight, Misc::Rgb(0x06, 0x76, 0xE6));
}

TEST_F(ListedFiles, RowsArePaintedInTheirStateColours)
{
    // The list must be shown and exposed before its viewport can be grabbed as an image.
    list().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list()));
    file("a")->SetMarker(2);
    file("b")->SetMarker(12);
    list().SelectOnly(rowOfName(QStringLiteral("c.mp3")));
    list().viewport()->update();
    const QImage shot = list().viewport()->grab().toImage();
    const auto colourAt = [&](const QString &name, int field, int dx) {
        const QRect cell =
            list().visualRect(list().fileModel().index(rowOfName(name), list().ColumnOfField(field)));
        // Samples one pixel on the cell's middle line, dx pixels from its left edge: 5 lands on a
        // marker swatch, 20 on plain background.
        return shot.pixelColor(cell.left() + dx, cell.center().y());
    };
    EXPECT_EQ(colourAt("a.mp3", FieldMarker, 5), QColor(240, 0, 0)) << "marker swatch";
    EXPECT_EQ(colourAt("b.mp3", FieldMarker, 5), QColor(255, 255, 255)) << "marker 12 is white";
    const QColor selected = colourAt("c.mp3", FieldComment, 20);
    const Misc::ColorRef darker = Misc::BlendColors(CellStyle::kListBackground, 0, 75);
    // ColorRef keeps red in its low byte and blue in bits 16 to 23, so the channels are unpacked
    // in that order.
    EXPECT_EQ(selected, QColor(int(darker & 0xFF), int((darker >> 8) & 0xFF), int((darker >> 16) & 0xFF)));
    EXPECT_EQ(colourAt("d.mp3", FieldComment, 20), QColor(242, 246, 245)) << "list background";
}

// Every file sits in its own numbered folder, so paths differ while file names repeat.
TEST_F(ListedFiles, ALongListSortsByTextInTheOrderOfItsComparison)
{
    // Enough rows that the sort keys are made on several threads; the names repeat in other
    // folders (equal rows keep their order), differ in case and accents, and hold digits.
    const QString titles[] = {QStringLiteral("delta"), QStringLiteral("Alpha"),    QStringLiteral("élan"),
                              QStringLiteral("alpha"), QStringLiteral("Track 10"), QStringLiteral("Track 9"),
                              QStringLiteral("zulu"),  QStringLiteral("Écho"),     QStringLiteral(""),
                              QStringLiteral("echo")};
    constexpr int kFiles = 40000;
    std::vector<CMediaFile *> files;
    for (int i = 0; i < kFiles; ++i) {
        // 7919 mod 10 is 9, so (i * 7919) % 10 walks through all ten titles; files[1] gets
        // titles[9], "echo".
        CMediaFile *f = CMediaFileMap::instance().GetOrCreate(
            QStringLiteral("%1/%2/%3.mp3").arg(m_dir.path()).arg(i).arg(titles[(i * 7919) % 10]));
        f->Pin();
        files.push_back(f);
    }
    FileListModel &model = list().fileModel();
    ASSERT_EQ(model.insertFiles(files), kFiles);
    ASSERT_EQ(files[1]->GetField(FieldFileName), titles[7919 % 10]);
    for (const bool ascending : {true, false}) {
        SCOPED_TRACE(ascending ? "ascending" : "descending");
        // The expected order is a stable sort, by the same comparison, of the rows as they stand;
        // the descending pass starts from the ascending result.
        std::vector<CMediaFile *> expected(model.rowCount());
        for (int row = 0; row < model.rowCount(); ++row)
            expected[size_t(row)] = model.fileAt(row);
        std::stable_sort(expected.begin(), expected.end(),
                         [ascending](const CMediaFile *a, const CMediaFile *b) {
                             return a->Compare(*b, FieldFileName, ascending) < 0;
                         });
        model.sortByField(FieldFileName, ascending);
        int wrong = 0;
        for (int row = 0; row < model.rowCount(); ++row)
            wrong += model.fileAt(row) != expected[size_t(row)] || model.rowOf(expected[size_t(row)]) != row;
        EXPECT_EQ(wrong, 0);
    }
    for (CMediaFile *f : files)
        f->Unpin();
}

// More than kSortOnWorkerRows rows, so the sort runs on a worker; once unpinned, only the list
// holds the files.
TEST_F(ListedFiles, FilesTakenOutWhileAWorkerSortsStayUntilTheSortEnds)
{
    // Long enough to be sorted on a worker; only the list holds the files.
    const int kFiles = FileListModel::kSortOnWorkerRows + 1000;
    std::vector<CMediaFile *> files;
    for (int i = 0; i < kFiles; ++i) {
        CMediaFile *f =
            CMediaFileMap::instance().GetOrCreate(QStringLiteral("%1/gone/%2.mp3").arg(m_dir.path()).arg(i));
        f->Pin();
        files.push_back(f);
    }
    FileListModel &model = list().fileModel();
    ASSERT_EQ(model.insertFiles(files), kFiles);
    for (CMediaFile *f : files)
        f->Unpin();

    model.sortByFieldSoon(FieldFileName, false);
    // sortByFieldSoon returns while the sort is still running, so the removal below overlaps it.
    ASSERT_TRUE(model.isSorting());
    // Every other row leaves the list while the worker may still be reading its file.
    std::vector<int> rows;
    // Every even row of the whole list, the five fixture files included.
    for (int row = 0; row < model.rowCount(); row += 2)
        rows.push_back(row);
    const std::vector<CMediaFile *> taken = model.takeRows(rows);
    for (CMediaFile *f : taken) {
        f->RemoveHolder(CMediaFile::HolderList);
        CMediaFileMap::instance().RemoveFile(f); // nothing else holds it now
    }
    const auto countGone = [&taken] {
        return std::count_if(taken.begin(), taken.end(), [](CMediaFile *f) { return !CMediaFile::IsValidPointer(f); });
    };
    // While the sort runs, files taken out must stay valid even though no holder and no map entry
    // remains.
    EXPECT_EQ(countGone(), 0) << "files were let go while the sort could still read them";

    // One deadline covers both the wait for the sort and the wait for the files to go.
    QDeadlineTimer deadline(60000);
    while (model.isSorting() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_FALSE(model.isSorting());
    // The files go on a pooled thread.
    while (countGone() < std::ptrdiff_t(taken.size()) && !deadline.hasExpired()) {
        // The taken files are let go on the job pool, so its jobs are waited for and events
        // delivered until all are gone.
        platform::jobPool()->waitForDone();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_EQ(countGone(), std::ptrdiff_t(taken.size())) << "files kept for the sort were never let go";
    // Five fixture rows plus kFiles, less the even rows taken out; what remains must still be in
    // descending order.
    EXPECT_EQ(model.rowCount(), 5 + kFiles - int(taken.size()));
    expectOrderedBy(FieldFileName, false);
}
