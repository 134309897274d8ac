/*
 * Wraps gumbo's HTML parse tree for the page engine. HtmlDocument::parse keeps the UTF-8 source in
 * its Impl and parses it with every allocation drawn from an Arena that enforces a ParseBudget;
 * the resulting GumboOutput lives as long as the source and the arena. HtmlNode is a small handle
 * on one gumbo node that answers kind, tag, attribute, navigation, text and markup queries by
 * reading the tree directly, so a handle is usable only while its HtmlDocument lives. The
 * recursive walks stop at kMaxDepth. When the budget runs out, the arena longjmps out of gumbo and
 * parse returns null with the reason.
 */
#include "platform/browser/engine/HtmlDocument.h"

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <gumbo.h>

namespace platform::browser {
namespace {

// An HtmlNode's handle is a GumboNode pointer held as void, so the header needs no gumbo types.
const GumboNode *node(const void *handle)
{
    return static_cast<const GumboNode *>(handle);
}

// Only documents, elements and templates have children; text, whitespace, CDATA and comments give
// null, which every caller reads as a leaf.
const GumboVector *childrenOf(const GumboNode *n)
{
    if (n->type == GUMBO_NODE_DOCUMENT)
        return &n->v.document.children;
    if (n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE)
        return &n->v.element.children;
    return nullptr;
}

bool isElementNode(const GumboNode *n)
{
    return n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE;
}

// Known tags use gumbo's lowercase name. Unknown ones are cut out of the source text and
// lowercased, so "<My-Widget a=1>" gives "my-widget". An element with no original text gives an
// empty name.
std::string tagOf(const GumboNode *n)
{
    if (!isElementNode(n))
        return {};
    const GumboElement &element = n->v.element;
    if (element.tag != GUMBO_TAG_UNKNOWN)
        return gumbo_normalized_tagname(element.tag);
    GumboStringPiece piece = element.original_tag;
    gumbo_tag_from_original_text(&piece);
    std::string name(piece.data ? piece.data : "", piece.length);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return name;
}

// Elements whose serialization is the opening tag alone, with no children and no closing tag.
bool isVoidTag(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_AREA:
    case GUMBO_TAG_BASE:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_COL:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_INPUT:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_META:
    case GUMBO_TAG_PARAM:
    case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK:
    case GUMBO_TAG_WBR:
        return true;
    default:
        return false;
    }
}

// Children of these elements are written back verbatim, because escaping them would change what a
// reparse reads.
bool isRawTextTag(GumboTag tag)
{
    return tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_XMP ||
           tag == GUMBO_TAG_IFRAME || tag == GUMBO_TAG_NOEMBED || tag == GUMBO_TAG_NOFRAMES ||
           tag == GUMBO_TAG_PLAINTEXT;
}

// Text escapes & < >, while attribute values escape & and the double quote that delimits them. For
// example, a"b<c becomes a&quot;b<c inside an attribute and a"b&lt;c in text.
void appendEscaped(std::string *out, const char *text, bool inAttribute)
{
    for (const char *p = text; *p; ++p) {
        switch (*p) {
        case '&':
            *out += "&amp;";
            break;
        case '<':
            *out += inAttribute ? "<" : "&lt;";
            break;
        case '>':
            *out += inAttribute ? ">" : "&gt;";
            break;
        case '"':
            *out += inAttribute ? "&quot;" : "\"";
            break;
        default:
            *out += *p;
        }
    }
}

// A hostile page may nest elements millions deep; our walks stop where the browsers' parsers
// stop nesting (512 levels), so they never run out of stack.
constexpr int kMaxDepth = 512;

void serialize(const GumboNode *n, std::string *out, bool rawParent, int depth);

// Children below depth 512 are left out of the output entirely, so the markup of a too-deep tree
// is cut off rather than failing.
void serializeChildren(const GumboNode *n, std::string *out, int depth = 0)
{
    const GumboVector *children = childrenOf(n);
    if (!children || depth >= kMaxDepth)
        return;
    const bool raw = isElementNode(n) && isRawTextTag(n->v.element.tag);
    for (unsigned i = 0; i < children->length; ++i)
        serialize(static_cast<const GumboNode *>(children->data[i]), out, raw, depth + 1);
}

void serialize(const GumboNode *n, std::string *out, bool rawParent, int depth)
{
    switch (n->type) {
    case GUMBO_NODE_DOCUMENT:
        // The document node adds no level, so its children start at the same depth.
        serializeChildren(n, out, depth);
        return;
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
        if (rawParent)
            *out += n->v.text.text;
        else
            appendEscaped(out, n->v.text.text, false);
        return;
    case GUMBO_NODE_CDATA:
        *out += "<![CDATA[";
        *out += n->v.text.text;
        *out += "]]>";
        return;
    case GUMBO_NODE_COMMENT:
        *out += "<!--";
        *out += n->v.text.text;
        *out += "-->";
        return;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
        const std::string tag = tagOf(n);
        *out += '<';
        *out += tag;
        const GumboVector &attributes = n->v.element.attributes;
        for (unsigned i = 0; i < attributes.length; ++i) {
            const auto *attribute = static_cast<const GumboAttribute *>(attributes.data[i]);
            *out += ' ';
            *out += attribute->name;
            *out += "=\"";
            appendEscaped(out, attribute->value, true);
            *out += '"';
        }
        *out += '>';
        // Void elements end here: children that gumbo attached to them are not written, and no
        // closing tag is added.
        if (isVoidTag(n->v.element.tag))
            return;
        serializeChildren(n, out, depth);
        *out += "</";
        *out += tag;
        *out += '>';
        return;
    }
    }
}

