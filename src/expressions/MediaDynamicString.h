#pragma once

#include "expressions/ExpressionText.h"

#include <QList>
#include <QString>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class CMediaFile;

// A compiled dynamic expression: literal text mixed with attribute lists, optional groups and
// modifiers. Render mode turns it into a text for one media file (names, paths, new values,
// columns); parse mode keeps it as a pattern that splits one attribute into others. Compiling
// never fails: what does not form an element stays literal and the flag word says why. The
// instance owns its node tree. The tree is read-only after compiling and the flag word is
// atomic, so one compiled instance may be evaluated from several threads at once; compiling
// needs the instance to itself.
class CMediaDynamicString {
public:
    enum Flag : uint32_t {
        DSF_BADATTRIBUTE = 0x00000001,
        DSF_BADPARAMETER = 0x00000002,
        DSF_BADKEYWORD = 0x00000004,
        DSF_RWWITHOUTRP = 0x00000008,
        DSF_BADNUMBER = 0x00000020,
        DSF_BADGROUP = 0x00000040,
        DSF_CASEAFTERSTATIC = 0x00000080,
        DSF_PARSERPARAMETERS = 0x00000100,
        DSF_PARSERSWITCH = 0x00000200,
        DSF_NODELIMITER = 0x00000400,
        DSF_PARSERREADONLY = 0x00000800,
        DSF_EMPTY = 0x00001000,
        DSF_CONSTANT = 0x00002000,
        DSF_MISSING = 0x00004000,
        DSF_PATH = 0x00008000,
        DSF_RENDER = 0x00020000,
        DSF_PARSER = 0x00040000,
    };
    // The bits that report a fault in the text.
    static constexpr uint32_t kDiagnosticFlags = DSF_BADATTRIBUTE | DSF_BADPARAMETER | DSF_BADKEYWORD |
                                                 DSF_RWWITHOUTRP | DSF_BADNUMBER | DSF_BADGROUP |
                                                 DSF_CASEAFTERSTATIC | DSF_PARSERPARAMETERS |
                                                 DSF_PARSERSWITCH | DSF_NODELIMITER | DSF_PARSERREADONLY;

    enum Kind : int32_t {
        SK_EMPTY = 0,
        SK_ATTRIBUTE = 1,
        SK_STATIC = 2,
        SK_SEQUENCE = 3,
        SK_GROUP = 5,
        SK_GROUP_FORCED = 6,
        SK_GROUP_STRICT = 7,
        SK_MUST_MATCH = 8,
        SK_MUST_NOT_MATCH = 9,
        SK_END = 10,
        SK_WILDCARD = 11,
    };

    // Modifier codes; a code is also the modifier's place in the positional form.
    enum Modifier : int {
        ModNone = 0,
        ModMl,
        ModCs,
        ModTl,
        ModTr,
        ModTc,
        ModAc,
        ModNf,
        ModRp,
        ModRw,
        ModTb,
        ModFl,
    };
    static constexpr const char *ModifierKeywords[12] = {"",   "ml", "cs", "tl", "tr", "tc",
                                                         "ac", "nf", "rp", "rw", "tb", "fl"};
    static constexpr const char *CaseKeywords[5] = {"", "lw", "tt", "up", "st"};
    static constexpr const char *AcronymKeywords[6] = {"", "ns", "sp", "dt", "da", "st"};

    // One node of the tree; each node owns its children.
    struct SUBSTITUTE {
        int32_t kind = SK_EMPTY;
        // Character positions in the text the node was compiled from, for the editor's colouring.
        int32_t spanStart = 0;
        int32_t spanEnd = 0;                  // exclusive
        int32_t ml = 0;                       // 0 none, N > 0 keep the first N characters, N < 0 the last -N
        uint16_t tl = 0;                      // characters cut from the left
        uint16_t tr = 0;                      // characters cut from the right
        uint8_t cs = 0;                       // letter case: 1 lw, 2 tt, 3 up, 4 st
        uint8_t ac = 0;                       // acronym separator: 1 ns, 2 sp, 3 dt, 4 da, 5 st
        QChar fl;                             // fill character, null for none
        QList<Misc::StringPair> replacements; // (find, replacement) in the order written
        QString tc;                           // characters trimmed from both ends
        QString nf;                           // number mask
        // Static: the literal text. Wildcard: its character. Sequence: its source text with the
        // escapes, so that it can be written back exactly.
        QString text;
        // Attribute rows of an attribute list in the order written; 123 is self, 0 the
        // parse-mode "*".
        std::vector<uint8_t> attributes;
        std::vector<std::unique_ptr<SUBSTITUTE>> children;

