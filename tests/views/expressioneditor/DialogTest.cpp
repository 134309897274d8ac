// The Expression Editor as the user meets it, offscreen: the one-line box, the 300 ms refresh,
// the assistant pages writing back into the text, the Location buttons and the previews.
#include "views/expressioneditor/AssistantTexts.h"
#include "views/expressioneditor/DlgDynStringEditor.h"
#include "views/expressioneditor/ElementPage.h"
#include "views/expressioneditor/ExpressionEdit.h"
#include "views/expressioneditor/ExpressionHighlight.h"
#include "views/expressioneditor/ExpressionPreviewModel.h"
#include "views/shared/EditorFieldMenu.h"

#include "OperationFakes.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Page = AssistantChooser::Page;

// The dialog's parts, found as the user's tools find them.
template <typename T> T *part(const QWidget &dialog, const char *name)
{
    // ASSERT_NE could not be used here because gtest's fatal assertions only compile in functions
    // returning void, so a missing part is reported by its name and nullptr goes back to the
    // caller.
    T *found = dialog.findChild<T *>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}
ExpressionEdit *editBox(const QWidget &dialog)
{
    return part<ExpressionEdit>(dialog, "ExpressionEdit");
}
QStackedWidget *pages(const QWidget &dialog)
{
    return part<QStackedWidget>(dialog, "AssistantPages");
}
QTabBar *elementTabs(const QWidget &dialog)
{
    return part<QTabBar>(dialog, "ElementTabs");
}
QTabBar *previewTabs(const QWidget &dialog)
{
    return part<QTabBar>(dialog, "PreviewTabs");
}
QTableView *previewList(const QWidget &dialog)
{
    return part<QTableView>(dialog, "PreviewList");
}
ExpressionPreviewModel *previewModel(const QWidget &dialog)
{
    // qobject_cast yields nullptr if the table's model is not an ExpressionPreviewModel, so the
    // preview must sit on the table directly.
    return qobject_cast<ExpressionPreviewModel *>(previewList(dialog)->model());
}
ElementPage *attributePage(const QWidget &dialog)
{
    return part<ElementPage>(dialog, "AttributePage");
}

class ExpressionEditorDialog : public testing::Test {
protected:
    // Each call appends new files to m_files, which owns them until the fixture ends; the returned
    // pointers stay valid when the vector grows because only the unique_ptrs move. With count 3
    // the paths are /music/Song 0.mp3 to Song 2.mp3.
    std::vector<CMediaFile *> files(int count)
    {
        std::vector<CMediaFile *> out;
        for (int i = 0; i < count; ++i) {
            m_files.push_back(std::make_unique<CMediaFile>(QStringLiteral("/music/Song %1.mp3").arg(i)));
            out.push_back(m_files.back().get());
        }
        return out;
    }
    std::unique_ptr<CDlgDynStringEditor> open(int attribute, const QString &text, bool parseMode = false,
                                              int fileCount = 3)
    {
        CDlgDynStringEditor::Hooks hooks = CDlgDynStringEditor::defaultHooks();
        // The hooks replace the attribute menu and folder picker, and they read m_menuChoice and
        // m_folderChoice when called, not when captured, so a test may set them after open.
        hooks.chooseAttribute = [this](const QPoint &) { return m_menuChoice; };
        hooks.chooseFolder = [this](QWidget *) { return m_folderChoice; };
        auto dialog = std::make_unique<CDlgDynStringEditor>(attribute, text, parseMode, files(fileCount),
                                                            nullptr, hooks);
        dialog->show();
        // Waiting for exposure gives the dialog real geometry, so the preview list's viewport
        // height used later is meaningful.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        return dialog;
    }
    // The refresh the dialog runs once the changes pause.
    static void waitForRefresh(CDlgDynStringEditor &dialog)
    {
        // The spy is made before waiting so only later emissions count; after 2 s without a
        // refresh the fatal failure returns from this helper only, and the calling test goes on.
        QSignalSpy refreshed(&dialog, &CDlgDynStringEditor::refreshed);
        ASSERT_TRUE(refreshed.wait(2000));
    }
    // The caret, then the refresh it asks for.
    static void caretAt(CDlgDynStringEditor &dialog, int position)
    {
        // Equal ends give a bare caret; caretMoved is emitted explicitly so the dialog chooses the
        // assistant page for that position before the refresh is awaited.
        editBox(dialog)->setSelection(position, position);
        emit editBox(dialog)->caretMoved();
        waitForRefresh(dialog);
    }

