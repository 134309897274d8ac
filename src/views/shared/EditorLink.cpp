#include "EditorLink.h"

#include <atomic>

namespace {
// Read by worker threads through the file list's services.
std::atomic<EditorLink *> g_editor{nullptr};
} // namespace

void EditorLink::setInstance(EditorLink *editor)
{
    g_editor = editor;
}

EditorLink *EditorLink::instance()
{
    return g_editor.load();
}
