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

// One expression, compiled once into a node tree and then rendered for many files (render mode)
// or matched against one attribute to fill others (parse mode). Faulty text is kept as literal
// text with a flag saying why, so compiling cannot fail. The instance owns its tree; since the
// tree is only read after compiling and the flag word is atomic, several threads may evaluate
// one instance at once, while compiling needs it alone.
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

    // A tree node, owning its children. Counts below are characters (code points); 0 or empty
    // means the modifier is absent.
    struct SUBSTITUTE {
        int32_t kind = SK_EMPTY;
        // Where the node came from in the source text, for the editor's colouring.
        int32_t spanStart = 0;
        int32_t spanEnd = 0;                  // exclusive
        int32_t ml = 0;                       // length kept: from the start if positive, the end if negative
        uint16_t tl = 0;                      // dropped at the start
        uint16_t tr = 0;                      // dropped at the end
        uint8_t cs = 0;                       // index into CaseKeywords
        uint8_t ac = 0;                       // index into AcronymKeywords
        char32_t fl = 0;                      // pads up to |ml|
        QList<Misc::StringPair> replacements; // (find, replacement), applied in turn
        QString tc;                           // set stripped from both ends
        QString nf;                           // number mask
        // Static: the literal text. Wildcard: its character. Sequence: its source text with the
        // escapes, so that it can be written back exactly.
        QString text;
        // The rows tried in turn; FieldSelf stands for the default attribute, FieldNone for the
        // parse-mode "*".
        std::vector<uint8_t> attributes;
        std::vector<std::unique_ptr<SUBSTITUTE>> children;

        void Reset();
        bool HasModifiers() const;
        bool IsGroup() const;
    };

    // One render never holds more UTF-16 units than this (2 MiB): sixteen elements at the
    // element cap of the modifiers, far beyond any name, path, column or tag value, yet small
    // enough that hostile text renders at once. Only the expression's own text may be longer.
    static constexpr qsizetype kMaxRenderedLength = qsizetype(1) << 20;

    // What a pattern captured, by attribute row; row 0 holds what "*" took and is never set.
    using CaptureMap = std::map<uint8_t, QString>;

    CMediaDynamicString();
    // `render` true compiles for rendering, false as a parse pattern.
    CMediaDynamicString(const QString &text, uint8_t defaultAttribute, bool render);
    CMediaDynamicString(const CMediaDynamicString &other) = delete;
    CMediaDynamicString &operator=(const CMediaDynamicString &other);
    ~CMediaDynamicString();

    // Compiles `text` unless it, the attribute and the mode are unchanged (then the missing-value
    // flag survives as well). `defaultAttribute` is what `self` reads; the file name makes the
    // result a path.
    void SetExpression(const QString &text, uint8_t defaultAttribute, bool render);

    uint32_t GetFlags() const { return m_flags.load(std::memory_order_relaxed); }
    const QString &GetSource() const { return m_source; }
    uint8_t GetDefaultAttribute() const { return m_defaultAttribute; }
    const SUBSTITUTE &GetRoot() const { return m_root; }

    // Renders the expression for `file` (null: every attribute is missing). Sets DSF_MISSING
    // when an attribute list found no value. The result never exceeds kMaxRenderedLength units,
    // or the length of the source text when that is longer.
    QString Evaluate(const CMediaFile *file) const;
    // The same into `out`, reusing its capacity: callers that render many rows keep one buffer.
    // For a path expression, `nameCut` (when given) tells whether a name of the path was longer
    // than a name may be and was cut to fit.
    void Evaluate(const CMediaFile *file, QString &out, bool *nameCut = nullptr) const;
    // `node` alone into `out` (a strict node fails where a group case would); false on failure.
    bool EvaluateNode(const CMediaFile *file, const SUBSTITUTE &node, QString &out, bool strict) const;

    // Parse mode: matches the default attribute and sets what was captured on the file as
    // pending changes, including captures finished before a part that failed; rows tags cannot
    // hold are skipped. True when the file changed.
    bool ParseAttribute(CMediaFile *file) const;
    // Matching alone, for previews: false unless the whole pattern matched a non-empty text;
    // `captures` holds what was completed either way.
    bool MatchAttribute(const CMediaFile *file, CaptureMap &captures) const;

    // Whether an expression text names a folder (holds a separator or begins with "DEF:"), so
    // that it moves or copies a file rather than renaming it in place.
    static bool IsPathExpression(const QString &text);
    // Whether an expression text (not empty) names a folder only: it ends with a separator or
    // is "DEF:".
    static bool IsFolderExpression(const QString &text);

    // The editor's check of one element: compiles the "{" or "<" at `position` of `text` into
    // `node` in this instance's mode and moves `position` past it; false leaves `node` in no
    // useful state. Diagnostic bits are added to the flag word.
    bool ParseGroup(const QString &text, qsizetype &position, SUBSTITUTE &node);
    bool ParseAttributeElement(const QString &text, qsizetype &position, SUBSTITUTE &node);

    // Adds the rows the expression reads that `list` lacks, in tree order, with self resolved;
    // "*" adds nothing, and without `includeAll` neither do rows tags cannot hold.
    void CollectAttributes(QList<uint8_t> &list, bool includeAll) const;

    // Expression text for a node, for the editor's assistant: compiled again in this mode it
    // gives the same node.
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
