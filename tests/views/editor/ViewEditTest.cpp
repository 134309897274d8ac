// The tag editor pane with a real file list over real files: selecting, editing rows as
// expressions, Update through the action queue, and what a fresh read from disk then finds.
#include "views/editor/ViewEdit.h"
#include "../EditorTestSupport.h"
#include "../ViewsTestSupport.h"
#include "actions/QueueThread.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "media/MediaFileMap.h"
#include "media/MediaServices.h"
#include "presets/ChangePreview.h"
#include "settings/SettingsFile.h"
#include "views/editor/DlgPreviewRename.h"
#include "platform/watch/ChangeSuppression.h"
#include "views/filelist/FileListChanges.h"
#include "views/filelist/FileListModel.h"
#include "OperationFakes.h"
#include "QueueIdle.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace {

using namespace std::chrono_literals;

// One file to prepare: its name in the test folder, the fixture it is copied from, and the artist
// and album written into it.
struct Tags {
    const char *name;
    const char *fixture;
    const char *artist;
    const char *album;
};

// Three files of three formats, each with its own artist and album, listed and read.
class ViewEditTest : public FileListTest {
protected:
    ViewEditTest()
    {
        // Registering the queue as the action service and marking the panes ready lets Update,
        // save and rename requests run on it.
        CQueueThread &queue = CQueueThread::instance();
        queue.registerAsActions();
        queue.SetPanesReady();
        // The editor is shown at a fixed size so that its rows have rectangles for the clicks
        // below.
        m_editor = std::make_unique<CViewEdit>(m_root);
        m_editor->resize(420, 330);
        m_editor->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_editor.get()));
        list().show();
    }

    ~ViewEditTest() override
    {
        // The editor lets go of its files before it goes, so none outlives the test.
        list().SelectOnly(-1);
        // Waiting for the queue first lets pending saves and moves finish before the editor goes.
        waitForIdleQueue(CQueueThread::instance(), 10s);
        m_editor.reset();
        // The action service is reset only while it still points at this queue.
        if (MediaServices::actions() == &CQueueThread::instance())
            MediaServices::setActions(nullptr);
    }

    // Writes the tags into the copies before the list sees them.
    void prepare(const std::vector<Tags> &files)
    {
        // Each file is read, given its artist and album, saved, then dropped from the registry, so
        // openAndRead finds the values on disk and not in a kept object.
        for (const Tags &tags : files) {
            const QString path =
                m_dir.copyFixture(QString::fromLatin1(tags.fixture), QString::fromLatin1(tags.name));
            CMediaFile *file = CMediaFileMap::instance().GetOrCreate(path);
            ASSERT_TRUE(file->ReadTags(true));
            file->SetField(FieldArtist, QString::fromUtf8(tags.artist));
            file->SetField(FieldAlbum, QString::fromUtf8(tags.album));
            ASSERT_TRUE(file->SaveChanges(true));
            CMediaFileMap::instance().RemoveFile(file);
        }
    }

    void openAndRead()
    {
        // OpenFolder hands the reads to the queue; waiting for it to idle means every file is read
        // before anything is selected.
        ASSERT_TRUE(list().OpenFolder(m_dir.path(), false));
        ASSERT_TRUE(waitForIdleQueue(CQueueThread::instance(), 10s));
    }

    void selectAll()
    {
        list().SelectAll(false);
        // Selecting every list row must put every file into the editor's selection.
        ASSERT_EQ(m_editor->selection().count(), list().fileModel().rowCount());
        waitForRows();
    }

    // The rows show a selection 250 ms after it changed.
    void waitForRows()
    {
        // The recompute is asked for at once, and rowsShown then waits until it has finished.
        m_editor->RecomputeRows(false);
        rowsShown();
    }
    void rowsShown()
    {
        // A timeout of 5000 ms; because the failure is fatal, callers that go on afterwards wrap
        // it in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !rowsPending(); }, 5000));
    }
    // A recompute is due (its timer runs) or goes on in steps.
    bool rowsPending() const
    {
        // Both timers are found by object name, and a missing one fails the check instead of
        // reading as idle.
        for (const char *name : {"editorRows", "editorRowsStep"}) {
            const auto *timer = m_editor->findChild<QTimer *>(QLatin1String(name));
            EXPECT_NE(timer, nullptr) << name;
            if (timer && timer->isActive())
                return true;
        }
        return false;
    }

    // The in-place edit the user types into: the line edit, or the Comment box; null while
    // neither is open.
    QWidget *activeEdit() const
    {
        // Both edits are expected as children of the editor; being hidden is what tells a closed
        // edit from an open one.
        for (const char *name : {"FieldEdit", "CommentEdit"}) {
            auto *edit = m_editor->findChild<QWidget *>(QLatin1String(name));
            EXPECT_NE(edit, nullptr) << name;
            if (edit && !edit->isHidden())
                return edit;
        }
        return nullptr;
    }
    // The row the open edit stands over, -1 while none is open.
    int editedRow() const
    {
        const QWidget *edit = activeEdit();
        if (!edit)
            return -1;
        // The open edit's center is matched against the rectangle of each row from 1 to kRowCount
        // - 1.
        for (int row = 1; row < EditorRows::kRowCount; ++row) {
            if (m_editor->rows().row(row).rect.contains(edit->geometry().center()))
                return row;
        }
        return -1;
    }
    QListView *dropList() const { return m_editor->findChild<QListView *>(QStringLiteral("GenreList")); }
    // The recent expressions as the settings keep them.
    static QStringList recentExpressions(const Settings::RootPtr &root)
    {
        return *root->GetById<QStringList>(9002);
    }

    CMediaFile *fileNamed(const char *name)
    {
        // The lookup goes through the list row, so the pointer is the one the list holds now, or
        // null when no row has that name.
        const int row = rowOfName(QString::fromLatin1(name));
        return row >= 0 ? list().GetItemFile(row) : nullptr;
    }

    QString shown(int row) const { return m_editor->rows().row(row).valueText; }

    void clickRow(int row)
    {
        // Clicks the middle of the row's rectangle as the editor last laid it out.
        QTest::mouseClick(m_editor.get(), Qt::LeftButton, {}, m_editor->rows().row(row).rect.center());
    }

    // Opens the row with a click, types over its text and presses Enter.
    void typeInto(int row, const QString &text)
    {
        clickRow(row);
        // The edit must open on the clicked row, and Enter must close it below, so a row that
        // fails to open or commit stops here.
        ASSERT_EQ(editedRow(), row);
        QTest::keyClicks(activeEdit(), text);
        QTest::keyClick(activeEdit(), Qt::Key_Return);
        ASSERT_EQ(editedRow(), -1);
    }

    QString readFromDisk(const char *name, int row)
    {
        // The file is opened again from its path, so the result is what was written to disk.
        CMediaFile *file = EditorFiles::reopen(m_dir.path(QString::fromLatin1(name)));
        return file ? file->GetField(row) : QStringLiteral("(no file)");
    }

    std::unique_ptr<CViewEdit> m_editor;
};

