#pragma once

#include "ExpressionElements.h"
#include "expressions/MediaDynamicString.h"

#include <QString>

#include <cstdint>

// Decides which assistant page the Expression Editor shows for the element under the caret, and
// which diagnostic notice (if any) comes first. It compiles the element alone on an expression
// of its own (one per dialog, so a nested editor cannot disturb it) and keeps the compiled node
// for the page that shows its options. UI thread only.
class AssistantChooser {
public:
    enum Page {
        PageAttribute = 0,
        PageGroup = 1,
        PageGeneral = 2,
        PageRenaming = 3,
        PageNotice = 4,
        PageLocation = 5,
        PageReference = 6,
        PageParser = 7,
        PageParserGroups = 8,
        kPageCount = 9,
    };
    enum class Tab { Assistant = 0, Location = 1, Reference = 2 };

    struct Choice {
        int page = PageGeneral;
        QString notice;       // the text for the notice page when `page` is PageNotice
        bool hasNode = false; // node() holds the element, for pages 0 and 1
    };

    AssistantChooser(int attribute, bool parseMode);

    // `text` is the whole expression, `element` the one under the caret. Without notices (after a
    // Location insert) a faulty element shows the general page rather than its notice.
    Choice choose(Tab tab, const QString &text, const ExpressionElements::Element &element, bool withNotices);

    const CMediaDynamicString::SUBSTITUTE &node() const { return m_node; }
    // The expression the node was compiled on, for writing it back as text.
    CMediaDynamicString &scratch() { return m_scratch; }

    // The first notice of `flags` in priority order, or empty: the parse-mode list for a whole
    // pattern, the render-mode list for one element.
    static QString noticeFor(uint32_t flags, bool parseMode);
    static QString invalidExpressionNotice() { return QStringLiteral("Invalid expression"); }

private:
    const int m_attribute;
    const bool m_parseMode;
    CMediaDynamicString m_scratch;
    CMediaDynamicString::SUBSTITUTE m_node;
};