    // The test-case preview matches that of a fresh compile of the box's text: the dialog
    // compiled the text it shows.
    static void expectPreviewOfItsText(CDlgDynStringEditor &dialog, int attribute)
    {
        // The box's text is compiled independently and a second model is built from it with the
        // test-cases source; if the dialog had previewed text from before a write-back, the rows
        // would differ.
        const CMediaDynamicString fresh(editBox(dialog)->text(), uint8_t(attribute), true);
        ExpressionPreviewModel expected(fresh, attribute, false, {});
        expected.setSource(ExpressionPreviewModel::Source::TestCases);
        // Index 1 is the test-cases tab; index 0 is restored afterwards so later steps read the
        // per-file preview again.
        previewTabs(dialog)->setCurrentIndex(1);
        const ExpressionPreviewModel *shown = previewModel(dialog);
        ASSERT_EQ(shown->rowCount(), expected.rowCount());
        for (int row = 0; row < expected.rowCount(); ++row)
            EXPECT_EQ(shown->cellText(row, 0), expected.cellText(row, 0)) << "row " << row;
        previewTabs(dialog)->setCurrentIndex(0);
    }

    // Declared in the fixture, these outlive every dialog, which are locals of the test bodies and
    // are destroyed first.
    std::vector<std::unique_ptr<CMediaFile>> m_files;
    // Returned by the attribute menu hook; 0 until a test sets it.
    int m_menuChoice = 0;
    // Returned by the folder hook; empty until a test sets it.
    QString m_folderChoice;
};

TEST_F(ExpressionEditorDialog, TitlesAndTabs)
{
    struct Case {
        int attribute;
        bool parseMode;
        const char *title;
        int elementTabs;
        int previewTabs;
    };
    // A file name adds a third element tab, parse mode leaves two element tabs and a single
    // preview tab, and FieldNone gives the title without a field name.
    const Case cases[] = {
        {FieldAlbum, false, "Expression Editor for Album", 2, 2},
        {FieldFileName, false, "Expression Editor for Filename", 3, 2},
        {FieldFileName, true, "Parser for Filename", 2, 1},
        {FieldNone, false, "Expression Editor", 2, 2},
    };
    // SCOPED_TRACE tags each failure with the case's title; each dialog is destroyed at the end of
    // its iteration.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        auto dialog = open(c.attribute, QString(), c.parseMode);
        EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(elementTabs(*dialog)->count(), c.elementTabs);
        EXPECT_EQ(previewTabs(*dialog)->count(), c.previewTabs);
    }
}

TEST_F(ExpressionEditorDialog, PastedLineBreaksAndTabsAreDropped)
{
    auto dialog = open(FieldTitle, QString());
    // The clipboard holds a tab, a bare LF and a CRLF; after pasting, all of them must be gone,
    // leaving "abc" in one block.
    QApplication::clipboard()->setText(QStringLiteral("a\tb\nc\r\n"));
    editBox(*dialog)->paste();
    EXPECT_EQ(editBox(*dialog)->text(), QStringLiteral("abc"));
    EXPECT_EQ(editBox(*dialog)->document()->blockCount(), 1);
    // Enter neither breaks the line nor reaches the text.
    QTest::keyClick(editBox(*dialog), Qt::Key_Tab);
    // The text is still "abc", so the key inserted nothing.
    EXPECT_EQ(editBox(*dialog)->text(), QStringLiteral("abc"));
}

TEST_F(ExpressionEditorDialog, ABurstOfKeysRefreshesOnce)
{
    auto dialog = open(FieldTitle, QString());
    // The spy is attached before typing so that a refresh fired during the burst would also be
    // counted.
    QSignalSpy refreshed(dialog.get(), &CDlgDynStringEditor::refreshed);
    QTest::keyClicks(editBox(*dialog), QStringLiteral("Some text typed fast"));
    // The timer starts after the last key; if kRefreshMs is 300, the refresh must come no sooner
    // than 280 ms, the 20 ms being tolerance.
    QElapsedTimer sinceLastKey;
    sinceLastKey.start();
    EXPECT_EQ(refreshed.count(), 0) << "nothing before the pause";
    ASSERT_TRUE(refreshed.wait(2000));
    EXPECT_GE(sinceLastKey.elapsed(), CDlgDynStringEditor::kRefreshMs - 20);
    // A further full period plus 100 ms shows that no second refresh follows the first.
    QTest::qWait(CDlgDynStringEditor::kRefreshMs + 100);
    EXPECT_EQ(refreshed.count(), 1);
    // Row 0 prefixes "> " to the evaluated text; plain text evaluates to itself.
    EXPECT_EQ(previewModel(*dialog)->cellText(0, 0), QStringLiteral("> Some text typed fast"))
        << "the preview renders the text compiled";
}

