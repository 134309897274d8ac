#include "../ViewsTestSupport.h"

#include "actions/QueueThread.h"
#include "fields/Fields.h"
#include "media/MediaFileMap.h"
#include "media/MediaServices.h"
#include "media/MediaSettings.h"
#include "media/WebLookups.h"
#include "views/filelist/FileListModel.h"

#include <QSignalSpy>
#include <QTest>

#include <thread>

namespace {

using Answer = RemovalQuestions::Answer;
using Question = RemovalQuestions::Question;

// Four listed files, read, with a queue of the test's own whose workers never start: what is
// queued stays queued, so a test decides which files are still being processed.
class RemovalTest : public FileListTest {
protected:
    RemovalTest()
    {
        for (const char *name : {"a", "b", "c", "d"})
            m_dir.copyFixture(QStringLiteral("tone.mp3"), QStringLiteral("%1.mp3").arg(QLatin1String(name)));
        m_dir.copyFixture(QStringLiteral("tone.mp3"), QStringLiteral("sub/e.mp3"));
        EXPECT_TRUE(list().OpenFolder(m_dir.path(), false));
        newQueue();
        MediaSettings::autoUpdate() = false;
    }
    ~RemovalTest() override
    {
        MediaSettings::autoUpdate() = true;
        list().setQueue(&CQueueThread::instance());
        forgetChanges();
        m_queue.reset();
    }

    // A queue of its own for the next part of a test. The old one ends with the saves it kept,
    // which find the reverted files unchanged.
    void newQueue()
    {
        forgetChanges();
        m_queue.reset();
        m_queue = std::make_unique<CQueueThread>();
        m_queue->registerAsActions();
        list().setQueue(m_queue.get());
    }

