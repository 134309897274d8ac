// The folder the program is started with is listed once the window has first painted, so that
// the listing neither delays the window nor competes with it. What a user does right after the
// start still finds that folder listed, in its place.
#include "app/BrowseCommand.h"

#include "ProgramAsMain.h"
#include "TempDir.h"
#include "UserFolders.h"
#include "media/MediaFile.h"
#include "views/filelist/FileListModel.h"

#include <QDir>
#include <QEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Records whether the watched window had painted when the first row was listed.
class PaintBeforeRows final : public QObject {
public:
    bool painted = false;
    bool rowsBeforePaint = false;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

class StartFolder : public ProgramAsMainTest {
protected:
    void TearDown() override { stopAsMain(); }

    // A folder holding `files` copies of a tagged MP3, named 0.mp3, 1.mp3, ...
    QString folderWith(const QString &name, int files) const
    {
        const QString folder = m_dir.path(name);
        EXPECT_TRUE(QDir().mkpath(folder));
        for (int i = 0; i < files; ++i)
            m_dir.copyFixture(QStringLiteral("tagged.mp3"), QStringLiteral("%1/%2.mp3").arg(name).arg(i));
        return folder;
    }
    QStringList listed() const
    {
        QStringList paths;
        for (int row = 0; row < m_list->fileModel().rowCount(); ++row)
            paths << m_list->GetItemFile(row)->GetFilePath();
        return paths;
    }

    UserFolders m_folders;
    TempDir m_music;
    TempDir m_dir;
};

} // namespace

TEST_F(StartFolder, IsListedOnceTheWindowHasPainted)
{
    const QString folder = folderWith(QStringLiteral("album"), 2);
    ASSERT_NO_FATAL_FAILURE(startAsMain(m_music.path(), folder));
    PaintBeforeRows watch;
    m_frame->installEventFilter(&watch);
    QObject::connect(&m_list->fileModel(), &QAbstractItemModel::rowsInserted, &watch,
                     [&watch] { watch.rowsBeforePaint = watch.rowsBeforePaint || !watch.painted; });
    EXPECT_TRUE(listed().isEmpty()) << "listed before the window could paint";
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed().size() == 2; }, 10000));
    EXPECT_TRUE(watch.painted);
    EXPECT_FALSE(watch.rowsBeforePaint);
    EXPECT_EQ(listed(), (QStringList{folder + QStringLiteral("/0.mp3"), folder + QStringLiteral("/1.mp3")}));
    m_frame->removeEventFilter(&watch);
}

// A second start hands its folder over before the first one's window has painted (two folders
// opened at once from the file manager): both are listed, the start folder first, each once.
TEST_F(StartFolder, AFolderHandedOverBeforeThePaintIsListedAfterIt)
{
    const QString first = folderWith(QStringLiteral("first"), 2);
    const QString second = folderWith(QStringLiteral("second"), 1);
    ASSERT_NO_FATAL_FAILURE(startAsMain(m_music.path(), first));
    ASSERT_TRUE(m_app->OnDDECommand(BrowseCommand::format(second)));
    const QStringList expected{first + QStringLiteral("/0.mp3"), first + QStringLiteral("/1.mp3"),
                               second + QStringLiteral("/0.mp3")};
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed().size() >= 3; }, 10000));
    EXPECT_EQ(listed(), expected);
    QTest::qWait(CAppPlintor::kStartFolderLatestMs + 200); // past the latest time of the start folder
    EXPECT_EQ(listed(), expected);
}

// The window is closed (a SIGTERM, the close box) before it painted: the start folder is not
// listed into it, and the window does not come back.
TEST_F(StartFolder, IsNotListedIntoAWindowClosedBeforeItPainted)
{
    const QString folder = folderWith(QStringLiteral("album"), 2);
    ASSERT_NO_FATAL_FAILURE(startAsMain(m_music.path(), folder));
    m_frame->closeUnattended();
    ASSERT_TRUE(m_frame->hasClosed());
    QTest::qWait(CAppPlintor::kStartFolderLatestMs + 200);
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_FALSE(m_frame->isVisible());
}
