/*
 * Tests how the expression editor's assistant picks a page and a notice for the element under the
 * caret, and how an element's option page is written back as expression text. The notice tests
 * give `noticeFor` flag sets in render and parse mode. The chooser tests build one
 * `AssistantChooser` per case, find the element with `ExpressionElements::findElementAt` and check
 * the returned `Choice`. The `ElementOptions` tests share `pageFor`, which calls `choose` before
 * reading `node()`. They rebuild text with `toText` and the chooser's scratch, then parse that
 * text again to prove the round trip.
 */
#include "views/expressioneditor/AssistantChooser.h"
#include "views/expressioneditor/ElementOptions.h"
#include "views/expressioneditor/ExpressionElements.h"

#include "fields/Fields.h"

#include <gtest/gtest.h>

namespace {

using DS = CMediaDynamicString;
using Page = AssistantChooser::Page;
using Tab = AssistantChooser::Tab;

// Each case sets more than one flag, and the expected notice belongs to the flag that `noticeFor`
// checks first, not to the higher or lower bit. The mode also filters flags: parse flags give no
// notice in render mode, and render flags give none in parse mode.
TEST(AssistantNotice, FirstFlagInPriorityOrder)
{
    struct Case {
        const char *name;
        uint32_t flags;
        bool parseMode;
        const char *starts; // empty: no notice
    };
    const Case cases[] = {
        {"none", 0, false, ""},
        {"parameter before number", DS::DSF_BADNUMBER | DS::DSF_BADPARAMETER, false, "Invalid parameter"},
        {"keyword before number", DS::DSF_BADNUMBER | DS::DSF_BADKEYWORD, false, "Invalid keyword"},
        {"attribute first, without a full stop", DS::DSF_CASEAFTERSTATIC | DS::DSF_BADATTRIBUTE, false,
         "Invalid attribute or random usage of < > - Considered as static"},
        {"rw alone", DS::DSF_RWWITHOUTRP, false, "RW used without matching RP - Ignored"},
        {"parse flags mean nothing to an element", DS::DSF_NODELIMITER, false, ""},
        {"parse: no delimiter before read-only", DS::DSF_NODELIMITER | DS::DSF_PARSERREADONLY, true,
         "There is no delimiter between 2 or more consecutive elements - The first will take all this part.\n"
         "Enter static text in between."},
        {"parse: attribute with a full stop", DS::DSF_BADATTRIBUTE | DS::DSF_PARSERSWITCH, true,
         "Invalid attribute or random usage of < > - Considered as static."},
        {"parse: parameters before switches", DS::DSF_PARSERSWITCH | DS::DSF_PARSERPARAMETERS, true,
         "Parameters are meaningless in Parser"},
        {"parse: render flags mean nothing", DS::DSF_BADKEYWORD, true, ""},
    };
    // `SCOPED_TRACE` puts the case name on any failure inside the loop, so one failing case among
    // many can be found.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString notice = AssistantChooser::noticeFor(c.flags, c.parseMode);
        // Only a prefix is compared, because some notices continue past their first sentence, as
        // the two-line no-delimiter text shows.
        if (*c.starts)
            EXPECT_TRUE(notice.startsWith(QString::fromUtf8(c.starts))) << qPrintable(notice);
        else
            EXPECT_TRUE(notice.isEmpty()) << qPrintable(notice);
    }
    // The two attribute notices differ by their full stop only.
    EXPECT_EQ(AssistantChooser::noticeFor(DS::DSF_BADATTRIBUTE, true),
              AssistantChooser::noticeFor(DS::DSF_BADATTRIBUTE, false) + QLatin1Char('.'));
}

