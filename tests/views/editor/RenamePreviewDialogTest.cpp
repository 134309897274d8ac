// The rename preview dialog over many files: rows computed only as they come into view, and the
// size, path choice and column widths kept by OK but not by Cancel.
#include "OperationFakes.h"
#include "TempDir.h"
#include "expressions/MediaDynamicString.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "media/MediaFileMap.h"
#include "views/editor/DlgPreviewRename.h"
#include "views/editor/RenamePreviewModel.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Registered files of paths that need not exist: the preview reads only their paths.
class PreviewFiles : public testing::Test {
protected:
    // The dialog's list and its "Show complete paths" box, as the user finds them.
    static QTableView *listOf(const CDlgPreviewRename &dialog)
    {
        return dialog.findChild<QTableView *>(QStringLiteral("PreviewList"));
    }
    static QCheckBox *completePathsOf(const CDlgPreviewRename &dialog)
    {
        return dialog.findChild<QCheckBox *>(QStringLiteral("ShowCompletePaths"));
    }
    // A cell's text once it is worked out: whether a new name is taken is looked at on a worker.
    static QString cellOf(const QAbstractItemModel *model, int row, int column)
    {
        QString text;
        // A cell still reading when the wait ends shows it, and the comparison fails.
        (void)QTest::qWaitFor([&] {
            text = model->data(model->index(row, column), Qt::DisplayRole).toString();
            return text != RenamePreviewModel::readingText();
        });
        return text;
    }

    void make(int count)
    {
        for (int i = 0; i < count; ++i)
            m_files.push_back(CMediaFileMap::instance().GetOrCreate(
                m_dir.path(QStringLiteral("album/%1.mp3").arg(i, 4, 10, QLatin1Char('0')))));
    }
    ~PreviewFiles() override
    {
        for (CMediaFile *file : m_files)
            CMediaFileMap::instance().RemoveFile(file);
    }

    TempDir m_dir;
    Settings::RootPtr m_root{new Settings::CVarMap};
    std::vector<CMediaFile *> m_files;
};

