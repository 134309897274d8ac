// The tag editor's commands on one attribute over copies of fixtures: the menu as the selection
// shows it, the clipboard one value or one line per file, drops onto and between the rows, and
// the frequent values.
#include "../EditorTestSupport.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "media/MediaServices.h"
#include "views/editor/EditorClipboard.h"
#include "views/editor/FieldValues.h"
#include "views/editor/ViewEdit.h"

#include <QDeadlineTimer>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// An editor of its own over a fresh settings map. It is shown and waited for until its window is
// exposed, so the drag and drop tests below send their events to a visible window.
class EditorAttributeCommands : public testing::Test {
protected:
    EditorAttributeCommands()
        : m_root(new Settings::CVarMap)
    {
        // Clears the media actions service before the editor is built, so the editor never reaches
        // an actions object that an earlier test set.
        MediaServices::setActions(nullptr);
        m_editor = std::make_unique<CViewEdit>(m_root);
        m_editor->resize(420, 330);
        m_editor->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_editor.get()));
    }

    // Files with these titles, all selected.
    void selectFiles(const QStringList &titles)
    {
        // File i is named f<i>.mp3, with artist "Artist <i>" and year "19" followed by 70 + i. For
        // example, the third file (i = 2) gets "Artist 2" and "1972". The pasted expressions and
        // the drop cases below rely on these values.
        for (qsizetype i = 0; i < titles.size(); ++i) {
            CMediaFile *file = m_files.add(QStringLiteral("f%1.mp3").arg(i));
            // ASSERT_NE inside a void helper returns only from the helper, so the test body goes
            // on after a failed add.
            ASSERT_NE(file, nullptr);
            file->SetField(FieldTitle, titles[i]);
            file->SetField(FieldArtist, QStringLiteral("Artist %1").arg(i));
            file->SetField(FieldYear, QStringLiteral("19%1").arg(70 + i));
            m_editor->AddToSelection(file);
        }
        // Rows are recomputed once, after every file is selected, so the menus and drags that
        // follow see the whole selection.
        m_editor->RecomputeRows(true);
    }
    // One value per file, in the order the files were added, which here is also the selection
    // order.
    QStringList values(int attribute) const
    {
        QStringList out;
        for (const CMediaFile *file : m_files.files)
            out << file->GetField(attribute);
        return out;
    }
    // An empty string leaves the clipboard without text, which is how the tests make Paste
    // unavailable.
    static void setClipboard(const QString &text) { QGuiApplication::clipboard()->setText(text); }

    Settings::RootPtr m_root;
    EditorFiles m_files;
    std::unique_ptr<CViewEdit> m_editor;
};

// Two titles are "A" and one is empty. The menu is built from the same input the editor gives for
// the Title row; items 4, 5 and 7 are Cut, Copy and Paste.
TEST_F(EditorAttributeCommands, CopyAndCutShowTheSharedValue)
{
    selectFiles({QStringLiteral("A"), QStringLiteral("A"), QString()});
    setClipboard(QString());
    const QList<FieldCommandMenu::Item> items =
        FieldCommandMenu::build(m_editor->fieldMenuInput(FieldTitle, std::nullopt));
    EXPECT_EQ(items[4].text, QStringLiteral("Cut: \"A\""));
    EXPECT_EQ(items[5].text, QStringLiteral("Copy: \"A\""));
    EXPECT_FALSE(items[7].enabled) << "Paste without clipboard text";

    // Without a text, Copy takes the row's shown value. With a text (the value that was clicked),
    // that text is copied instead.
    m_editor->OnFieldCommand(FieldCommandMenu::CmdCopy, FieldTitle);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("A"));
    m_editor->OnFieldCommand(FieldCommandMenu::CmdCopy, FieldTitle, QStringLiteral("clicked"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("clicked"));
    // Cut copies the shown value first and then empties the title of every selected file,
    // including the one that was already empty.
    m_editor->OnFieldCommand(FieldCommandMenu::CmdCut, FieldTitle);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("A"));
    EXPECT_EQ(values(FieldTitle), (QStringList{"", "", ""}));
    // Ids outside the command set do nothing.
    m_editor->OnFieldCommand(32896, FieldTitle, QStringLiteral("x"));
    // Neither of these ids copies anything: the clipboard still holds the "A" from the Cut above.
    m_editor->OnFieldCommand(32936, FieldTitle, QStringLiteral("x"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("A"));
}

