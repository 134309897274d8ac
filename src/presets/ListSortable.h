#pragma once

#include <cstddef>

// A doubly linked chain of nodes that can be put in order by relinking, never by copying the
// values: the playlist generator sorts a group's files this way. Not thread-safe.
template <class T> class CListSortable {
public:
    struct Node {
        Node *next = nullptr;
        Node *prev = nullptr;
        T value{};
    };
    // Above 0 when `a` goes before `b`, 0 when they are equal, below 0 when `a` goes after `b`.
    using Comparator = int (*)(const T &a, const T &b, void *param);

    // Sorts the chain from `first` to `last` in place and points both at the new ends. Stable:
    // nodes that compare equal keep their order. A bottom-up merge sort: no recursion, so long
    // chains that are already in order cost n log n steps and no stack.
    static void Sort(Node *&first, Node *&last, Comparator compare, void *param)
    {
        if (!first)
            return;
        Node *head = first;
        for (size_t width = 1;; width *= 2) {
            Node *left = head;
            Node *tail = nullptr;
            head = nullptr;
            size_t merges = 0;
            while (left) {
                ++merges;
                Node *right = left;
                size_t leftSize = 0;
                while (right && leftSize < width) {
                    right = right->next;
                    ++leftSize;
                }
                size_t rightSize = width;
                while (leftSize > 0 || (rightSize > 0 && right)) {
                    Node *taken;
                    // The right node goes first only when it must: ties keep the left one first.
                    if (leftSize == 0) {
                        taken = right;
                        right = right->next;
                        --rightSize;
                    } else if (rightSize == 0 || !right || compare(right->value, left->value, param) <= 0) {
                        taken = left;
                        left = left->next;
                        --leftSize;
                    } else {
                        taken = right;
                        right = right->next;
                        --rightSize;
                    }
                    if (tail)
                        tail->next = taken;
                    else
                        head = taken;
                    tail = taken;
                }
                left = right;
            }
            tail->next = nullptr;
            if (merges <= 1)
                break;
        }
        // Mend the back links in one walk.
        Node *previous = nullptr;
        for (Node *node = head; node; node = node->next) {
            node->prev = previous;
            previous = node;
        }
        first = head;
        last = previous;
    }

    // Links `nodes[0..count)` into one chain in that order; the ends go to `first` and `last`.
    static void Link(Node *nodes, size_t count, Node *&first, Node *&last)
    {
        first = last = nullptr;
        for (size_t i = 0; i < count; ++i) {
            nodes[i].prev = last;
            nodes[i].next = nullptr;
            if (last)
                last->next = &nodes[i];
            else
                first = &nodes[i];
            last = &nodes[i];
        }
    }
};
