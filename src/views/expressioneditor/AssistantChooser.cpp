/*
 * Picks the assistant page for the element under the caret and the first diagnostic notice to show
 * before it. Two tables map compile flags to notice texts: one for a whole parse-mode pattern and
 * one for a single render-mode element. `noticeFor` scans the chosen table in order. `choose`
 * settles the Location and Reference tabs without compiling. Otherwise it compiles into
 * `m_scratch`: the whole text in parse mode, or only the caret's element in render mode, in which
 * case the result goes into `m_node`. Both stay as members, so `node()` and `scratch()` remain
 * valid for the caller after `choose` returns.
 */
#include "AssistantChooser.h"

#include "fields/Fields.h"

namespace {

using DS = CMediaDynamicString;

// One row of a notice table: the flag bit that triggers it and the text shown for it.
struct Notice {
    uint32_t flag;
    const char *text;
};

// Row order is priority: flags holding both DSF_BADATTRIBUTE and DSF_NODELIMITER give the
// bad-attribute text, because the scan returns at the first matching row.
const Notice kParseNotices[] = {
    {DS::DSF_BADATTRIBUTE, "Invalid attribute or random usage of < > - Considered as static."},
    {DS::DSF_PARSERPARAMETERS, "Parameters are meaningless in Parser"},
    {DS::DSF_PARSERSWITCH, "Attribute switches are meaningless in Parser"},
    {DS::DSF_NODELIMITER,
     "There is no delimiter between 2 or more consecutive elements - The first will take "
     "all this part.\nEnter static text in between."},
    {DS::DSF_PARSERREADONLY, "Read-only attributes won't be affected in this expression"},
};

// The render-mode list, checked against the flags of one element compiled on its own, in the same
// first-match order.
const Notice kElementNotices[] = {
    {DS::DSF_BADATTRIBUTE, "Invalid attribute or random usage of < > - Considered as static"},
    {DS::DSF_BADPARAMETER, "Invalid parameter or incorrect syntax - Considered as an argument"},
    {DS::DSF_BADKEYWORD, "Invalid keyword - Default value used"},
    {DS::DSF_BADNUMBER, "Invalid number - Default value used"},
    {DS::DSF_RWWITHOUTRP, "RW used without matching RP - Ignored"},
    {DS::DSF_CASEAFTERSTATIC, "It is pointless to insert switch cases after static expressions as they are "
                              "always valid. Switch stops at first static expression"},
};

} // namespace

AssistantChooser::AssistantChooser(int attribute, bool parseMode)
    : m_attribute(attribute)
    , m_parseMode(parseMode)
{}

QString AssistantChooser::noticeFor(uint32_t flags, bool parseMode)
{
    // A flag in both tables, such as DSF_BADATTRIBUTE, gets the wording of whichever table
    // `parseMode` selects.
    if (parseMode) {
        for (const Notice &notice : kParseNotices)
            if (flags & notice.flag)
                return QString::fromUtf8(notice.text);
    } else {
        for (const Notice &notice : kElementNotices)
            if (flags & notice.flag)
                return QString::fromUtf8(notice.text);
    }
    // Zero flags, or flags matching no row, give an empty string, which callers read as "no
    // notice".
    return QString();
}

AssistantChooser::Choice AssistantChooser::choose(Tab tab, const QString &text,
                                                  const ExpressionElements::Element &element,
                                                  bool withNotices)
{
    using ExpressionElements::Kind;
    Choice choice;
    // Location and Reference pages depend on neither the text nor the element, so `hasNode` stays
    // false and nothing is compiled.
    if (tab == Tab::Location) {
        choice.page = PageLocation;
        return choice;
    }
    if (tab == Tab::Reference) {
        choice.page = PageReference;
        return choice;
    }
    if (m_parseMode) {
        // `false` matches what the dialog passes in parse mode: the whole pattern is compiled, not
        // just the element, because the parse notices describe the pattern as a whole.
        m_scratch = CMediaDynamicString(text, uint8_t(m_attribute), false);
        if (withNotices) {
            choice.notice = noticeFor(m_scratch.GetFlags(), true);
            if (!choice.notice.isEmpty()) {
                choice.page = PageNotice;
                return choice;
            }
        }
        // In parse mode a caret inside curly braces shows the groups help; any other position
        // shows the general parser help.
        choice.page = element.kind == Kind::Group ? PageParserGroups : PageParser;
        return choice;
    }
    if (element.kind == Kind::None) {
        // With no element under the caret, a file-name expression shows the renaming tips and any
        // other attribute shows the general instructions.
        choice.page = m_attribute == FieldFileName ? PageRenaming : PageGeneral;
        return choice;
    }
    // The element alone, on an empty expression of the editor's attribute and mode.
    m_scratch = CMediaDynamicString(QString(), uint8_t(m_attribute), true);
    // For example, in "<artist> - <title>" the element start 11 and end 18 give "<title>", since
    // `end` is exclusive.
    const QString elementText = text.mid(element.start, element.end - element.start);
    qsizetype position = 0;
    // Clearing the node first keeps cases or options from the previously chosen element out of
    // this parse.
    m_node.Reset();
    const bool ok = element.kind == Kind::Attribute
                        ? m_scratch.ParseAttributeElement(elementText, position, m_node)
                        : m_scratch.ParseGroup(elementText, position, m_node);
    // The parse must succeed and also consume every character; stopping early, as on text after a
    // closing bracket, leaves `position` short of the size.
    const bool whole = ok && position == elementText.size();
    // An unknown attribute stops the element's parse, yet the expression takes it as static text
    // (as the preview shows it): its notice says so, not that the expression is invalid.
    const uint32_t flags = m_scratch.GetFlags();
    if (!withNotices) {
        // After a Location insert the notices are off, so any faulty element falls back to the
        // general page instead of an element page built from a partial node.
        if (!whole || (flags & DS::DSF_BADATTRIBUTE)) {
            choice.page = PageGeneral;
            return choice;
        }
    } else if (!whole && !(flags & DS::DSF_BADATTRIBUTE)) {
        choice.page = PageNotice;
        choice.notice = invalidExpressionNotice();
        return choice;
    } else if (QString notice = noticeFor(flags, false); !notice.isEmpty()) {
        choice.page = PageNotice;
        choice.notice = notice;
        return choice;
    }
    // `hasNode` tells the caller that `node()` now holds this element, ready for the attribute or
    // group page to fill its options.
    choice.page = element.kind == Kind::Attribute ? PageAttribute : PageGroup;
    choice.hasNode = true;
    return choice;
}
