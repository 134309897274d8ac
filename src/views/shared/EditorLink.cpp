#include "EditorLink.h"

#include <atomic>

namespace {
// Read by worker threads through the file list's services.
std::atomic<EditorLink *> g_editor{nullptr};
std::atomic<uint32_t> g_disabledRows{0};
} // namespace

void EditorLink::publishDisabledRows(uint32_t rows)
{
    g_disabledRows = rows;
}

bool EditorLink::isRowDisabled(int row)
{
    return row >= 0 && row < 32 && ((g_disabledRows.load() >> row) & 1u);
}

void EditorLink::setInstance(EditorLink *editor)
{
    g_editor = editor;
}

EditorLink *EditorLink::instance()
{
    return g_editor.load();
}