// Three formats with a different artist and album each, so the artist and album rows of a full
// selection are mixed.
const std::vector<Tags> kThreeFiles = {
    {"a.mp3", "tagged.mp3", "Nina Vale", "Blue"},
    {"b.flac", "tagged.flac", "Otto Brand", "Red"},
    {"c.ogg", "tagged.ogg", "Ida Moss", "Green"},
};

// Every family an Update saves through the queue: the three above, and Matroska and WebM.
const std::vector<Tags> kSavedFamilies = {
    kThreeFiles[0],
    kThreeFiles[1],
    kThreeFiles[2],
    {"d.mka", "tagged.mka", "Pia Lund", "Yellow"},
    {"e.webm", "tagged.webm", "Uma Roth", "White"},
};

TEST_F(ViewEditTest, AnAlbumTypedAsAnExpressionIsSavedPerFile)
{
    prepare(kSavedFamilies);
    openAndRead();
    selectAll();
    // With files that differ, the artist and album rows show the field as an expression; the title
    // row shows the title all fixtures share, and the track row shows Enum.
    EXPECT_EQ(shown(EditorRows::RowArtist), QStringLiteral("<artist>"));
    EXPECT_EQ(shown(EditorRows::RowAlbum), QStringLiteral("<album>"));
    EXPECT_EQ(shown(EditorRows::RowTitle), QStringLiteral("Tagged Title")) << "the value all of them share";
    EXPECT_EQ(shown(EditorRows::RowTrack), QStringLiteral("Enum"));

    // An expression typed into a multi-file row is evaluated per file, so each album becomes its
    // own artist followed by - live.
    typeInto(EditorRows::RowAlbum, QStringLiteral("<artist> - live"));
    // A malformed expression is taken literally.
    typeInto(EditorRows::RowComment, QStringLiteral("<artist - live"));
    EXPECT_EQ(shown(EditorRows::RowAlbum), QStringLiteral("<artist> - live"))
        << "the typed expression stays in view";
    EXPECT_EQ(shown(EditorRows::RowComment), QStringLiteral("<artist - live"));
    EXPECT_TRUE(recentExpressions(m_root).contains(QStringLiteral("<artist> - live")));
    for (const Tags &tags : kSavedFamilies) {
        SCOPED_TRACE(tags.name);
        CMediaFile *file = fileNamed(tags.name);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->GetField(FieldAlbum), QString::fromUtf8(tags.artist) + QStringLiteral(" - live"));
        EXPECT_TRUE(file->HasFlag(CMediaFile::FlagModified));
    }

    // Clicking the Update row hands the saves to the queue, which must be idle before anything is
    // read back.
    clickRow(EditorRows::RowUpdate);
    ASSERT_TRUE(waitForIdleQueue(CQueueThread::instance(), 10s));
    for (const Tags &tags : kSavedFamilies) {
        SCOPED_TRACE(tags.name);
        EXPECT_FALSE(fileNamed(tags.name)->HasFlag(CMediaFile::FlagModified)) << "saved";
        // Read fresh from disk: the album holds the evaluated text, the comment holds the literal
        // malformed text, and the artist is untouched.
        EXPECT_EQ(readFromDisk(tags.name, FieldAlbum),
                  QString::fromUtf8(tags.artist) + QStringLiteral(" - live"));
        EXPECT_EQ(readFromDisk(tags.name, FieldComment), QStringLiteral("<artist - live"));
        EXPECT_EQ(readFromDisk(tags.name, FieldArtist), QString::fromUtf8(tags.artist));
    }
}

