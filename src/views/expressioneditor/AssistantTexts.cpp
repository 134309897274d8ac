/*
 * Holds the fixed rich texts of the Expression Editor's assistant pages and the wildcard list for
 * the parser's insert menu. Each function builds its string on every call and keeps no state. The
 * dialog shows these strings in rich-text labels, so they use HTML markup and entities.
 */
#include "AssistantTexts.h"

namespace AssistantTexts {

// Angle brackets in the examples are written as &lt; and &gt;, because a rich-text label would
// otherwise read them as tags and hide them.
QString generalInstructions()
{
    return QStringLiteral(
        "<b>General Instructions</b><p>Type text as it should appear, and put attributes in angle "
        "brackets: <tt>&lt;artist&gt; - &lt;title&gt;</tt> gives each file its own artist and title. "
        "The buttons above insert the common attributes; <i>More »</i> or typing <tt>&lt;</tt> offers "
        "all of them.</p><p>Place the caret inside an attribute or a group in curly braces to change "
        "its formatting on this page. A group shows only when the attributes inside it are set, so "
        "<tt>&lt;title&gt;{ (&lt;album&gt;)}</tt> leaves out the brackets for files without an "
        "album.</p><p>Put <tt>~</tt> before a character that should stay plain text. The preview "
        "below shows the result for the selected files, or for made-up files with and without each "
        "attribute under <i>Test Cases</i>.</p>");
}

// Shown in render mode for the file-name attribute when the caret is on no element; its last
// paragraph points to the Location tab, which the dialog adds only for that case.
QString renamingTips()
{
    return QStringLiteral(
        "<b>Renaming Tips</b><p>This expression gives the selected files their new names; the "
        "extension stays as it is. Characters that names cannot hold are replaced.</p><p>A separator "
        "(<tt>/</tt> or <tt>\\</tt>) makes the expression a path, so files move into the folders it "
        "names: <tt>&lt;artist&gt;/&lt;album&gt;/&lt;track#00&gt; &lt;title&gt;</tt>. A path that "
        "does not start at the root is taken from each file's own folder; <tt>DEF:</tt> at the start "
        "stands for the default folder of the Options. The <i>Location</i> tab builds the folder "
        "part.</p><p>No file is ever replaced: a taken name gets a number.</p>");
}

// Heads the Location page above its grid of buttons. Each button replaces the leading folder part
// of the expression rather than adding a second one.
QString locationIntro()
{
    return QStringLiteral(
        "<b>Using this Expression to also Move files</b><p>Each button puts a folder at the start of "
        "the expression, in place of the folder that is there.</p>");
}

// Shown in parse mode when the caret is outside any group. The page built around it also carries
// the "Insert wildcard" button, whose menu lists the entries from `wildcards()`.
QString parserAssistant()
{
    return QStringLiteral(
        "<b>Parser Assistant</b><p>A pattern reads the attribute's current text and hands its parts "
        "to other attributes. Write the text as it looks and put the attributes where their values "
        "stand: <tt>&lt;track&gt; - &lt;artist&gt; - &lt;title&gt;</tt> reads "
        "<i>03 - Someone - Some Song</i>.</p><p>Consecutive attributes need text between them, or "
        "the first takes everything. <tt>*</tt> skips text that belongs to no attribute. Wildcards "
        "match kinds of characters.</p>");
}

// Shown in parse mode when the caret is inside curly braces. Its examples use the same &lt; and
// &gt; escaping as the other pages.
QString parserGroups()
{
    return QStringLiteral(
        "<b>Sub-Expressions in Parser</b><p>A part in curly braces may be missing from the text: "
        "<tt>&lt;artist&gt;{ (&lt;year&gt;)}</tt> reads both <i>Someone (1999)</i> and "
        "<i>Someone</i>. Cases separated by <tt>|</tt> are tried in turn. <tt>{?…}</tt> must match "
        "for the pattern to match; <tt>{!…}</tt> must not.</p>");
}

// List order is menu order. `text` is exactly what gets inserted at the caret, so the
// two-character entries such as ":L" insert both characters. Each description starts with a space,
// and the menu places a tab between text and description.
QList<Wildcard> wildcards()
{
    return {
        {QStringLiteral("*"), QStringLiteral(" Zero or more of any character")},
        {QStringLiteral("_"), QStringLiteral(" Possible space character - 0 or 1(  Space Tab _  )")},
        {QStringLiteral("("), QStringLiteral(" Any opening character (  ([{<\u00AB\"'  )")},
        {QStringLiteral(")"), QStringLiteral(" Any closing character (  )]}>\u00BB\"'  )")},
        {QStringLiteral("#"), QStringLiteral(" Any digit (  0123..  )")},
        {QStringLiteral("$"), QStringLiteral(" Any alphanumeric character (  Abc123..  )")},
        {QStringLiteral(":C"), QStringLiteral(" Any single character")},
        {QStringLiteral(":L"), QStringLiteral(" Any letter (  AbC..  )")},
        {QStringLiteral(":A"), QStringLiteral(" Any upper-case letter (  ABC..  )")},
        {QStringLiteral(":a"), QStringLiteral(" Any lower-case letter (  abc..  )")},
        {QStringLiteral(":R"), QStringLiteral(" Any non-alphanumeric character (  !@$,..  )")},
        {QStringLiteral(":P"), QStringLiteral(" Any punctuation (  .,;/?!:*-  )")},
    };
}

} // namespace AssistantTexts
