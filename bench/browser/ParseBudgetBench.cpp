// How the page parse's budget behaves: real pages of 200 KB, 4 MB and 16 MB parsed bare (gumbo's
// own allocator, counting what the parser asks for as our arena counts it), through our arena
// without a budget and with the page machine's budget (time and the parser's memory); the pages
// that make gumbo clone elements or nest deeply, refused by the budget; and what a child process
// per page would add (fork, exit and wait of this process with the largest tree alive), the
// other way to bound a parse.
//
//   build/bench/browser/bench_parse_budget

#include "platform/browser/engine/HtmlDocument.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gumbo.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform::browser;

namespace {

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Gumbo over malloc, counting the bytes it asks for rounded up to 16 as the arena counts them: the
// figure the budget's memory limit is held against.
struct CountedParse {
    size_t bytes = 0;
    double ms = 0;
};

void *countedAllocate(void *counted, size_t size)
{
    static_cast<CountedParse *>(counted)->bytes += (size + 15) & ~size_t(15);
    return std::malloc(size);
}

void countedFree(void *, void *block)
{
    std::free(block);
}

CountedParse parseCounted(const std::string &html)
{
    CountedParse counted;
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &countedAllocate;
    options.deallocator = &countedFree;
    options.userdata = &counted;
    const auto start = std::chrono::steady_clock::now();
    GumboOutput *output = gumbo_parse_with_options(&options, html.data(), html.size());
    counted.ms = msSince(start);
    gumbo_destroy_output(&options, output);
    return counted;
}

std::string repeated(const std::string &piece, int times)
{
    std::string text;
    text.reserve(piece.size() * size_t(times));
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Formatting elements left open, each different, so the parser reopens every one of them in each
// later block element.
std::string openFormatting(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "<b class=c" + std::to_string(i) + ">";
    return text;
}

// A result page as lookup sites send them: styles, a menu, a long table of linked rows.
std::string realPage(size_t bytes)
{
    std::string html = "<!DOCTYPE html><html><head><meta charset=utf-8><title>Results</title><style>";
    for (int i = 0; i < 60; ++i)
        html += ".c" + std::to_string(i) + " { margin: " + std::to_string(i % 7) + "px; }\n";
    html += "</style><script>var t = { load: function () { return 1; } };</script></head><body><ul>";
    for (int i = 0; i < 40; ++i)
        html += "<li class=item><a href=\"/genre/" + std::to_string(i) + "\">Genre " + std::to_string(i) + "</a>";
    html += "</ul><table id=results><tbody>";
    unsigned seed = 12345u;
    for (int row = 0; html.size() < bytes - 200; ++row) {
        seed = seed * 1103515245u + 12345u;
        html += "<tr class=\"c" + std::to_string(row % 60) + "\"><td>" + std::to_string(row + 1) +
                "</td><td><a href=\"/artist/" + std::to_string(seed % 5000) + "\">Artist " +
                std::to_string(seed % 5000) + "</a></td><td><a href=\"/album/" + std::to_string(seed) +
                "\">Album &amp; " + std::to_string(seed % 977) + " (Caf\xC3\xA9 Edition)</a></td><td>" +
                std::to_string(1960 + seed % 60) + "</td></tr>\n";
    }
    return html + "</tbody></table><div id=footer>&copy; results</div></body></html>";
}

struct Page {
    std::string name;
    std::string html;
};

} // namespace

int main()
{
    const std::vector<Page> real = {
        {"real 200 KB", realPage(200 * 1024)},
        {"real 4 MB", realPage(4 * 1024 * 1024)},
        {"real 16 MB", realPage(16 * 1024 * 1024)},
    };
    std::printf("%-44s %10s %10s %10s %12s %10s\n", "page", "bare ms", "arena ms", "budget ms", "parser MiB",
                "budget MiB");
    std::unique_ptr<HtmlDocument> largest;
    for (const Page &page : real) {
        const CountedParse bare = parseCounted(page.html);
        auto start = std::chrono::steady_clock::now();
        std::string whyNot;
        auto plain = HtmlDocument::parse(page.html, ParseBudget(), &whyNot);
        const double arenaMs = msSince(start);
        const ParseBudget budget = ParseBudget::forPage(page.html.size(), 0);
        start = std::chrono::steady_clock::now();
        auto budgeted = HtmlDocument::parse(page.html, budget, &whyNot);
        const double budgetMs = msSince(start);
        std::printf("%-44s %10.1f %10.1f %10.1f %12.1f %10zu %s\n", page.name.c_str(), bare.ms, arenaMs,
                    budgetMs, bare.bytes / 1048576.0, budget.maxBytes >> 20,
                    budgeted ? "parsed" : whyNot.c_str());
        largest = std::move(budgeted);
    }

    const std::vector<Page> hostile = {
        {"1,000 open <b> + 4,000 <p> (27 KB)", "<body><p>" + openFormatting(1000) + repeated("<p>x", 4000)},
        {"1,000 open <b> + 20,000 <p> (94 KB)", "<body><p>" + openFormatting(1000) + repeated("<p>x", 20000)},
        {"1,000 open <b> + 50,000 <p> (214 KB)", "<body><p>" + openFormatting(1000) + repeated("<p>x", 50000)},
        {"100,000 nested <div> (500 KB)", "<body>" + repeated("<div>", 100000)},
        {"200,000 nested <span> (1.2 MB), cheap to parse", "<body>" + repeated("<span>", 200000)},
        {"400,000 nested <span><i> (3.9 MB)", "<body>" + repeated("<span><i>", 200000)},
    };
    std::printf("\n%-44s %12s  %s\n", "hostile page", "budget ms", "outcome");
    for (const Page &page : hostile) {
        std::string whyNot;
        const auto start = std::chrono::steady_clock::now();
        auto document = HtmlDocument::parse(page.html, ParseBudget::forPage(page.html.size(), nowMs() + 30000), &whyNot);
        std::printf("%-44s %12.1f  %s\n", page.name.c_str(), msSince(start), document ? "parsed" : whyNot.c_str());
    }
    {
        const std::string html = "<body><p>" + openFormatting(1000) + repeated("<p>x", 1000);
        const auto start = std::chrono::steady_clock::now();
        std::string whyNot;
        auto document = HtmlDocument::parse(html, ParseBudget(), &whyNot);
        const double ms = msSince(start);
        std::printf("%-44s %12.1f  parsed without a budget, %.0f MiB\n",
                    "1,000 open <b> + 1,000 <p>, no budget", ms, parseCounted(html).bytes / 1048576.0);
    }

    // The child-process alternative pays at least this per page, before sending the tree back.
    const int forks = 20;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < forks; ++i) {
        const pid_t pid = fork();
        if (pid == 0)
            _exit(0);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    std::printf("\nfork + exit + wait with the 16 MB page's tree alive: %.2f ms each\n", msSince(start) / forks);
    return 0;
}