TEST_F(ViewEditTest, RevertBeforeUpdateRestoresTheReadValues)
{
    prepare(kThreeFiles);
    openAndRead();
    selectAll();
    typeInto(EditorRows::RowAlbum, QStringLiteral("<artist> - live"));
    // RevertField puts back the values read before the edit, so the albums differ again and the
    // row shows <album> once more.
    m_editor->RevertField(FieldAlbum);
    waitForRows();
    EXPECT_EQ(shown(EditorRows::RowAlbum), QStringLiteral("<album>"));
    for (const Tags &tags : kThreeFiles) {
        SCOPED_TRACE(tags.name);
        EXPECT_EQ(fileNamed(tags.name)->GetField(FieldAlbum), QString::fromUtf8(tags.album));
    }
    clickRow(EditorRows::RowUpdate);
    ASSERT_TRUE(waitForIdleQueue(CQueueThread::instance(), 10s));
    // Update after the revert must leave the original albums on disk.
    for (const Tags &tags : kThreeFiles)
        EXPECT_EQ(readFromDisk(tags.name, FieldAlbum), QString::fromUtf8(tags.album)) << tags.name;
}

// A row whose files share a value only up to letter case, or where some files are empty, shows
// that value; opening it and leaving it unchanged must not write it into the others.
TEST_F(ViewEditTest, LeavingARowUnchangedCommitsNothing)
{
    // a and b differ only in letter case and c is empty, which still makes the row show Blue.
    prepare({{"a.mp3", "tagged.mp3", "Nina Vale", "Blue"},
             {"b.mp3", "tagged.mp3", "Nina Vale", "BLUE"},
             {"c.mp3", "tagged.mp3", "Nina Vale", ""}});
    openAndRead();
    selectAll();
    ASSERT_EQ(shown(EditorRows::RowAlbum), QStringLiteral("Blue"));

    struct Way {
        const char *name;
        std::function<void()> leave;
    };
    // Each way of leaving, including typing and then Esc, must end with no file changed.
    const Way ways[] = {
        {"click away", [&] { QTest::mouseClick(m_editor.get(), Qt::LeftButton, {}, QPoint(3, 3)); }},
        {"Enter", [&] { QTest::keyClick(activeEdit(), Qt::Key_Return); }},
        {"Tab", [&] { QTest::keyClick(activeEdit(), Qt::Key_Tab); }},
        {"another row", [&] { clickRow(EditorRows::RowTitle); }},
        {"typed, then Esc",
         [&] {
             QTest::keyClicks(activeEdit(), QStringLiteral("Somebody"));
             QTest::keyClick(activeEdit(), Qt::Key_Escape);
         }},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        clickRow(EditorRows::RowAlbum);
        ASSERT_EQ(editedRow(), EditorRows::RowAlbum);
        EXPECT_EQ(m_editor->editText(), QStringLiteral("Blue"));
        way.leave();
        m_editor->EndFieldEdit(false);
        // Had the shown text been committed, b would read Blue and c would no longer be empty.
        EXPECT_EQ(fileNamed("b.mp3")->GetField(FieldAlbum), QStringLiteral("BLUE"));
        EXPECT_EQ(fileNamed("c.mp3")->GetField(FieldAlbum), QString());
        for (const char *name : {"a.mp3", "b.mp3", "c.mp3"})
            EXPECT_FALSE(fileNamed(name)->HasFlag(CMediaFile::FlagModified)) << name;
    }
}