// Visits the descendant elements in document order until `visit` answers false; answers false
// when it was stopped.
template <typename Visit> bool walkElements(const GumboNode *n, const Visit &visit, int depth = 0)
{
    // Only element children are visited or descended into. Text under an element is skipped, and
    // the starting node itself is never visited.
    const GumboVector *children = childrenOf(n);
    if (!children || depth >= kMaxDepth)
        return true;
    for (unsigned i = 0; i < children->length; ++i) {
        const auto *child = static_cast<const GumboNode *>(children->data[i]);
        if (!isElementNode(child))
            continue;
        // A false answer from visit, at any depth, unwinds the whole walk.
        if (!visit(child) || !walkElements(child, visit, depth + 1))
            return false;
    }
    return true;
}

// Comments contribute nothing: they are neither text nor parents. Without readerView
// (textContent), script and style text is included.
void appendText(const GumboNode *n, std::string *out, bool readerView, int depth = 0)
{
    if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE || n->type == GUMBO_NODE_CDATA) {
        *out += n->v.text.text;
        return;
    }
    if (isElementNode(n) && readerView) {
        const GumboTag tag = n->v.element.tag;
        if (tag == GUMBO_TAG_BR) {
            *out += '\n';
            return;
        }
        // In reader view (innerText), these subtrees add no text at all and each br adds a
        // newline.
        if (tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_NOSCRIPT ||
            tag == GUMBO_TAG_TEMPLATE)
            return;
    }
    const GumboVector *children = childrenOf(n);
    if (!children || depth >= kMaxDepth)
        return;
    for (unsigned i = 0; i < children->length; ++i)
        appendText(static_cast<const GumboNode *>(children->data[i]), out, readerView, depth + 1);
}

// Only direct children of plain element type are searched, so a template tagged head would not
// match. A null parent gives null.
const GumboNode *childElement(const GumboNode *parent, GumboTag tag)
{
    const GumboVector *children = parent ? childrenOf(parent) : nullptr;
    if (!children)
        return nullptr;
    for (unsigned i = 0; i < children->length; ++i) {
        const auto *child = static_cast<const GumboNode *>(children->data[i]);
        if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == tag)
            return child;
    }
    return nullptr;
}

} // namespace

HtmlNode::Kind HtmlNode::kind() const
{
    if (!m_node)
        return Kind::None;
    // Whitespace and CDATA fall to the default and count as Text, so data() returns their text
    // too.
    switch (node(m_node)->type) {
    case GUMBO_NODE_DOCUMENT:
        return Kind::Document;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE:
        return Kind::Element;
    case GUMBO_NODE_COMMENT:
        return Kind::Comment;
    default:
        return Kind::Text;
    }
}

