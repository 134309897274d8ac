#pragma once

// Internal to the page machine: everything one shown page owns.

#include "platform/browser/engine/HtmlDocument.h"
#include "platform/browser/engine/ScriptHeap.h"

#include <QString>

#include <memory>
#include <unordered_map>

class PlintorJavascriptNativeMethods;

namespace platform::browser {

// One page: its parsed document and the heap its scripts run in. The heap is declared last so
// it goes first: its wrappers point into the document.
class PageScope {
public:
    PageScope(size_t heapCapBytes, size_t heapCapBlocks)
        : heap(heapCapBytes, heapCapBlocks)
    {}

    std::unique_ptr<HtmlDocument> document;
    QString url;
    QString agent; // what navigator.userAgent shows
    PlintorJavascriptNativeMethods *natives = nullptr;
    // Node wrappers by node, as the engine's own pointers: the stash's "wrappers" array keeps
    // them alive, so the pointers stay valid for the heap's life.
    std::unordered_map<const void *, void *> wrappers;
    void *elementProto = nullptr;
    void *keepAlive = nullptr;
    ScriptHeap heap;
};

// Builds the page's globals (window, document, navigator, location, the silent dialogs and the
// native object in the stash). False with the reason when the engine fails.
bool installPage(PageScope &page, QString *whyNot);
// Pushes the wrapper of a node (the same object every time for one node).
void pushNode(duk_context *ctx, const HtmlNode &node);
// Pushes the value getAttribute(name) answers for the object at `index`: an own property (any
// type), else the page's attribute text, else null.
void pushAttribute(duk_context *ctx, duk_idx_t index, const char *name);
// Pushes the native object (window.Plintor).
void pushNatives(duk_context *ctx);

} // namespace platform::browser
