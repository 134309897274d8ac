#include "ListLink.h"

namespace {
ListLink *g_list = nullptr; // UI thread only
} // namespace

void ListLink::setInstance(ListLink *list)
{
    g_list = list;
}

ListLink *ListLink::instance()
{
    return g_list;
}