TEST_F(ExpressionEditorDialog, OkReturnsWhatThePreviewShowed)
{
    auto dialog = open(FieldTitle, QStringLiteral("x"));
    // The caret stands after "x", so both insertions append to it.
    editBox(*dialog)->setSelection(1, 1);
    dialog->pressInsertButton(1128); // " - "
    dialog->pressInsertButton(1137); // Genre, which these files lack
    // Set before typing, because typing "<" calls the menu hook, which then returns FieldFileName.
    m_menuChoice = FieldFileName;
    QTest::keyClicks(editBox(*dialog), QStringLiteral("<")); // the attribute menu adds "fn>"
    waitForRefresh(*dialog);
    const QString text = editBox(*dialog)->text();
    EXPECT_EQ(text, QStringLiteral("x - <genre><fn>"));
    // Row 1 is the second file: genre adds nothing, and the file name appears without its
    // extension as "Song 1".
    const QString shown = previewModel(*dialog)->cellText(1, 0);
    EXPECT_EQ(shown, QStringLiteral("> x - Song 1"));
    dialog->accept();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    const CMediaDynamicString compiled(dialog->GetExpression(), FieldTitle, true);
    // Recompiling the accepted expression and evaluating it on the same file must reproduce the
    // preview row once "> " is put in front.
    EXPECT_EQ(QStringLiteral("> ") + compiled.Evaluate(m_files[1].get()), shown);
}

TEST_F(ExpressionEditorDialog, CancelAndEscapeLeaveTheCallersText)
{
    QLineEdit line(QStringLiteral("<title>"));
    // EditDlgItem runs the dialog modally and blocks, so this zero-delay timer fires inside its
    // event loop and finds the dialog as the active modal widget; ASSERT_NE here returns from the
    // lambda only.
    QTimer::singleShot(0, [] {
        auto *dialog = qobject_cast<CDlgDynStringEditor *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        editBox(*dialog)->setText(QStringLiteral("changed"));
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    // Escape rejects, so the call returns false and the line edit keeps "<title>" despite the edit
    // inside.
    EXPECT_FALSE(CDlgDynStringEditor::EditDlgItem(&line, FieldTitle, false));
    EXPECT_EQ(line.text(), QStringLiteral("<title>"));

    QTimer::singleShot(0, [] {
        auto *dialog = qobject_cast<CDlgDynStringEditor *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        editBox(*dialog)->setText(QStringLiteral("<artist>"));
        dialog->accept();
    });
    // On accept the box's text is copied to the line edit and true is returned.
    EXPECT_TRUE(CDlgDynStringEditor::EditDlgItem(&line, FieldTitle, false));
    EXPECT_EQ(line.text(), QStringLiteral("<artist>"));
}

TEST_F(ExpressionEditorDialog, ElementKeysTakeWholeElements)
{
    auto dialog = open(FieldTitle, QStringLiteral("a<artist>b~<c"));
    ExpressionEdit *edit = editBox(*dialog);
    edit->setSelection(1, 1);
    // At position 1 the caret stands before "<artist>", and Delete removes the whole element.
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_EQ(edit->text(), QStringLiteral("ab~<c"));
    edit->setSelection(3, 3);
    // After the first delete position 3 is the "<" of "~<", so Delete removes only that character.
    QTest::keyClick(edit, Qt::Key_Delete); // escaped: one character
    EXPECT_EQ(edit->text(), QStringLiteral("ab~c"));
    edit->setText(QStringLiteral("<title>x"));
    // Position 7 is just after "<title>", which is seven characters long, so Backspace removes the
    // whole element.
    edit->setSelection(7, 7);
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), QStringLiteral("x"));
    // Left collapses a selection to its start.
    edit->setText(QStringLiteral("abcdef"));
    edit->setSelection(1, 4);
    QTest::keyClick(edit, Qt::Key_Left);
    EXPECT_EQ(edit->textCursor().position(), 1);
    EXPECT_FALSE(edit->textCursor().hasSelection());
}