TEST_F(ViewEditTest, AFileLeavingTheListLeavesTheSelection)
{
    prepare(kThreeFiles);
    openAndRead();
    selectAll();
    CMediaFile *leaving = fileNamed("b.flac");
    // Order is 1-based in selection order, and b.flac is the second file.
    EXPECT_EQ(m_editor->selection().orderOf(leaving), 2);
    // Removing the row from the list must take the file out of the selection and close the gap, so
    // c.ogg moves from order 3 to 2.
    ASSERT_TRUE(list().RemoveFile(leaving, FileListRemoval::Forget::No));
    EXPECT_EQ(m_editor->selection().count(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_NE(m_editor->selection().GetSelectedFileAt(i), leaving);
    EXPECT_EQ(m_editor->selection().GetSelectedFileAt(2), nullptr);
    EXPECT_EQ(m_editor->selection().orderOf(fileNamed("c.ogg")), 2);
    // The rows follow a moment later.
    EXPECT_TRUE(rowsPending());
    ASSERT_NO_FATAL_FAILURE(rowsShown());
    // Two files with different artists remain, so the row still shows the expression.
    EXPECT_EQ(shown(EditorRows::RowArtist), QStringLiteral("<artist>"));
    list().SelectOnly(rowOfName(QStringLiteral("c.ogg")));
    ASSERT_NO_FATAL_FAILURE(rowsShown());
    // With c.ogg alone selected, the row shows its single artist.
    EXPECT_EQ(shown(EditorRows::RowArtist), QStringLiteral("Ida Moss"));
}

TEST_F(ViewEditTest, RowsFollowTheSelectionByMouseAndKeyboard)
{
    prepare(kThreeFiles);
    openAndRead();
    const int row = rowOfName(QStringLiteral("a.mp3"));
    const QRect cell = list().visualRect(list().fileModel().index(row, 2));
    QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, cell.center());
    // The rows follow the click within 2000 ms; waiting on the shown text avoids depending on the
    // exact delay.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return shown(EditorRows::RowArtist) == QLatin1String("Nina Vale"); }, 2000));
    // For one file the track row shows the fixture's own value, 3/12.
    EXPECT_EQ(shown(EditorRows::RowTrack), QStringLiteral("3/12"));

    // Down in the list moves the selection to the next row, and the editor follows with one file.
    QTest::keyClick(&list(), Qt::Key_Down);
    const QString next = list().GetItemFile(row + 1)->GetField(FieldArtist);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(EditorRows::RowArtist) == next; }, 2000));
    EXPECT_EQ(m_editor->selection().count(), 1);

    // Down in an open edit applies it and opens the same row on the next file.
    clickRow(EditorRows::RowAlbum);
    QTest::keyClicks(activeEdit(), QStringLiteral("Moved On"));
    // Up in the open edit commits Moved On to the file being edited, moves the selection back to
    // the earlier row, and reopens the album row there with that file's Blue.
    QTest::keyClick(activeEdit(), Qt::Key_Up);
    EXPECT_EQ(list().GetItemFile(row + 1)->GetField(FieldAlbum), QStringLiteral("Moved On"));
    EXPECT_EQ(m_editor->selection().GetFirstSelected(), list().GetItemFile(row));
    EXPECT_EQ(editedRow(), EditorRows::RowAlbum);
    EXPECT_EQ(m_editor->editText(), QStringLiteral("Blue"));
}

TEST_F(ViewEditTest, GenreCompletesFromTheList)
{
    prepare({kThreeFiles[0]});
    openAndRead();
    selectAll();
    clickRow(EditorRows::RowGenre);
    ASSERT_EQ(editedRow(), EditorRows::RowGenre);
    // Typing ro opens the genre list with Rock highlighted, while the edit keeps only what was
    // typed.
    QTest::keyClicks(activeEdit(), QStringLiteral("ro"));
    ASSERT_NE(dropList(), nullptr);
    ASSERT_TRUE(dropList()->isVisible());
    EXPECT_EQ(dropList()->model()->rowCount(), 148);
    EXPECT_EQ(dropList()->currentIndex().data().toString(), QStringLiteral("Rock"));
    EXPECT_EQ(m_editor->editText(), QStringLiteral("ro")) << "typing is not overwritten";

    // Down takes the highlighted name, a second Down moves on.
    QTest::keyClick(activeEdit(), Qt::Key_Down);
    EXPECT_EQ(m_editor->editText(), QStringLiteral("Rock"));
    QTest::keyClick(activeEdit(), Qt::Key_Down);
    EXPECT_EQ(m_editor->editText(), QStringLiteral("Rock & Roll"));
    // Enter commits the taken name and closes the list.
    QTest::keyClick(activeEdit(), Qt::Key_Return);
    EXPECT_FALSE(dropList()->isVisible());
    EXPECT_EQ(fileNamed("a.mp3")->GetField(FieldGenre), QStringLiteral("Rock & Roll"));

    // A click on a name applies it.
    clickRow(EditorRows::RowGenre);
    // tr highlights Trailer; clicking it both commits the name and closes the edit.
    QTest::keyClicks(activeEdit(), QStringLiteral("tr"));
    const QModelIndex trailer = dropList()->currentIndex();
    ASSERT_EQ(trailer.data().toString(), QStringLiteral("Trailer"));
    const QRect item = dropList()->visualRect(trailer);
    QTest::mouseClick(dropList()->viewport(), Qt::LeftButton, {}, item.center());
    EXPECT_EQ(editedRow(), -1);
    EXPECT_EQ(fileNamed("a.mp3")->GetField(FieldGenre), QStringLiteral("Trailer"));
}

TEST_F(ViewEditTest, RecentExpressionsSurviveARestart)
{
    prepare(kThreeFiles);
    openAndRead();
    selectAll();
    typeInto(EditorRows::RowTitle, QStringLiteral("<album> live"));
    typeInto(EditorRows::RowArtist, QStringLiteral("Rock")); // plain text is no expression
    EXPECT_EQ(recentExpressions(m_root), QStringList{QStringLiteral("<album> live")});

    // Saving, loading into a fresh settings root and building a second editor on it shows that the
    // list comes back from the settings file.
    ASSERT_TRUE(Settings::SaveFile(*m_root));
    Settings::RootPtr restarted(new Settings::CVarMap);
    ASSERT_TRUE(Settings::LoadFile(*restarted, Settings::GetSettingsPath()));
    CViewEdit again(restarted);
    EXPECT_EQ(recentExpressions(restarted), QStringList{QStringLiteral("<album> live")});
}