TEST_F(PreviewFiles, RowsAreComputedAsTheyComeIntoView)
{
    make(2000);
    // Each row computed renders "<selorder>" once, which asks the views.
    ViewsStandIn standIn;
    CDlgPreviewRename dialog(QStringLiteral("../moved/<fn> x<selorder>"), m_files, nullptr, m_root);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::qWait(50);
    QTableView *list = listOf(dialog);
    ASSERT_NE(list, nullptr);
    QAbstractItemModel *model = list->model();
    EXPECT_EQ(model->rowCount(), 2000);
    EXPECT_GT(standIn.views.ordersAsked(), 0);
    EXPECT_LT(standIn.views.ordersAsked(), 200) << "only the rows in view";
    EXPECT_EQ(model->data(model->index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("album/0000.mp3"));
    EXPECT_EQ(cellOf(model, 0, 1), QStringLiteral("moved/0000 x0.mp3"));
    completePathsOf(dialog)->setChecked(true);
    EXPECT_EQ(cellOf(model, 1999, 1), m_dir.path(QStringLiteral("moved/1999 x0.mp3")));
}

TEST_F(PreviewFiles, OkKeepsTheLayoutAndCancelKeepsNothing)
{
    make(3);
    {
        CDlgPreviewRename dialog(QStringLiteral("<fn>"), m_files, nullptr, m_root);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        ASSERT_TRUE(listOf(dialog) && completePathsOf(dialog));
        EXPECT_EQ(listOf(dialog)->columnWidth(0), 330) << "the default width";
        listOf(dialog)->setColumnWidth(0, 120);
        listOf(dialog)->setColumnWidth(1, 250);
        completePathsOf(dialog)->setChecked(true);
        dialog.resize(dialog.width() + 40, dialog.height() + 30);
        dialog.accept();
    }
    const Settings::Size stored = *m_root->GetById<Settings::Size>(80001);
    {
        CDlgPreviewRename dialog(QStringLiteral("<fn>"), m_files, nullptr, m_root);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        ASSERT_TRUE(listOf(dialog) && completePathsOf(dialog));
        EXPECT_EQ(listOf(dialog)->columnWidth(0), 120);
        EXPECT_EQ(listOf(dialog)->columnWidth(1), 250);
        EXPECT_TRUE(completePathsOf(dialog)->isChecked());
        EXPECT_EQ(dialog.size(), QSize(stored.cx, stored.cy));
        listOf(dialog)->setColumnWidth(0, 99);
        completePathsOf(dialog)->setChecked(false);
        dialog.reject();
    }
    EXPECT_EQ(*m_root->GetById<int>(80003), 120) << "Cancel keeps nothing";
    EXPECT_TRUE(*m_root->GetById<bool>(80002));
}

// A name already taken, on disk or by a file renamed before in the same run, gets a number: the
// preview shows the name each file will get, and the rename then gives each file that name.
TEST_F(PreviewFiles, APreviewShowsTheNumberATakenNameGets)
{
    struct Case {
        const char *what;
        const char *expression;
        std::vector<const char *> onDisk; // besides the renamed files, under album/
        std::vector<const char *> files;  // renamed, in this order, under album/
        std::vector<const char *> shown;  // the new names as the preview shows them
    };
    const Case cases[] = {
        {"a name another file has", "<fn#2>", {"s2.mp3"}, {"s2x.mp3"}, {"s2.1.mp3"}},
        {"a name two renamed files get",
         "<fn#2>",
         {},
         {"t2x.mp3", "t2y.mp3", "t2z.mp3"},
         {"t2.mp3", "t2.1.mp3", "t2.2.mp3"}},
        {"numbered names taken too", "<fn#2>", {"u2.mp3", "u2.1.mp3"}, {"u2x.mp3"}, {"u2.2.mp3"}},
        {"a file that keeps its name, and one that takes it",
         "<fn#2>",
         {},
         {"v2.mp3", "v2x.mp3"},
         {"v2.mp3", "v2.1.mp3"}},
        {"a name taken in the new folder",
         "../moved/<fn#2>",
         {"../moved/w2.mp3"},
         {"w2x.mp3", "w2y.mp3"},
         {"moved/w2.1.mp3", "moved/w2.2.mp3"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_TRUE(QDir().mkpath(dir.path(QStringLiteral("album"))));
        ASSERT_TRUE(QDir().mkpath(dir.path(QStringLiteral("moved"))));
        for (const char *name : c.onDisk)
            dir.copyFixture(QStringLiteral("tone.mp3"), QStringLiteral("album/") + QLatin1String(name));
        std::vector<CMediaFile *> files;
        for (const char *name : c.files) {
            files.push_back(CMediaFileMap::instance().GetOrCreate(
                dir.copyFixture(QStringLiteral("tone.mp3"), QStringLiteral("album/") + QLatin1String(name))));
            ASSERT_TRUE(files.back()->ReadTags(true));
        }
        QStringList shown;
        QStringList full;
        {
            CDlgPreviewRename dialog(QLatin1String(c.expression), files, nullptr, m_root);
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            QAbstractItemModel *model = listOf(dialog)->model();
            for (int row = 0; row < model->rowCount(); ++row)
                shown << cellOf(model, row, 1);
            completePathsOf(dialog)->setChecked(true);
            for (int row = 0; row < model->rowCount(); ++row)
                full << cellOf(model, row, 1);
            dialog.reject();
        }
        QStringList expected;
        for (const char *name : c.shown)
            expected << QLatin1String(name);
        EXPECT_EQ(shown.join(QLatin1Char('|')).toStdString(), expected.join(QLatin1Char('|')).toStdString());
        // The rename, file by file in the same order, gives the names shown.
        const CMediaDynamicString expression(QLatin1String(c.expression), FieldFileName, true);
        QStringList renamed;
        for (CMediaFile *file : files) {
            EXPECT_TRUE(file->MoveOrCopy(expression.Evaluate(file), true));
            renamed << file->GetFilePath();
        }
        EXPECT_EQ(renamed.join(QLatin1Char('|')).toStdString(), full.join(QLatin1Char('|')).toStdString());
        for (CMediaFile *file : files)
            CMediaFileMap::instance().RemoveFile(file);
    }
}

} // namespace
