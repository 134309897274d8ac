#include "uikit/DialogGetText.h"
#include "uikit/RepositionDlgItems.h"
#include "uikit/TabCtrlPages.h"

#include <QComboBox>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace MiscMFC;

TEST(RepositionDlgItems, RectFollowsItsFlags)
{
    const QRect r(10, 20, 100, 30);
    struct Case {
        const char *name;
        RepositionRow row;
        QRect expected;
    };
    const Case cases[] = {
        {"fixed", {1}, r},
        {"move right", {1, false, true}, QRect(40, 20, 100, 30)},
        {"move down", {1, true}, QRect(10, 35, 100, 30)},
        {"grow right", {1, false, false, false, true}, QRect(10, 20, 130, 30)},
        {"grow down", {1, false, false, true}, QRect(10, 20, 100, 45)},
        {"bottom-right corner", {1, true, true}, QRect(40, 35, 100, 30)},
        {"wider and higher", {1, false, false, true, true}, QRect(10, 20, 130, 45)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RepositionRect(r, c.row, 30, 15), c.expected);
    }
}

TEST(RepositionDlgItems, MovesControlsBySizeChanges)
{
    QWidget dialog;
    dialog.resize(400, 300);
    const std::pair<int, QRect> controls[] = {
        {1001, QRect(10, 10, 100, 20)}, {1002, QRect(10, 40, 100, 20)}, {1, QRect(300, 260, 80, 24)}};
    for (const auto &[id, rect] : controls) {
        auto *control = new QLabel(&dialog);
        control->setObjectName(ControlName(id));
        control->setGeometry(rect);
    }
    const RepositionRow table[] = {
        {1001, false, true},               // moves with the right edge
        {1002, false, false, false, true}, // grows wider
        {1, true, true},                   // OK with the bottom-right corner
        {0},
        {1001, true, true, true, true}, // past the end: never read
    };
    auto at = [&](int id) { return dialog.findChild<QWidget *>(ControlName(id))->geometry(); };

    RepositionSize size;
    RepositionDlgItems(&dialog, table, 900, 900, size); // first call: records only
    EXPECT_EQ(size.width, 400);
    EXPECT_EQ(at(1001), QRect(10, 10, 100, 20));

    RepositionDlgItems(&dialog, table, 430, 300, size);
    EXPECT_EQ(at(1001), QRect(40, 10, 100, 20));
    EXPECT_EQ(at(1002), QRect(10, 40, 130, 20));
    EXPECT_EQ(at(1), QRect(330, 260, 80, 24));

    RepositionDlgItems(&dialog, table, 430, 300, size); // unchanged: nothing moves
    EXPECT_EQ(at(1001), QRect(40, 10, 100, 20));
    RepositionDlgItems(&dialog, table, 430, 280, size);
    EXPECT_EQ(at(1), QRect(330, 240, 80, 24));
}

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
        if (!c.typed.isNull())
            combo->setEditText(c.typed);
        if (c.ok)
            prompt.accept();
        else
            prompt.reject();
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
    EXPECT_EQ(tabs.AddPage("About", nullptr), nullptr);
    tabs.show();

    EXPECT_EQ(tabs.ShowPage(1), encoder);
    EXPECT_TRUE(encoder->isVisible());
    EXPECT_EQ(tabs.ShowPage(2), nullptr); // a tab without a page hides the old one
    EXPECT_FALSE(encoder->isVisible());
    EXPECT_EQ(tabs.ShowPage(7), nullptr);

    int index = -1;
    tabs.ExchangeCurPage(index, true);
    EXPECT_EQ(index, 2);
    index = 0;
    tabs.ExchangeCurPage(index, false);
    EXPECT_TRUE(general->isVisible());
    EXPECT_EQ(tabs.currentIndex(), 0);
}