TEST_F(ViewEditTest, UpdateAcceptsSuggestionsAndLeavesCdTracksToTheRipper)
{
    prepare({kThreeFiles[0]});
    // The file name has the artist - title form. If no artist suggestion is made from it, one is
    // set by hand, so the result does not depend on how suggestions are made.
    m_dir.copyFixture(QStringLiteral("tone.mp3"), QStringLiteral("Kira Lunde - Night Drive.mp3"));
    m_dir.copyFixture(QStringLiteral("tagged.mp3"), QStringLiteral("track.mp3"));
    openAndRead();
    CMediaFile *suggested = fileNamed("Kira Lunde - Night Drive.mp3");
    CMediaFile *track = fileNamed("track.mp3");
    if (!(suggested->GetRowState(FieldArtist) & CMediaFile::StateSuggested)) {
        ASSERT_TRUE(suggested->SetSuggestedField(FieldArtist, QStringLiteral("Kira Lunde")));
    }
    // track.mp3 gets a change and the CD-track flag, so Update must not save it.
    ASSERT_TRUE(track->SetField(FieldTitle, QStringLiteral("Ripped")));
    track->SetFlags(CMediaFile::FlagCdTrack);
    int rips = 0;
    // A counter replaces the rip hook, showing that Update hands the selection to it exactly once.
    m_editor->hooks().ripSelection = [&] { ++rips; };
    selectAll();

    clickRow(EditorRows::RowUpdate);
    ASSERT_TRUE(waitForIdleQueue(CQueueThread::instance(), 10s));
    EXPECT_EQ(rips, 1);
    EXPECT_TRUE(track->HasFlag(CMediaFile::FlagModified)) << "a CD track is not saved";
    track->ClearFlags(CMediaFile::FlagCdTrack);
    // The suggested artist is written on Update, while the title on disk is still the fixture's
    // Tagged Title, so the CD track's change was not saved.
    EXPECT_EQ(readFromDisk("Kira Lunde - Night Drive.mp3", FieldArtist), QStringLiteral("Kira Lunde"));
    EXPECT_EQ(readFromDisk("track.mp3", FieldTitle), QStringLiteral("Tagged Title"));
}

TEST_F(ViewEditTest, RenameRowMovesTheFileByExpression)
{
    prepare({kThreeFiles[0]});
    openAndRead();
    selectAll();
    // For a single file the rename row shows its name without the extension.
    EXPECT_EQ(shown(EditorRows::RowRename), QStringLiteral("a"));
    typeInto(EditorRows::RowRename, QStringLiteral("<artist> - <album>"));
    EXPECT_EQ(shown(EditorRows::RowRename), QString()) << "the row empties once the move is asked for";
    // The moves are handed to the queue a slice at a time, on the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_dir.exists(QStringLiteral("Nina Vale - Blue.mp3")); }, 10000));
    ASSERT_TRUE(waitForIdleQueue(CQueueThread::instance(), 10s));
    EXPECT_FALSE(m_dir.exists(QStringLiteral("a.mp3")));
    EXPECT_TRUE(recentExpressions(m_root).contains(QStringLiteral("<artist> - <album>")));
}

// Two files renamed to one name: the second gets a name of its own, neither is replaced.
TEST_F(ViewEditTest, RenameToOneNameReplacesNoFile)
{
    prepare({{"a.mp3", "tagged.mp3", "Nina Vale", "Blue"}, {"b.mp3", "tagged.mp3", "Nina Vale", "Red"}});
    openAndRead();
    selectAll();
    // The preview hook returns true in place of the modal dialog, so the rename goes ahead with no
    // user.
    m_editor->hooks().renamePreview = [](const QString &, const std::vector<CMediaFile *> &) { return true; };
    // <artist> gives both files the same name; the second must get a name of its own, so two files
    // remain and both exist.
    m_editor->RenameSelection(QStringLiteral("<artist>"));
    ASSERT_TRUE(waitForIdleQueue(CQueueThread::instance(), 10s));
    EXPECT_FALSE(m_dir.exists(QStringLiteral("a.mp3")));
    EXPECT_FALSE(m_dir.exists(QStringLiteral("b.mp3")));
    EXPECT_TRUE(m_dir.exists(QStringLiteral("Nina Vale.mp3")));
    const CMediaFile *first = list().GetItemFile(0);
    const CMediaFile *second = list().GetItemFile(1);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->GetFilePath(), second->GetFilePath());
    EXPECT_TRUE(QFileInfo::exists(first->GetFilePath()));
    EXPECT_TRUE(QFileInfo::exists(second->GetFilePath()));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files).size(), 2);
}

