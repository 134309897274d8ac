// The Export List dialog over real files: its starting columns, the preview limit, style and
// grouping controls, and the export with a failing first choice of file.
#include "OperationFakes.h"
#include "TempDir.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "settings/VarMap.h"
#include "views/filelist/DlgExportList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

namespace {

// Builds each test over two copied audio files and three stored settings. The settings are saved
// in SetUp and restored in TearDown, so the tests do not change each other's starting values.
class ExportListDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 2; ++i) {
            CMediaFile *file = openRead(dir.copyFixture("tone.mp3", QStringLiteral("f%1.mp3").arg(i)));
            // The second title holds markup characters, so the tests can check that tables escape
            // values.
            file->SetField(FieldTitle, i ? QStringLiteral("<b>&") : QStringLiteral("Plain"));
            files.push_back(file);
        }
        settings = Settings::GetSettings();
        ASSERT_TRUE(settings);
        // Saves settings 50002–50004 before changing them. In these tests, 50004 is read back as
        // the style name and 50003 as the group expression.
        for (uint32_t id : {50002u, 50003u, 50004u})
            saved.push_back(*settings->GetStringById(id));
        *settings->GetStringById(50004) = QStringLiteral("Simple");
        *settings->GetStringById(50003) = QString();
    }
    void TearDown() override
    {
        for (size_t i = 0; i < saved.size(); ++i)
            *settings->GetStringById(uint32_t(50002 + i)) = saved[i];
        for (CMediaFile *file : files)
            forget(file);
    }
    // Gives `count` rows that cycle over the two files by row modulo 2: row 5 is files[1], titled
    // "<b>&".
    ExportTable::Rows rows(int count)
    {
        return {count, [this](int row) { return files[size_t(row) % files.size()]; }};
    }
    // Finds a control by its object name. A missing one fails the test by name but still returns
    // nullptr, so callers that dereference it will crash.
    template <typename T> static T *child(const CDlgExportList &dialog, const char *name)
    {
        T *found = dialog.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    Upstairs up;
    TempDir dir;
    std::vector<CMediaFile *> files;
    Settings::RootPtr settings;
    std::vector<QString> saved;
};

TEST_F(ExportListDialog, StartsWithTheDefaultColumnsAndPreviews99Files)
{
    // 250 rows is more than the preview limit, so the preview and the full export differ.
    CDlgExportList dialog(rows(250), settings);
    QStringList labels;
    for (int i = 0; i < child<QListWidget>(dialog, "Columns")->count(); ++i)
        labels << child<QListWidget>(dialog, "Columns")->item(i)->text();
    EXPECT_EQ(labels, QStringList({"Path", "Year", "Album", "Title", "Track Number", "Track Artist"}));
    EXPECT_TRUE(child<QRadioButton>(dialog, "ExportHtml")->isChecked());
    // The preview is a rich-text table of the heading and 99 files, the value escaped.
    const QString html = dialog.BuildTable(true);
    // One heading row plus 99 file rows.
    EXPECT_EQ(html.count(QStringLiteral("<tr ")), 100);
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;b&gt;&amp;")));
    EXPECT_FALSE(html.contains(QStringLiteral("<b>")));
    // The preview's table is made aside and shown when made.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return child<QTextBrowser>(dialog, "Preview")->toPlainText().contains(QStringLiteral("<b>&")); }))
        << qPrintable(child<QTextBrowser>(dialog, "Preview")->toPlainText());
    // The full table has every row: 250 files plus the heading.
    EXPECT_EQ(dialog.BuildTable(false).count(QStringLiteral("<tr ")), 251);

    // An attribute chosen twice is one column.
    const int before = child<QListWidget>(dialog, "Columns")->count();
    dialog.AddAttributeColumn(FieldGenre);
    dialog.AddAttributeColumn(FieldGenre);
    dialog.AddAttributeColumn(FieldTitle);
    // Genre is added once, and Title is already listed, so three calls add one column.
    EXPECT_EQ(child<QListWidget>(dialog, "Columns")->count(), before + 1);
}

