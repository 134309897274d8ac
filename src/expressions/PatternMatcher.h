#pragma once

#include "expressions/MediaDynamicString.h"

#include <QString>

#include <cstdint>

// Matches a parse-mode pattern against one text, for one call: captures take as few characters
// (whole code points) as the element after them needs, groups try their cases on copies, "{?" looks ahead and
// "{!" refuses. A failed element makes the open capture one character longer and matching restarts after it,
// so hostile patterns over long texts could take polynomial time of high degree; a budget of node visits
// bounds every match, and a match that runs out of it fails whole.
class PatternMatcher {
public:
    using Node = CMediaDynamicString::SUBSTITUTE;
    using CaptureMap = CMediaDynamicString::CaptureMap;

    // Results of one node.
    enum Result { Failed = 0, Matched = 1, Skipped = 2, CaptureOpened = 3 };

    // Ample for any file name or tag value a pattern is meant for.
    static constexpr int64_t kMaxSteps = int64_t(1) << 22;

    // `defaultAttribute` is the row that self stands for.
    PatternMatcher(const QString &text, uint8_t defaultAttribute);

    // Matches `root` from position 0; false when it fails (the captures completed before the
    // failure stay in `captures`) or when the budget ran out (`captures` is then emptied).
    bool matchAll(const Node &root, CaptureMap &captures);

private:
    // The capture still being collected, passed down the whole match.
    struct OpenCapture {
        const Node *node = nullptr;
        qsizetype start = 0;
        qsizetype end = 0;
        bool ended = true;
    };

    Result match(const Node &node, qsizetype &position, CaptureMap &captures, OpenCapture &state);
    Result matchAttribute(const Node &node, qsizetype position, CaptureMap &captures, OpenCapture &state);
    Result matchSequence(const Node &node, qsizetype &position, CaptureMap &captures, OpenCapture &state);
    Result matchGroup(const Node &node, qsizetype &position, CaptureMap &captures, OpenCapture &state);
    bool wildcardMatches(QChar wildcard, char32_t c) const;
    uint8_t rowOf(const Node &node) const;
    void complete(OpenCapture &state, CaptureMap &captures) const;
    static void endCapture(OpenCapture &state, qsizetype at);

    const QString &m_text;
    const uint8_t m_defaultAttribute;
    int64_t m_steps = 0;
    bool m_exhausted = false;
};
