/*
 * Tests how the track list view handles clicks on its column headers, drags of files between rows,
 * and its cell tooltips, each driven by simulated mouse and key events on a shown window.
 * ListFixture builds one shared layout: a TrackTable, a TrackListModel over it, and the view. Each
 * test checks the result through the table, the model's display text or the tooltip widget. Drags
 * go through dragCell, which queues the drag's ending before pressing the mouse, so that the
 * ending runs while the press is still held.
 */
#include "web/ui/TrackListView.h"

#include "OperationFakes.h"
#include "TempDir.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "uikit/ToolTipCtrlTracking.h"
#include "web/TrackTags.h"

#include <QHeaderView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace TagFromWeb;

namespace {

// Columns "#", "Track Title", "Year", "Selected Files"; two record tracks, file 0 on track 1,
// file 1 set aside.
struct ListFixture {
    QStringList titles{QStringLiteral("T0"), QStringLiteral("T1")};
    // The first lambda gives the file tag for each file and field, here only a title, so T0 and T1
    // are what the files already hold. The second lambda names file n "fn.mp3".
    TrackTable table{{FieldTrack, FieldTitle, FieldYear, FieldFileName},
                     [this](int file, int row) { return row == FieldTitle ? titles.value(file) : QString(); },
                     [](int file) { return QStringLiteral("f%1.mp3").arg(file); }};
    TrackListModel model{table, {"#", "Track Title", "Year", "Selected Files"}};
    TrackListView view{&model};

    ListFixture()
    {
        Placement placement;
        // Track 0 gets file 0, and -1 leaves track 1 without a file. File 1 goes below the mark
        // row, which makes four model rows: two tracks, the mark and f1.mp3.
        placement.fileOfTrack = {0, -1};
        placement.belowMark = {1};
        table.Fill({{"01", "One", "1999"}, {"02", "Two", "1999"}}, placement);
        model.reload();
        view.resize(600, 300);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    QPoint cell(int row, int column) const { return view.visualRect(model.index(row, column)).center(); }
    QString text(int row, int column) const
    {
        return model.data(model.index(row, column), Qt::DisplayRole).toString();
    }
    // Presses on a "Selected Files" cell and does `hand` once the cell's drag runs (it holds the
    // press until the drag ends).
    void dragCell(int row, const std::function<void()> &hand)
    {
        // The timer is queued before the press because mousePress does not return until the drag
        // ends. The drag's own event loop is what fires it.
        QTimer::singleShot(0, &view, hand);
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, cell(row, 3));
    }
    void dropOn(const QPoint &to)
    {
        QTest::mouseMove(view.viewport(), to);
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, to);
    }
};

} // namespace

TEST(TrackListView, HeaderClickTurnsAColumnOffAndSetTagsSkipsIt)
{
    Upstairs up;
    TempDir dir;
    // The year on the copied file is read before anything runs and must differ from 1999.
    // Otherwise a year left unchanged would not show that the column was skipped.
    CMediaFile *file = openRead(dir.copyFixture(QStringLiteral("tone.mp3"), QStringLiteral("a.mp3")));
    ASSERT_TRUE(file->HasFlag(CMediaFile::FlagRead));
    const QString yearBefore = file->GetField(FieldYear);
    ASSERT_NE(yearBefore, QStringLiteral("1999"));

    ListFixture f;
    QHeaderView *header = f.view.horizontalHeader();
    ASSERT_TRUE(f.table.isChecked(2));
    // The click lands 10 pixels inside the left edge of the Year section, halfway down the header.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(2) + 10, header->height() / 2));
    EXPECT_FALSE(f.table.isChecked(2));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + 10, header->height() / 2));
    EXPECT_FALSE(f.table.hasCheck(1)) << "the title has no box to toggle";

    SetTagsChoice choice;
    choice.year = false;
    choice.album = choice.artist = choice.genre = choice.picture = false;
    // The lambda maps every file index to the one opened file. Only track 0 has a file, and the
    // test expects a count of 1.
    EXPECT_EQ(SetTrackTags(f.table, TagWebRecord(), CSmartBuffer(), choice, [&](int) { return file; }), 1);
    EXPECT_EQ(file->GetField(FieldTitle), QStringLiteral("One"));
    EXPECT_EQ(file->GetField(FieldYear), yearBefore) << "the unchecked column is skipped";
    forget(file);
}