// The cases show the order of choice. A Location or Reference tab wins over any element. With no
// element, `FieldFileName` gives the renaming page and other attributes the general page. A faulty
// element gives the notice page only when notices are wanted. Otherwise the element's own page is
// chosen.
TEST(AssistantChooser, PageForTheElement)
{
    struct Case {
        const char *name;
        int attribute;
        bool parseMode;
        Tab tab;
        const char *text;
        // Index into the text. For example, 3 in "x<artist#cs:up>" falls inside the element that
        // starts at 1, and 1 in a "{...}" text falls just inside the brace of the group.
        int caret;
        bool withNotices;
        int page;
        const char *notice; // start of it
    };
    const Case cases[] = {
        {"location tab", FieldFileName, false, Tab::Location, "<title>", 2, true, Page::PageLocation, ""},
        {"reference tab", FieldTitle, false, Tab::Reference, "<title>", 2, true, Page::PageReference, ""},
        {"no element", FieldTitle, false, Tab::Assistant, "abc", 1, true, Page::PageGeneral, ""},
        {"no element in a rename", FieldFileName, false, Tab::Assistant, "abc", 1, true, Page::PageRenaming,
         ""},
        {"attribute element", FieldTitle, false, Tab::Assistant, "x<artist#cs:up>", 3, true,
         Page::PageAttribute, ""},
        {"group", FieldTitle, false, Tab::Assistant, "{a<album>|<title>}", 1, true, Page::PageGroup, ""},
        {"unknown modifier keyword", FieldTitle, false, Tab::Assistant, "<artist#zz:1>", 3, true,
         Page::PageNotice, "Invalid parameter or incorrect syntax - Considered as an argument"},
        {"case after a static case", FieldTitle, false, Tab::Assistant, "{x|<title>}", 1, true,
         Page::PageNotice, "It is pointless"},
        {"bad attribute inside a group", FieldTitle, false, Tab::Assistant, "{a<nosuch>}", 1, true,
         Page::PageNotice, "Invalid attribute or random usage of < > - Considered as static"},
        {"unknown attribute", FieldTitle, false, Tab::Assistant, "<nosuch>", 2, true, Page::PageNotice,
         "Invalid attribute or random usage of < > - Considered as static"},
        {"unknown attribute with modifiers", FieldTitle, false, Tab::Assistant, "x<nosuch#up>", 3, true,
         Page::PageNotice, "Invalid attribute or random usage of < > - Considered as static"},
        {"without notices: failing element", FieldTitle, false, Tab::Assistant, "<nosuch>", 2, false,
         Page::PageGeneral, ""},
        {"without notices: faulty modifier still shows the page", FieldTitle, false, Tab::Assistant,
         "<artist#zz:1>", 3, false, Page::PageAttribute, ""},
        {"parse: consecutive elements", FieldFileName, true, Tab::Assistant, "<artist><title>", 2, true,
         Page::PageNotice, "There is no delimiter"},
        {"parse: parameters", FieldFileName, true, Tab::Assistant, "<artist#up> - <title>", 2, true,
         Page::PageNotice, "Parameters are meaningless"},
        {"parse: plain", FieldFileName, true, Tab::Assistant, "<artist> - <title>", 2, true, Page::PageParser,
         ""},
        {"parse: in a group", FieldFileName, true, Tab::Assistant, "{ <artist> - }<title>", 1, true,
         Page::PageParserGroups, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AssistantChooser chooser(c.attribute, c.parseMode);
        const QString text = QString::fromUtf8(c.text);
        // Start and end are equal, so this is an empty selection at the caret.
        const auto element = ExpressionElements::findElementAt(text, c.caret, c.caret);
        const AssistantChooser::Choice choice = chooser.choose(c.tab, text, element, c.withNotices);
        EXPECT_EQ(choice.page, c.page);
        if (*c.notice)
            EXPECT_TRUE(choice.notice.startsWith(QString::fromUtf8(c.notice))) << qPrintable(choice.notice);
        else
            EXPECT_TRUE(choice.notice.isEmpty()) << qPrintable(choice.notice);
        // Only the attribute and group pages edit a parsed node. Notice, general and parser pages
        // come back without one.
        EXPECT_EQ(choice.hasNode, c.page == Page::PageAttribute || c.page == Page::PageGroup);
    }
}

// Fills the page from the element under the caret, as the dialog does.
ElementOptions pageFor(AssistantChooser &chooser, const QString &text)
{
    // Caret 0 is enough because every text passed here begins with its element.
    const auto element = ExpressionElements::findElementAt(text, 0, 0);
    const auto choice = chooser.choose(Tab::Assistant, text, element, true);
    // A choice without a node carries the reason in its notice, so it is printed when this fails.
    EXPECT_TRUE(choice.hasNode) << qPrintable(choice.notice);
    // The element's span is cut from the full text so the page sees just that element's source.
    return ElementOptions::fromNode(chooser.node(), text.mid(element.start, element.end - element.start));
}

TEST(ElementOptions, AttributePageRoundTrip)
{
    AssistantChooser chooser(FieldTitle, false);
    const QString text = QStringLiteral("<artist|band#3#up#rp:a#b>");
    ElementOptions page = pageFor(chooser, text);
    EXPECT_EQ(page.attributes, (std::vector<uint8_t>{FieldArtist, 25}));
    EXPECT_EQ(page.maxLength, 3);
    EXPECT_FALSE(page.cropLeft);
    EXPECT_EQ(page.letterCase, 3); // "up"
    EXPECT_EQ(page.replaceFind, QStringLiteral("a"));
    EXPECT_EQ(page.replaceWith, QStringLiteral("b"));
    // The page must rebuild the exact source text, modifier order included.
    EXPECT_EQ(page.toText(chooser.scratch()), text);

    // Crop Left counts the length from the end.
    page.cropLeft = true;
    // With a maximum length of 3, cropping left is written so that the compiled attribute holds
    // `ml` = -3.
    const QString cropped = page.toText(chooser.scratch());
    const CMediaDynamicString compiled(cropped, FieldTitle, true);
    // `ASSERT` rather than `EXPECT`, since the following lines index `children[0]`.
    ASSERT_EQ(compiled.GetRoot().children.size(), 1u) << qPrintable(cropped);
    ASSERT_EQ(compiled.GetRoot().children[0]->kind, DS::SK_ATTRIBUTE) << qPrintable(cropped);
    EXPECT_EQ(compiled.GetRoot().children[0]->ml, -3);
    EXPECT_EQ(pageFor(chooser, cropped).cropLeft, true);

    // Every control of the page reaches the text, and reads back the same.
    page.trimLeft = 2;
    page.trimRight = 1;
    page.trimChars = QStringLiteral("-");
    page.numberFormat = QStringLiteral("00");
    page.acronym = 2;
    page.attributes.push_back(FieldAlbum);
    const QString all = page.toText(chooser.scratch());
    // The comparison covers the whole page, so every control set above must survive writing and
    // parsing again.
    EXPECT_EQ(pageFor(chooser, all), page) << qPrintable(all);
}

// Only one replacement appears on the page. The second `rp` goes to `moreReplacements`, and the
// fill character is also held. Changing the letter case and rewriting must keep both.
TEST(ElementOptions, KeepsWhatThePageDoesNotShow)
{
    AssistantChooser chooser(FieldTitle, false);
    ElementOptions page = pageFor(chooser, QStringLiteral("<title#rp:a#b#rp:c#d#fl:*#ml:5>"));
    EXPECT_EQ(page.moreReplacements.size(), 1);
    page.letterCase = 1;
    const QString text = page.toText(chooser.scratch());
    const ElementOptions again = pageFor(chooser, text);
    EXPECT_EQ(again.moreReplacements, page.moreReplacements) << qPrintable(text);
    EXPECT_EQ(again.fill, U'*');
    EXPECT_EQ(again.letterCase, 1);
}

TEST(ElementOptions, GroupKinds)
{
    struct Case {
        const char *text;
        int kind;
    };
    // No prefix, '+' and '^' after the opening brace give the plain, forced and strict group
    // kinds.
    const Case cases[] = {
        {"{<title>|<album>}", DS::SK_GROUP},
        {"{+<title>|x}", DS::SK_GROUP_FORCED},
        {"{^<title>|<album>#cs:up}", DS::SK_GROUP_STRICT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        AssistantChooser chooser(FieldTitle, false);
        const QString text = QString::fromUtf8(c.text);
        ElementOptions page = pageFor(chooser, text);
        EXPECT_TRUE(page.isGroup);
        EXPECT_EQ(page.groupKind, c.kind);
        // The '|' splits each group into two cases.
        EXPECT_EQ(page.cases.size(), 2);
        EXPECT_EQ(page.toText(chooser.scratch()), text);
        // Switching to every kind, the source's own included, must be written so that parsing
        // reads that kind back.
        for (int kind : {int(DS::SK_GROUP), int(DS::SK_GROUP_FORCED), int(DS::SK_GROUP_STRICT)}) {
            page.groupKind = kind;
            const QString changed = page.toText(chooser.scratch());
            EXPECT_EQ(pageFor(chooser, changed).groupKind, kind) << qPrintable(changed);
        }
        EXPECT_FALSE(ElementOptions::groupKindCaption(c.kind).isEmpty());
    }
    EXPECT_EQ(ElementOptions::groupKindCaption(DS::SK_GROUP),
              QStringLiteral("  Don't render it, but allow it."));
    // A case list that no longer forms a group writes nothing.
    AssistantChooser chooser(FieldTitle, false);
    ElementOptions page = pageFor(chooser, QStringLiteral("{<title>|b}"));
    // The single case leaves a brace unclosed, so the cases no longer parse as a group and
    // `toText` returns an empty string.
    page.cases = {QStringLiteral("{unclosed")};
    EXPECT_TRUE(page.toText(chooser.scratch()).isEmpty());
}

} // namespace
