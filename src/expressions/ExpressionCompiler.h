#pragma once

#include "expressions/MediaDynamicString.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <vector>

// Turns the text of one expression into nodes, for one compilation. A "{" or "<" that does not
// form an element is taken back as literal text and compiling goes on after it; each failed
// attempt is remembered by position, so a text full of unclosed braces compiles in polynomial
// time instead of retrying the same attempt exponentially often. Groups nest at most kMaxDepth
// deep, which bounds the stack of compiling and evaluating hostile presets.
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

    const QString &m_text;
    const bool m_render;
    uint32_t m_flags = 0;
    int m_depth = 0;
    std::vector<uint32_t> m_failedGroups;   // by position: 0 not tried or succeeded, else
    std::vector<uint32_t> m_failedElements; // kFailed | the bits the attempt set
};
