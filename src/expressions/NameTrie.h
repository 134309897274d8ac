#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <utility>
#include <vector>

// A dictionary of names to be found inside file names: a character trie over the letters and
// digits of each name folded to lower case (everything else is left out, so "AC/DC" and "ac dc"
// are one name), with the unshared end of a name kept whole in its last node. Not thread-safe:
// its owner serialises access.
class NameTrie {
public:
    // Adds a name; one already present, or one without letters and digits, changes nothing.
    void Insert(QStringView word);
    // The longest name `text` spells from `start` on, skipping characters that are neither letters
    // nor digits, as a number of characters of `text` counted from `start`; 0 when none.
    qsizetype FindLongest(QStringView text, qsizetype start) const;
    void Clear();

    // What a name is made of: letters (of any script) and the digits 0 to 9, folded.
    static bool IsNameCharacter(QChar c);
    static QChar Fold(QChar c);

private:
    struct Node {
        std::vector<std::pair<char16_t, uint32_t>> children; // ascending by character
        QString tail;     // the rest of the one name below this node; it ends there
        bool end = false; // a name ends at this node
    };

    uint32_t addNode();
    uint32_t childOf(uint32_t node, char16_t c) const;
    void addChild(uint32_t node, char16_t c, uint32_t child);

    std::vector<Node> m_nodes; // the root is node 0 once a name is in
};
