// The Options dialog inside the real frame: opened from its menu command, the default rename
// expression changed through the Editor button, OK; Rename (Default) then renames by it.
#include "app/AppPlintor.h"
#include "app/DlgOptions.h"
#include "app/FramePanes.h"
#include "app/FrameTools.h"
#include "app/MainFrame.h"
#include "app/OptionsServices.h"

#include "TempDir.h"
#include "UserFolders.h"
#include "media/MediaFile.h"
#include "settings/VarMap.h"
#include "uikit/DlgSimpleLog.h"
#include "views/filelist/FileListModel.h"
#include "views/filelist/ViewFiles.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Clicks the controls of the Options dialog once it runs modally.
void driveOptionsWhenOpen(const QList<int> &controls, bool *driven)
{
    // ExecuteCommand blocks in the dialog's own modal loop, so only timers can act while it runs.
    // This polls every 10 ms until the Options dialog is the active modal widget, then clicks each
    // control in order by its c<id> name.
    QTimer::singleShot(10, [controls, driven] {
        auto *dialog = qobject_cast<CDlgOptions *>(QApplication::activeModalWidget());
        if (!dialog) {
            // The dialog is not open yet, so another attempt is scheduled.
            driveOptionsWhenOpen(controls, driven);
            return;
        }
        for (int id : controls)
            dialog->findChild<QPushButton *>(QStringLiteral("c%1").arg(id))->click();
        *driven = true;
    });
}

TEST(OptionsEndToEnd, TheEditorChangesTheDefaultRenameExpression)
{
    UserFolders folders;
    Settings::RootPtr root(new Settings::CVarMap);
    *root->GetStringById(1011) = QStringLiteral("<title>");
    TempDir dir;
    // Works on a copy of a tagged fixture, so the rename acts on a real file in the temporary
    // folder.
    const QString path = dir.copyFixture(QStringLiteral("tagged.mp3"), QStringLiteral("a.mp3"));
    // The editor hook ignores its inputs and returns a fixed expression, as if the user had typed
    // it. The hook is process-wide and is cleared at the end.
    OptionsServices::setExpressionEditor([](int, QString &text, int, QWidget *) {
        text = QStringLiteral("renamed by options");
        return true;
    });
    {
        CAppPlintor app(root);
        app.setPanesInstaller([&](CMainFrame &frame) {
            FramePanes::install(frame, root);
            FrameTools::install(frame, root);
        });
        app.setStopMessage([](const QString &text) { ADD_FAILURE() << qPrintable(text); });
        // Uses a start folder that does not exist; any stop message during start-up fails the
        // test.
        ASSERT_TRUE(app.InitInstance(QStringLiteral("/nonexistent-start-folder")));
        CMainFrame *frame = app.mainFrame();
        auto *list = qobject_cast<CViewFiles *>(frame->pane(CMainFrame::Pane::FileList));
        ASSERT_NE(list, nullptr);
        EXPECT_NE(MiscMFC::CDlgSimpleLog::macrosOutput(), nullptr);
        list->AddChosenPaths({path});
        // Waits until the one file is listed and its tags have been read.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return list->fileModel().rowCount() == 1 &&
                       list->GetItemFile(0)->HasFlag(CMediaFile::FlagRead);
            },
            10000));
        frame->ExecuteCommand(32820); // Select All
        // Rename (Default) acts on the editor's selection, so this waits until the one file is
        // selected.
        ASSERT_TRUE(QTest::qWaitFor([&] { return frame->hooks().editorSelection().size() == 1; }, 5000));

        bool driven = false;
        driveOptionsWhenOpen({1207, 1}, &driven); // Editor, then OK
        frame->ExecuteCommand(32844);             // Options..., runs until OK
        // Proves the clicks ran while the modal dialog was open, before ExecuteCommand returned.
        ASSERT_TRUE(driven);
        EXPECT_EQ(*root->GetStringById(1011), QStringLiteral("renamed by options"));

        frame->ExecuteCommand(32861); // Rename (Default)
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return dir.exists(QStringLiteral("renamed by options.mp3")); }, 10000));
        EXPECT_FALSE(dir.exists(QStringLiteral("a.mp3")));
        frame->close();
    }
    // Clears the hook so later tests in the process see no editor override.
    OptionsServices::setExpressionEditor({});
}

} // namespace
