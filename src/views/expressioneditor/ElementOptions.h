#pragma once

#include "expressions/ExpressionText.h"
#include "expressions/MediaDynamicString.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// What the assistant's attribute and group pages show of one element, and the element text the
// page's state writes back. Read from a compiled node; written back through the expression's own
// NodeToText, so that the text compiles to what the page shows. Replacement pairs beyond the
// first and the fill character are not on the page but are kept. Any thread.
struct ElementOptions {
    using Node = CMediaDynamicString::SUBSTITUTE;

    bool isGroup = false;
    int groupKind = CMediaDynamicString::SK_GROUP;
    int trimLeft = 0;
    int trimRight = 0;
    int maxLength = 0; // shown without its sign
    bool cropLeft = false;
    QString trimChars;
    QString replaceFind;
    QString replaceWith;
    QString numberFormat;
    int letterCase = 0;              // index into CaseKeywords
    int acronym = 0;                 // index into AcronymKeywords
    std::vector<uint8_t> attributes; // the attribute page's rows, tried in turn
    QStringList cases;               // the group page's case texts
    QList<Misc::StringPair> moreReplacements;
    char32_t fill = 0;

    // `elementText` is the source the node was compiled from (its case spans index into it).
    static ElementOptions fromNode(const Node &node, const QString &elementText);
    // The element's text in `expression`'s mode; empty when the page's cases do not form a group.
    QString toText(CMediaDynamicString &expression) const;

    // The group kinds the page offers, with their captions.
    static QString groupKindCaption(int kind);
    static QString groupPrefix(int kind);

    friend bool operator==(const ElementOptions &, const ElementOptions &) = default;
};