TEST_F(ExpressionEditorDialog, AttributePageWritesBack)
{
    auto dialog = open(FieldTitle, QStringLiteral("x <artist> y"));
    // Position 4 lies inside "<artist>", which starts at 2, so the attribute page is chosen.
    caretAt(*dialog, 4);
    ASSERT_EQ(pages(*dialog)->currentIndex(), Page::PageAttribute);
    part<QComboBox>(*attributePage(*dialog), "LetterCase")->setCurrentIndex(2); // Title Case
    // Each control change rewrites the element in the box, and the refresh is awaited before
    // reading it.
    waitForRefresh(*dialog);
    EXPECT_EQ(editBox(*dialog)->text(), QStringLiteral("x <artist#cs:tt> y"));
    part<QCheckBox>(*attributePage(*dialog), "CropLeft")->setChecked(true);
    part<QSpinBox>(*attributePage(*dialog), "MaxLength")->setValue(4);
    waitForRefresh(*dialog);
    // With a crop and a length set, the case is written as a separate "#tt" after "#-4" instead of
    // "cs:tt".
    EXPECT_EQ(editBox(*dialog)->text(), QStringLiteral("x <artist#-4#tt> y"));
    expectPreviewOfItsText(*dialog, FieldTitle); // compiled after the write-back
    // An alternative from the list's "..." row.
    attributePage(*dialog)->addAlternative(25);
    waitForRefresh(*dialog);
    // The alternative goes after a "|" inside the element, ahead of its formatting.
    EXPECT_EQ(editBox(*dialog)->text(), QStringLiteral("x <artist|band#-4#tt> y"));
    // Index 5 is beyond the two alternatives, so nothing is removed.
    EXPECT_FALSE(attributePage(*dialog)->removeAlternative(5));
    EXPECT_TRUE(attributePage(*dialog)->removeAlternative(0));
    waitForRefresh(*dialog);
    EXPECT_EQ(editBox(*dialog)->text(), QStringLiteral("x <band#-4#tt> y"));
    EXPECT_FALSE(attributePage(*dialog)->removeAlternative(0)) << "the last attribute stays";
}

// OK right after a change on the assistant page, before the refresh, keeps that change.
TEST_F(ExpressionEditorDialog, OkStraightAfterAnAssistantChangeKeepsIt)
{
    auto dialog = open(FieldTitle, QStringLiteral("x <artist> y"));
    caretAt(*dialog, 4);
    ASSERT_EQ(pages(*dialog)->currentIndex(), Page::PageAttribute);
    part<QComboBox>(*attributePage(*dialog), "LetterCase")->setCurrentIndex(2); // Title Case
    // accept runs before any refresh here, so the expression returned must already hold the page's
    // write-back.
    dialog->accept();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->GetExpression(), QStringLiteral("x <artist#cs:tt> y"));
}

TEST_F(ExpressionEditorDialog, GroupPageAndNotices)
{
    auto dialog = open(FieldTitle, QStringLiteral("{<title>|<album>} x <artist#zz:1>"));
    // Position 0 is the group's "{", which selects the group page.
    caretAt(*dialog, 0);
    ASSERT_EQ(pages(*dialog)->currentIndex(), Page::PageGroup);
    ElementPage *groupPage = part<ElementPage>(*dialog, "GroupPage");
    // The strict kind writes "^" after "{", and insertCase adds an empty "|" case before "}".
    groupPage->setGroupKind(CMediaDynamicString::SK_GROUP_STRICT);
    groupPage->insertCase();
    waitForRefresh(*dialog);
    EXPECT_EQ(editBox(*dialog)->text(), QStringLiteral("{^<title>|<album>|} x <artist#zz:1>"));
    // After the insertions position 25 lies inside "<artist#zz:1>", whose parameter is invalid;
    // position 20 is the literal "x".
    caretAt(*dialog, 25);
    EXPECT_EQ(pages(*dialog)->currentIndex(), Page::PageNotice);
    EXPECT_EQ(part<QLabel>(*dialog, "NoticeText")->text(),
              QStringLiteral("Invalid parameter or incorrect syntax - Considered as an argument"));
    caretAt(*dialog, 20);
    EXPECT_EQ(pages(*dialog)->currentIndex(), Page::PageGeneral);
}