// New names longer than a name may be: every file is renamed with its name cut, and the user is
// told which names were cut (and which got a number beside a name taken); "too long" (144) is
// said only of a name that could not be made to fit.
// The rename row and a name edited in the list's cell (F2) say it alike.
TEST_F(ViewEditTest, RenameToTooLongNamesSaysWhichWereCut)
{
    // Three hundred characters is well past the 255-byte limit checked for each name below.
    const QString longA(300, QLatin1Char('a'));
    const QString longB(300, QLatin1Char('b'));
    struct Case {
        const char *name;
        QString albums[2];
        QString expression;
    };
    const Case cases[] = {
        {"two names cut", {longA, longB}, QStringLiteral("<album>")},
        // The second is cut further, to fit beside the first (with a number where it needs one).
        {"two names cut to one", {QStringLiteral("Blue"), QStringLiteral("Red")},
         QStringLiteral("<artist> ") + longA},
    };
    // Each case runs twice, once through the rename row and once through the list's cell, and both
    // must report alike.
    for (const bool inCell : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (inCell ? ", typed in the list's cell" : ", the rename row"));
            RecordingErrors errors;
            MediaServices::setErrors(&errors);
            // The guard unregisters the recording sink on every exit from the iteration, a failed
            // ASSERT included.
            const auto forgetErrors = qScopeGuard([] { MediaServices::setErrors(nullptr); });
            const QByteArray albumA = c.albums[0].toUtf8();
            const QByteArray albumB = c.albums[1].toUtf8();
            prepare({{"a.mp3", "tagged.mp3", "Nina Vale", albumA.constData()},
                     {"b.mp3", "tagged.mp3", "Nina Vale", albumB.constData()}});
            openAndRead();
            selectAll();
            m_editor->hooks().renamePreview = [](const QString &, const std::vector<CMediaFile *> &) { return true; };
            if (inCell) {
                // commitCellText must return one entry for each of the two selected files.
                EXPECT_EQ(list().commitCellText(0, FieldFileName, c.expression).size(), 2u);
            } else {
                m_editor->RenameSelection(c.expression);
            }
            ASSERT_TRUE(waitForIdleQueue(CQueueThread::instance(), 10s));
            const QStringList names = QDir(m_dir.path()).entryList(QDir::Files);
            ASSERT_EQ(names.size(), 2) << qPrintable(names.join(u' '));
            QStringList cut;
            const std::vector<int> ids = errors.ids();
            const std::vector<QString> details = errors.details();
            // The distinct details of the name-cut messages are collected and sorted, to be
            // compared with the folder's entries.
            for (size_t i = 0; i < ids.size(); ++i)
                if (ids[i] == MediaServices::kNameCutMessage && !cut.contains(details[i]))
                    cut << details[i];
            cut.sort();
            EXPECT_EQ(cut.join(u'|'), names.join(u'|')) << "every name was cut, and each is said";
            for (const QString &name : names) {
                EXPECT_LE(name.toUtf8().size(), 255) << qPrintable(name);
                EXPECT_TRUE(name.endsWith(QLatin1String(".mp3"))) << qPrintable(name);
            }
            EXPECT_EQ(errors.count(144), 0) << "every name was made to fit";
            const QRegularExpression numbered(QStringLiteral("\\.[0-9]+\\.mp3$"));
            // The count of messages with id 146 must equal the count of names ending in a dot,
            // digits and .mp3.
            EXPECT_EQ(errors.count(146), int(names.filter(numbered).size())) << "a number is said where one was added";
            // The next case starts from an empty list and folder.
            list().SelectOnly(-1);
            // The list is cleared before the files are deleted, so the next case starts from an
            // empty list and folder.
            ASSERT_TRUE(list().ClearList());
            for (const QString &name : names)
                ASSERT_TRUE(QFile::remove(m_dir.path(name)));
        }
    }
}

