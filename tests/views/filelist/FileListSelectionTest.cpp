/*
 * Checks that the file list's selection reaches the fake editor and that it stays on the same
 * files while rows change order. The fixture lists six copies of one tagged file and shows the
 * list, so clicks land on real cells. Tests select rows by mouse clicks, by the list's selection
 * commands or through the selection model directly. Each test then compares the list's
 * selectedFiles() with the editor's selection and its add and remove counters. The last test lists
 * enough files to force a sort on a worker and reorders them four ways.
 */
#include "../ViewsTestSupport.h"

#include "fields/Fields.h"
#include "media/MediaFileMap.h"
#include "views/filelist/FileListModel.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>

namespace {

// Six listed files and an editor that receives the selection.
class SelectionTest : public FileListTest {
protected:
    SelectionTest()
    {
        for (const char *name : {"a", "b", "c", "d", "e", "f"})
            m_dir.copyFixture(QStringLiteral("tagged.mp3"),
                              QStringLiteral("%1.mp3").arg(QLatin1String(name)));
        EXPECT_TRUE(list().OpenFolder(m_dir.path(), false));
        // Waiting until the window is exposed matters because click() takes its position from
        // visualRect; on a hidden view the clicks would hit nothing.
        list().show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&list()));
    }

    CMediaFile *file(int row) { return list().GetItemFile(row); }
    std::vector<CMediaFile *> files(std::initializer_list<int> rows)
    {
        std::vector<CMediaFile *> out;
        for (int row : rows)
            out.push_back(file(row));
        return out;
    }
    void click(int row, Qt::KeyboardModifiers modifiers = {})
    {
        // The click goes to the centre of the row's column-2 cell inside the viewport, so the
        // modifiers act as they would for a user.
        const QRect cell = list().visualRect(list().fileModel().index(row, 2));
        QTest::mouseClick(list().viewport(), Qt::LeftButton, modifiers, cell.center());
    }

    FakeEditor m_editor;
};

} // namespace

TEST_F(SelectionTest, TheSelectionReachesTheEditor)
{
    click(1);
    EXPECT_EQ(m_editor.selection(), files({1}));
    // Shift extends from the anchor row 1 to row 3, giving {1, 2, 3}; the Ctrl clicks that follow
    // toggle single rows: 2 goes, then 5 joins.
    click(3, Qt::ShiftModifier);
    EXPECT_EQ(m_editor.selection(), files({1, 2, 3}));
    click(2, Qt::ControlModifier);
    EXPECT_EQ(m_editor.selection(), files({1, 3}));
    click(5, Qt::ControlModifier);
    EXPECT_EQ(m_editor.selection(), files({1, 3, 5}));
    EXPECT_EQ(list().selectedFiles(), files({1, 3, 5}));
    for (CMediaFile *selected : m_editor.selection())
        EXPECT_TRUE(selected->IsHeldBy(CMediaFile::HolderEditor));

    // Rebuilding the columns keeps the selection without telling the editor again.
    const int adds = m_editor.adds;
    // Toggling a column rebuilds the columns; the add count must not move, and row 3 must still be
    // selected across the new column too.
    ASSERT_TRUE(list().ToggleColumn(FieldLyrics));
    EXPECT_EQ(m_editor.adds, adds);
    EXPECT_EQ(list().selectedFiles(), files({1, 3, 5}));
    EXPECT_TRUE(list().selectionModel()->isRowSelected(3, QModelIndex())) << "the new column is not selected";

    click(4);
    EXPECT_EQ(m_editor.selection(), files({4}));
    // Rows leaving the list leave the editor once.
    const int removes = m_editor.removes;
    // Only row 4 is selected here, so exactly one remove reaches the editor and its selection ends
    // empty.
    list().RemoveSelectedFiles();
    EXPECT_EQ(m_editor.removes, removes + 1);
    EXPECT_TRUE(m_editor.selection().empty());
}

TEST_F(SelectionTest, SelectionCommands)
{
    list().SelectAll(false);
    EXPECT_EQ(m_editor.selectionCount(), 6);
    EXPECT_EQ(m_editor.selection().front(), file(0)) << "row 0 is selected first";
    EXPECT_EQ(list().currentIndex().row(), 0);

    list().SelectOnly(2);
    EXPECT_EQ(m_editor.selection(), files({2}));
    EXPECT_EQ(list().currentIndex().row(), 2);

    // With only row 2 selected, SelectAll(true) selects every other row: {0, 1, 3, 4, 5}.
    list().SelectAll(true);
    EXPECT_EQ(list().selectedFiles(), files({0, 1, 3, 4, 5}));
    EXPECT_EQ(m_editor.selectionCount(), 5);

    list().SelectOnly(-1);
    EXPECT_TRUE(list().selectedFiles().empty());
    EXPECT_EQ(m_editor.selectionCount(), 0);
}