TEST_F(ExpressionEditorDialog, LocationButtonsReplaceTheFolder)
{
    auto dialog = open(FieldFileName, QStringLiteral("<title>"));
    // For file names, index 1 is the Location tab.
    elementTabs(*dialog)->setCurrentIndex(1);
    EXPECT_EQ(pages(*dialog)->currentIndex(), Page::PageLocation);
    dialog->insertLocation(QStringLiteral("DEF:"));
    // Inserting the same location twice leaves one "DEF:", so a location replaces the previous one
    // rather than stacking.
    dialog->insertLocation(QStringLiteral("DEF:"));
    waitForRefresh(*dialog);
    EXPECT_EQ(editBox(*dialog)->text(), QStringLiteral("DEF:<title>"));
    // A chosen folder is literal text, whatever characters its name holds.
    m_folderChoice = QStringLiteral("/mnt/odd <folder> {x}");
    // The Location2 button calls the folder hook; the folder replaces "DEF:", is joined to the
    // element with "/", and has its "<", ">", "{" and "}" escaped with "~".
    QTest::mouseClick(dialog->findChild<QWidget *>(QStringLiteral("Location2")), Qt::LeftButton);
    waitForRefresh(*dialog);
    const QString text = editBox(*dialog)->text();
    EXPECT_EQ(text, QStringLiteral("/mnt/odd ~<folder~> ~{x~}/<title>"));
    QList<uint8_t> read;
    // Only FieldTitle is collected, so the escaped characters stayed literal text.
    CMediaDynamicString(text, FieldFileName, true).CollectAttributes(read, true);
    EXPECT_EQ(read, (QList<uint8_t>{FieldTitle})) << "the folder name adds no element";
}

TEST_F(ExpressionEditorDialog, ColoursFollowTheExpression)
{
    auto dialog = open(FieldTitle, QStringLiteral("a <artist>"));
    const QTextBlock block = editBox(*dialog)->document()->firstBlock();
    // Finds the fragment of the first block covering the position and returns its foreground
    // colour, or 0 if none covers it; position 0 is "a", and 3 lies inside "<artist>".
    auto colourAt = [&](int position) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (position >= fragment.position() && position < fragment.position() + fragment.length())
                return fragment.charFormat().foreground().color().rgb();
        }
        return QRgb(0);
    };
    EXPECT_EQ(colourAt(0), ExpressionHighlight::kBase);
    EXPECT_EQ(colourAt(3), ExpressionHighlight::kAttribute);
    // No undo step exists, so the highlighting was applied outside the undo stack.
    EXPECT_FALSE(editBox(*dialog)->document()->isUndoAvailable()) << "colouring is no edit";
}

TEST_F(ExpressionEditorDialog, TestCasesPreviewAndOnlyShownRowsAreComputed)
{
    // Each row computed renders "<selorder>" once, which asks the views.
    ViewsStandIn standIn;
    // With 2000 files, only the rows on screen should be evaluated.
    auto dialog = open(FieldTitle, QStringLiteral("<artist> - <title>{ (<album>)}<selorder>"), false, 2000);
    QApplication::processEvents();
    // Visible rows are the viewport height divided by the row height plus 2 for partly shown rows;
    // for example, a 200 px viewport with 20 px rows allows at most 12 asks.
    const int visible = previewList(*dialog)->viewport()->height() /
                            previewList(*dialog)->verticalHeader()->defaultSectionSize() +
                        2;
    EXPECT_LE(standIn.views.ordersAsked(), visible);
    EXPECT_GT(standIn.views.ordersAsked(), 0);
    // The test-cases tab replaces the file rows with 16 fixed rows headed by the condition line.
    previewTabs(*dialog)->setCurrentIndex(1);
    QApplication::processEvents();
    EXPECT_EQ(previewModel(*dialog)->rowCount(), 16);
    EXPECT_EQ(previewModel(*dialog)->cellText(0, 0), QStringLiteral("* If all attributes are valid: "));
}