        void Reset();
        bool HasModifiers() const;
        bool IsGroup() const;
    };

    // What a pattern captured, by attribute row; row 0 holds what "*" took and is never set.
    using CaptureMap = std::map<uint8_t, QString>;

    CMediaDynamicString();
    // `render` true compiles for rendering, false as a parse pattern.
    CMediaDynamicString(const QString &text, uint8_t defaultAttribute, bool render);
    CMediaDynamicString(const CMediaDynamicString &other);
    CMediaDynamicString &operator=(const CMediaDynamicString &other);
    ~CMediaDynamicString();

    // Compiles `text`; nothing happens when text, attribute and mode are those of the last
    // compilation (the missing-value flag then stays too). `defaultAttribute` is the row that
    // `self` stands for; row 8 (the file name) selects path mode.
    void SetExpression(const QString &text, uint8_t defaultAttribute, bool render);

    uint32_t GetFlags() const { return m_flags.load(std::memory_order_relaxed); }
    const QString &GetSource() const { return m_source; }
    uint8_t GetDefaultAttribute() const { return m_defaultAttribute; }
    const SUBSTITUTE &GetRoot() const { return m_root; }

    // Renders the expression for `file` (null: every attribute is missing). Sets DSF_MISSING
    // when an attribute list found no value.
    QString Evaluate(const CMediaFile *file) const;
    // The same into `out`, reusing its capacity: callers that render many rows keep one buffer.
    void Evaluate(const CMediaFile *file, QString &out) const;
    // Renders one node with its modifiers into `out`; false when the node fails.
    bool EvaluateNode(const CMediaFile *file, const SUBSTITUTE &node, QString &out, bool strict) const;

    // Parse mode: matches the pattern against the file's default attribute and sets every
    // captured attribute that tags can hold (plain sets, not straight into the tag), also those
    // completed before a failing part. True when any set changed the file; an empty source
    // text changes nothing.
    bool ParseAttribute(CMediaFile *file) const;
    // The same match without setting anything. False when the source text is empty or the
    // pattern does not match to its end; `captures` still receives what was completed.
    bool MatchAttribute(const CMediaFile *file, CaptureMap &captures) const;

    // Path mode: turns a rendered text into the absolute path of the file's new place (base
    // folder, kept name, extension, clean-up). Evaluate does this itself; a text given here is
    // taken as written by the user, not as attribute values.
    static void FixPath(const CMediaFile *file, QString &path);
    // Whether an expression text names a folder (holds a separator or begins with "DEF:"), so
    // that it moves or copies a file rather than renaming it in place.
    static bool IsPathExpression(const QString &text);
    // Whether an expression text (not empty) names a folder only: it ends with a separator or
    // is "DEF:".
    static bool IsFolderExpression(const QString &text);

    // Compile the group or attribute element that begins at `position` of `text` (at its "{" or
    // "<") into `node`, in this instance's mode. On success `position` stands after the element;
    // on failure the node is undefined. Diagnostic bits are added to the flag word.
    bool ParseGroup(const QString &text, qsizetype &position, SUBSTITUTE &node);
    bool ParseAttributeElement(const QString &text, qsizetype &position, SUBSTITUTE &node);

    // Appends each attribute row the expression reads, once, in depth-first order; self
    // becomes the default attribute, row 0 is skipped, and without `includeAll` so are rows
    // that are not stored in tags.
    void CollectAttributes(QList<uint8_t> &list, bool includeAll) const;

    // Writes an attribute or group node (or any other node) back as expression text that
    // compiles, in this instance's mode, to the same node.
    QString NodeToText(const SUBSTITUTE &node) const;

private:
    struct EvalState;
    bool evaluateInto(EvalState &state, const SUBSTITUTE &node, QString &buffer, bool strict) const;
    bool appendAttribute(EvalState &state, const SUBSTITUTE &node, QString &buffer) const;
    QString groupToText(const SUBSTITUTE &group) const;
    bool isRender() const { return (GetFlags() & DSF_PARSER) == 0; }

    mutable std::atomic<uint32_t> m_flags{0};
    uint8_t m_defaultAttribute = 0;
    QString m_source;
    SUBSTITUTE m_root;
};