TEST_F(SelectionTest, SelectTheRowsOfAValue)
{
    ASSERT_TRUE(file(0)->SetField(FieldGenre, QStringLiteral("Rock")));
    ASSERT_TRUE(file(2)->SetField(FieldGenre, QStringLiteral("rock")));
    ASSERT_TRUE(file(3)->SetField(FieldGenre, QStringLiteral("Polka Test")));
    struct Case {
        const char *name;
        std::vector<int> before;
        int field;
        QString value;
        int mode;
        std::vector<int> after;
    };
    // Rows 0, 2 and 3 get a changed genre just above, so they share row 0's state icon number; the
    // case with field 0 expects exactly those rows.
    const QString stateOfModified = QString::number(file(0)->GetIconIndex(0));
    // Every file is a copy of the same fixture, so each has this features text, and its last
    // letter makes a value that matches all six rows.
    const QString features = file(1)->GetFeaturesText();
    ASSERT_FALSE(features.isEmpty());
    const Case cases[] = {
        {"mode 0 selects the matches only, ignoring case",
         {1, 5},
         FieldGenre,
         QStringLiteral("ROCK"),
         0,
         {0, 2}},
        {"mode 1 adds the matches", {5}, FieldGenre, QStringLiteral("rock"), 1, {0, 2, 5}},
        {"mode -1 deselects the matches", {0, 2, 3}, FieldGenre, QStringLiteral("Rock"), -1, {3}},
        {"the state column compares the icon number", {}, 0, stateOfModified, 0, {0, 2, 3}},
        {"Features match any of the letters",
         {},
         FieldFeatures,
         "Z" + features.right(1),
         0,
         {0, 1, 2, 3, 4, 5}},
        {"Features without a common letter", {1}, FieldFeatures, QStringLiteral("ZW"), 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        list().SelectOnly(-1);
        for (int row : c.before)
            list().selectionModel()->select(list().fileModel().index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        list().SelectSameValue(c.field, c.value, c.mode);
        std::vector<CMediaFile *> expected;
        for (int row : c.after)
            expected.push_back(file(row));
        EXPECT_EQ(list().selectedFiles(), expected);
        EXPECT_EQ(m_editor.selectionCount(), int(expected.size()));
    }
    // Reverting the genres keeps these edits from outliving the test.
    for (int row : {0, 2, 3})
        file(row)->RevertField(FieldGenre);
}

TEST_F(SelectionTest, ALongScatteredSelectionStaysOnItsFilesWhenTheRowsAreReordered)
{
    // Long enough to be sorted on a worker; the names come in an order of their own, so that each
    // sort scatters the selected rows.
    constexpr int kFiles = FileListModel::kSortOnWorkerRows + 1000;
    std::vector<CMediaFile *> added;
    for (int i = 0; i < kFiles; ++i) {
        CMediaFile *f = CMediaFileMap::instance().GetOrCreate(
            QStringLiteral("%1/many/%2.mp3").arg(m_dir.path()).arg((i * 7919) % kFiles, 5, 10, QLatin1Char('0')));
        f->Pin();
        added.push_back(f);
    }
    FileListModel &model = list().fileModel();
    // insertFiles must report that every created file was listed before the pins are released.
    ASSERT_EQ(model.insertFiles(added), kFiles);
    for (CMediaFile *f : added)
        f->Unpin();
    const int rows = model.rowCount();
    const int lastColumn = model.columnCount() - 1;
    ASSERT_GE(lastColumn, 3);

    // Whole rows: every third one and a run; and a few rows over their first columns only.
    QItemSelection chosen;
    for (int row = 0; row < rows; row += 3)
        chosen.select(model.index(row, 0), model.index(row, lastColumn));
    // The run 1000..1400 holds 401 rows; 133 of them are multiples of 3 and already selected,
    // leaving 268 more.
    chosen.select(model.index(1000, 0), model.index(1400, lastColumn));
    std::vector<CMediaFile *> partlySelected;
    // Of rows 2000..2009, the 7 that are not multiples of 3 are selected over columns 0 and 1
    // only. They give the final 7 in the expected count.
    for (int row = 2000; row < 2010; ++row)
        if (row % 3 != 0) {
            chosen.select(model.index(row, 0), model.index(row, 1));
            partlySelected.push_back(model.fileAt(row));
        }
    list().selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect);
    // NoUpdate puts the current index on row 1200, column 2, without changing the selection, so
    // the reorders can be checked to carry it too.
    list().selectionModel()->setCurrentIndex(model.index(1200, 2), QItemSelectionModel::NoUpdate);
    auto sorted = [](std::vector<CMediaFile *> files) {
        std::sort(files.begin(), files.end());
        return files;
    };
    const std::vector<CMediaFile *> selectedBefore = sorted(list().selectedFiles());
    ASSERT_EQ(selectedBefore.size(), size_t((rows + 2) / 3 + 268 + 7));
    CMediaFile *const current = model.fileAt(1200);
    const int adds = m_editor.adds;
    const int removes = m_editor.removes;
    // The spy proves that no reorder emits selectionChanged; the selection has to be carried over
    // quietly.
    QSignalSpy changes(list().selectionModel(), &QItemSelectionModel::selectionChanged);

    // A worker sort finishes through the event loop, so events are processed until the model stops
    // sorting, for at most 60 seconds.
    auto waitForTheSort = [&model] {
        QDeadlineTimer deadline(60000);
        while (model.isSorting() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_FALSE(model.isSorting());
    };
    struct Reorder {
        const char *name;
        std::function<void()> run;
    };
    const Reorder reorders[] = {
        {"a sort on a worker, as a header click makes", [&] {
             model.sortByFieldSoon(FieldFileName, true);
             waitForTheSort();
         }},
        {"the same, descending", [&] {
             model.sortByFieldSoon(FieldFileName, false);
             waitForTheSort();
         }},
        {"a sort on the window's thread", [&] { model.sortByField(FieldFileName, true); }},
        {"the rows put in another order", [&] {
             std::vector<CMediaFile *> order;
             for (int row = rows - 1; row >= 0; --row)
                 order.push_back(model.fileAt(row));
             ASSERT_TRUE(model.reorder(order));
         }},
    };
    for (const Reorder &reorder : reorders) {
        SCOPED_TRACE(reorder.name);
        const std::vector<CMediaFile *> orderBefore = [&] {
            std::vector<CMediaFile *> files;
            for (int row = 0; row < rows; ++row)
                files.push_back(model.fileAt(row));
            return files;
        }();
        reorder.run();
        int moved = 0;
        for (int row = 0; row < rows; ++row)
            moved += model.fileAt(row) != orderBefore[size_t(row)];
        // Requiring more than half the rows to move keeps a reorder that left the rows in place
        // from passing trivially.
        ASSERT_GT(moved, rows / 2) << "the rows hardly moved";

        EXPECT_EQ(sorted(list().selectedFiles()), selectedBefore);
        EXPECT_EQ(model.fileAt(list().currentIndex().row()), current) << "the current file";
        EXPECT_EQ(list().currentIndex().column(), 2);
        // The partly selected files must keep column 1 and still lack column 2 in their new rows.
        for (CMediaFile *f : partlySelected) {
            const int row = model.rowOf(f);
            EXPECT_TRUE(list().selectionModel()->isSelected(model.index(row, 1))) << row;
            EXPECT_FALSE(list().selectionModel()->isSelected(model.index(row, 2))) << row << " only its first columns";
        }
        // Nothing changed for the editor (which keeps the order the files were selected in).
        EXPECT_EQ(m_editor.adds, adds);
        EXPECT_EQ(m_editor.removes, removes);
        EXPECT_EQ(changes.count(), 0);
    }

    // The selection carried over is the one the next click works on: Ctrl+click lets one go.
    const int currentRow = model.rowOf(current);
    // After the reorders the current file's row may be scrolled out of view; scrolling first lets
    // the click hit it.
    list().scrollTo(model.index(currentRow, 2));
    click(currentRow, Qt::ControlModifier);
    std::vector<CMediaFile *> expected = selectedBefore;
    // Ctrl+clicking the current file should deselect just that file and send a single remove to
    // the editor.
    expected.erase(std::find(expected.begin(), expected.end(), current));
    EXPECT_EQ(sorted(list().selectedFiles()), expected);
    EXPECT_EQ(m_editor.removes, removes + 1);
}
