#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

class CMediaFile;

// One find-and-replace record: find/replacement line pairs applied to chosen attributes. Kept
// as parameter text (setting 30001, or a Find And Replace preset's expression). Apply only reads
// the record, so one record may serve several threads at once.
class FindReplaceSettings {
public:
    FindReplaceSettings();

    // store false: fills the fields from `text` (defaults for missing keys); true: rewrites
    // `text` with the fields that differ from their defaults.
    void Exchange(QString &text, bool store);

    // Rewrites the value of each listed attribute by the pairs, in order. With `result` the new
    // values only go into it (attribute row to text) and the file is left alone; without, each
    // changed value is given to the file (a new file name renames the file at once). True when an
    // attribute was changed.
    bool Apply(CMediaFile *file, std::map<int, QString> *result) const;

    // `text` with every occurrence of `find` replaced, left to right, never overlapping;
    // `replaced` says whether there was one. Matching without case folds letters by Unicode.
    static QString ReplaceText(const QString &text, const QString &find, const QString &replacement,
                               bool matchCase, bool *replaced = nullptr);

    // True, or when a file name may change, the answer of `ask` to the rename question.
    bool ConfirmRename(const std::function<bool(const QString &question)> &ask) const;

    // Appends the description shown in a preset's details.
    void Describe(QString &text) const;

    // Built-in preset `index` (0 to 3): resets the record, fills it with that preset and writes
    // it into `text`. False, changing nothing, for an index past the last one.
    bool GetBuiltIn(int index, QString &text, QString &name, QString &comment);

    // Whether find and replace may work on the attribute: the file name or a tag attribute.
    static bool IsEligible(int row);
    static std::vector<uint8_t> DefaultAttributes();

    std::vector<uint8_t> m_attributes;
    QString m_find;
    QString m_replace;
    int m_matchCase = 0;
    int m_selectedOnly = 1;

    static const QString kRenameQuestion;
};
