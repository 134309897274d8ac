// The tag editor's commands on whole files, over copies of fixtures in temporary folders:
// Copy To, Move To and delete with their questions, the clean-up of emptied folders and track
// numbering.
#include "../EditorTestSupport.h"
#include "OperationFakes.h"
#include "TempDir.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "media/MediaFileMap.h"
#include "media/MediaServices.h"
#include "media/MediaSettings.h"
#include "platform/files/Shell.h"
#include "views/editor/DlgEnumTracks.h"
#include "views/editor/EmptyFolderCleanup.h"
#include "views/editor/ViewEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

#include <sys/stat.h>

namespace {

using FileOperations::ClashAnswer;

// Answers the questions from a script and records them.
class ScriptedPrompts final : public FileOperations::Prompts {
public:
    // Each prompt appends a line to asked, so tests can compare the order and wording of the
    // questions. picked, create, confirmed and clash hold the scripted answers.
    std::optional<QString> pickFolder(const QString &start) override
    {
        asked << QStringLiteral("pick ") + start;
        return picked;
    }
    bool askCreateFolder(const QString &folder) override
    {
        asked << QStringLiteral("create ") + folder;
        return create;
    }
    void folderNotCreated(const QString &, const QString &) override
    {
        asked << QStringLiteral("not created");
    }
    bool confirm(const QString &text) override
    {
        asked << QStringLiteral("confirm ") + text;
        return confirmed;
    }
    Clash askClash(const QString &target, int) override
    {
        asked << QStringLiteral("clash ") + QFileInfo(target).fileName();
        // The scripted answer is returned with false as the second member, and the index argument
        // is ignored.
        return {clash, false};
    }
    void reportFailures(FileOperations::Operation, int count, const QStringList &messages) override
    {
        // Records how many messages came for the operation's file count, for example "failed 1 of
        // 1".
        asked << QStringLiteral("failed %1 of %2").arg(messages.size()).arg(count);
    }