std::string HtmlNode::tagName() const
{
    return m_node ? tagOf(node(m_node)) : std::string();
}

std::string HtmlNode::data() const
{
    const Kind k = kind();
    // Elements, documents and empty handles give an empty string.
    return k == Kind::Text || k == Kind::Comment ? std::string(node(m_node)->v.text.text) : std::string();
}

bool HtmlNode::attribute(const std::string &name, std::string *value) const
{
    if (!isElement())
        return false;
    // value is left untouched when the attribute is absent.
    const GumboAttribute *found = gumbo_get_attribute(&node(m_node)->v.element.attributes, name.c_str());
    if (!found)
        return false;
    *value = found->value;
    return true;
}

HtmlNode HtmlNode::parent() const
{
    return m_node ? HtmlNode(node(m_node)->parent) : HtmlNode();
}

int HtmlNode::childCount() const
{
    const GumboVector *children = m_node ? childrenOf(node(m_node)) : nullptr;
    return children ? int(children->length) : 0;
}

HtmlNode HtmlNode::child(int index) const
{
    const GumboVector *children = m_node ? childrenOf(node(m_node)) : nullptr;
    if (!children || index < 0 || unsigned(index) >= children->length)
        return {};
    return HtmlNode(children->data[index]);
}

HtmlNode HtmlNode::nextSibling() const
{
    if (!m_node || !node(m_node)->parent)
        return {};
    // index_within_parent counts every child, so the sibling may be a text or comment node. Past
    // the last child, child() gives an empty handle.
    return parent().child(int(node(m_node)->index_within_parent) + 1);
}

HtmlNode HtmlNode::previousSibling() const
{
    if (!m_node || !node(m_node)->parent)
        return {};
    // For the first child this asks for index -1, which child() rejects as an empty handle.
    return parent().child(int(node(m_node)->index_within_parent) - 1);
}

std::string HtmlNode::textContent() const
{
    std::string text;
    if (m_node)
        appendText(node(m_node), &text, false);
    return text;
}

std::string HtmlNode::innerText() const
{
    std::string text;
    if (m_node)
        appendText(node(m_node), &text, true);
    return text;
}

std::string HtmlNode::innerHtml() const
{
    std::string html;
    if (m_node)
        serializeChildren(node(m_node), &html);
    return html;
}

std::string HtmlNode::outerHtml() const
{
    std::string html;
    if (m_node)
        serialize(node(m_node), &html, false, 0);
    return html;
}

// lowerName must already be lowercase, because unknown tags compare against tagOf's lowered name.
// The node itself is never collected.
void HtmlNode::collectByTagName(const std::string &lowerName, std::vector<HtmlNode> *found) const
{
    if (!m_node)
        return;
    const bool all = lowerName == "*";
    // Known tags compare by their number, which spares building a name per element.
    const GumboTag wanted = all ? GUMBO_TAG_UNKNOWN : gumbo_tag_enum(lowerName.c_str());
    walkElements(node(m_node), [&](const GumboNode *element) {
        // "div" maps to its tag number and matches by number alone. A name gumbo does not know
        // matches only elements that gumbo also left unknown, by their text.
        if (all || (wanted != GUMBO_TAG_UNKNOWN
                        ? element->v.element.tag == wanted
                        : element->v.element.tag == GUMBO_TAG_UNKNOWN && tagOf(element) == lowerName))
            found->push_back(HtmlNode(element));
        return true;
    });
}

void HtmlNode::collectByClassName(const std::string &className, std::vector<HtmlNode> *found) const
{
    if (!m_node || className.empty())
        return;
    walkElements(node(m_node), [&](const GumboNode *element) {
        const GumboAttribute *classes = gumbo_get_attribute(&element->v.element.attributes, "class");
        if (classes) {
            const char *p = classes->value;
            while (*p) {
                // The class value is split on whitespace. With class="a  btn big", looking for
                // "btn" matches, but "bt" does not because the lengths differ.
                while (*p && std::isspace(static_cast<unsigned char>(*p)))
                    ++p;
                const char *start = p;
                while (*p && !std::isspace(static_cast<unsigned char>(*p)))
                    ++p;
                if (size_t(p - start) == className.size() &&
                    std::memcmp(start, className.data(), className.size()) == 0) {
                    found->push_back(HtmlNode(element));
                    // One match is enough, so an element listing a class twice is still added only
                    // once.
                    break;
                }
            }
        }
        return true;
    });
}