TEST(TrackListView, DraggingAFileOntoTheMarkRowAddsATrack)
{
    ListFixture f;
    ASSERT_EQ(f.model.rowCount(), 4);
    // The file below the mark (row 3) is dropped on the mark row (row 2). This turns it into a
    // third track, and the row count stays 4.
    f.dragCell(3, [&] { f.dropOn(f.cell(2, 3)); });
    EXPECT_EQ(f.table.trackCount(), 3);
    EXPECT_EQ(f.model.rowCount(), 4);
    // The new track's # cell reads "03".
    EXPECT_EQ(f.model.data(f.model.index(2, 0), Qt::DisplayRole).toString(), QStringLiteral("03"));
    EXPECT_EQ(f.model.data(f.model.index(2, 1), Qt::DisplayRole).toString(), QStringLiteral("T1"));
    EXPECT_EQ(f.model.data(f.model.index(2, 3), Qt::DisplayRole).toString(), QStringLiteral("f1.mp3"));

    // A click on a row without a file drags nothing.
    QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {}, f.cell(1, 3));
    EXPECT_EQ(f.table.trackCount(), 3);
    EXPECT_EQ(f.table.cellTip(1, 3), QStringLiteral("This track is not assigned to any file."));
}

TEST(TrackListView, ACancelledDragLeavesTheFilesWhereTheyWereAndADropBelowTheRowsSetsTheFileAside)
{
    ListFixture f;
    // Three pixels above the viewport's bottom is past the last row, as the next assertion checks,
    // given the 300-pixel view.
    const int belowRows = f.view.viewport()->height() - 3;
    ASSERT_EQ(f.view.rowAt(belowRows), -1);
    struct Case {
        const char *name;
        std::function<void()> end;
        QStringList files; // the "Selected Files" column afterwards
    };
    const Case cases[] = {
        {"a right button press",
         [&] {
             QTest::mouseMove(f.view.viewport(), f.cell(1, 3));
             QTest::mousePress(f.view.viewport(), Qt::RightButton, {}, f.cell(1, 3));
         },
         {"f0.mp3", "   (no match)", "", "f1.mp3"}},
        {"Escape",
         [&] { QTest::keyClick(f.view.viewport(), Qt::Key_Escape); },
         {"f0.mp3", "   (no match)", "", "f1.mp3"}},
        // Outside the rows: the file leaves its track for a row of its own below the mark.
        {"a drop below the rows",
         [&] { f.dropOn(QPoint(f.cell(0, 3).x(), belowRows)); },
         {"   (no match)", "   (no match)", "", "f0.mp3", "f1.mp3"}},
    };
    // The cases run one after another on the same fixture. The two cancels must leave the layout
    // untouched so the drop case starts from the original rows.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        f.dragCell(0, c.end);
        QStringList files;
        for (int row = 0; row < f.model.rowCount(); ++row)
            files << (row == f.table.markRow() ? QString() : f.text(row, 3));
        EXPECT_EQ(files, c.files);
    }
}

TEST(TrackListView, TheCellTipShowsBesideTheCellAndIsAskedAfreshAfterAFileMoves)
{
    ListFixture f;
    auto *tip = f.view.findChild<MiscMFC::CToolTipCtrlTracking *>(QStringLiteral("CellTip"));
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(f.model.data(f.model.index(0, 3), Qt::ToolTipRole).isNull()) << "no second, plain tooltip";

    // The "Selected Files" cell of the track without a file, then of the track with one.
    QTest::mouseMove(f.view.viewport(), f.cell(1, 3));
    EXPECT_EQ(tip->text(), QStringLiteral("This track is not assigned to any file."));
    QTest::mouseMove(f.view.viewport(), f.cell(0, 3));
    EXPECT_EQ(tip->text(), QStringLiteral("Title: T0\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tip->isVisible(); }, 3000));
    const QRect cell = f.view.visualRect(f.model.index(0, 3));
    // The expected spot is 2 pixels right of the cell's right edge and 22 pixels above its top,
    // mapped to screen coordinates.
    EXPECT_EQ(tip->pos(), f.view.viewport()->mapToGlobal(QPoint(cell.left() + cell.width() + 2, cell.top() - 22)))
        << "beside the cell's top right corner";
    // The year column says what Set Tags will write; the fixed title column has no tip.
    QTest::mouseMove(f.view.viewport(), f.cell(0, 2));
    EXPECT_EQ(tip->text(), QStringLiteral("Year in the assigned file will be modified\n  from:\t(empty)\n  to:\t1999"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tip->isVisible(); }, 3000));
    QTest::mouseMove(f.view.viewport(), f.cell(0, 1));
    EXPECT_FALSE(tip->isVisible());

    // The file set aside dropped on the track without one: that cell's tip names it now.
    QTest::mouseMove(f.view.viewport(), f.cell(1, 3));
    EXPECT_EQ(tip->text(), QStringLiteral("This track is not assigned to any file."));
    f.dragCell(3, [&] { f.dropOn(f.cell(1, 3)); });
    ASSERT_EQ(f.model.data(f.model.index(1, 3), Qt::DisplayRole).toString(), QStringLiteral("f1.mp3"));
    // Moving one pixel over keeps the pointer in the same cell but sends a new move event, so the
    // tip text is asked for again after the file moved.
    QTest::mouseMove(f.view.viewport(), f.cell(1, 3) + QPoint(1, 0));
    EXPECT_EQ(tip->text(), QStringLiteral("Title: T1\n"));
}