TEST_F(EditorAttributeCommands, CopyMultipleLinesThenPasteRoundTrips)
{
    selectFiles({QStringLiteral("A"), QStringLiteral("B"), QString()});
    // One line per file, each ending in a newline. The empty third title therefore gives the
    // trailing "\n\n".
    ASSERT_TRUE(m_editor->CopyFieldToClipboard(FieldTitle, true));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("A\nB\n\n"));
    for (CMediaFile *file : m_files.files)
        file->SetField(FieldTitle, QStringLiteral("other"));
    // After every title was overwritten, Paste puts each line back on its own file in selection
    // order, so the copy and the paste round-trip.
    m_editor->OnFieldCommand(FieldCommandMenu::CmdPaste, FieldTitle);
    EXPECT_EQ(values(FieldTitle), (QStringList{"A", "B", ""}));
}

TEST_F(EditorAttributeCommands, PastedLinesGoOnePerFile)
{
    selectFiles({"1", "2", "3", "4", "5"});
    setClipboard(QStringLiteral("x\ny\nz"));
    // Three lines over five files: line i goes to file i, and files 3 and 4 get the empty string.
    m_editor->PasteLines(FieldTitle);
    EXPECT_EQ(values(FieldTitle), (QStringList{"x", "y", "z", "", ""}))
        << "files beyond the lines are emptied";

    // The file name: files beyond the lines keep their names.
    setClipboard(QStringLiteral("first\r\nsecond\r\n"));
    // On the file name row, the CRLF breaks split the text into two names, and the trailing break
    // adds no third. So only f0 and f1 are renamed, and f2 to f4 are kept rather than emptied.
    m_editor->PasteLines(FieldFileName);
    EXPECT_TRUE(m_files.dir.exists(QStringLiteral("first.mp3")));
    EXPECT_TRUE(m_files.dir.exists(QStringLiteral("second.mp3")));
    for (const char *kept : {"f2.mp3", "f3.mp3", "f4.mp3"})
        EXPECT_TRUE(m_files.dir.exists(QString::fromLatin1(kept))) << kept;

    // One line is an expression each file evaluates for itself.
    setClipboard(QStringLiteral("<artist> live"));
    // A single line is evaluated per file. File 1 fills in its own artist, giving "Artist 1 live",
    // and file 4 gives "Artist 4 live".
    m_editor->PasteLines(FieldTitle);
    EXPECT_EQ(values(FieldTitle)[1], QStringLiteral("Artist 1 live"));
    EXPECT_EQ(values(FieldTitle)[4], QStringLiteral("Artist 4 live"));

    // Without clipboard text nothing changes.
    setClipboard(QString());
    // Paste with no clipboard text leaves the titles that the expression paste wrote.
    m_editor->OnFieldCommand(FieldCommandMenu::CmdPaste, FieldTitle);
    EXPECT_EQ(values(FieldTitle)[0], QStringLiteral("Artist 0 live"));
}

// The web lookup's suggestions: the values over the editor's selection.
TEST_F(EditorAttributeCommands, FrequentValuesComeMostCommonFirst)
{
    // "a" and "c" occur twice, while "b" and "d" occur once each. With a limit of 3, "a" comes
    // before "c" because it appears first in the selection, and "b" beats "d" for the same reason.
    // The empty title is not among the values.
    selectFiles({"b", "a", "c", "a", "", "c", "d"});
    const std::vector<CMediaFile *> selected = m_editor->selection().files();
    EXPECT_EQ(FieldValues::frequentValues(selected, FieldTitle, 3), (QStringList{"a", "c", "b"}))
        << "equal counts keep the selection's order";
    // Every file's comment is emptied, so the comment row has nothing to offer.
    for (CMediaFile *file : m_files.files)
        file->SetField(FieldComment, QString());
    EXPECT_TRUE(FieldValues::frequentValues(selected, FieldComment, 3).isEmpty()) << "only empty values";
}