HtmlNode HtmlNode::findById(const std::string &id) const
{
    HtmlNode result;
    if (!m_node || id.empty())
        return result;
    // Returns the first match in document order by stopping the walk. An empty id, or the node's
    // own id, never matches.
    walkElements(node(m_node), [&](const GumboNode *element) {
        const GumboAttribute *attribute = gumbo_get_attribute(&element->v.element.attributes, "id");
        if (attribute && id == attribute->value) {
            result = HtmlNode(element);
            return false;
        }
        return true;
    });
    return result;
}

namespace {

// Processor time of the calling thread only. For example, 2 s and 345678901 ns give 2345 ms.
int64_t threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The page deadline in ParseBudget is compared against this clock, so it must be given in
// steady_clock milliseconds.
int64_t steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The parser makes many small blocks and frees them all together: a bump allocator over large
// chunks spares it most of malloc and free. Gumbo never grows a block in place (it allocates,
// copies and frees), so what it frees is reclaimed with the whole document.
// The arena also holds the parse to its budget: gumbo cannot fail an allocation, so past the
// budget the arena jumps out of the parser to `overrun`, and the half-built tree goes with it.
class Arena {
public:
    Arena() = default;
    Arena(const Arena &) = delete;
    Arena &operator=(const Arena &) = delete;
    ~Arena()
    {
        for (char *chunk : m_chunks)
            std::free(chunk);
    }
    void *allocate(size_t size)
    {
        // Sizes round up to 16 bytes, keeping every block 16-aligned: 5 becomes 16, and 17 becomes
        // 32.
        size = (size + 15) & ~size_t(15);
        m_used += size;
        // The byte count includes rounding and blocks gumbo has freed, since nothing is reclaimed
        // before the document goes. A zero limit means no limit.
        if (budget.maxBytes != 0 && m_used > budget.maxBytes)
            stop("the page needs more than %zu MiB to parse", budget.maxBytes >> 20);
        // The clocks are read every few allocations: between two of them the parser does little.
        if ((++m_count & 63) == 0 && ((budget.deadlineMs != 0 && steadyMs() > budget.deadlineMs) ||
                                      (budget.cpuMs != 0 && threadCpuMs() - m_cpuStart > budget.cpuMs)))
            stop("the page takes too long to parse (%zu MiB used)", m_used >> 20);
        // Blocks over 64 KiB get their own malloc. A new small-block chunk abandons whatever was
        // left in the previous one.
        if (size > kChunk / 4) {
            // A big block gets a chunk of its own, so chunks are not wasted on one.
            m_chunks.reserve(m_chunks.size() + 1);
            char *block = static_cast<char *>(std::malloc(size));
            if (!block)
                stop("out of memory", 0);
            m_chunks.push_back(block);
            return block;
        }
        if (m_left < size) {
            m_chunks.reserve(m_chunks.size() + 1);
            char *chunk = static_cast<char *>(std::malloc(kChunk));
            if (!chunk)
                stop("out of memory", 0);
            m_chunks.push_back(chunk);
            m_next = chunk;
            m_left = kChunk;
        }
        void *block = m_next;
        m_next += size;
        m_left -= size;
        return block;
    }

    // Must run before parsing, so the processor budget counts only this parse's time.
    void start() { m_cpuStart = threadCpuMs(); }

    // Zero in any of its fields turns that limit off.
    ParseBudget budget;
    // Armed by parseWithin's setjmp; stop jumps back there.
    std::jmp_buf overrun;
    // The overrun's message, copied into whyNot by parse; snprintf truncates it to 95 characters.
    char reason[96] = {};

private:
    [[noreturn]] void stop(const char *format, size_t value)
    {
        // Every format takes exactly one size_t, which for the out-of-memory case is an unused 0.
        std::snprintf(reason, sizeof reason, format, value);
        std::longjmp(overrun, 1);
    }

