#include "TreeLink.h"

namespace {
TreeLink *g_tree = nullptr; // UI thread only
} // namespace

void TreeLink::setInstance(TreeLink *tree)
{
    g_tree = tree;
}

TreeLink *TreeLink::instance()
{
    return g_tree;
}
