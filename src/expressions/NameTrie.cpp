/*
 * Stores names as a case-folded trie of their letters and digits, then finds the longest stored
 * name at a place in running text, skipping other characters as it goes. Nodes live in one vector
 * with node 0 as the root and children as sorted (unit, index) pairs. A node may hold a tail: the
 * unbranched rest of one name, kept in a single node until another name shares its start. Insert
 * and FindLongest apply the same filtering and folding, so punctuation, spacing and case do not
 * affect a match.
 */
#include "expressions/NameTrie.h"

#include "fields/CaseMaps.h"

#include <algorithm>

namespace {

// Marks a child that does not exist.
constexpr uint32_t kNone = UINT32_MAX;

} // namespace

bool NameTrie::IsNameCharacter(QChar c)
{
    return CaseMaps::isLetter(c) || CaseMaps::isAsciiDigit(c);
}

QChar NameTrie::Fold(QChar c)
{
    return CaseMaps::lower(c);
}

void NameTrie::Clear()
{
    m_nodes.clear();
    m_nodes.shrink_to_fit();
}

uint32_t NameTrie::addNode()
{
    m_nodes.emplace_back();
    return uint32_t(m_nodes.size() - 1);
}

uint32_t NameTrie::childOf(uint32_t node, char16_t c) const
{
    // Children are kept sorted by unit, so the lookup is a binary search.
    const auto &children = m_nodes[node].children;
    const auto it = std::lower_bound(
        children.begin(), children.end(), c,
        [](const std::pair<char16_t, uint32_t> &entry, char16_t key) { return entry.first < key; });
    return it != children.end() && it->first == c ? it->second : kNone;
}

void NameTrie::addChild(uint32_t node, char16_t c, uint32_t child)
{
    auto &children = m_nodes[node].children;
    const auto it = std::lower_bound(
        children.begin(), children.end(), c,
        [](const std::pair<char16_t, uint32_t> &entry, char16_t key) { return entry.first < key; });
    // Callers add only a unit that childOf reported absent, so entries stay unique and sorted.
    children.insert(it, {c, child});
}

void NameTrie::Insert(QStringView word)
{
    // Only letters and digits count, folded to lower case, so "AC/DC" and "acdc" share one key; a
    // name with none of them is not stored.
    QString key;
    key.reserve(word.size());
    for (const QChar c : word) {
        if (IsNameCharacter(c))
            key += Fold(c);
    }
    if (key.isEmpty())
        return;
    if (m_nodes.empty())
        addNode();

    uint32_t node = 0;
    qsizetype i = 0;
    for (;;) {
        // A node with a tail never has children or an end mark; both appear only after the tail
        // moves down here.
        if (!m_nodes[node].tail.isEmpty()) {
            // The rest equals the tail, so the name is already stored.
            if (QStringView(key).mid(i) == m_nodes[node].tail)
                return;
            // Another name shares this tail's start: it moves one level down.
            const QString tail = std::move(m_nodes[node].tail);
            m_nodes[node].tail.clear();
            const uint32_t child = addNode();
            if (tail.size() > 1)
                m_nodes[child].tail = tail.mid(1);
            else
                m_nodes[child].end = true;
            addChild(node, tail[0].unicode(), child);
        }
        if (i == key.size()) {
            m_nodes[node].end = true;
            return;
        }
        const char16_t c = key[i].unicode();
        const uint32_t next = childOf(node, c);
        // The rest of the new name becomes the new child's tail rather than one node per
        // character.
        if (next == kNone) {
            const uint32_t child = addNode();
            if (i + 1 < key.size())
                m_nodes[child].tail = key.mid(i + 1);
            else
                m_nodes[child].end = true;
            addChild(node, c, child);
            return;
        }
        node = next;
        ++i;
    }
}

qsizetype NameTrie::FindLongest(QStringView text, qsizetype start) const
{
    // Example: after Insert("abc") and Insert("ad"), FindLongest("A-B c", 0) follows a and b, then
    // matches tail "c" and returns 5.
    if (m_nodes.empty() || start < 0)
        return 0;
    auto skip = [&](qsizetype p) {
        while (p < text.size() && !IsNameCharacter(text[p]))
            ++p;
        return p;
    };
    qsizetype best = 0;
    qsizetype p = start;
    uint32_t node = 0;
    for (;;) {
        const Node &current = m_nodes[node];
        if (current.end)
            best = p - start;
        if (!current.tail.isEmpty()) {
            // A tail is one name's end: it matches whole or not at all.
            qsizetype q = p;
            for (const QChar t : current.tail) {
                q = skip(q);
                if (q >= text.size() || Fold(text[q]) != t)
                    return best;
                ++q;
            }
            // The length counts every unit from `start` through the tail's last character,
            // including skipped separators.
            return q - start;
        }
        p = skip(p);
        if (p >= text.size())
            return best;
        const uint32_t next = childOf(node, Fold(text[p]).unicode());
        if (next == kNone)
            return best;
        node = next;
        ++p;
    }
}