TEST_F(ViewEditTest, RenameWithPreviewMovesEachFileAndUndoPutsItBack)
{
    prepare(kThreeFiles);
    openAndRead();
    selectAll();
    // The preview opens modally: look at it, keep a picture of it, press OK.
    QStringList rows;
    QImage picture;
    // The preview is modal, so typeInto blocks in its event loop; a timer every 20 ms polls for
    // the dialog and drives it from inside that loop.
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<CDlgPreviewRename *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        watch.stop();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        QTest::qWait(50);
        const auto *list = dialog->findChild<QTableView *>(QStringLiteral("PreviewList"));
        ASSERT_NE(list, nullptr);
        const QAbstractItemModel *model = list->model();
        for (int row = 0; row < model->rowCount(); ++row)
            rows << model->index(row, 0).data().toString() + QStringLiteral(" -> ") +
                        model->index(row, 1).data().toString();
        picture = dialog->grab().toImage();
        // When the environment variable holds a path, the picture is saved there.
        if (const QByteArray shot = qgetenv("PLINTOR_PREVIEW_SHOT"); !shot.isEmpty())
            picture.save(QString::fromLocal8Bit(shot));
        // Clicking OK ends the modal loop so that typeInto can return.
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    watch.start();
    typeInto(EditorRows::RowRename, QStringLiteral("<artist>/<title>"));
    watch.stop();
    // Each row reads old -> new, and the new paths include the artist folder because the
    // expression has a slash.
    EXPECT_EQ(rows, (QStringList{QStringLiteral("a.mp3 -> Nina Vale/Tagged Title.mp3"),
                                 QStringLiteral("b.flac -> Otto Brand/Tagged Title.flac"),
                                 QStringLiteral("c.ogg -> Ida Moss/Tagged Title.ogg")}));
    EXPECT_FALSE(picture.isNull());
    ASSERT_TRUE(waitForIdleQueue(CQueueThread::instance(), 10s));
    const QStringList moved = {QStringLiteral("Nina Vale/Tagged Title.mp3"),
                               QStringLiteral("Otto Brand/Tagged Title.flac"),
                               QStringLiteral("Ida Moss/Tagged Title.ogg")};
    for (const QString &path : moved)
        EXPECT_TRUE(m_dir.exists(path)) << qPrintable(path);
    for (const char *name : {"a.mp3", "b.flac", "c.ogg"})
        EXPECT_FALSE(m_dir.exists(QString::fromLatin1(name))) << name;
    EXPECT_EQ(listedNames().size(), 3) << "the rows stay";

    // Undo Rename/Move.
    m_editor->RevertField(FieldFileName);
    ASSERT_TRUE(waitForIdleQueue(CQueueThread::instance(), 10s));
    for (const char *name : {"a.mp3", "b.flac", "c.ogg"})
        EXPECT_TRUE(m_dir.exists(QString::fromLatin1(name))) << name;
    for (const QString &path : moved)
        EXPECT_FALSE(m_dir.exists(path)) << qPrintable(path);

    // "<fn>" keeps every name: nothing happens and no preview shows; a rename that went ahead
    // would empty the row.
    m_editor->RecomputeRows(true);
    const QString renameRow = shown(EditorRows::RowRename);
    ASSERT_FALSE(renameRow.isEmpty());
    bool previewShown = false;
    // A zero-delay timer fires inside any modal loop RenameSelection might start and records
    // whether a dialog was up.
    QTimer::singleShot(0, [&] { previewShown = QApplication::activeModalWidget() != nullptr; });
    m_editor->RenameSelection(QStringLiteral("<fn>"));
    QTest::qWait(30);
    EXPECT_FALSE(previewShown);
    EXPECT_EQ(shown(EditorRows::RowRename), renameRow);
    ASSERT_TRUE(waitForIdleQueue(CQueueThread::instance(), 10s));
    for (const char *name : {"a.mp3", "b.flac", "c.ogg"})
        EXPECT_TRUE(m_dir.exists(QString::fromLatin1(name))) << name;
}

// Renamed files of the selection that another program deletes: one whose row left the list (the
// list heard of it) and one still listed (not heard of yet). Undo Rename puts the third back and
// names both as files it cannot put back.
TEST_F(ViewEditTest, UndoRenameNamesTheRenamedFilesDeletedMeanwhile)
{
    RecordingErrors errors;
    MediaServices::setErrors(&errors);
    prepare(kThreeFiles);
    openAndRead();
    selectAll();
    for (int row = 0; row < list().fileModel().rowCount(); ++row) {
        CMediaFile *file = list().GetItemFile(row);
        const QString name = QFileInfo(file->GetFilePath()).fileName();
        // Each file is moved to renamed-<name> directly, giving Undo Rename something to put back.
        ASSERT_TRUE(file->MoveOrCopy(m_dir.path(QStringLiteral("renamed-") + name), true));
    }
    const QString left = m_dir.path(QStringLiteral("renamed-b.flac"));
    const QString listed = m_dir.path(QStringLiteral("renamed-c.ogg"));
    ASSERT_TRUE(QFile::remove(left));
    // Our own rename holds the path's changes back for a while; then reading the folder again
    // finds the file gone and its row leaves.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !DisableNotificationsForPath(left, true, true, 0); }, 20000));
    // Reading the folder again finds renamed-b.flac gone, so its row leaves the list and the
    // selection.
    list().changes().ResyncFolder(m_dir.path(), false);
    ASSERT_EQ(listedNames().size(), 2) << "the row did not leave";
    // c.ogg is deleted without a resync, so its row stays listed.
    ASSERT_TRUE(QFile::remove(listed));
    ASSERT_EQ(m_editor->selection().count(), 2);
    m_editor->RevertField(FieldFileName);
    ASSERT_TRUE(waitForIdleQueue(CQueueThread::instance(), 10s));
    EXPECT_TRUE(m_dir.exists(QStringLiteral("a.mp3")));
    const std::vector<QString> said = errors.unkept();
    MediaServices::setErrors(nullptr);
    ASSERT_EQ(said.size(), 2u);
    // Each of the two messages must contain the deleted path, the original name and the word gone.
    const struct {
        QString path;
        const char *original;
    } gone[] = {{left, "b.flac"}, {listed, "c.ogg"}};
    for (const auto &file : gone) {
        SCOPED_TRACE(file.original);
        EXPECT_TRUE(std::any_of(said.begin(), said.end(), [&](const QString &sentence) {
            return sentence.contains(file.path) && sentence.contains(QLatin1String(file.original)) &&
                   sentence.contains(QLatin1String("gone"));
        })) << qPrintable(said[0] + QLatin1Char('|') + said[1]);
    }
}

