#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::browser {

// A read-only handle on one node of an HtmlDocument; valid while the document lives.
// Texts are UTF-8.
class HtmlNode {
public:
    enum class Kind { None, Document, Element, Text, Comment };

    HtmlNode() = default;
    explicit HtmlNode(const void *handle)
        : m_node(handle)
    {}
    bool isNull() const { return m_node == nullptr; }
    Kind kind() const;
    bool isElement() const { return kind() == Kind::Element; }
    const void *handle() const { return m_node; }

    std::string tagName() const; // lower case ("div"); empty for other kinds
    std::string data() const;    // a text or comment node's text
    bool attribute(const std::string &name, std::string *value) const; // name in lower case

    HtmlNode parent() const;
    int childCount() const;
    HtmlNode child(int index) const;
    HtmlNode nextSibling() const;
    HtmlNode previousSibling() const;

    std::string textContent() const;
    // The text as a reader sees it: no script or style text, a line break for <br>.
    std::string innerText() const;
    std::string innerHtml() const;
    std::string outerHtml() const;

    // Descendant elements in document order; "*" matches every element. `lowerName` in lower case.
    void collectByTagName(const std::string &lowerName, std::vector<HtmlNode> *found) const;
    void collectByClassName(const std::string &className, std::vector<HtmlNode> *found) const;
    HtmlNode findById(const std::string &id) const;

private:
    const void *m_node = nullptr;
};

// What one page's parse may take. The HTML5 parser itself has no limits, and some small pages
// make it clone elements by the million or walk a stack of open elements millions deep.
struct ParseBudget {
    int64_t deadlineMs = 0; // on the steady clock (ScriptHeap's steadyNowMs); 0: none
    // The parsing thread's processor time, which a busy machine does not shorten; 0: none.
    int64_t cpuMs = 0;
    size_t maxBytes = 0; // the parser's memory; 0: none
    // The budget the page machine gives a page of `bytes` bytes that must be ready by
    // `pageDeadlineMs`: time and memory grow with the page, far above what real pages need.
    static ParseBudget forPage(size_t bytes, int64_t pageDeadlineMs);
};

// The parsed tree of one fetched page: the HTML5 parser's output, owned here, kept read-only.
// One thread at a time.
class HtmlDocument {
public:
    // Parses `utf8` (which must be UTF-8) the way browsers do, within `budget`: null, with the
    // reason in `*whyNot`, when the parse would pass it (a default budget has no bounds).
    static std::unique_ptr<HtmlDocument> parse(std::string utf8, const ParseBudget &budget, std::string *whyNot);
    ~HtmlDocument();
    HtmlDocument(const HtmlDocument &) = delete;
    HtmlDocument &operator=(const HtmlDocument &) = delete;

    HtmlNode document() const;
    HtmlNode documentElement() const;
    HtmlNode head() const;
    HtmlNode body() const; // null for a frameset page
    std::string title() const;

private:
    HtmlDocument();
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace platform::browser
