/*
 * Tests the find-and-replace dialog in its two constructions. Built with only a settings string,
 * it acts as a preset editor whose Save button writes find and replace pairs, attributes and the
 * match-case flag back into that string. Built with a cell's text and attribute, it runs in
 * command mode with a Replace All button and comes prefilled. The dialog's widgets have no names,
 * so the tests find buttons by caption and line edits by their order.
 */
#include "presets/ui/DlgFindReplace.h"
#include "fields/Fields.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

// Linear search by visible caption; returns null when no button has this text.
QPushButton *button(QDialog &dialog, const QString &text)
{
    for (QPushButton *b : dialog.findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

TEST(DlgFindReplace, PresetModeSavesTheTextOnly)
{
    QString text = QStringLiteral("with:x\r\n");
    CDlgFindReplace dialog(&text);
    ASSERT_TRUE(button(dialog, QStringLiteral("Save")));
    auto *table = dialog.findChild<QTableWidget *>();
    ASSERT_TRUE(table);
    ASSERT_TRUE(button(dialog, QStringLiteral("More?")));
    const QList<QLineEdit *> edits = dialog.findChildren<QLineEdit *>();
    // Order of creation: the first edit is find and the second is replace.
    ASSERT_EQ(edits.size(), 2);
    edits[0]->setText(QStringLiteral("Tagged"));
    edits[1]->setText(QStringLiteral("Found"));
    // "More?" moves the current pair into the table as a new row.
    button(dialog, QStringLiteral("More?"))->click();
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("Tagged"));
    // A row added straight into the table is saved as well: each column's rows are joined with a
    // trailing "\n", giving "Tagged\nTitle\n".
    table->insertRow(1);
    table->setItem(1, 0, new QTableWidgetItem(QStringLiteral("Title")));
    table->setItem(1, 1, new QTableWidgetItem(QStringLiteral("Name")));

    auto *list = dialog.findChild<QListWidget *>();
    // With the attribute list empty, Save is disabled; "Filename" adds one attribute and enables
    // it again.
    button(dialog, QStringLiteral("Clear All"))->click();
    EXPECT_EQ(list->count(), 0);
    EXPECT_FALSE(button(dialog, QStringLiteral("Save"))->isEnabled());
    button(dialog, QStringLiteral("Filename"))->click();
    EXPECT_TRUE(button(dialog, QStringLiteral("Save"))->isEnabled());
    // The first checkbox is the one stored as m_matchCase, which the last check expects to be 1.
    dialog.findChildren<QCheckBox *>()[0]->setChecked(true);
    dialog.accept();

    FindReplaceSettings settings;
    settings.Exchange(text, false);
    EXPECT_EQ(settings.m_find, QStringLiteral("Tagged\nTitle\n"));
    EXPECT_EQ(settings.m_replace, QStringLiteral("Found\nName\n"));
    EXPECT_EQ(settings.m_attributes, std::vector<uint8_t>{FieldFileName});
    EXPECT_EQ(settings.m_matchCase, 1);
}

TEST(DlgFindReplace, CommandModeTakesTheCellsTextAndAttribute)
{
    QString text = QStringLiteral("with:old\r\n");
    // The cell's text "part" fills find, while replace comes from the "with:" line of the settings
    // string ("old").
    CDlgFindReplace dialog(&text, QStringLiteral("part"), QString(), FieldComment);
    ASSERT_TRUE(button(dialog, QStringLiteral("Replace All")));
    const QList<QLineEdit *> edits = dialog.findChildren<QLineEdit *>();
    ASSERT_EQ(edits.size(), 2);
    EXPECT_EQ(edits[0]->text(), QStringLiteral("part"));
    EXPECT_EQ(edits[1]->text(), QStringLiteral("old"));
    auto *list = dialog.findChild<QListWidget *>();
    ASSERT_EQ(list->count(), 1);
    // The list item carries the attribute number in Qt::UserRole.
    EXPECT_EQ(list->item(0)->data(Qt::UserRole).toInt(), int(FieldComment));
}

} // namespace