    CMediaFile *file(const char *name)
    {
        return list().GetItemFile(rowOfName(QString::fromLatin1(name) + ".mp3"));
    }
    void select(std::initializer_list<const char *> names)
    {
        list().SelectOnly(-1);
        for (const char *name : names)
            list().selectionModel()->select(
                list().fileModel().index(rowOfName(QString::fromLatin1(name) + ".mp3"), 0),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Notes a file whose queued work and changes the test drops at its end.
    CMediaFile *track(CMediaFile *file)
    {
        m_tracked.push_back(file);
        return file;
    }
    // Drops the work queued for the tracked files and their changes: a save the queue keeps
    // finds nothing to write.
    void forgetChanges()
    {
        for (CMediaFile *file : m_tracked) {
            if (!CMediaFile::IsValidPointer(file))
                continue;
            m_queue->CancelFile(file, false);
            file->RevertField(FieldTitle);
        }
        m_tracked.clear();
    }
    QStringList names() const
    {
        QStringList n = listedNames();
        for (QString &name : n)
            name.chop(4);
        return n;
    }

    std::unique_ptr<CQueueThread> m_queue;
    std::vector<CMediaFile *> m_tracked;
};

} // namespace

TEST_F(RemovalTest, RemoveSelectedAsksAboutModifiedFilesOnce)
{
    struct Case {
        const char *name;
        bool autoUpdate;
        Answer answer;
        int asked;
        QStringList left;
        bool saveQueued;
    };
    const Case cases[] = {
        {"Yes saves and removes", false, Answer::Yes, 1, {"c", "d"}, true},
        {"No removes and keeps the changes unsaved", false, Answer::No, 1, {"c", "d"}, false},
        {"Cancel removes nothing", false, Answer::Cancel, 1, {"a", "b", "c", "d"}, false},
        {"Auto-Update saves without asking", true, Answer::Cancel, 0, {"c", "d"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        restartList();
        newQueue();
        ASSERT_TRUE(list().OpenFolder(m_dir.path(), false));
        MediaSettings::autoUpdate() = c.autoUpdate;
        CMediaFile *a = track(file("a"));
        CMediaFile *b = track(file("b"));
        ASSERT_TRUE(a->SetField(FieldTitle, QStringLiteral("changed a")));
        ASSERT_TRUE(b->SetField(FieldTitle, QStringLiteral("changed b")));
        m_questions.asked.clear();
        m_questions.answers = {{Question::Modified, c.answer}};
        select({"a", "b"});
        list().RemoveSelectedFiles();
        EXPECT_EQ(m_questions.asked[Question::Modified], c.asked);
        EXPECT_EQ(m_questions.asked[Question::Pending], 0);
        EXPECT_EQ(names(), c.left);
        for (CMediaFile *changed : {a, b}) {
            ASSERT_TRUE(CMediaFile::IsValidPointer(changed));
            EXPECT_EQ(m_queue->HasQueuedAction(changed, CQueueThread::ActionSave), c.saveQueued);
            // Unsaved changes stay with the file, which the registry still holds.
            EXPECT_TRUE(changed->HasFlag(CMediaFile::FlagModified));
        }
    }
}

TEST_F(RemovalTest, FilesStillProcessedAreAskedAboutFirst)
{
    CMediaFile *a = track(file("a"));
    CMediaFile *b = track(file("b"));
    CMediaFile *c = track(file("c"));
    // a: work that writes is waiting (completion, then a save): still being processed.
    ASSERT_TRUE(a->SetField(FieldTitle, QStringLiteral("changed")));
    m_queue->QueueCode(a, CQueueThread::ActionComplete, false);
    m_queue->QueueCode(a, CQueueThread::ActionSave, false);
    // b: modified, its save already queued: neither processed in the way that asks, nor unsaved.
    ASSERT_TRUE(b->SetField(FieldTitle, QStringLiteral("changed")));
    b->SaveChanges(false);
    // c: modified only.
    ASSERT_TRUE(c->SetField(FieldTitle, QStringLiteral("changed")));
    m_questions.answers = {{Question::Pending, Answer::No}, {Question::Modified, Answer::No}};
    select({"a", "b", "c"});
    list().RemoveSelectedFiles();
    EXPECT_EQ(m_questions.asked[Question::Pending], 1);
    EXPECT_EQ(m_questions.asked[Question::Modified], 1);
    EXPECT_EQ(names(), QStringList({"d"}));
    // No to the pending question drops the waiting work but keeps the user's save.
    EXPECT_EQ(m_queue->PendingCodes(a), std::vector<uint16_t>({CQueueThread::ActionSave}));
    EXPECT_TRUE(m_queue->HasQueuedAction(b, CQueueThread::ActionSave));
    EXPECT_FALSE(m_queue->HasQueuedAction(c, CQueueThread::ActionSave));
}

// Emptying the list for the window's close: a queued save is work the close would wait for, so
// it asks; No drops the save too (the program ends), Yes keeps it, Cancel keeps every row.
TEST_F(RemovalTest, TheCloseAsksAboutQueuedSavesAndNoDropsThem)
{
    struct Case {
        const char *name;
        Answer answer;
        bool cleared;
        bool saveLeft;
    };
    const Case cases[] = {
        {"Yes", Answer::Yes, true, true},
        {"No", Answer::No, true, false},
        {"Cancel", Answer::Cancel, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        restartList();
        newQueue();
        ASSERT_TRUE(list().OpenFolder(m_dir.path(), false));
        CMediaFile *a = track(file("a"));
        ASSERT_TRUE(a->SetField(FieldTitle, QStringLiteral("changed")));
        a->SaveChanges(false);
        m_questions.asked.clear();
        m_questions.answers = {{Question::Pending, c.answer}};
        EXPECT_EQ(list().ClearList(FileListRemoval::Ask::Closing), c.cleared);
        EXPECT_EQ(m_questions.asked[Question::Pending], 1);
        EXPECT_EQ(m_questions.asked[Question::Modified], 0);
        EXPECT_EQ(list().fileModel().rowCount(), c.cleared ? 0 : 4);
        ASSERT_TRUE(CMediaFile::IsValidPointer(a));
        EXPECT_EQ(m_queue->HasQueuedAction(a, CQueueThread::ActionSave), c.saveLeft);
    }
    // Remove All itself leaves a file whose save is queued alone.
    restartList();
    newQueue();
    ASSERT_TRUE(list().OpenFolder(m_dir.path(), false));
    CMediaFile *a = track(file("a"));
    ASSERT_TRUE(a->SetField(FieldTitle, QStringLiteral("changed")));
    a->SaveChanges(false);
    m_questions.asked.clear();
    EXPECT_TRUE(list().ClearList());
    EXPECT_EQ(m_questions.asked[Question::Pending], 0);
}

TEST_F(RemovalTest, CancelInEitherQuestionRemovesNothing)
{
    for (Question question : {Question::Pending, Question::Modified}) {
        SCOPED_TRACE(question == Question::Pending ? "pending" : "modified");
        CMediaFile *a = track(file("a"));
        ASSERT_TRUE(a->SetField(FieldTitle, QStringLiteral("changed")));
        if (question == Question::Pending) {
            m_queue->QueueCode(a, CQueueThread::ActionComplete, false);
            m_queue->QueueCode(a, CQueueThread::ActionMove, false);
        }
        m_questions.answers = {{question, Answer::Cancel}};
        EXPECT_FALSE(list().ClearList());
        EXPECT_EQ(list().fileModel().rowCount(), 4);
        EXPECT_EQ(list().openedFolders().size(), 1);
        newQueue();
    }
}

// Finders that count how often the picture searches were forgotten.
class CountingFinders final : public WebFinder::Finders {
public:
    CountingFinders() { WebFinder::setFinders(this); }
    ~CountingFinders() override { WebFinder::setFinders(nullptr); }
    bool lyricsBackingOff() const override { return false; }
    WebFinder::LyricsAnswer findLyrics(const QString &, int) override { return {}; }
    WebFinder::QueryPtr findPictures(const QString &, int) override { return {}; }
    void forgetPictureSearches() override { ++forgotten; }
    void releaseThreadMachine() override {}

    int forgotten = 0;
};

TEST_F(RemovalTest, EmptyingTheListForgetsPictureSearches)
{
    CountingFinders finders;
    ASSERT_TRUE(track(file("a"))->SetField(FieldTitle, QStringLiteral("changed")));
    m_questions.answers = {{Question::Modified, Answer::Cancel}};
    EXPECT_FALSE(list().ClearList());
    EXPECT_EQ(finders.forgotten, 0) << "the list stayed";
    m_questions.answers = {{Question::Modified, Answer::No}};
    EXPECT_TRUE(list().ClearList());
    EXPECT_EQ(list().fileModel().rowCount(), 0);
    EXPECT_EQ(finders.forgotten, 1);
}

TEST_F(RemovalTest, PinnedAndConvertedFilesAreNeverRemoved)
{
    FakeEditor editor;
    file("b")->SetFlags(CMediaFile::FlagPinned);
    file("c")->SetFlags(CMediaFile::FlagConverting);
    select({"a", "b", "c"});
    ASSERT_EQ(editor.selectionCount(), 3);
    list().RemoveSelectedFiles();
    EXPECT_EQ(names(), QStringList({"b", "c", "d"}));
    // The pinned file stays selected; the removed one left the editor.
    EXPECT_EQ(list().selectedFiles(), std::vector<CMediaFile *>({file("b"), file("c")}));
    EXPECT_EQ(editor.selectionCount(), 2);

    QSignalSpy titles(&list(), &CViewFiles::titleChanged);
    EXPECT_TRUE(list().ClearList());
    EXPECT_EQ(names(), QStringList({"b", "c"}));
    EXPECT_TRUE(list().openedFolders().isEmpty());
    ASSERT_FALSE(titles.isEmpty());
    EXPECT_EQ(titles.last().at(0).toString(), QStringLiteral("Plintor"));
    EXPECT_TRUE(list().RemoveRow(0, FileListRemoval::Forget::No));
    EXPECT_EQ(list().fileModel().rowCount(), 2);
    file("b")->ClearFlags(CMediaFile::FlagPinned);
    file("c")->ClearFlags(CMediaFile::FlagConverting);
}

TEST_F(RemovalTest, RemovingAFolderKeepsItsSubFolders)
{
    const QString sub = m_dir.path(QStringLiteral("sub"));
    ASSERT_TRUE(list().OpenFolder(sub, false));
    ASSERT_EQ(list().openedFolders(), QStringList({m_dir.path(), sub}));
    EXPECT_TRUE(list().RemoveFolderFiles(m_dir.path(), FolderBrowser::Depth::Folder,
                                         FileListRemoval::Ask::Yes, FileListRemoval::Forget::No));
    EXPECT_EQ(names(), QStringList({"e"}));
    EXPECT_EQ(list().openedFolders(), QStringList({sub}));
    CMediaFile *e = file("e");
    EXPECT_TRUE(list().RemoveFolderFiles(m_dir.path(), FolderBrowser::Depth::WithSubfolders,
                                         FileListRemoval::Ask::No, FileListRemoval::Forget::Yes));
    EXPECT_TRUE(names().isEmpty());
    EXPECT_TRUE(list().openedFolders().isEmpty());
    EXPECT_EQ(CMediaFileMap::instance().Find(m_dir.path(QStringLiteral("sub/e.mp3"))), nullptr)
        << "not forgotten";
    (void)e;
}

TEST_F(RemovalTest, OtherThreadsRemoveFilesThroughTheList)
{
    CMediaFile *a = track(file("a"));
    CMediaFile *b = track(file("b"));
    a->Pin();
    b->Pin();
    bool removedA = false;
    std::thread([&] { removedA = list().RemoveFile(a, FileListRemoval::Forget::No); }).join();
    EXPECT_TRUE(removedA);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list().fileModel().rowOf(a) < 0; }, 5000));
    bool removedAgain = true;
    std::thread([&] { removedAgain = list().RemoveFile(a, FileListRemoval::Forget::No); }).join();
    EXPECT_FALSE(removedAgain) << "a file that is not listed";
    // A file reloaded or deleted leaves the list whatever its state.
    b->SetFlags(CMediaFile::FlagPinned);
    std::thread([&] { MediaServices::views()->detach(b); }).join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list().fileModel().rowOf(b) < 0; }, 5000));
    EXPECT_EQ(names(), QStringList({"c", "d"}));
    b->ClearFlags(CMediaFile::FlagPinned);
    a->Unpin();
    b->Unpin();
}
