/*
 * Binds a parsed page to its script heap. installPage runs install under a protected call, and
 * install builds the stash (the wrapper keep-alive array, the shared element prototype with its
 * magic-numbered getters, and the Plintor proxy) before the globals, so pushNode, which needs the
 * prototype and the array, is used only after that. pushNode gives each node one wrapper for the
 * page's life, so a node reads as the same object every time. Attribute reads look first at the
 * wrapper's own properties and then at the parsed tree, unless removeAttribute has marked the name
 * removed.
 */
#include "platform/browser/engine/NativeMethods.h"
#include "platform/browser/engine/PageScope.h"

#include <QUrl>

#include <vector>

// The small DOM that lookup scripts see: window (the global object), document with read access
// to the fetched page, element wrappers whose own properties double as the attribute store (so
// body._returnCode = 3 and body.getAttribute('_returnCode') are one typed value), navigator,
// location, dialogs that stay silent and timers that never fire. Nothing here runs the page's
// own scripts, fetches, stores or touches files.

namespace platform::browser {
namespace {

// The wrapper property that holds its node's handle; thisNode and pushAttribute read it back.
constexpr const char *kNodeKey = "\xFF"
                                 "node";
// The wrapper property holding an object whose keys are the lowercased attribute names
// removeAttribute has taken away.
constexpr const char *kRemovedKey = "\xFF"
                                    "removed";

// Order matters: nodeGetter sends every value from ParentNode on to pushNodeRelatives and the rest
// to pushNodeText, so a new text property must come before ParentNode.
enum NodeProperty {
    TagName,
    NodeName,
    NodeType,
    NodeValue,
    Id,
    ClassName,
    InnerText,
    TextContent,
    InnerHtml,
    OuterHtml,
    Href,
    Src,
    Name,
    Value,
    ParentNode, // from here on: the nodes around a node
    ChildNodes,
    Children,
    FirstChild,
    LastChild,
    NextSibling,
    PreviousSibling,
    Rows,
    Cells,
};

struct PropertyName {
    const char *name;
    NodeProperty property;
};

// Each entry's enum value becomes its getter's magic. parentElement shares ParentNode, so it also
// answers a parent that is not an element, such as the document.
constexpr PropertyName kNodeProperties[] = {
    {"tagName", TagName},
    {"nodeName", NodeName},
    {"nodeType", NodeType},
    {"nodeValue", NodeValue},
    {"id", Id},
    {"className", ClassName},
    {"innerText", InnerText},
    {"textContent", TextContent},
    {"innerHTML", InnerHtml},
    {"outerHTML", OuterHtml},
    {"parentNode", ParentNode},
    {"parentElement", ParentNode},
    {"childNodes", ChildNodes},
    {"children", Children},
    {"firstChild", FirstChild},
    {"lastChild", LastChild},
    {"nextSibling", NextSibling},
    {"previousSibling", PreviousSibling},
    {"href", Href},
    {"src", Src},
    {"name", Name},
    {"value", Value},
    {"rows", Rows},
    {"cells", Cells},
};

// The page pointer is taken from the heap's state without a check; it must be set before any
// binding runs.
PageScope &pageOf(duk_context *ctx)
{
    return *ScriptHeap::stateOf(ctx).page;
}

// A this that is not an object, or one without the node key, gives a null handle, so a getter
// moved onto another object answers undefined.
HtmlNode thisNode(duk_context *ctx)
{
    duk_push_this(ctx);
    void *handle = nullptr;
    if (duk_is_object(ctx, -1)) {
        duk_get_prop_string(ctx, -1, kNodeKey);
        handle = duk_get_pointer(ctx, -1);
        duk_pop(ctx);
    }
    duk_pop(ctx);
    return HtmlNode(handle);
}

// ASCII letters only: "td" becomes "TD", and bytes outside a to z are kept as they are.
std::string upper(std::string text)
{
    for (char &c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

void pushNodeOrNull(duk_context *ctx, const HtmlNode &node)
{
    if (node.isNull())
        duk_push_null(ctx);
    else
        pushNode(ctx, node);
}

// A new array on every call, but its members come from pushNode, so a === b holds for the same
// node across calls.
void pushNodeArray(duk_context *ctx, const std::vector<HtmlNode> &nodes)
{
    duk_push_array(ctx);
    duk_uarridx_t index = 0;
    for (const HtmlNode &node : nodes) {
        pushNode(ctx, node);
        duk_put_prop_index(ctx, -2, index++);
    }
}

// A missing attribute reads as "", not null, so id, className and the like are always texts;
// getAttribute answers null instead through pushAttribute.
void pushAttributeText(duk_context *ctx, const HtmlNode &node, const char *name)
{
    std::string value;
    if (node.attribute(name, &value))
        pushUtf8(ctx, value);
    else
        duk_push_string(ctx, "");
}

// Only element children, optionally of one tag, are listed; text and comment children are skipped.
std::vector<HtmlNode> childElements(const HtmlNode &node, const char *onlyTag = nullptr)
{
    std::vector<HtmlNode> elements;
    for (int i = 0; i < node.childCount(); ++i) {
        const HtmlNode child = node.child(i);
        if (child.isElement() && (!onlyTag || child.tagName() == onlyTag))
            elements.push_back(child);
    }
    return elements;
}

// The names, kinds and texts of a node; answers how many values it pushed (0 or 1).
duk_ret_t pushNodeText(duk_context *ctx, const HtmlNode &node, NodeProperty property)
{
    // Returning 0 makes the getter answer undefined, for example tagName on a text node.
    const HtmlNode::Kind kind = node.kind();
    switch (property) {
    case TagName:
        if (kind != HtmlNode::Kind::Element)
            return 0;
        pushUtf8(ctx, upper(node.tagName()));
        return 1;
    case NodeName:
        pushUtf8(ctx, kind == HtmlNode::Kind::Element   ? upper(node.tagName())
                      : kind == HtmlNode::Kind::Text    ? std::string("#text")
                      : kind == HtmlNode::Kind::Comment ? std::string("#comment")
                                                        : std::string("#document"));
        return 1;
    case NodeType:
        // These are the DOM nodeType numbers: element 1, text 3, comment 8, and any other kind
        // reported as the document, 9.
        duk_push_int(ctx, kind == HtmlNode::Kind::Element   ? 1
                          : kind == HtmlNode::Kind::Text    ? 3
                          : kind == HtmlNode::Kind::Comment ? 8
                                                            : 9);
        return 1;
    case NodeValue:
        // Elements and the document answer null here.
        if (kind == HtmlNode::Kind::Text || kind == HtmlNode::Kind::Comment)
            pushUtf8(ctx, node.data());
        else
            duk_push_null(ctx);
        return 1;
    case Id:
        pushAttributeText(ctx, node, "id");
        return 1;
    case ClassName:
        pushAttributeText(ctx, node, "class");
        return 1;
    case Href:
        pushAttributeText(ctx, node, "href");
        return 1;
    case Src:
        pushAttributeText(ctx, node, "src");
        return 1;
    case Name:
        pushAttributeText(ctx, node, "name");
        return 1;
    case Value:
        pushAttributeText(ctx, node, "value");
        return 1;
    case InnerText:
        // A text or comment node answers its own data for innerText and textContent.
        pushUtf8(ctx, kind == HtmlNode::Kind::Element || kind == HtmlNode::Kind::Document ? node.innerText()
                                                                                          : node.data());
        return 1;
    case TextContent:
        pushUtf8(ctx, kind == HtmlNode::Kind::Element || kind == HtmlNode::Kind::Document ? node.textContent()
                                                                                          : node.data());
        return 1;
    case InnerHtml:
        pushUtf8(ctx, node.innerHtml());
        return 1;
    case OuterHtml:
        pushUtf8(ctx, node.outerHtml());
        return 1;
    // This is reached only for relatives, which nodeGetter never sends here; the 0 reads as
    // undefined.
    default:
        return 0;
    }
}

// The nodes around a node, and a table's rows and a row's cells.
duk_ret_t pushNodeRelatives(duk_context *ctx, const HtmlNode &node, NodeProperty property)
{
    switch (property) {
    case ParentNode:
        pushNodeOrNull(ctx, node.parent());
        return 1;
    case ChildNodes: {
        std::vector<HtmlNode> children;
        for (int i = 0; i < node.childCount(); ++i)
            children.push_back(node.child(i));
        pushNodeArray(ctx, children);
        return 1;
    }
    case Children:
        pushNodeArray(ctx, childElements(node));
        return 1;
    case FirstChild:
        pushNodeOrNull(ctx, node.child(0));
        return 1;
    case LastChild:
        // With no children this asks for child(0 - 1), that is child(-1); pushNodeOrNull pushes
        // null when that answer is a null node.
        pushNodeOrNull(ctx, node.child(node.childCount() - 1));
        return 1;
    case NextSibling:
        pushNodeOrNull(ctx, node.nextSibling());
        return 1;
    case PreviousSibling:
        pushNodeOrNull(ctx, node.previousSibling());
        return 1;
    case Rows: {
        // A table's rows: its own and those of its head, bodies and foot, not of nested tables.
        std::vector<HtmlNode> rows;
        // For example, a table with a thead of one tr and a tbody of two gives three rows in that
        // order; a tr inside a table nested in a cell is not among these children and is left out.
        for (const HtmlNode &part : childElements(node)) {
            const std::string tag = part.tagName();
            if (tag == "tr")
                rows.push_back(part);
            else if (tag == "thead" || tag == "tbody" || tag == "tfoot")
                for (const HtmlNode &row : childElements(part, "tr"))
                    rows.push_back(row);
        }
        pushNodeArray(ctx, rows);
        return 1;
    }
    case Cells: {
        std::vector<HtmlNode> cells;
        // Only direct td and th children count: a cell wrapped in another element is missed.
        for (const HtmlNode &cell : childElements(node))
            if (cell.tagName() == "td" || cell.tagName() == "th")
                cells.push_back(cell);
        pushNodeArray(ctx, cells);
        return 1;
    }
    default:
        return 0;
    }
}

duk_ret_t nodeGetter(duk_context *ctx)
{
    // The deadline is checked before any work, so a script loop that only reads properties still
    // meets its time-out.
    ScriptHeap::checkDeadline(ctx);
    const HtmlNode node = thisNode(ctx);
    if (node.isNull())
        return 0;
    // The magic was set to the NodeProperty value by putGetter at install time.
    const auto property = NodeProperty(duk_get_current_magic(ctx));
    return property >= ParentNode ? pushNodeRelatives(ctx, node, property)
                                  : pushNodeText(ctx, node, property);
}

std::string lowerKey(duk_context *ctx, duk_idx_t index)
{
    // Any value is coerced: undefined becomes "undefined". Only ASCII capitals are lowered.
    std::string key = duk_safe_to_string(ctx, index);
    for (char &c : key)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return key;
}

// The name goes in exactly as given. Own properties are matched case for case, so
// setAttribute('_returnCode', 3) reads back as the number 3 only under that same case; otherwise
// this answers the parsed attribute or null.
duk_ret_t getAttribute(duk_context *ctx)
{
    const std::string name = duk_safe_to_string(ctx, 0);
    duk_push_this(ctx);
    pushAttribute(ctx, -1, name.c_str());
    return 1;
}

duk_ret_t hasAttribute(duk_context *ctx)
{
    const std::string name = duk_safe_to_string(ctx, 0);
    duk_push_this(ctx);
    pushAttribute(ctx, -1, name.c_str());
    // An own property set to null therefore reads as absent.
    duk_push_boolean(ctx, !duk_is_null(ctx, -1));
    return 1;
}

duk_ret_t setAttribute(duk_context *ctx)
{
    // Padding to two arguments makes a missing value undefined, so setAttribute('x') stores
    // undefined. The name is made a text but keeps its case.
    duk_set_top(ctx, 2);
    duk_push_this(ctx);
    duk_dup(ctx, 0);
    duk_to_string(ctx, -1);
    duk_dup(ctx, 1);
    duk_put_prop(ctx, -3); // the value keeps its type: the machine tells 3 from "3"
    return 0;
}

duk_ret_t removeAttribute(duk_context *ctx)
{
    duk_set_top(ctx, 1);
    duk_to_string(ctx, 0);
    duk_push_this(ctx);
    duk_dup(ctx, 0);
    // Deleting removes a value the script set; the parsed attribute, if any, is then hidden by the
    // marker below. The marker is never cleared, but a later setAttribute adds an own property,
    // which pushAttribute reads first.
    duk_del_prop(ctx, -2);
    // The page's own attribute cannot leave the parsed tree: remember that it is gone.
    if (!duk_get_prop_string(ctx, -1, kRemovedKey)) {
        duk_pop(ctx);
        // A bare object has no prototype, so names such as toString or constructor never test as
        // removed through inheritance.
        duk_push_bare_object(ctx);
        duk_dup(ctx, -1);
        duk_put_prop_string(ctx, -3, kRemovedKey);
    }
    duk_push_string(ctx, lowerKey(ctx, 0).c_str());
    duk_push_true(ctx);
    // -3 is the marker object; this puts the lowercased name to true, for example "class" for
    // removeAttribute('Class').
    duk_put_prop(ctx, -3);
    return 0;
}

duk_ret_t getElementsByTagName(duk_context *ctx)
{
    ScriptHeap::checkDeadline(ctx);
    // The tag is lowered before the search, so getElementsByTagName('TD') finds td elements.
    const std::string name = lowerKey(ctx, 0);
    std::vector<HtmlNode> found;
    thisNode(ctx).collectByTagName(name, &found);
    pushNodeArray(ctx, found);
    return 1;
}

duk_ret_t getElementsByClassName(duk_context *ctx)
{
    ScriptHeap::checkDeadline(ctx);
    // Unlike the tag name, the class name is used with its case as given.
    const std::string name = duk_safe_to_string(ctx, 0);
    std::vector<HtmlNode> found;
    thisNode(ctx).collectByClassName(name, &found);
    pushNodeArray(ctx, found);
    return 1;
}

duk_ret_t getElementById(duk_context *ctx)
{
    ScriptHeap::checkDeadline(ctx);
    const std::string id = duk_safe_to_string(ctx, 0);
    // The search always starts at the document element, whatever this is; only the document gets
    // this function.
    pushNodeOrNull(ctx, pageOf(ctx).document->documentElement().findById(id));
    return 1;
}

enum DocumentProperty { Body, DocumentElement, Head, Title, Url };

duk_ret_t documentGetter(duk_context *ctx)
{
    const HtmlDocument &document = *pageOf(ctx).document;
    switch (DocumentProperty(duk_get_current_magic(ctx))) {
    case Body:
        pushNodeOrNull(ctx, document.body());
        return 1;
    case DocumentElement:
        pushNodeOrNull(ctx, document.documentElement());
        return 1;
    case Head:
        pushNodeOrNull(ctx, document.head());
        return 1;
    case Title:
        pushUtf8(ctx, document.title());
        return 1;
    case Url:
        // The page's address is a QString and goes through pushText, while the title comes from
        // the parsed tree as UTF-8.
        pushText(ctx, pageOf(ctx).url);
        return 1;
    }
    return 0;
}

duk_ret_t doNothing(duk_context *)
{
    return 0;
}

duk_ret_t answerFalse(duk_context *ctx)
{
    duk_push_false(ctx);
    return 1;
}

duk_ret_t answerNull(duk_context *ctx)
{
    duk_push_null(ctx);
    return 1;
}

// Timers never fire: a page machine has no event loop. Each call still gets its own id.
duk_ret_t newTimerId(duk_context *ctx)
{
    duk_push_global_stash(ctx);
    // The counter lives in the heap's global stash under "timer": the first call answers 1, then
    // 2, and setTimeout and setInterval share it.
    const duk_int_t next = duk_get_prop_string(ctx, -1, "timer") ? duk_get_int(ctx, -1) + 1 : 1;
    duk_pop(ctx);
    duk_push_int(ctx, next);
    duk_put_prop_string(ctx, -2, "timer");
    duk_push_int(ctx, next);
    return 1;
}

// Arguments as a dispatch interface hands them on: at least the one declared, the last one
// given is used, and it must be a text already.
QString textArgument(duk_context *ctx, const char *method)
{
    const duk_idx_t count = duk_get_top(ctx);
    // With DUK_VARARGS the top is the argument count; download("a", "b") uses "b". A number is
    // refused rather than coerced, and duk_type_error throws, so the later lines are not reached
    // on failure.
    if (count < 1)
        (void)duk_type_error(ctx, "%s needs one text argument", method);
    if (!duk_is_string(ctx, count - 1))
        (void)duk_type_error(ctx, "%s takes a text argument", method);
    return textAt(ctx, count - 1);
}

duk_ret_t nativeDownload(duk_context *ctx)
{
    ScriptHeap::checkDeadline(ctx);
    const QString url = textArgument(ctx, "download");
    PageScope &page = pageOf(ctx);
    const PlintorJavascriptNativeMethods::Answer answer =
        page.natives->download(url, ScriptHeap::stateOf(ctx).deadlineMs);
    // Out of time marks the heap's state as timed out and throws the same RangeError text as the
    // engine's own time-out.
    if (answer.kind == PlintorJavascriptNativeMethods::Answer::Kind::OutOfTime) {
        ScriptHeap::stateOf(ctx).timedOut = true;
        return duk_range_error(ctx, "execution timeout");
    }
    // Undefined reaches the script as undefined; Plintor.lastError then holds why.
    if (answer.kind == PlintorJavascriptNativeMethods::Answer::Kind::Undefined)
        return 0;
    pushText(ctx, answer.text);
    return 1;
}

duk_ret_t nativeTrace(duk_context *ctx)
{
    ScriptHeap::checkDeadline(ctx);
    const QString text = textArgument(ctx, "trace");
    const QString answer = pageOf(ctx).natives->trace(text);
    // A null answer reaches the script as undefined; any other text is returned to it.
    if (answer.isNull())
        return 0;
    pushText(ctx, answer);
    return 1;
}

duk_ret_t nativeLastError(duk_context *ctx)
{
    pushText(ctx, pageOf(ctx).natives->lastError());
    return 1;
}

void putFunction(duk_context *ctx, duk_idx_t object, const char *name, duk_c_function function,
                 duk_idx_t args)
{
    duk_push_c_function(ctx, function, args);
    // Pushing the function moves a relative index by one, so -1 becomes -2; an absolute index
    // stays as it is.
    duk_put_prop_string(ctx, object < 0 ? object - 1 : object, name);
}

void putGetter(duk_context *ctx, duk_idx_t object, const char *name, duk_c_function getter, int magic)
{
    // The index is normalized first because the pushes below would move a relative one.
    object = duk_normalize_index(ctx, object);
    duk_push_string(ctx, name);
    duk_push_c_function(ctx, getter, 0);
    duk_set_magic(ctx, -1, magic);
    // Getter only and configurable, with no setter: an assignment such as el.id = 'x' does not
    // change what the getter reads.
    duk_def_prop(ctx, object, DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_SET_CONFIGURABLE);
}

void putString(duk_context *ctx, duk_idx_t object, const char *name, const QString &value)
{
    object = duk_normalize_index(ctx, object);
    pushText(ctx, value);
    duk_put_prop_string(ctx, object, name);
}

// Names are matched without regard to case, as the dispatch interface scripts were written for
// did: Plintor.DownLoad is Plintor.download.
constexpr const char *kNativesFactory =
    "(function (d, t, e) { var o = { download: d, trace: t, lasterror: e };"
    " return new Proxy(o, { get: function (x, k) {"
    " return typeof k === 'string' ? x[k.toLowerCase()] : undefined; } }); })";

// The stash holds what scripts never see directly: the wrappers, their prototype and the
// native object.
void installStash(duk_context *ctx, PageScope &page)
{
    duk_push_heap_stash(ctx);
    const duk_idx_t stash = duk_get_top_index(ctx);
    duk_push_array(ctx);
    // The array is reachable from the heap stash, which keeps it and every wrapper put into it
    // alive; that keeps the bare heap pointers in page.wrappers valid.
    page.keepAlive = duk_get_heapptr(ctx, -1);
    duk_put_prop_string(ctx, stash, "wrappers");

    duk_push_object(ctx);
    const duk_idx_t proto = duk_get_top_index(ctx);
    for (const PropertyName &p : kNodeProperties)
        putGetter(ctx, proto, p.name, &nodeGetter, p.property);
    putFunction(ctx, proto, "getAttribute", &getAttribute, 1);
    putFunction(ctx, proto, "setAttribute", &setAttribute, 2);
    putFunction(ctx, proto, "removeAttribute", &removeAttribute, 1);
    putFunction(ctx, proto, "hasAttribute", &hasAttribute, 1);
    putFunction(ctx, proto, "getElementsByTagName", &getElementsByTagName, 1);
    putFunction(ctx, proto, "getElementsByClassName", &getElementsByClassName, 1);
    // The stash holds the prototype too, so the pointer kept in page stays valid.
    page.elementProto = duk_get_heapptr(ctx, proto);
    duk_put_prop_string(ctx, stash, "proto");

    duk_eval_string(ctx, kNativesFactory);
    duk_push_c_function(ctx, &nativeDownload, DUK_VARARGS);
    duk_push_c_function(ctx, &nativeTrace, DUK_VARARGS);
    duk_push_c_function(ctx, &nativeLastError, 0);
    // The stack holds the factory and its three arguments; the call leaves the proxy, which goes
    // into the stash, and the pop then drops the stash.
    duk_call(ctx, 3);
    duk_put_prop_string(ctx, stash, "plintor");
    duk_pop(ctx);
}

// The location object of the page's address; read-only in effect, since navigation happens
// only through code 1.
void pushLocation(duk_context *ctx, const QString &address)
{
    const QUrl url(address);
    duk_push_object(ctx);
    const duk_idx_t location = duk_get_top_index(ctx);
    putString(ctx, location, "href", address);
    putString(ctx, location, "protocol", url.scheme() + u':');
    putString(ctx, location, "host",
              url.port() < 0 ? url.host() : url.host() + u':' + QString::number(url.port()));
    putString(ctx, location, "hostname", url.host());
    putString(ctx, location, "pathname", url.path().isEmpty() ? QStringLiteral("/") : url.path());
    putString(ctx, location, "search", url.hasQuery() ? u'?' + url.query(QUrl::FullyEncoded) : QString());
    // toString answers href, so "" + location gives the address.
    duk_eval_string(ctx, "(function () { return this.href; })");
    duk_put_prop_string(ctx, location, "toString");
}

duk_ret_t install(duk_context *ctx, void *)
{
    PageScope &page = pageOf(ctx);
    // A finalizer would run script code when the engine collects or tears down the heap, outside
    // every call and its time-out, possibly after the machine's natives are gone. The engine is
    // built without them; the function its built-in tables still list goes too.
    duk_push_global_object(ctx);
    // duk_get_prop_string pushes a value even when the property is missing, so the pop_2 drops
    // both that value and the global in either case.
    if (duk_get_prop_string(ctx, -1, "Duktape"))
        duk_del_prop_string(ctx, -1, "fin");
    duk_pop_2(ctx);
    // The stash must come first: pushNode below needs page.elementProto and page.keepAlive.
    installStash(ctx, page);
    duk_push_global_object(ctx);
    const duk_idx_t global = duk_get_top_index(ctx);
    duk_dup(ctx, global);
    duk_put_prop_string(ctx, global, "window");
    duk_dup(ctx, global);
    duk_put_prop_string(ctx, global, "self");
    duk_dup(ctx, global);
    duk_put_prop_string(ctx, global, "top");
    duk_push_null(ctx);
    duk_put_prop_string(ctx, global, "onerror");

    pushLocation(ctx, page.url);
    const duk_idx_t location = duk_get_top_index(ctx);
    // The document gets an element wrapper like any node, so the prototype's getters and finders
    // work on it too.
    pushNode(ctx, page.document->document());
    const duk_idx_t document = duk_get_top_index(ctx);
    putGetter(ctx, document, "body", &documentGetter, Body);
    putGetter(ctx, document, "documentElement", &documentGetter, DocumentElement);
    putGetter(ctx, document, "head", &documentGetter, Head);
    putGetter(ctx, document, "title", &documentGetter, Title);
    putGetter(ctx, document, "URL", &documentGetter, Url);
    putFunction(ctx, document, "getElementById", &getElementById, 1);
    // Stack: global, location, document. The document has to be stored first, because each put
    // takes the top value; after that, location is on top.
    duk_dup(ctx, location);
    duk_put_prop_string(ctx, document, "location");
    duk_put_prop_string(ctx, global, "document");
    duk_put_prop_string(ctx, global, "location");

    duk_push_object(ctx);
    // The navigator's values are fixed apart from userAgent, which is page.agent; cookieEnabled is
    // always false.
    putString(ctx, -1, "userAgent", page.agent);
    putString(ctx, -1, "appName", QStringLiteral("Netscape"));
    putString(ctx, -1, "platform", QStringLiteral("Linux x86_64"));
    duk_push_false(ctx);
    duk_put_prop_string(ctx, -2, "cookieEnabled");
    duk_put_prop_string(ctx, global, "navigator");

    putFunction(ctx, global, "alert", &doNothing, DUK_VARARGS);
    // The dialogs never show anything: confirm answers false and prompt answers null, as if the
    // user cancelled.
    putFunction(ctx, global, "confirm", &answerFalse, DUK_VARARGS);
    putFunction(ctx, global, "prompt", &answerNull, DUK_VARARGS);
    putFunction(ctx, global, "setTimeout", &newTimerId, DUK_VARARGS);
    putFunction(ctx, global, "setInterval", &newTimerId, DUK_VARARGS);
    putFunction(ctx, global, "clearTimeout", &doNothing, DUK_VARARGS);
    putFunction(ctx, global, "clearInterval", &doNothing, DUK_VARARGS);
    // Clearing the stack leaves the safe call to push its single result, undefined.
    duk_set_top(ctx, 0);
    return 0;
}

} // namespace

bool installPage(PageScope &page, QString *whyNot)
{
    duk_context *ctx = page.heap.ctx();
    // A heap that could not be created gives a reason and no page.
    if (!ctx) {
        *whyNot = QStringLiteral("the script engine did not start");
        return false;
    }
    // With one result asked for, the safe call leaves exactly one value: undefined on success, or
    // the thrown error, whose text becomes the reason. Both paths pop it.
    if (duk_safe_call(ctx, &install, nullptr, 0, 1) != DUK_EXEC_SUCCESS) {
        *whyNot = QStringLiteral("cannot set up the page: %1").arg(textAt(ctx, -1));
        duk_pop(ctx);
        return false;
    }
    duk_pop(ctx);
    return true;
}

void pushNode(duk_context *ctx, const HtmlNode &node)
{
    PageScope &page = pageOf(ctx);
    // One wrapper per node handle: the same node gives the same object, so values the script sets
    // on a wrapper stay there across lookups.
    const auto found = page.wrappers.find(node.handle());
    if (found != page.wrappers.end()) {
        duk_push_heapptr(ctx, found->second);
        return;
    }
    duk_push_object(ctx);
    duk_push_heapptr(ctx, page.elementProto);
    duk_set_prototype(ctx, -2);
    duk_push_pointer(ctx, const_cast<void *>(node.handle()));
    duk_put_prop_string(ctx, -2, kNodeKey);
    duk_push_heapptr(ctx, page.keepAlive);
    duk_dup(ctx, -2);
    // The slot index is the map's size before the insert: the third wrapper made goes to index 2.
    // The array grows with every distinct node touched and is never trimmed while the page lives.
    duk_put_prop_index(ctx, -2, duk_uarridx_t(page.wrappers.size()));
    duk_pop(ctx);
    // The new wrapper is left on top of the stack, as a found one is.
    page.wrappers.emplace(node.handle(), duk_get_heapptr(ctx, -1));
}

void pushAttribute(duk_context *ctx, duk_idx_t index, const char *name)
{
    index = duk_normalize_index(ctx, index);
    duk_push_string(ctx, name);
    // With flags 0, this pushes a descriptor only for an own property, and undefined otherwise.
    // The prototype's getters are not own properties, so getAttribute('id') reads the parsed tree.
    duk_get_prop_desc(ctx, index, 0);
    if (duk_is_object(ctx, -1)) {
        // An own property answers its value with its type kept, so 3 stays a number.
        duk_pop(ctx);
        duk_get_prop_string(ctx, index, name);
        return;
    }
    duk_pop(ctx);
    HtmlNode node;
    if (duk_is_object(ctx, index)) {
        duk_get_prop_string(ctx, index, kNodeKey);
        node = HtmlNode(duk_get_pointer(ctx, -1));
        duk_pop(ctx);
    }
    // Only the tree lookup and the removed check use the lowercased name: getAttribute('Class')
    // with no own property reads the parsed "class".
    std::string lower = name;
    for (char &c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    bool removed = false;
    // An undefined value is pushed when there is no marker object, so the pop below is needed
    // either way.
    if (duk_get_prop_string(ctx, index, kRemovedKey))
        removed = duk_has_prop_string(ctx, -1, lower.c_str());
    duk_pop(ctx);
    std::string value;
    if (!removed && node.attribute(lower, &value))
        pushUtf8(ctx, value);
    else
        duk_push_null(ctx);
}

void pushNatives(duk_context *ctx)
{
    duk_push_heap_stash(ctx);
    duk_get_prop_string(ctx, -1, "plintor");
    // The proxy is left on top, with the stash taken out from under it.
    duk_remove(ctx, -2);
}

} // namespace platform::browser
