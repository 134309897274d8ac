#pragma once

#include "expressions/MediaDynamicString.h"

#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// Turns the text of one expression into nodes, for one compilation. A "{" or "<" that does not
// form an element is taken back as literal text and compiling goes on after it. Hostile text
// (runs of unclosed openers) must not make that retrying costly, so:
// - each failed attempt is remembered by position and never made twice;
// - where a token, a list of names or a whole element ends is read from tables built once,
//   right to left, so an attempt that cannot close is refused without reading the text after it;
// - names are read only as far as they could still be an attribute keyword;
// - the flags of a modifier list that runs into the end of the text are gathered once per "#"
//   and state of the positional counter;
// - a group that runs into the end of the text fails the case that tried it at once.
// Compiling thus takes time linear in the text. Groups nest at most kMaxDepth deep, which
// bounds the stack of compiling and evaluating hostile presets.
class ExpressionCompiler {
public:
    using Node = CMediaDynamicString::SUBSTITUTE;

    static constexpr int kMaxDepth = 100;

    ExpressionCompiler(const QString &text, bool render);

    // The whole text as a sequence without delimiters.
    void compileRoot(Node &root);
    // The group at the "{" or the attribute element at the "<" of `position`; on success
    // `position` stands after it.
    bool group(qsizetype &position, Node &node);
    bool attributeElement(qsizetype &position, Node &node);

    // The diagnostic bits found so far.
    uint32_t flags() const { return m_flags; }

private:
    // The delimiter sets whose token ends are tabled.
    enum EndSet { NameEnds, NameListEnds, ElementEnds, GroupModifierEnds, GroupEnds, kEndSets };

    void sequence(qsizetype &position, QStringView delimiters, Node &node);
    // The group or attribute element opened at `position`, or null when none is.
    std::unique_ptr<Node> openedElement(qsizetype &position);
    std::unique_ptr<Node> wildcard(qsizetype &position);
    bool followedByElement(qsizetype position) const;
    bool groupBody(qsizetype &position, Node &node);
    bool elementBody(qsizetype &position, Node &node);
    void modifier(const QString &token, int &counter, Node &node);
    // Runs an attempt, remembering its failure and the bits it set under its start position.
    template <typename Attempt>
    bool remembered(std::vector<uint32_t> &failures, qsizetype position, Attempt attempt);

    // For every position, where a token read from there ends: the first character of the set
    // outside an escape, or the text's length when there is none.
    const std::vector<qsizetype> &ends(EndSet set);
    // Parse mode skips an element's modifiers up to the next ">", escaped or not.
    qsizetype nextClosingBracket(qsizetype from);
    QString unescaped(qsizetype start, qsizetype end) const;
    // The row the name from `start` to `end` stands for, or 0.
    int nameRow(qsizetype start, qsizetype end) const;
    // Looks the name up, sets its flags and, when it names an attribute, adds the row to `node`.
    bool readName(qsizetype start, qsizetype end, Node *node);
    // Whether any name of the list after the "<" at `opener` names an attribute.
    bool listNamesAttribute(qsizetype opener);
    void collectNames(qsizetype opener, Node &node);
    void readModifiers(qsizetype hash, qsizetype end, EndSet set, Node &node);
    void walkUnclosedModifiers(qsizetype hash, EndSet set, std::vector<uint32_t> &walked);

    const QString &m_text;
    const bool m_render;
    uint32_t m_flags = 0;
    int m_depth = 0;
    std::vector<uint32_t> m_failedGroups;                // by position: 0 not tried or succeeded, else
    std::vector<uint32_t> m_failedElements;              // kFailed | the bits the attempt set
    std::array<std::vector<qsizetype>, kEndSets> m_ends; // built on first use
    std::vector<qsizetype> m_nextClosingBracket;
    std::vector<uint8_t> m_listAfterBar;            // by "|": 0 not judged, 1 names no attribute, 2 does
    std::vector<uint32_t> m_walkedElementModifiers; // by "#": one bit per counter state walked
    std::vector<uint32_t> m_walkedGroupModifiers;
    bool m_ranOut = false; // the group just tried ran into the end of the text or of its modifiers
};