    static constexpr size_t kChunk = 256 * 1024;
    std::vector<char *> m_chunks;
    char *m_next = nullptr;
    size_t m_left = 0;
    size_t m_used = 0;
    uint64_t m_count = 0;
    int64_t m_cpuStart = 0;
};

void *arenaAllocate(void *userdata, size_t size)
{
    return static_cast<Arena *>(userdata)->allocate(size);
}

// Frees are ignored; everything goes at once in ~Arena.
void arenaFree(void *, void *)
{}

// Nothing here may need a destructor: the arena jumps back into this frame from inside the parser.
GumboOutput *parseWithin(Arena *arena, const GumboOptions *options, const std::string *source)
{
    // setjmp answers 0 when armed, then 1 when stop jumps back in mid-parse, which becomes a null
    // result.
    if (setjmp(arena->overrun) != 0)
        return nullptr;
    return gumbo_parse_with_options(options, source->data(), source->size());
}

} // namespace

ParseBudget ParseBudget::forPage(size_t bytes, int64_t pageDeadlineMs)
{
    // Real pages parse at some 8 MB of processor time a second and take some 20 times their
    // size (see the parse budget bench); these limits are three to eight times that, and more
    // for small pages.
    ParseBudget budget;
    // A 1 MiB page gets 500 + 1024 * 1000 / 1024 = 1500 ms of processor time and 64 MiB + 64 MiB =
    // 128 MiB; an empty page gets 500 ms and 64 MiB.
    budget.cpuMs = 500 + int64_t(bytes >> 10) * 1000 / 1024;
    budget.deadlineMs = pageDeadlineMs;
    budget.maxBytes = size_t(64) * 1024 * 1024 + bytes * 64;
    return budget;
}

struct HtmlDocument::Impl {
    std::string source; // gumbo's tree points into it
    Arena arena;        // holds the whole tree, freed at once with the document
    // parse hands out a document only once this is set; document(), head() and the others read it
    // unchecked.
    GumboOutput *output = nullptr;
};

HtmlDocument::HtmlDocument()
    : m_impl(std::make_unique<Impl>())
{}

HtmlDocument::~HtmlDocument() = default;

std::unique_ptr<HtmlDocument> HtmlDocument::parse(std::string utf8, const ParseBudget &budget,
                                                  std::string *whyNot)
{
    std::unique_ptr<HtmlDocument> document(new HtmlDocument);
    Impl &d = *document->m_impl;
    // The source moves in before parsing, because gumbo's tree points into this copy rather than
    // into the caller's string.
    d.source = std::move(utf8);
    d.arena.budget = budget;
    d.arena.start();
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &arenaAllocate;
    options.deallocator = &arenaFree;
    // gumbo passes this pointer back to arenaAllocate on each allocation.
    options.userdata = &d.arena;
    options.max_errors = 0; // nobody reads the parse errors, and recording them costs
    d.output = parseWithin(&d.arena, &options, &d.source);
    // The half-built tree sits in the arena's chunks and is freed with the document when it goes
    // out of scope here.
    if (!d.output) {
        *whyNot = d.arena.reason;
        return nullptr;
    }
    return document;
}

HtmlNode HtmlDocument::document() const
{
    return HtmlNode(m_impl->output->document);
}

HtmlNode HtmlDocument::documentElement() const
{
    return HtmlNode(m_impl->output->root);
}

HtmlNode HtmlDocument::head() const
{
    // Only a head that is a direct child of the root element is found; otherwise the handle is
    // empty.
    return HtmlNode(childElement(m_impl->output->root, GUMBO_TAG_HEAD));
}

HtmlNode HtmlDocument::body() const
{
    return HtmlNode(childElement(m_impl->output->root, GUMBO_TAG_BODY));
}

std::string HtmlDocument::title() const
{
    std::vector<HtmlNode> titles;
    // The first title anywhere under the root element, in document order, returned as its raw text
    // without trimming. A page without one gives an empty string.
    documentElement().collectByTagName("title", &titles);
    return titles.empty() ? std::string() : titles.front().textContent();
}

} // namespace platform::browser
