// The Tag From Web command of the frame and the Options page it registers.
#include "app/FrameTagWeb.h"
#include "app/MainFrame.h"

#include "HttpTestServer.h"
#include "OperationFakes.h"
#include "TempDir.h"
#include "UserFolders.h"
#include "actions/QueueThread.h"
#include "media/StringTable.h"
#include "settings/VarMap.h"
#include "uikit/OptionsTab.h"
#include "web/BuiltInScripts.h"
#include "web/TagWebDb.h"
#include "web/ui/DlgTagFromWebSettingsTab.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Closes every modal window that comes up while a command runs, noting a message box's text or
// another window's name.
QStringList runClosingModals(CMainFrame &frame, unsigned command)
{
    QStringList seen;
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&seen] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (auto *box = qobject_cast<QMessageBox *>(modal))
            seen << box->text();
        else
            seen << modal->objectName();
        modal->close();
    });
    closer.start();
    frame.ExecuteCommand(command);
    return seen;
}

} // namespace

TEST(FrameTagWeb, TheCommandRunsTheDialogOverTheSelection)
{
    UserFolders folders;
    Upstairs up;
    TempDir dir;
    Settings::RootPtr root(new Settings::CVarMap);
    CQueueThread queue;
    CMainFrame frame(root, CMainFrame::Start::WithFolder);
    frame.setQueue(&queue);
    frame.setPrompt(
        [](QMessageBox::Icon, const QString &, QMessageBox::StandardButtons) { return QMessageBox::Ok; });
    FrameTagWeb::install(frame, root);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));

    std::unique_ptr<OptionsTab> page(OptionsTab::tagFromWebFactory()(nullptr));
    EXPECT_NE(qobject_cast<TagFromWeb::CDlgTagFromWebSettingsTab *>(page.get()), nullptr);

    // Nothing selected and nothing to select.
    EXPECT_EQ(runClosingModals(frame, 32878), QStringList{QStringLiteral("No opened files")});

    // With a file the dialog opens; the built-in database, with no service set, says so (rather
    // than send the user to check the names searched for).
    CMediaFile *file = openRead(dir.copyFixture(QStringLiteral("tagged.mp3"), QStringLiteral("a.mp3")));
    frame.hooks().editorSelection = [file] { return QList<CMediaFile *>{file}; };
    const QStringList seen = runClosingModals(frame, 32878);
    ASSERT_EQ(seen.size(), 2) << seen.join(u'|').toStdString();
    EXPECT_TRUE(seen[0].startsWith(Strings::text(TagFromWeb::kMsgNoService))) << seen[0].toStdString();
    EXPECT_EQ(seen[1], QStringLiteral("TagFromWeb"));

    // With MusicBrainz out of reach (nothing listens at its address), as without a network: one
    // message says so, and the window kept handling events meanwhile (the closing timer ran).
    {
        QString nowhere;
        {
            HttpTestServer gone;
            nowhere = gone.url(QStringLiteral("/ws/2"));
        }
        Settings::Setting<QString> service(BuiltInScripts::kLookupServiceSetting, QString());
        *service = nowhere;
        const QStringList offline = runClosingModals(frame, 32878);
        *service = QString();
        ASSERT_EQ(offline.size(), 2) << offline.join(u'|').toStdString();
        EXPECT_TRUE(offline[0].startsWith(Strings::text(140))) << offline[0].toStdString();
        EXPECT_EQ(offline[1], QStringLiteral("TagFromWeb"));
    }
    frame.hooks().editorSelection = nullptr;
    forget(file);
    OptionsTab::setTagFromWebFactory({});
    frame.close();
}
