/*
 * Tests the caret-aware editing helpers of the expression box. These helpers find the element or
 * group under a caret or selection, insert text from buttons, remove a whole element with one key,
 * and replace a leading location prefix. Each case is written as marked text. parse turns it into
 * an Edit holding the plain text and selection bounds, and show turns an Edit back into marked
 * text, so a result is checked as one string. Cases run in loops under SCOPED_TRACE, so a failure
 * names its case.
 */
#include "views/expressioneditor/ExpressionElements.h"

#include "fields/Fields.h"

#include <gtest/gtest.h>

namespace {

using namespace ExpressionElements;

// "|" in a case's text marks the caret; "[" and "]" a selection.
Edit parse(const char *marked)
{
    // Markers are dropped from the text, and each one records the length of the text built so far,
    // so offsets count only real characters. For example, "a[bc] d" gives text "abc d" with
    // selStart 1 and selEnd 3. With no marker at all, both bounds stay -1.
    Edit edit;
    const QString text = QString::fromUtf8(marked);
    int start = -1;
    int end = -1;
    for (QChar c : text) {
        if (c == QLatin1Char('|')) {
            // A caret is an empty selection, so both bounds take the same offset.
            start = end = int(edit.text.size());
        } else if (c == QLatin1Char('[')) {
            start = int(edit.text.size());
        } else if (c == QLatin1Char(']')) {
            end = int(edit.text.size());
        } else {
            edit.text += c;
        }
    }
    edit.selStart = start;
    edit.selEnd = end;
    return edit;
}

// Turns an Edit back into marked text for a selection whose start is not after its end. The "]"
// goes in first so that inserting "[" at the smaller offset cannot shift where "]" belongs. For
// text "abc d" with bounds 1..3, "]" at 3 gives "abc] d", then "[" at 1 gives "a[bc] d".
QString show(const Edit &edit)
{
    QString out = edit.text;
    if (edit.selStart == edit.selEnd) {
        out.insert(edit.selEnd, QLatin1Char('|'));
    } else {
        out.insert(edit.selEnd, QLatin1Char(']'));
        out.insert(edit.selStart, QLatin1Char('['));
    }
    return out;
}

TEST(ExpressionElements, ElementUnderTheCaret)
{
    struct Case {
        const char *name;
        const char *marked; // uses "¦" for the caret, since "|" separates names and cases
        Kind kind;
        int start;
        int end;
    };
    // Start and end are offsets into the unmarked text, with end just past the closing character,
    // so "<artist>" in "a <artist> b" runs from 2 to 10. They are only compared when a kind other
    // than None is expected.
    const Case cases[] = {
        {"inside an element", "a <art¦ist> b", Kind::Attribute, 2, 10},
        {"right after its >", "a <artist>¦ b", Kind::Attribute, 2, 10},
        {"right before its <", "a ¦<artist> b", Kind::Attribute, 2, 10},
        {"in static text", "a¦b <artist>", Kind::None, 0, 0},
        {"escaped opener is text", "~<art¦ist>", Kind::None, 0, 0},
        {"escaped tilde leaves the opener", "~~<art¦ist>", Kind::Attribute, 2, 10},
        {"unclosed <", "<art¦ist", Kind::None, 0, 0},
        {"unclosed < inside a group", "{a <ti¦tle}", Kind::Group, 0, 10},
        {"group static part", "x{a¦b|<title>}y", Kind::Group, 1, 13},
        {"right after }", "x{ab}¦y", Kind::Group, 1, 5},
        {"right before {", "x¦{ab}y", Kind::Group, 1, 5},
        {"nested: inner group", "{a{b¦c}d}", Kind::Group, 2, 6},
        {"nested: outer after inner", "{a{bc}d¦}", Kind::Group, 0, 8},
        {"element in a group", "{a<ti¦tle>}", Kind::Attribute, 2, 9},
        {"between two elements: the one it follows", "<title>¦<artist>", Kind::Attribute, 0, 7},
        {"selection inside an element", "<t[it]le>", Kind::Attribute, 0, 7},
        {"selection past the element", "a <ti[tle> b]", Kind::None, 0, 0},
        {"selection past an element in a group", "{<ti[tle> b]}", Kind::Group, 0, 11},
        {"selection past the group", "{<ti[tle> b}c]", Kind::None, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString marked = QString::fromUtf8(c.marked);
        marked.replace(QStringLiteral("¦"), QStringLiteral("|"));
        // The caret marker is the first "|" that stands where "¦" stood.
        Edit edit;
        // "¦" is a single UTF-16 unit, so its index is the caret offset in the text once it is
        // removed. In "x{a¦b|<title>}" the caret is 3 and the "|" stays literal as the group's
        // separator. Cases without "¦" may carry "[" and "]" and go through parse.
        const int caret = int(QString::fromUtf8(c.marked).indexOf(QStringLiteral("¦")));
        if (caret >= 0) {
            edit.text = QString::fromUtf8(c.marked).remove(caret, 1);
            edit.selStart = edit.selEnd = caret;
        } else {
            edit = parse(c.marked);
        }
        // The whole selection is passed. A selection that reaches past an element's end therefore
        // gets the enclosing group, or None at top level, as the last three cases require.
        const Element element = findElementAt(edit.text, edit.selStart, edit.selEnd);
        EXPECT_EQ(element.kind, c.kind);
        if (c.kind != Kind::None) {
            EXPECT_EQ(element.start, c.start);
            EXPECT_EQ(element.end, c.end);
        }
    }
}

// The expected text also shows where the caret ends: just after the insertion. A caret inside an
// element is first moved past that element. parseMode picks the pattern form of the dash, "_-_"
// instead of " - ". An id with no button leaves the Edit unchanged.
TEST(ExpressionElements, InsertButtons)
{
    struct Case {
        const char *name;
        const char *before;
        int id;
        bool parseMode;
        const char *after;
    };
    const Case cases[] = {
        {"dash in render mode", "<artist>|", 1128, false, "<artist> - |"},
        {"dash in parse mode", "<artist>|", 1128, true, "<artist>_-_|"},
        {"group around a selection", "a [bc] d", 1129, false, "a {bc}| d"},
        {"brackets", "[x]", 1130, false, "(x) |"},
        {"artist at the caret", "a|b", 1133, false, "a<artist>|b"},
        {"caret inside an element lands after it", "<ti|tle>x", 1133, false, "<title><artist>|x"},
        {"group with the caret inside an element takes the element", "a<ti|tle>", 1129, false, "a{<title>}|"},
        {"caret inside an element, parse mode", "<ti|tle>", 1128, true, "<title>_-_|"},
        {"year replaces nothing of a selection", "[old]", 1138, false, "old<year>|"},
        {"separator", "<artist>|", 1131, false, "<artist>\\|"},
        {"slash", "<artist>|", 1139, false, "<artist>/|"},
        {"unknown id changes nothing", "a|", 9999, false, "a|"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(show(pressButton(parse(c.before), c.id, c.parseMode)), QString::fromUtf8(c.after));
    }
    // insertAttribute follows the same rule as the buttons: a caret inside "<title>" moves past it
    // before "<album>" goes in.
    EXPECT_EQ(show(insertAttribute(parse("<ti|tle>"), FieldAlbum)), QStringLiteral("<title><album>|"));
}

TEST(ExpressionElements, WholeElementRemoval)
{
    struct Case {
        const char *name;
        const char *before;
        RemovalKey key;
        bool removes;
        const char *after;
    };
    // When removes is false, removeElement declines and the key is left to ordinary editing, so
    // "after" is not checked. Only an unescaped "<" or ">" of a closed element, with no selection,
    // takes the whole element.
    const Case cases[] = {
        {"delete at <", "a|<artist>b", RemovalKey::Delete, true, "a|b"},
        {"backspace after >", "a<artist>|b", RemovalKey::Backspace, true, "a|b"},
        {"delete at an escaped <", "a~|<artist>b", RemovalKey::Delete, false, ""},
        {"backspace after an escaped >", "<ar~>|", RemovalKey::Backspace, false, ""},
        {"delete at > is one character", "<artist|>", RemovalKey::Delete, false, ""},
        {"backspace after < is one character", "<|artist>", RemovalKey::Backspace, false, ""},
        {"unclosed < is one character", "|<artist", RemovalKey::Delete, false, ""},
        {"a selection deletes as usual", "[<artist>]", RemovalKey::Delete, false, ""},
        {"element with modifiers", "x|<title#up>y", RemovalKey::Delete, true, "x|y"},
        {"element in a group", "{a<title>|}", RemovalKey::Backspace, true, "{a|}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Edit out;
        const bool removed = removeElement(parse(c.before), c.key, out);
        EXPECT_EQ(removed, c.removes);
        if (c.removes) {
            EXPECT_EQ(show(out), QString::fromUtf8(c.after));
        }
    }
}

// Each case checks the new text and that the caret lands right after the inserted prefix. An
// absolute or drive or share folder counts as a prefix up to its last separator outside an
// element; a relative folder does not.
TEST(ExpressionElements, LocationPrefixReplacement)
{
    struct Case {
        const char *name;
        const char *before;
        const char *insert;
        const char *after;
    };
    const Case cases[] = {
        {"DEF: twice stays one", "DEF:<title>", "DEF:", "DEF:<title>"},
        {"def: in lower case", "def:<title>", "DEF:", "DEF:<title>"},
        {"absolute folder", "/home/me/Music/<artist>\\<title>", "DEF:", "DEF:<artist>\\<title>"},
        {"drive of a stored preset", "D:\\Music\\<title>", "..\\", "..\\<title>"},
        {"share of a stored preset", "\\\\server\\share\\x\\<title>", "<artist>\\", "<artist>\\<title>"},
        {"no prefix: inserted at the start", "<title>", "..\\", "..\\<title>"},
        {"relative folder is no prefix", "Music\\<title>", "DEF:", "DEF:Music\\<title>"},
        {"separator inside an element stays", "/a/<artist#rp:/>", "DEF:", "DEF:<artist#rp:/>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Edit out = replaceLocationPrefix(QString::fromUtf8(c.before), QString::fromUtf8(c.insert));
        EXPECT_EQ(out.text, QString::fromUtf8(c.after));
        // strlen serves as the prefix length because every inserted prefix here is ASCII, so bytes
        // and QChars agree.
        EXPECT_EQ(out.selEnd, int(strlen(c.insert)));
    }
}

} // namespace
