// From the tag editor's Album row to the files on disk: the row's Edit in Expression Editor
// opens the dialog, the user builds an expression with the insert buttons and the assistant,
// OK commits it on every selected file, and Update writes the computed albums.
#include "../EditorTestSupport.h"
#include "../ViewsTestSupport.h"
#include "actions/QueueThread.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "media/MediaFileMap.h"
#include "media/MediaServices.h"
#include "views/shared/FieldCommandMenu.h"
#include "views/editor/ViewEdit.h"
#include "views/expressioneditor/DlgDynStringEditor.h"
#include "views/expressioneditor/ElementPage.h"
#include "views/expressioneditor/ExpressionEdit.h"
#include "views/expressioneditor/ExpressionEditing.h"
#include "QueueIdle.h"

#include <QApplication>
#include <QComboBox>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

// The refresh the dialog runs once the changes pause.
void waitForRefresh(CDlgDynStringEditor &dialog)
{
    // The spy is made before waiting so only later refreshes count; a fatal failure returns from
    // this helper only.
    QSignalSpy refreshed(&dialog, &CDlgDynStringEditor::refreshed);
    ASSERT_TRUE(refreshed.wait(2000));
}

class ExpressionEditorEndToEnd : public FileListTest {
protected:
    ExpressionEditorEndToEnd()
    {
        // The queue serves as the media actions and is marked ready before the editor is built on
        // it.
        CQueueThread &queue = CQueueThread::instance();
        queue.registerAsActions();
        queue.SetPanesReady();
        m_editor = std::make_unique<CViewEdit>(m_root);
        ExpressionEditing::installInEditor(*m_editor);
        m_editor->resize(420, 330);
        m_editor->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_editor.get()));
        list().show();
    }
    ~ExpressionEditorEndToEnd() override
    {
        // Clearing the selection and draining the queue before destroying the editor keeps queued
        // work from reaching it.
        list().SelectOnly(-1);
        waitForIdleQueue(CQueueThread::instance(), 10s);
        m_editor.reset();
        // The actions are reset only if they still point at this queue.
        if (MediaServices::actions() == &CQueueThread::instance())
            MediaServices::setActions(nullptr);
    }

    std::unique_ptr<CViewEdit> m_editor;
};

TEST_F(ExpressionEditorEndToEnd, AlbumFromTheEditorIsSavedPerFile)
{
    const std::pair<const char *, const char *> files[] = {
        {"a.mp3", "nina vale"}, {"b.flac", "otto brand"}, {"c.ogg", "ida moss"}};
    for (const auto &[name, artist] : files) {
        // The fixture is chosen by extension, so "a.mp3" is copied from "tagged.mp3".
        const QString fixture =
            QStringLiteral("tagged.") + QString::fromLatin1(name).section(QLatin1Char('.'), 1);
        const QString path = m_dir.copyFixture(fixture, QString::fromLatin1(name));
        CMediaFile *file = CMediaFileMap::instance().GetOrCreate(path);
        ASSERT_TRUE(file->ReadTags(true));
        file->SetField(FieldArtist, QString::fromLatin1(artist));
        ASSERT_TRUE(file->SaveChanges(true));
        // Removing the file from the map makes the folder open read it afresh from disk.
        CMediaFileMap::instance().RemoveFile(file);
    }
    ASSERT_TRUE(list().OpenFolder(m_dir.path(), false));
    ASSERT_TRUE(waitForIdleQueue(CQueueThread::instance(), 10s));
    list().SelectAll(false);
    ASSERT_EQ(m_editor->selection().count(), 3);
    // Recomputing rows for the three-file selection builds the Album row the command targets.
    m_editor->RecomputeRows(true);

    bool drove = false;
    // OnFieldCommand opens the dialog modally, so this timer runs inside its loop; drove becomes
    // true only if the lambda reaches its end, since an ASSERT returns early.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<CDlgDynStringEditor *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Expression Editor for Album"));
        auto *box = dialog->findChild<ExpressionEdit *>(QStringLiteral("ExpressionEdit"));
        auto *pages = dialog->findChild<QStackedWidget *>(QStringLiteral("AssistantPages"));
        auto *attributePage = dialog->findChild<ElementPage *>(QStringLiteral("AttributePage"));
        ASSERT_TRUE(box && pages && attributePage);
        auto *letterCase = attributePage->findChild<QComboBox *>(QStringLiteral("LetterCase"));
        ASSERT_NE(letterCase, nullptr);
        box->setText(QString());
        QTest::mouseClick(dialog->findChild<QWidget *>(QStringLiteral("Insert1133")), Qt::LeftButton);
        waitForRefresh(*dialog);
        EXPECT_EQ(box->text(), QStringLiteral("<artist>"));
        EXPECT_EQ(pages->currentIndex(), AssistantChooser::PageAttribute);
        letterCase->setCurrentIndex(2); // Title Case
        waitForRefresh(*dialog);
        EXPECT_EQ(box->text(), QStringLiteral("<artist#cs:tt>"));
        drove = true;
        dialog->accept();
    });
    m_editor->OnFieldCommand(FieldCommandMenu::CmdExpressionEditor, FieldAlbum);
    ASSERT_TRUE(drove);

    // Update writes each file's own album: its artist in title case, with the artist itself
    // unchanged.
    m_editor->UpdateFiles();
    ASSERT_TRUE(waitForIdleQueue(CQueueThread::instance(), 10s));
    const char *albums[] = {"Nina Vale", "Otto Brand", "Ida Moss"};
    for (size_t i = 0; i < std::size(files); ++i) {
        SCOPED_TRACE(files[i].first);
        // Reopening reads the tags back from disk, not from the cached file.
        CMediaFile *file = EditorFiles::reopen(m_dir.path(QString::fromLatin1(files[i].first)));
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->GetField(FieldAlbum), QString::fromLatin1(albums[i]));
        EXPECT_EQ(file->GetField(FieldArtist), QString::fromLatin1(files[i].second));
    }
}

} // namespace
