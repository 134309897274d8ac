/*
 * Tests two dialog helpers. CDialogGetText is a prompt with an editable combo box. It opens
 * showing the given text, or the first choice when that text is empty, returns the edited text on
 * accept, and keeps the opening text on reject. CTabCtrlPages is a tab widget whose tabs may carry
 * a page widget, shown only while its tab is current.
 */
#include "uikit/DialogGetText.h"
#include "uikit/TabCtrlPages.h"

#include <QComboBox>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace MiscMFC;

TEST(DialogGetText, OpensWithTheTextOrTheFirstChoice)
{
    struct Case {
        const char *name;
        QString text;
        QStringList choices;
        QString typed; // null: left as opened
        bool ok;
        QString shownFirst;
        QString result;
    };
    const Case cases[] = {
        {"empty text shows the first choice", "", {"Lyrics", "Notes"}, {}, true, "Lyrics", "Lyrics"},
        {"given text wins", "Mine", {"Lyrics"}, {}, true, "Mine", "Mine"},
        {"no choices", "", {}, {}, true, "", ""},
        {"typed text on OK", "Mine", {"Lyrics"}, "Typed", true, "Mine", "Typed"},
        {"cancel keeps the text", "Mine", {"Lyrics"}, "Typed", false, "Mine", "Mine"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CDialogGetText prompt;
        prompt.setTitle("Picture description");
        prompt.setText(c.text);
        prompt.setChoices(c.choices);
        prompt.open();
        auto *combo = prompt.findChild<QComboBox *>("c1227");
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(prompt.windowTitle(), "Picture description");
        EXPECT_EQ(combo->count(), c.choices.size());
        EXPECT_EQ(combo->currentText(), c.shownFirst);
        // Cases with a null typed string leave the combo as it opened.
        if (!c.typed.isNull())
            combo->setEditText(c.typed);
        if (c.ok)
            prompt.accept();
        else
            prompt.reject();
        // On reject the text stays as set before opening, whatever was typed.
        EXPECT_EQ(prompt.text(), c.result);
    }
}

TEST(TabCtrlPages, ShowsThePageOfTheSelectedTab)
{
    CTabCtrlPages tabs;
    auto *general = new QLabel("general");
    auto *encoder = new QLabel("encoder");
    EXPECT_EQ(tabs.AddPage("General", general), general);
    tabs.AddPage("Encoder", encoder);
    // A tab with no page returns nullptr but still adds a tab, since index 2 is selected below.
    EXPECT_EQ(tabs.AddPage("About", nullptr), nullptr);
    tabs.show();

    EXPECT_EQ(tabs.ShowPage(1), encoder);
    EXPECT_TRUE(encoder->isVisible());
    EXPECT_EQ(tabs.ShowPage(2), nullptr); // a tab without a page hides the old one
    EXPECT_FALSE(encoder->isVisible());
    // An index past the last tab returns nullptr and leaves tab 2 current.
    EXPECT_EQ(tabs.ShowPage(7), nullptr);
    EXPECT_EQ(tabs.currentIndex(), 2);

    EXPECT_EQ(tabs.ShowPage(0), general);
    EXPECT_TRUE(general->isVisible());
    EXPECT_EQ(tabs.currentIndex(), 0);
    // Changing the index directly, not through ShowPage, swaps the visible page too.
    tabs.setCurrentIndex(1); // the user's click on a tab
    EXPECT_TRUE(encoder->isVisible());
    EXPECT_FALSE(general->isVisible());
}