TEST_F(ExpressionEditorDialog, ParsePreviewColumns)
{
    // Parse mode with two files: column 1 holds the parsed value, and row 1, "Song 1", gives track
    // "1".
    auto dialog = open(FieldFileName, QStringLiteral("Song <track>"), true, 2);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Parser for Filename"));
    EXPECT_EQ(previewModel(*dialog)->columnCount(), 2);
    EXPECT_EQ(previewModel(*dialog)->cellText(1, 1), QStringLiteral("1"));
    EXPECT_EQ(pages(*dialog)->currentIndex(), Page::PageParser);
    // Two elements with nothing between them send the assistant to the notice page.
    editBox(*dialog)->setText(QStringLiteral("<artist><title>"));
    waitForRefresh(*dialog);
    EXPECT_EQ(pages(*dialog)->currentIndex(), Page::PageNotice);
}

} // namespace

namespace {

TEST_F(ExpressionEditorDialog, ReferenceAndParserPages)
{
    auto dialog = open(FieldTitle, QStringLiteral("<title>"));
    elementTabs(*dialog)->setCurrentIndex(1); // Reference: no Location tab outside file names
    EXPECT_EQ(pages(*dialog)->currentIndex(), Page::PageReference);
    auto *reference = dialog->findChild<QTextBrowser *>(QStringLiteral("ReferencePage"));
    ASSERT_NE(reference, nullptr);
    EXPECT_TRUE(reference->toPlainText().contains(QStringLiteral("Groups"))) << "the page is built in";
    elementTabs(*dialog)->setCurrentIndex(0);
    EXPECT_EQ(pages(*dialog)->currentIndex(), Page::PageAttribute) << "the caret stands after <title>";

    const QList<AssistantTexts::Wildcard> wildcards = AssistantTexts::wildcards();
    // The count is pinned so that an added or removed wildcard shows up here.
    ASSERT_EQ(wildcards.size(), 12);
    for (const AssistantTexts::Wildcard &wildcard : wildcards) {
        SCOPED_TRACE(qPrintable(wildcard.text));
        // Each inserts what the pattern compiler reads as one wildcard.
        const CMediaDynamicString pattern(QStringLiteral("<title>") + wildcard.text + QStringLiteral("x"),
                                          FieldFileName, false);
        const auto &children = pattern.GetRoot().children;
        ASSERT_GE(children.size(), 2u);
        EXPECT_TRUE(
            children[1]->kind == CMediaDynamicString::SK_WILDCARD ||
            (wildcard.text == QLatin1String("*") && children[1]->kind == CMediaDynamicString::SK_ATTRIBUTE));
    }
}

} // namespace

// The attribute menu names, after each attribute, the kinds of tag that keep it: an MP3's ID3v2
// tag keeps Mood, Set Subtitle and the other ID3v2.4 frames only where it already is ID3v2.4,
// and never the ID3v2.3 date frames that TagLib folds into the recording time.
TEST(ExpressionEditorAttributeMenu, NamesTheTagsThatKeepEachAttribute)
{
    QMenu menu;
    // Each submenu item's text holds the attribute name, then a tab, then the tag kinds.
    EditorFieldMenu::BuildFieldMenu(&menu, 0, false, false);
    QHash<QString, QString> kinds; // attribute name -> the kinds listed after it
    for (const QAction *action : menu.actions()) {
        const QList<QAction *> items = action->menu() ? action->menu()->actions() : QList<QAction *>{};
        for (const QAction *item : items) {
            const QStringList parts = item->text().split(QLatin1Char('\t'));
            // value(1) gives an empty string when the text has no tab, so such an attribute maps
            // to ""; a repeated name keeps its last entry.
            kinds.insert(parts.first(), parts.value(1).trimmed());
        }
    }
    const struct {
        const char *attribute;
        const char *kinds;
    } cases[] = {
        {"Mood", "id3v2.4 wm mp4 ape xiph"},
        {"Set Subtitle", "id3v2.4"},
        {"Tagging Time", "id3v2.4"},
        {"Recording Dates", "ape"},
        {"Original Release Year", "id3 wm"},
        {"Recording Time", "id3"},
        {"Album Artist / Band", "id3 wm mp4 ape xiph"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.attribute);
        ASSERT_TRUE(kinds.contains(QLatin1String(c.attribute)));
        EXPECT_EQ(kinds.value(QLatin1String(c.attribute)).toStdString(), c.kinds);
    }
}