TEST_F(ViewEditTest, KeysOfAnOpenEditStayInTheEdit)
{
    prepare({kThreeFiles[0]});
    openAndRead();
    // A window accelerator for Delete, as the main window has for deleting files.
    int deletes = 0;
    // An action with a Delete shortcut in window context, standing for the main window's
    // accelerator.
    QAction deleteFiles(m_editor.get());
    deleteFiles.setShortcut(QKeySequence(Qt::Key_Delete));
    deleteFiles.setShortcutContext(Qt::WindowShortcut);
    m_editor->addAction(&deleteFiles);
    QObject::connect(&deleteFiles, &QAction::triggered, [&] { ++deletes; });
    m_editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_editor.get()));
    selectAll();

    // Without an open edit the key is the window's.
    m_editor->setFocus();
    // The key goes to the window handle as a user's key would, so that shortcut handling takes
    // part.
    QTest::keyClick(m_editor->windowHandle(), Qt::Key_Delete);
    EXPECT_EQ(deletes, 1);

    clickRow(EditorRows::RowTitle);
    auto *edit = qobject_cast<QLineEdit *>(activeEdit());
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->hasFocus());
    // With the cursor at 0, Delete removes the T of Tagged Title inside the edit, and the action's
    // count stays at 1.
    edit->setCursorPosition(0);
    QTest::keyClick(m_editor->windowHandle(), Qt::Key_Delete);
    EXPECT_EQ(edit->text(), QStringLiteral("agged Title"));
    EXPECT_EQ(deletes, 1);
    // Esc closes the edit and discards the change, so the title keeps its value.
    QTest::keyClick(m_editor->windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(editedRow(), -1);
    EXPECT_EQ(fileNamed("a.mp3")->GetField(FieldTitle), QStringLiteral("Tagged Title"));
}

TEST_F(ViewEditTest, PinToggledTwiceRestoresEveryFile)
{
    prepare(kThreeFiles);
    openAndRead();
    // Only b starts pinned, so the selection is mixed.
    fileNamed("b.flac")->SetFlags(CMediaFile::FlagPinned);
    selectAll();
    // Each toggle flips the pin of each checked file: after the first, a is pinned and b is not;
    // after the second, each is back as it started.
    m_editor->TogglePin();
    EXPECT_TRUE(fileNamed("a.mp3")->HasFlag(CMediaFile::FlagPinned));
    EXPECT_FALSE(fileNamed("b.flac")->HasFlag(CMediaFile::FlagPinned));
    m_editor->TogglePin();
    EXPECT_FALSE(fileNamed("a.mp3")->HasFlag(CMediaFile::FlagPinned));
    EXPECT_TRUE(fileNamed("b.flac")->HasFlag(CMediaFile::FlagPinned));
    EXPECT_FALSE(fileNamed("c.ogg")->HasFlag(CMediaFile::FlagPinned));
}

} // namespace

// Typed text, in a row's line edit or in the multi-line Comment box, shows in the list's cells as
// what it would make of each selected file; Esc takes the preview away and changes nothing.
TEST_F(ViewEditTest, TypingInARowPreviewsItInTheList)
{
    prepare(kThreeFiles);
    openAndRead();
    selectAll();
    CChangePreview &preview = list().changePreview();
    // The empty timer driver keeps the preview from running on its own, so it is advanced by
    // calling OnTimer by hand.
    preview.setTimerDriver([](int) {}, [] {});
    struct Case {
        const char *name;
        int editorRow;
        int attribute;
    };
    const Case cases[] = {
        {"a line edit", EditorRows::RowAlbum, FieldAlbum},
        {"the Comment box", EditorRows::RowComment, FieldComment},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int column = list().ColumnOfField(c.attribute);
        ASSERT_GE(column, 0);
        const int row = rowOfName(QStringLiteral("b.flac"));
        const auto cell = [&] { return list().fileModel().index(row, column).data().toString(); };
        const QString before = cell();

        clickRow(c.editorRow);
        ASSERT_EQ(editedRow(), c.editorRow);
        QTest::keyClicks(activeEdit(), QStringLiteral("<artist>!"));
        // The preview is advanced by two OnTimer calls before the cell is read.
        preview.OnTimer();
        preview.OnTimer();
        // b.flac's cell shows the expression evaluated for that file, its artist followed by !,
        // and PreviewRole marks the cell as a preview.
        EXPECT_EQ(cell(), QStringLiteral("Otto Brand!"));
        EXPECT_TRUE(list().fileModel().index(row, column).data(FileListModel::PreviewRole).toBool());
        // Esc clears the preview mark, restores the cell's text and leaves the field unchanged.
        QTest::keyClick(activeEdit(), Qt::Key_Escape);
        EXPECT_FALSE(list().fileModel().index(row, column).data(FileListModel::PreviewRole).toBool());
        EXPECT_EQ(cell(), before);
        EXPECT_FALSE(fileNamed("b.flac")->IsFieldChanged(c.attribute));
    }
}