    std::optional<QString> picked;
    bool create = true;
    bool confirmed = true;
    ClashAnswer clash = ClashAnswer::KeepBoth;
    QStringList asked;
};

// Points the trash at a folder of the test for its lifetime.
class TrashHome {
public:
    // Keeps both the old value and whether the variable was set at all. The trash then lives below
    // the given folder, at Trash/files as the tests check.
    explicit TrashHome(const QString &dataHome)
        : m_saved(qgetenv("XDG_DATA_HOME"))
        , m_had(qEnvironmentVariableIsSet("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    }
    ~TrashHome()
    {
        // Puts back the old value, or unsets the variable when it was unset before, so that
        // "unset" and "set to empty" stay distinct.
        if (m_had)
            qputenv("XDG_DATA_HOME", m_saved);
        else
            qunsetenv("XDG_DATA_HOME");
    }

private:
    QByteArray m_saved;
    bool m_had;
};

// An editor of its own over its own settings, with the test's files selected; the moves run at
// once (no queue).
class EditorFileCommands : public testing::Test {
protected:
    EditorFileCommands()
        : m_root(new Settings::CVarMap)
    {
        MediaServices::setActions(nullptr);
        m_editor = std::make_unique<CViewEdit>(m_root);
        // Every question the editor asks in these tests is answered by m_prompts.
        m_editor->hooks().filePrompts = &m_prompts;
    }
    ~EditorFileCommands() override
    {
        // The editor goes first, so its selection no longer holds the files. Then every file whose
        // path lies under m_elsewhere is removed from the registry, so no later test finds it.
        m_editor.reset();
        // Files moved out of the fixtures' folder leave the registry too.
        CMediaFileMap &map = CMediaFileMap::instance();
        map.forEach([&](CMediaFile *file) {
            if (file->GetFilePath().startsWith(m_elsewhere.path()))
                map.RemoveFile(file);
        });
    }

    void addAndSelect(int count)
    {
        for (int i = 0; i < count; ++i) {
            CMediaFile *file = m_files.add(QStringLiteral("f%1.mp3").arg(i));
            ASSERT_NE(file, nullptr);
            m_editor->AddToSelection(file);
        }
        // Checks that every add reached the editor's selection.
        ASSERT_EQ(m_editor->selection().count(), count);
    }
    // The string list under id 9003, which the tests treat as the recent destination folders. It
    // is returned by reference, so a test can seed it.
    QStringList &recentFolders() { return *m_root->GetById<QStringList>(9003); }
    // True while f<i>.mp3 is still in the source folder.
    bool inPlace(int i) const { return m_files.dir.exists(QStringLiteral("f%1.mp3").arg(i)); }

    Settings::RootPtr m_root;
    ScriptedPrompts m_prompts;
    EditorFiles m_files;
    TempDir m_elsewhere;
    std::unique_ptr<CViewEdit> m_editor;
};

TEST_F(EditorFileCommands, MoveToAMissingFolderAsksCreatesAndMoves)
{
    struct Case {
        int files;
        const char *question;
    };
    const Case cases[] = {
        {1, "confirm Are you sure you want to move 1 file to\n%1"},
        {2, "confirm Are you sure you want to move 2 files to\n%1"},
    };
    // The fixture's editor is dropped. Each case builds its own editor, files, target and prompts,
    // so the two cases share no selection.
    m_editor.reset(); // each case has an editor of its own
    for (const Case &c : cases) {
        SCOPED_TRACE(c.files);
        EditorFiles files;
        TempDir elsewhere;
        ScriptedPrompts prompts;
        auto editor = std::make_unique<CViewEdit>(m_root);
        editor->hooks().filePrompts = &prompts;
        // The target is two levels below a folder that does not exist yet, so the create question
        // comes before the confirmation.
        const QString target = elsewhere.path(QStringLiteral("new/deeper"));
        prompts.picked = target;
        std::vector<CMediaFile *> selected;
        for (int i = 0; i < c.files; ++i) {
            CMediaFile *file = files.add(QStringLiteral("m%1.mp3").arg(i));
            ASSERT_NE(file, nullptr);
            // An edit not saved yet goes with the file.
            file->SetField(FieldTitle, QStringLiteral("moved %1").arg(i));
            editor->AddToSelection(file);
            selected.push_back(file);
        }

        // Across this file, operation 1 moves, 2 copies and 3 deletes, as the cases here and below
        // show.
        EXPECT_TRUE(editor->CopyMoveTo(1));
        // The questions arrive in this order: the picker, starting at the source folder; the
        // creation of the target; then the confirmation with the count and the target, saying "1
        // file" or "2 files".
        EXPECT_EQ(prompts.asked,
                  (QStringList{QStringLiteral("pick ") + files.dir.path(), QStringLiteral("create ") + target,
                               QString::fromUtf8(c.question).arg(target)}));
        for (int i = 0; i < c.files; ++i) {
            const QString name = QStringLiteral("m%1.mp3").arg(i);
            const QString moved = target + QLatin1Char('/') + name;
            EXPECT_FALSE(files.dir.exists(name));
            EXPECT_TRUE(QFileInfo::exists(moved));
            // The object, still selected, names the new path, is registered under it and saves there.
            EXPECT_EQ(selected[size_t(i)]->GetFilePath(), moved);
            EXPECT_EQ(CMediaFileMap::instance().Find(moved), selected[size_t(i)]);
            // Saving after the move writes the unsaved title at the new path. The reopen below
            // reads it back from there.
            ASSERT_TRUE(selected[size_t(i)]->SaveChanges(true));
        }
        EXPECT_EQ(recentFolders().first(), target);
        // The editor is released before the files are reopened from their new paths.
        editor.reset();
        for (int i = 0; i < c.files; ++i) {
            const QString moved = target + QStringLiteral("/m%1.mp3").arg(i);
            EXPECT_EQ(EditorFiles::reopen(moved)->GetField(FieldTitle), QStringLiteral("moved %1").arg(i));
        }
        // This case's folder lies outside m_elsewhere, so the fixture's destructor would not clear
        // its files from the registry.
        CMediaFileMap &map = CMediaFileMap::instance();
        map.forEach([&](CMediaFile *file) {
            if (file->GetFilePath().startsWith(elsewhere.path()))
                map.RemoveFile(file);
        });
    }
}

TEST_F(EditorFileCommands, CancelledOrDeclinedQuestionsChangeNothing)
{
    addAndSelect(2);
    const QString target = m_elsewhere.path(QStringLiteral("missing"));
    // Holds files named like the selection, so the copy and move into it meet a clash.
    TempDir clashing; // holds files of the same names
    clashing.write(QStringLiteral("f0.mp3"), "other");
    clashing.write(QStringLiteral("f1.mp3"), "other");
    // Seeded, so the test can show that no cancelled run changes the recent folders.
    recentFolders() = QStringList{QStringLiteral("/earlier")};
    struct Case {
        const char *name;
        std::optional<QString> picked;
        bool create;
        bool confirmed;
        ClashAnswer clash;
    };
    // Each case stops at a different question: the picker returns nothing, the creation is
    // refused, the confirmation is refused, or the first clash is answered with Cancel.
    const Case cases[] = {
        {"picker cancelled", std::nullopt, true, true, ClashAnswer::KeepBoth},
        {"creation declined", target, false, true, ClashAnswer::KeepBoth},
        {"confirmation declined", m_elsewhere.path(), true, false, ClashAnswer::KeepBoth},
        {"a clash cancelled", clashing.path(), true, true, ClashAnswer::Cancel},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_prompts.picked = c.picked;
        m_prompts.create = c.create;
        m_prompts.confirmed = c.confirmed;
        m_prompts.clash = c.clash;
        // Both the move (1) and the copy (2) are tried under each script, and each must return
        // false and leave every folder as it was.
        for (int operation : {1, 2}) {
            EXPECT_FALSE(m_editor->CopyMoveTo(operation));
            EXPECT_TRUE(inPlace(0) && inPlace(1));
            EXPECT_FALSE(QFileInfo::exists(target));
            // m_elsewhere stays empty: nothing was moved or copied there, and "missing" was not
            // created.
            EXPECT_EQ(QDir(m_elsewhere.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                      QStringList());
            EXPECT_EQ(QDir(m_files.dir.path()).entryList(QDir::Files).size(), 2) << "no copy was made";
            EXPECT_EQ(clashing.read(QStringLiteral("f0.mp3")), "other");
            EXPECT_EQ(QDir(clashing.path()).entryList(QDir::Files).size(), 2);
            EXPECT_EQ(recentFolders(), QStringList{QStringLiteral("/earlier")});
        }
    }
}

TEST_F(EditorFileCommands, ANameTakenAtTheDestinationKeepsBothOrIsSkipped)
{
    addAndSelect(2);
    m_elsewhere.write(QStringLiteral("f0.mp3"), "someone else's");
    m_prompts.picked = m_elsewhere.path();
    m_prompts.clash = ClashAnswer::KeepBoth;
    // f0 clashes, and KeepBoth gives the moved file ".1" before its extension. f1 moves in under
    // its own name.
    EXPECT_TRUE(m_editor->CopyMoveTo(1));
    EXPECT_TRUE(m_prompts.asked.contains(QStringLiteral("clash f0.mp3")));
    EXPECT_EQ(m_elsewhere.read(QStringLiteral("f0.mp3")), "someone else's") << "never overwritten";
    EXPECT_TRUE(m_elsewhere.exists(QStringLiteral("f0.1.mp3")));
    EXPECT_TRUE(m_elsewhere.exists(QStringLiteral("f1.mp3")));
    // The object follows the renamed path it was moved to.
    EXPECT_EQ(m_files.files[0]->GetFilePath(), m_elsewhere.path(QStringLiteral("f0.1.mp3")));
    EXPECT_FALSE(inPlace(0) || inPlace(1));

    // Copying both back where they came from, skipping the one whose name is taken there.
    m_files.dir.write(QStringLiteral("f1.mp3"), "a newer file");
    m_prompts.picked = m_files.dir.path();
    // Skip leaves the newer f1 untouched, while f0.1.mp3 is copied back. The objects still name
    // the m_elsewhere paths, since a copy does not move them.
    m_prompts.clash = ClashAnswer::Skip;
    m_prompts.asked.clear();
    EXPECT_TRUE(m_editor->CopyMoveTo(2));
    EXPECT_EQ(m_prompts.asked.last(), QStringLiteral("clash f1.mp3"));
    EXPECT_TRUE(m_files.dir.exists(QStringLiteral("f0.1.mp3"))) << "the copy came back";
    EXPECT_EQ(m_files.dir.read(QStringLiteral("f1.mp3")), "a newer file");
    EXPECT_TRUE(m_elsewhere.exists(QStringLiteral("f0.1.mp3"))) << "a copy keeps the source";
    EXPECT_EQ(m_files.files[0]->GetFilePath(), m_elsewhere.path(QStringLiteral("f0.1.mp3")));
    // The newest destination comes first: the source folder, then m_elsewhere.
    EXPECT_EQ(recentFolders(), (QStringList{m_files.dir.path(), m_elsewhere.path()}));
}

TEST_F(EditorFileCommands, DeleteGoesToTheTrashAndARefusedFileStays)
{
    addAndSelect(2);
    {
        // The trash is redirected only for this block. f1 is taken out of the selection, so only
        // f0 goes.
        TrashHome home(m_elsewhere.path(QStringLiteral("data")));
        m_editor->RemoveFromSelection(m_files.files[1]);
        EXPECT_TRUE(m_editor->CopyMoveTo(3));
        EXPECT_FALSE(inPlace(0));
        EXPECT_TRUE(m_elsewhere.exists(QStringLiteral("data/Trash/files/f0.mp3")));
        EXPECT_TRUE(inPlace(1)) << "only the selection goes";
        EXPECT_TRUE(m_prompts.asked.isEmpty()) << "a delete to the trash asks nothing";
        // f0 is deselected before the next block, since its file is now in the trash.
        m_editor->RemoveFromSelection(m_files.files[0]);
    }
    {
        // A trash that cannot be made: its folder would be below a plain file.
        m_elsewhere.write(QStringLiteral("plain-file"), "x");
        // The trash folder would lie below a plain file, so it cannot be created.
        TrashHome home(m_elsewhere.path(QStringLiteral("plain-file/data")));
        m_editor->AddToSelection(m_files.files[1]);
        // The call still returns true. The refusal is reported once, with no question before it.
        EXPECT_TRUE(m_editor->CopyMoveTo(3));
        EXPECT_TRUE(inPlace(1)) << "a refused file is never deleted for good";
        EXPECT_EQ(m_prompts.asked, QStringList{QStringLiteral("failed 1 of 1")});
    }
}

TEST_F(EditorFileCommands, ClosingTheEditorLetsGoOfTheSelectedFiles)
{
    addAndSelect(2);
    const std::vector<CMediaFile *> selected = m_files.files;
    // Once the registry has let go, the pointers stay valid only while the editor's selection
    // holds them. Destroying the editor frees both.
    for (CMediaFile *file : selected)
        CMediaFileMap::instance().RemoveFile(file);
    ASSERT_TRUE(CMediaFile::IsValidPointer(selected[0]) && CMediaFile::IsValidPointer(selected[1]));
    m_editor.reset();
    EXPECT_FALSE(CMediaFile::IsValidPointer(selected[0]));
    EXPECT_FALSE(CMediaFile::IsValidPointer(selected[1]));
}

TEST_F(EditorFileCommands, ACancelledRunStopsBeforeTheNextFile)
{
    addAndSelect(3);
    m_prompts.picked = m_elsewhere.path();
    QStringList recent;
    // plan and run are called directly, without the editor, so the test holds the stop source.
    const std::optional<FileOperations::Plan> plan = FileOperations::plan(
        FileOperations::Operation::Copy, m_editor->selection().files(), QString(), m_prompts, recent);
    ASSERT_TRUE(plan);
    ASSERT_EQ(plan->steps.size(), 3u);
    std::stop_source stop;
    // The callback receives the count of files finished. Asking to stop at 1 lets f0 finish and
    // stops the run before f1 begins. A copy leaves all three sources in place.
    const FileOperations::Outcome outcome = FileOperations::run(*plan, stop.get_token(), [&](int done) {
        if (done == 1)
            stop.request_stop(); // the user cancels while the first file is copied
    });
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(outcome.done, 1);
    EXPECT_TRUE(m_elsewhere.exists(QStringLiteral("f0.mp3")));
    EXPECT_FALSE(m_elsewhere.exists(QStringLiteral("f1.mp3")));
    EXPECT_TRUE(inPlace(0) && inPlace(1) && inPlace(2));
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A folder on another file system than the test's files: /dev/shm is a tmpfs of its own on Linux.
// Where it is not (or is missing), moves are made to copy as across file systems.
class OtherFileSystem {
public:
    // Compares the device numbers of a fresh TempDir and the /dev/shm folder. If that folder could
    // not be made, a stat fails, or the devices match, a TempDir is used instead and the shell
    // seam is set to treat moves as crossing devices.
    OtherFileSystem()
        : m_dir(QStringLiteral("/dev/shm/plintor-test-XXXXXX"))
    {
        TempDir probe;
        // Both stat buffers are zero-initialised before use.
        struct stat here {
        }, there{};
        const bool other =
            m_dir.isValid() && ::stat(QFile::encodeName(probe.path()).constData(), &here) == 0 &&
            ::stat(QFile::encodeName(m_dir.path()).constData(), &there) == 0 && here.st_dev != there.st_dev;
        if (!other) {
            m_fallback = std::make_unique<TempDir>();
            platform::shellTestSeam().forceCrossDevice = true;
        }
    }
    // Clears the seam whether or not it was set.
    ~OtherFileSystem() { platform::shellTestSeam().forceCrossDevice = false; }
    QString path() const { return m_fallback ? m_fallback->path() : m_dir.path(); }
    // Every file below the folder, relative to it.
    QStringList files() const
    {
        // Walks recursively, including hidden files, and gives paths relative to the folder, so an
        // empty list means nothing at all is left.
        QStringList found;
        QDirIterator it(path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << QDir(path()).relativeFilePath(it.next());
        return found;
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TempDir> m_fallback;
};

// Rename by expression and Move To onto another file system, then Undo Rename/Move: each file is
// once at its old path, byte for byte as it was, and nothing stays on the other file system.
// With the copy setting on the rename copied the file and kept it; the undo removes the copy
// (it never copies back beside the original).
TEST_F(EditorFileCommands, UndoOfAMoveToAnotherFileSystemLeavesEachFileOnceWhereItWas)
{
    enum class How { RenameByExpression, MoveTo };
    struct Case {
        const char *name;
        How how;
        bool copySetting;
        bool originalsStay; // after the move, before the undo
    };
    // With the copy setting on, the rename copies and keeps the originals. With it off, the rename
    // moves them. Move To moves even with the setting on.
    const Case cases[] = {
        {"rename, a move to another drive copies", How::RenameByExpression, true, true},
        {"rename, a move to another drive moves", How::RenameByExpression, false, false},
        {"Move To", How::MoveTo, true, false},
    };
    // The rename preview hook accepts every preview, so RenameSelection goes ahead.
    m_editor->hooks().renamePreview = [](const QString &, const std::vector<CMediaFile *> &) { return true; };
    bool &copySetting = MediaSettings::copyToOtherDrives();
    // The saved value is captured by copy when the guard is made. It is restored when the test
    // ends, even after a failed ASSERT.
    const auto restoreSetting = qScopeGuard([&copySetting, saved = copySetting] { copySetting = saved; });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OtherFileSystem other;
        EditorFiles files;
        std::vector<QString> paths;
        std::vector<QByteArray> bytes;
        for (int i = 0; i < 3; ++i) {
            CMediaFile *file = files.add(QStringLiteral("orig %1.mp3").arg(i));
            ASSERT_NE(file, nullptr);
            m_editor->AddToSelection(file);
            paths.push_back(file->GetFilePath());
            bytes.push_back(files.dir.read(QFileInfo(paths.back()).fileName()));
        }
        copySetting = c.copySetting;
        if (c.how == How::RenameByExpression) {
            // Each file goes below the other file system's folder, using the expression
            // "<artist>/<fn>".
            m_editor->RenameSelection(other.path() + QStringLiteral("/<artist>/<fn>"));
        } else {
            m_prompts.picked = other.path();
            EXPECT_TRUE(m_editor->CopyMoveTo(1));
        }
        EXPECT_EQ(other.files().size(), 3);
        for (size_t i = 0; i < paths.size(); ++i) {
            EXPECT_TRUE(files.files[i]->GetFilePath().startsWith(other.path()));
            EXPECT_EQ(QFileInfo::exists(paths[i]), c.originalsStay) << qPrintable(paths[i]);
        }

        // Reverting the file name row is the undo. Whether the original stayed (so the copy is
        // removed) or moved away (so it is moved back), each file must end at its old path with
        // its old bytes.
        m_editor->RevertField(FieldFileName);
        EXPECT_EQ(other.files(), QStringList()) << "nothing is left on the other file system";
        EXPECT_EQ(QDir(files.dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3) << qPrintable(
            QDir(files.dir.path()).entryList(QDir::Files | QDir::Hidden).join(QLatin1Char(',')));
        for (size_t i = 0; i < paths.size(); ++i) {
            EXPECT_EQ(files.files[i]->GetFilePath(), paths[i]);
            EXPECT_EQ(files.dir.read(QFileInfo(paths[i]).fileName()), bytes[i]) << qPrintable(paths[i]);
        }
        // The files are deselected, so the next case's selection holds only its own files.
        for (CMediaFile *file : files.files)
            m_editor->RemoveFromSelection(file);
    }
}

// The copy a rename made on another file system is removed by the undo only while it and the
// original are as they were: a change made since to either is kept, both files stay, and the
// user is told why.
TEST_F(EditorFileCommands, UndoKeepsACopyOrOriginalChangedSinceTheMove)
{
    struct Case {
        const char *name;
        bool changeCopy; // else the original
        const char *said;
    };
    const Case cases[] = {
        {"the copy changed", true, "it was changed since it was copied there"},
        {"the original changed", false, "the original was changed since it was copied"},
    };
    m_editor->hooks().renamePreview = [](const QString &, const std::vector<CMediaFile *> &) { return true; };
    bool &copySetting = MediaSettings::copyToOtherDrives();
    const auto restoreSetting = qScopeGuard([&copySetting, saved = copySetting] { copySetting = saved; });
    // The setting is on for both cases, so the rename copies the file and keeps the original.
    copySetting = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingErrors errors;
        MediaServices::setErrors(&errors);
        // The guard unsets the errors service even when an ASSERT leaves the case early.
        const auto forgetErrors = qScopeGuard([] { MediaServices::setErrors(nullptr); });
        OtherFileSystem other;
        EditorFiles files;
        CMediaFile *file = files.add(QStringLiteral("orig.mp3"));
        ASSERT_NE(file, nullptr);
        const QString original = file->GetFilePath();
        const QByteArray bytes = files.dir.read(QStringLiteral("orig.mp3"));
        m_editor->AddToSelection(file);
        m_editor->RenameSelection(other.path() + QStringLiteral("/copied"));
        const QString copy = other.path() + QStringLiteral("/copied.mp3");
        ASSERT_EQ(file->GetFilePath(), copy);
        // Appending changes exactly one side after the rename, which the undo must notice.
        QFile changed(c.changeCopy ? copy : original);
        ASSERT_TRUE(changed.open(QIODevice::Append));
        changed.write("another program's bytes");
        changed.close();
        const QByteArray changedBytes = readAll(changed.fileName());

        m_editor->RevertField(FieldFileName);
        MediaServices::setErrors(nullptr);
        // The object still names the copy, so the undo did not go through.
        EXPECT_EQ(file->GetFilePath(), copy);
        EXPECT_EQ(readAll(c.changeCopy ? copy : original), changedBytes);
        if (c.changeCopy) {
            EXPECT_EQ(files.dir.read(QStringLiteral("orig.mp3")), bytes);
        }
        EXPECT_EQ(QDir(files.dir.path()).entryList(QDir::Files).size(), 1) << "nothing copied back";
        // Exactly one message is recorded, and it names both the copy and the reason it was kept.
        const std::vector<QString> said = errors.unkept();
        ASSERT_EQ(said.size(), 1u);
        EXPECT_TRUE(said[0].contains(QLatin1String(c.said)) && said[0].contains(copy)) << qPrintable(said[0]);
        m_editor->RemoveFromSelection(file);
        // The copy lies outside both fixture folders, so it is deselected and unregistered here.
        CMediaFileMap::instance().RemoveFile(file);
    }
}

TEST_F(EditorFileCommands, EnumerateNumbersInSelectionOrder)
{
    addAndSelect(3);
    // "07/12" sets the start to 7 with two digits, and the part after the slash is dropped. So the
    // files in selection order get 07, 08 and 09.
    m_files.files[0]->SetField(FieldTrack, QStringLiteral("07/12"));
    m_editor->EnumerateTracks(false);
    EXPECT_EQ(m_files.files[0]->GetField(FieldTrack), QStringLiteral("07"));
    EXPECT_EQ(m_files.files[1]->GetField(FieldTrack), QStringLiteral("08"));
    EXPECT_EQ(m_files.files[2]->GetField(FieldTrack), QStringLiteral("09"));

    // The dialog opens with the start and the formats; OK keeps the format, and as the default.
    QString offered;
    int offeredStart = 0;
    bool offeredDefault = false;
    bool answer = true;
    // The hook stands for the dialog. It records what it was offered and answers "Track #" from 3,
    // made the default. The value of answer decides between OK and Cancel.
    m_editor->hooks().enumerateDialog = [&](QString &format, int &start, bool &makeDefault) {
        offered = format;
        offeredStart = start;
        offeredDefault = makeDefault;
        format = QStringLiteral("Track #");
        start = 3;
        makeDefault = true;
        return answer;
    };
    m_editor->EnumerateTracks(true);
    // The dialog is offered the format "##" and the start 7 taken from the first file's "07". Its
    // default box is checked because the two formats are alike.
    EXPECT_EQ(offered, QStringLiteral("##"));
    EXPECT_EQ(offeredStart, 7);
    EXPECT_TRUE(offeredDefault) << "both formats are alike";
    // Counting from 3 in selection order, the third file gets 5, which replaces the "#".
    EXPECT_EQ(m_files.files[2]->GetField(FieldTrack), QStringLiteral("Track 5"));
    EXPECT_EQ(*m_root->GetStringById(60001), QStringLiteral("Track #"));
    EXPECT_EQ(*m_root->GetStringById(60002), QStringLiteral("Track #"));

    // Cancel changes nothing.
    answer = false;
    m_editor->EnumerateTracks(true);
    EXPECT_EQ(m_files.files[2]->GetField(FieldTrack), QStringLiteral("Track 5"));

    // An empty first track starts at 1.
    for (CMediaFile *file : m_files.files)
        file->SetField(FieldTrack, QString());
    *m_root->GetStringById(60002) = QStringLiteral("##");
    m_editor->EnumerateTracks(false);
    EXPECT_EQ(m_files.files[0]->GetField(FieldTrack), QStringLiteral("01"));
}

TEST_F(EditorFileCommands, AFolderAMoveLeftIsCleanedTogetherLater)
{
    *m_root->GetById<uint32_t>(1015) = 1;
    *m_root->GetStringById(1016) = QStringLiteral("jpg, ini");
    // keep.txt keeps the test folder itself from counting as empty.
    m_files.dir.write(QStringLiteral("keep.txt"), "the test folder stays");
    // After the move, Album holds only cover.jpg, whose extension is in the allowed list.
    const QString path =
        m_files.dir.copyFixture(QStringLiteral("tagged.mp3"), QStringLiteral("Album/song.mp3"));
    m_files.dir.write(QStringLiteral("Album/cover.jpg"), "picture");
    CMediaFile *file = EditorFiles::reopen(path);
    ASSERT_NE(file, nullptr);
    TrashHome home(m_elsewhere.path(QStringLiteral("data")));
    // The setting is on only during the move. The move queues the emptied folder instead of
    // removing it at once.
    bool &deleteEmptied = MediaSettings::deleteEmptiedFolders();
    const bool saved = deleteEmptied;
    deleteEmptied = true;
    const bool moved = file->MoveOrCopy(m_elsewhere.path(QStringLiteral("song.mp3")), true);
    deleteEmptied = saved;
    ASSERT_TRUE(moved);
    EXPECT_TRUE(m_files.dir.exists(QStringLiteral("Album/cover.jpg"))) << "it waits for the others";
    // Running the queued clean-up sends Album, with its picture, to the trash. keep.txt stops the
    // climb at the test folder.
    m_editor->DeleteEmptyFolders(QString(), true);
    EXPECT_FALSE(m_files.dir.exists(QStringLiteral("Album")));
    EXPECT_TRUE(m_elsewhere.exists(QStringLiteral("data/Trash/files/Album/cover.jpg")));
    EXPECT_TRUE(m_files.dir.exists(QStringLiteral("keep.txt")));
    // The moved file lies outside the fixture's folder, so it is unregistered here.
    CMediaFileMap::instance().RemoveFile(file);
}

TEST_F(EditorFileCommands, GoToFolderAndPropertiesShowTheFirstSelectedFile)
{
    std::vector<std::pair<QString, bool>> shown;
    m_editor->hooks().showInFileManager = [&](const QString &path, bool properties) {
        shown.emplace_back(path, properties);
    };
    // With nothing selected, neither call reaches the hook.
    m_editor->GoToFile();
    EXPECT_TRUE(shown.empty()) << "nothing selected";
    addAndSelect(2);
    m_editor->GoToFile();
    m_editor->ShowProperties();
    // Both calls show the first selected file: false for going to its folder, true for its
    // properties.
    const std::vector<std::pair<QString, bool>> expected = {
        {m_files.dir.path(QStringLiteral("f0.mp3")), false},
        {m_files.dir.path(QStringLiteral("f0.mp3")), true}};
    EXPECT_EQ(shown, expected);
}

TEST(EnumTracksDialog, ExchangesItsFields)
{
    CViewEdit::CDlgEnumTracks dialog;
    // setValues and the getters round-trip the format, the start and the default flag.
    dialog.setValues(QStringLiteral("Track #"), 7, true);
    EXPECT_EQ(dialog.format(), QStringLiteral("Track #"));
    EXPECT_EQ(dialog.start(), 7);
    EXPECT_TRUE(dialog.makeDefault());
    // The child widgets are found by their object names.
    auto *formatBox = dialog.findChild<QComboBox *>(QStringLiteral("NumberFormat"));
    auto *startEdit = dialog.findChild<QLineEdit *>(QStringLiteral("StartNumber"));
    auto *defaultBox = dialog.findChild<QCheckBox *>(QStringLiteral("MakeMyDefault"));
    ASSERT_TRUE(formatBox && startEdit && defaultBox);
    QStringList formats;
    for (int i = 0; i < formatBox->count(); ++i)
        formats << formatBox->itemText(i);
    EXPECT_EQ(formats, (QStringList{"#", "##", "###", "Track #"}));
    startEdit->clear();
    // Only digits get in, so "1a2b3" becomes "123".
    QTest::keyClicks(startEdit, QStringLiteral("1a2b3"));
    EXPECT_EQ(startEdit->text(), QStringLiteral("123")) << "digits only";
    QTest::keyClicks(startEdit, QStringLiteral("4567890123"));
    // Only nine digits in all are taken, so the start reads 123456789; the largest nine-digit
    // number is still below the int limit.
    EXPECT_EQ(dialog.start(), 123456789) << "no more digits than a start number can have";
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Enumerate Tracks"));
    EXPECT_EQ(defaultBox->text(), QStringLiteral("Make my default"));
}

// Folders under a stand-in mount: the mount's top folder is the boundary.
class EmptyFolders : public testing::Test {
protected:
    // The boundary accepts the mount and anything outside it. The trash callback records each
    // path, then either fails with "no trash" or moves the folder to the trash under m_trashHome.
    EmptyFolders()
        : m_mount(m_dir.path(QStringLiteral("mount")))
        , m_cleanup(
              [this](const QString &folder) { return folder == m_mount || !folder.startsWith(m_mount); },
              [this](const QString &path) {
                  trashed << path;
                  if (failTrash)
                      return platform::ShellResult{platform::ShellStatus::Failed, QStringLiteral("no trash")};
                  return platform::moveToTrash(path);
              })
    {
        // The mount folder exists before any case runs.
        QDir().mkpath(m_mount);
    }

    EmptyFolderCleanup::Rules rules(uint32_t maxFiles) const
    {
        // The list has spaces, an empty entry and an upper-case "JPG". Since cover.jpg counts in
        // the cases below, entries are trimmed and matched without regard to case.
        return {maxFiles, EmptyFolderCleanup::extensionsOf(QStringLiteral(" ini, db, , JPG ,m3u"))};
    }
    QString at(const QString &relative) const { return m_mount + QLatin1Char('/') + relative; }
    void write(const QString &relative) { m_dir.write(QStringLiteral("mount/") + relative, "x"); }
    void folder(const QString &relative) { QDir().mkpath(at(relative)); }

    TempDir m_dir;
    // m_trashHome and m_mount are declared after m_dir, so they are built from its path; this
    // declaration order must be kept.
    TrashHome m_trashHome{m_dir.path(QStringLiteral("data"))};
    QString m_mount;
    EmptyFolderCleanup m_cleanup;
    // Declared after m_cleanup, but read only when its callbacks run, which happens after
    // construction.
    QStringList trashed;
    bool failTrash = false;
};

TEST_F(EmptyFolders, CleanUpClimbsWhileFoldersCountAsEmpty)
{
    struct Case {
        const char *name;
        QStringList files;   // below the mount
        QStringList folders; // empty folders below the mount
        QString left;        // the folder a move left
        uint32_t maxFiles;
        QString expected; // the folder trashed, empty for none
    };
    // A folder counts as empty when it has no subfolders and holds at most maxFiles files, all
    // with listed extensions. The climb goes on while the parent holds nothing else and stops
    // below the mount. In the first case, Album's two files are allowed and Music holds only
    // Album, so Music is the folder trashed.
    const Case cases[] = {
        {"a picture and an info file, two allowed",
         {"Music/Album/cover.jpg", "Music/Album/desktop.ini"},
         {},
         "Music/Album",
         2,
         "Music"},
        {"a picture and an info file, one allowed",
         {"Music/Album/cover.jpg", "Music/Album/desktop.ini"},
         {},
         "Music/Album",
         1,
         ""},
        {"an unlisted extension",
         {"Music/Album/cover.jpg", "Music/Album/notes.doc"},
         {},
         "Music/Album",
         5,
         ""},
        {"a name without an extension", {"Music/Album/README"}, {}, "Music/Album", 5, ""},
        {"none allowed: a picture keeps it", {"Music/Album/cover.jpg"}, {}, "Music/Album", 0, ""},
        {"none allowed: a bare folder goes", {}, {"Music/Album"}, "Music/Album", 0, "Music"},
        {"the parent holds something else",
         {"Music/Album/a.ini", "Music/keep.mp3"},
         {},
         "Music/Album",
         2,
         "Music/Album"},
        {"the parent holds another folder",
         {"Music/Album/a.ini"},
         {"Music/Other"},
         "Music/Album",
         2,
         "Music/Album"},
        {"a folder holding a folder that is not empty",
         {"Music/Album/Disc 1/song.mp3"},
         {},
         "Music/Album",
         2,
         ""},
        {"a folder directly under the mount", {}, {"Album"}, "Album", 0, "Album"},
        {"the mount itself never", {}, {}, "", 0, ""},
        {"a folder that is gone", {}, {}, "Gone", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The mount is made empty again for each case.
        QDir(m_mount).removeRecursively();
        QDir().mkpath(m_mount);
        trashed.clear();
        for (const QString &file : c.files)
            write(file);
        for (const QString &f : c.folders)
            folder(f);
        // An empty left means the folder left is the mount itself.
        const QString left = c.left.isEmpty() ? m_mount : at(c.left);
        m_cleanup.add(left);
        const EmptyFolderCleanup::Report report = m_cleanup.run(rules(c.maxFiles));
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(report.trashed.isEmpty());
            EXPECT_TRUE(trashed.isEmpty());
        } else {
            // Only the topmost folder is reported; the folders below it go with it.
            EXPECT_EQ(report.trashed, QStringList{at(c.expected)});
            EXPECT_FALSE(QFileInfo::exists(at(c.expected)));
            EXPECT_TRUE(m_dir.exists(QStringLiteral("data/Trash/files/") + QFileInfo(c.expected).fileName()))
                << "it went to the trash";
        }
        EXPECT_TRUE(QFileInfo(m_mount).isDir());
        // The queue is empty after a run, even when nothing was trashed.
        EXPECT_TRUE(m_cleanup.pending().isEmpty());
        // The trash is emptied, so the next case finds only its own folder there.
        QDir(m_dir.path(QStringLiteral("data"))).removeRecursively();
    }
}

TEST_F(EmptyFolders, AFileAddedBeforeTheCleanUpKeepsTheFolder)
{
    write(QStringLiteral("Album/cover.jpg"));
    m_cleanup.add(at(QStringLiteral("Album")));
    // The same folder is queued once however often it is added.
    m_cleanup.add(at(QStringLiteral("Album"))); // waits once
    EXPECT_EQ(m_cleanup.pending().size(), 1);
    // The new file has an unlisted extension. Emptiness is judged when the clean-up runs, not when
    // the folder is added.
    write(QStringLiteral("Album/new song.mp3"));
    EXPECT_TRUE(m_cleanup.run(rules(2)).trashed.isEmpty());
    EXPECT_TRUE(trashed.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(at(QStringLiteral("Album/new song.mp3"))));
}

TEST_F(EmptyFolders, AFolderTheTrashRefusesStays)
{
    write(QStringLiteral("Album/cover.jpg"));
    // The folder is tried, the trash's message is reported, and its file stays.
    failTrash = true;
    m_cleanup.add(at(QStringLiteral("Album")));
    const EmptyFolderCleanup::Report report = m_cleanup.run(rules(2));
    EXPECT_EQ(trashed, QStringList{at(QStringLiteral("Album"))});
    EXPECT_EQ(report.failures, QStringList{QStringLiteral("no trash")});
    EXPECT_TRUE(QFileInfo::exists(at(QStringLiteral("Album/cover.jpg"))));
}

TEST(EmptyFolderBoundary, RootMountAndHomeAreNeverCleaned)
{
    EXPECT_TRUE(EmptyFolderCleanup::defaultBoundary(QStringLiteral("/")));
    EXPECT_TRUE(EmptyFolderCleanup::defaultBoundary(QDir::homePath()));
    // A relative path counts as a boundary, just as the root and home folders do.
    EXPECT_TRUE(EmptyFolderCleanup::defaultBoundary(QStringLiteral("relative/folder")));
    TempDir dir;
    EXPECT_FALSE(EmptyFolderCleanup::defaultBoundary(dir.path())) << "a folder inside a mount";
}

} // namespace