TEST_F(ExportListDialog, StyleAndGroupingFollowTheControls)
{
    CDlgExportList dialog(rows(4), settings);
    QRadioButton *text = nullptr;
    // The text option has no object name, so it is found by its label.
    for (QRadioButton *button : dialog.findChildren<QRadioButton *>())
        if (button->text() == QStringLiteral("Export to text"))
            text = button;
    ASSERT_TRUE(text);
    text->setChecked(true);
    EXPECT_TRUE(dialog.options().styleName.isEmpty());
    EXPECT_EQ(*settings->GetStringById(50004), QString());
    // Choosing a style switches to HTML.
    child<QComboBox>(dialog, "Styles")->setCurrentIndex(2);
    // In Qt, activated is emitted only by user interaction, not by setCurrentIndex, so the test
    // emits it itself.
    emit child<QComboBox>(dialog, "Styles")->activated(2);
    EXPECT_TRUE(child<QRadioButton>(dialog, "ExportHtml")->isChecked());
    EXPECT_EQ(dialog.options().styleName, QStringLiteral("Grayscale"));
    EXPECT_EQ(*settings->GetStringById(50004), QStringLiteral("Grayscale"));

    // Grouping on takes the stored group expression when the box is empty.
    *settings->GetStringById(50003) = QStringLiteral("<title>");
    child<QCheckBox>(dialog, "Group")->setChecked(true);
    EXPECT_EQ(dialog.options().groupExpression, QStringLiteral("<title>"));
    EXPECT_TRUE(child<QComboBox>(dialog, "GroupExpression")->isEnabled());
    // The group heading spans all six default columns and escapes the group value.
    EXPECT_TRUE(dialog.BuildTable(true).contains(QStringLiteral("colspan=6>&lt;b&gt;&amp;</td>")));
    child<QCheckBox>(dialog, "Group")->setChecked(false);
    EXPECT_TRUE(dialog.options().groupExpression.isEmpty());
    EXPECT_FALSE(child<QComboBox>(dialog, "GroupExpression")->isEnabled());
}

TEST_F(ExportListDialog, ExportAsksAgainAfterAFailedWrite)
{
    QStringList choices = {dir.path(QStringLiteral("missing/list.html")),
                           dir.path(QStringLiteral("list.html"))};
    QStringList errors;
    CDlgExportList::Hooks hooks = CDlgExportList::defaultHooks();
    // Hands out the failing path in a missing folder first, then a writable one. After that it
    // returns an empty string, which cancels.
    hooks.chooseFile = [&choices](bool html) {
        EXPECT_TRUE(html);
        return choices.isEmpty() ? QString() : choices.takeFirst();
    };
    hooks.error = [&errors](const QString &text) { errors << text; };
    CDlgExportList dialog(rows(250), settings, nullptr, hooks);
    EXPECT_TRUE(dialog.Export());
    // The failed first write is reported once through the error hook, and the dialog then asks for
    // a file again.
    EXPECT_EQ(errors, QStringList({"Could not write to file"}));
    const QString written = QString::fromUtf8(dir.read(QStringLiteral("list.html")));
    EXPECT_EQ(written.count(QStringLiteral("<tr ")), 251);
    EXPECT_TRUE(written.startsWith(QStringLiteral("<html>")));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    // Cancelling the file choice keeps the dialog open and writes nothing.
    hooks.chooseFile = [](bool) { return QString(); };
    CDlgExportList again(rows(3), settings, nullptr, hooks);
    EXPECT_FALSE(again.Export());
}

TEST_F(ExportListDialog, PresetsCarryTheExportSettings)
{
    // A reference to the shared defaults. The fake is set before the dialog is built and the
    // original is restored right after, so the dialog keeps the fake it was built with.
    CDlgExportList::Hooks &defaults = CDlgExportList::defaultHooks();
    const auto kept = defaults.toolPresetsMenu;
    defaults.toolPresetsMenu = [](const Presets::PPtr &temporary, QWidget *) {
        // What was handed over holds the dialog's settings; a loaded preset replaces them.
        EXPECT_TRUE(temporary->m_expression.contains(QStringLiteral("style:Simple")));
        // A loaded preset is stood in by key:value lines separated by \r\n. The button click
        // should apply the style, one label and one expression from them.
        temporary->m_expression =
            QStringLiteral("style:Black\r\ncolumns:1\r\nlabel1:Name\r\nexpr1:<title>\r\n");
        return true;
    };
    CDlgExportList dialog(rows(3), settings);
    defaults.toolPresetsMenu = kept;
    for (QPushButton *button : dialog.findChildren<QPushButton *>())
        if (button->text() == QStringLiteral("Presets »"))
            button->click();
    EXPECT_EQ(dialog.options().styleName, QStringLiteral("Black"));
    EXPECT_EQ(dialog.options().labels, QStringList({"Name"}));
    EXPECT_EQ(dialog.options().expressions, QStringList({"<title>"}));
}

} // namespace