// Adds a helper that runs a whole drag and drop onto one row of the editor.
class EditorDrops : public EditorAttributeCommands {
protected:
    // Sends a drag over `row` and drops it there; true when the drop was taken.
    bool dropOn(int row, QMimeData *data, Qt::KeyboardModifiers keys)
    {
        // The tests pass a field id as the row, so the target is the row of that field. The drag
        // aims at the centre of its rectangle.
        const QPointF at = m_editor->rows().row(row).rect.center();
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
        // Enter, move and drop are sent in the order a real drag sends them. The move's acceptance
        // decides whether a drop is sent at all, so a refused row never sees a drop event.
        QDragEnterEvent enter(at.toPoint(), actions, data, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(m_editor.get(), &enter);
        QDragMoveEvent move(at.toPoint(), actions, data, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(m_editor.get(), &move);
        if (!move.isAccepted())
            return false;
        // The drop takes the floating-point position. All three events share the same data,
        // actions and keys.
        QDropEvent drop(at, actions, data, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(m_editor.get(), &drop);
        return drop.isAccepted();
    }
};

TEST_F(EditorDrops, RowsDroppedOnRowsFollowTheKeys)
{
    struct Case {
        const char *name;
        int source;
        Qt::KeyboardModifiers keys;
        bool taken;
        QStringList titles;
        QStringList artists;
    };
    // Every case drops a row onto the Title row. With no keys or with Shift, the two rows swap
    // values. Ctrl moves, emptying the source row. Alt copies, keeping the source. Year onto
    // Title, and Title onto itself with Ctrl, are refused and change nothing.
    const Case cases[] = {
        {"Artist on Title switches",
         FieldArtist,
         Qt::NoModifier,
         true,
         {"Artist 0", "Artist 1"},
         {"T0", "T1"}},
        {"Shift switches too", FieldArtist, Qt::ShiftModifier, true, {"Artist 0", "Artist 1"}, {"T0", "T1"}},
        {"Ctrl moves", FieldArtist, Qt::ControlModifier, true, {"Artist 0", "Artist 1"}, {"", ""}},
        {"Alt copies",
         FieldArtist,
         Qt::AltModifier,
         true,
         {"Artist 0", "Artist 1"},
         {"Artist 0", "Artist 1"}},
        {"Year on Title is refused",
         FieldYear,
         Qt::NoModifier,
         false,
         {"T0", "T1"},
         {"Artist 0", "Artist 1"}},
        {"Title on itself with Ctrl is refused",
         FieldTitle,
         Qt::ControlModifier,
         false,
         {"T0", "T1"},
         {"Artist 0", "Artist 1"}},
    };
    selectFiles({"T0", "T1"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Titles and artists are written back before each case, so every case starts from T<i> and
        // Artist <i> whatever the case before it did.
        for (int i = 0; i < 2; ++i) {
            m_files.files[size_t(i)]->SetField(FieldTitle, QStringLiteral("T%1").arg(i));
            m_files.files[size_t(i)]->SetField(FieldArtist, QStringLiteral("Artist %1").arg(i));
        }
        m_editor->RecomputeRows(true);
        // The test owns the data rowDragData returns; the unique_ptr frees it at the end of each
        // case.
        std::unique_ptr<QMimeData> data(m_editor->rowDragData(c.source));
        EXPECT_EQ(dropOn(FieldTitle, data.get(), c.keys), c.taken);
        EXPECT_EQ(values(FieldTitle), c.titles);
        EXPECT_EQ(values(FieldArtist), c.artists);
    }
}

TEST_F(EditorDrops, ATextFromElsewhereLosesItsLineBreaks)
{
    selectFiles({"T0", "T1"});
    QMimeData data;
    // The CRLF is removed without a space in its place, so "New\r\nTitle" becomes "NewTitle" on
    // every selected file.
    data.setText(QStringLiteral("New\r\nTitle"));
    EXPECT_TRUE(dropOn(FieldAlbum, &data, Qt::NoModifier));
    EXPECT_EQ(values(FieldAlbum), (QStringList{"NewTitle", "NewTitle"}));
    // The same text marked as a row of another pane is a text from elsewhere.
    QMimeData foreign;
    foreign.setText(QStringLiteral("Foreign"));
    // Even with the editor's row format set, this drop writes its text to the Comment row of every
    // file, as a plain text drop does.
    foreign.setData(QStringLiteral("application/x-plintor-editor-row"), "1:deadbeef:3");
    EXPECT_TRUE(dropOn(FieldComment, &foreign, Qt::NoModifier));
    EXPECT_EQ(values(FieldComment), (QStringList{"Foreign", "Foreign"}));
    // Not on the Track row.
    EXPECT_FALSE(dropOn(FieldTrack, &data, Qt::AltModifier));
}

TEST_F(EditorAttributeCommands, PastePictureHandsThePictureOn)
{
    selectFiles({"T0"});
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QGuiApplication::clipboard()->setImage(image);
    // canPastePicture stays false while no importPicture hook is set. Setting the hook stands for
    // the info pane taking pictures.
    EXPECT_FALSE(m_editor->canPastePicture()) << "until the info pane takes pictures";
    QByteArray received;
    m_editor->hooks().importPicture = [&](const QByteArray &png) { received = png; };
    // The PNG reaches the hook later. The test pumps events in 10 ms slices, for at most 10
    // seconds, until the hook has been called.
    m_editor->PastePicture();
    // The program's own picture is made a PNG on a worker.
    QDeadlineTimer made(10000);
    while (received.isEmpty() && !made.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Decoding the bytes as a PNG gives the same 4 by 3 red image, so the picture came through
    // unchanged.
    const QImage back = QImage::fromData(received, "PNG");
    EXPECT_EQ(back.size(), QSize(4, 3));
    EXPECT_EQ(back.pixelColor(1, 1), QColor(Qt::red));
    received.clear();
    // With only text on the clipboard, PastePicture hands nothing on, so received stays empty.
    setClipboard(QStringLiteral("no picture"));
    m_editor->PastePicture();
    EXPECT_TRUE(received.isEmpty());
}

TEST_F(EditorAttributeCommands, ParseAndTheExpressionEditorGoThroughTheirPrompt)
{
    selectFiles({"Nina Vale - Blue", "Otto Brand - Red"});
    int mode = -1;
    QString offered;
    // The hook stands for the prompt. It records the mode and the offered text, then returns true
    // with a replacement: "<artist> - <album>" in mode 1 and "<artist>!" otherwise.
    m_editor->hooks().expressionEditor = [&](int attribute, QString &text, int m) {
        EXPECT_EQ(attribute, FieldTitle);
        mode = m;
        offered = text;
        text = m == 1 ? QStringLiteral("<artist> - <album>") : QStringLiteral("<artist>!");
        return true;
    };
    // Parse opens the prompt in mode 1 and reads each title with the pattern returned. The part of
    // each title before " - " becomes the artist, and the part after it becomes the album.
    m_editor->OnFieldCommand(FieldCommandMenu::CmdParse, FieldTitle);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(offered, QStringLiteral("<artist>- {{?#}<track>-}<title>")) << "the pattern offered first";
    EXPECT_EQ(values(FieldArtist), (QStringList{"Nina Vale", "Otto Brand"}));
    EXPECT_EQ(values(FieldAlbum), (QStringList{"Blue", "Red"}));
    EXPECT_EQ(m_root->GetById<QStringList>(9001)->first(), QStringLiteral("<artist> - <album>"));

    // The expression editor opens in mode 0. The returned expression is evaluated per file and
    // written to the title, so each file's title becomes its new artist followed by "!".
    m_editor->OnFieldCommand(FieldCommandMenu::CmdExpressionEditor, FieldTitle);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(values(FieldTitle), (QStringList{"Nina Vale!", "Otto Brand!"}));
    EXPECT_EQ(m_root->GetById<QStringList>(9002)->first(), QStringLiteral("<artist>!"));
}

} // namespace
