// Lookups of a script against recorded 200 KB result pages served on 127.0.0.1: each lookup
// navigates once (code 1) and scrapes the new page through the DOM. Prints the time per
// navigation split into fetch, parse (decode, parse, page set-up) and script (the machine's
// own texts and the call), beside gumbo's bare parse of the same pages.
//
//   build/bench/browser/bench_page_machine [LOOKUPS]      (200 by default)

#include "HttpTestServer.h"
#include "platform/browser/JavascriptMachine.h"
#include "platform/browser/PageEngine.h"
#include "platform/http/UserAgents.h"

#include <QCoreApplication>
#include <QString>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gumbo.h>

namespace {

// The lookup script builds its page path as n % 10, so this count must stay 10 for every path it
// asks for to exist on the server as /page0 to /page9.
constexpr int kPages = 10;

// A search result page as lookup sites send them: a head with styles and scripts, a menu, a
// table of results with links, and a footer; about 200 KB, different on every page.
QByteArray recordedPage(int page)
{
    QByteArray html = "<!DOCTYPE html><html lang=en><head><meta charset=utf-8><title>Results, page " +
                      QByteArray::number(page) + "</title><style>";
    // Sixty style rules, c0 to c59; each table row takes one of these classes through row % 60.
    for (int i = 0; i < 60; ++i)
        html += ".c" + QByteArray::number(i) + " { margin: " + QByteArray::number(i % 7) + "px; color: #" +
                QByteArray::number(100000 + i * 37) + "; }\n";
    html += "</style><script>var tracking = { id: 'UA-" + QByteArray::number(page) +
            "', load: function () { return 1; } }; window.onload = function () { tracking.load(); };</script>"
            "</head><body class=results><div id=menu><ul>";
    for (int i = 0; i < 40; ++i)
        html += "<li class=item><a href=\"/genre/" + QByteArray::number(i) + "\">Genre " +
                QByteArray::number(i) + "</a></li>";
    html +=
        "</ul></div><table id=results class=\"list wide\"><thead><tr><th>#</th><th>Artist</th><th>Album</th>"
        "<th>Year</th><th>Tracks</th></tr></thead><tbody>";
    // Unsigned arithmetic wraps, and the seed depends only on the page number, so every run serves
    // the same ten pages while each page differs from the others.
    unsigned seed = 12345u + unsigned(page);
    int row = 0;
    // The size is checked before each row, so a page ends one row and the footer past 204,400
    // bytes, about 200 KB.
    while (html.size() < 200 * 1024 - 400) {
        seed = seed * 1103515245u + 12345u;
        // Rows 0, 9, 18 and so on carry the artist the lookup asks for; the others read "Artist N"
        // and never match, so every page yields answers.
        const QByteArray artist =
            row % 9 == 0 ? "The Wanted Band" : "Artist " + QByteArray::number(seed % 5000);
        // Each row has exactly five cells, which the script's cells.length == 5 test requires; the
        // &amp; entity and the UTF-8 é give the parser decoding to do.
        html += "<tr class=\"c" + QByteArray::number(row % 60) + "\"><td>" + QByteArray::number(row + 1) +
                "</td><td><a href=\"/artist/" + QByteArray::number(seed % 5000) + "\">" + artist +
                "</a></td><td><a href=\"/album/" + QByteArray::number(seed) + "\">Album &amp; " +
                QByteArray::number(seed % 977) + " (Caf\xC3\xA9 Edition)</a></td><td>" +
                QByteArray::number(1960 + seed % 60) + "</td><td>" + QByteArray::number(8 + seed % 12) +
                "</td></tr>\n";
        ++row;
    }
    html += "</tbody></table><div id=footer>&copy; results <!-- served --></div></body></html>";
    return html;
}

// The first pass for a lookup stores n on the body and returns code 1 with a page address, asking
// for the one navigation. The pass on the new page then skips row 0, the header row. It collects
// album and year for each matching artist and returns code 2 with the count, then one line per
// find.
constexpr const char *kLookupScript = R"js(
function Lookup(base, n, artist) {
  var b = document.body;
  if (b.getAttribute('_data') !== n) {
    b._data = n; b._returnCode = 1; b._returnText = base + '/page' + (n % 10); return;
  }
  var rows = document.getElementById('results').rows, found = [];
  for (var i = 1; i < rows.length; i++) {
    var cells = rows[i].cells;
    if (cells.length == 5 && cells[1].innerText == artist)
      found.push(cells[2].innerText + ' (' + cells[3].innerText + ')');
  }
  b._returnCode = 2; b._returnText = found.length + '\n' + found.join('\n');
}
)js";

// For example, 2,500,000 ns gives 2.5 ms.
double msOf(int64_t ns)
{
    return double(ns) / 1e6;
}

// Parsed between the lookups, so it meets the caches as the machine's own parse does.
int64_t bareParseNs(const QByteArray &page)
{
    // The time includes freeing the tree as well as building it.
    const auto start = std::chrono::steady_clock::now();
    GumboOutput *output =
        gumbo_parse_with_options(&kGumboDefaultOptions, page.constData(), size_t(page.size()));
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    PageEngine::setProgram(QStringLiteral(PLINTOR_PAGE_ENGINE));
    // atoi gives 0 for text that is not a number, and max raises that to 1, so the per-lookup
    // averages below never divide by zero.
    const int lookups = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    platform::http::ReadIEUserAgent();
    HttpTestServer server;
    if (!server.startError().isEmpty()) {
        std::fprintf(stderr, "bench_page_machine: %s\n", qPrintable(server.startError()));
        return 1;
    }
    // The pages are kept so that the bare parse reads the very bytes the server sends.
    QByteArray pages[kPages];
    qsizetype bytes = 0;
    for (int i = 0; i < kPages; ++i) {
        pages[i] = recordedPage(i);
        bytes += pages[i].size();
        server.setPage("/page" + QByteArray::number(i), pages[i]);
    }

    CJavascriptMachine::Limits limits;
    limits.hostSpacingMs = 0; // the bench measures the machine, not the politeness
    CJavascriptMachine machine(limits);
    if (!machine.LoadScript(QString::fromLatin1(kLookupScript))) {
        std::fprintf(stderr, "bench_page_machine: the script failed: %s\n", qPrintable(machine.lastError()));
        return 1;
    }
    // The timings add up over the machine's life, so this snapshot lets only the lookups' share be
    // counted.
    const CJavascriptMachine::Timings before = machine.timings;
    qsizetype answerBytes = 0;
    int64_t lookupNs = 0;
    int64_t bareNs = 0;
    for (int n = 0; n < lookups; ++n) {
        QString answer;
        // The base address goes in as a script string literal. Lookup 7, for instance, asks for
        // /page7.
        const QString call = QStringLiteral("Lookup(%1, %2, 'The Wanted Band');")
                                 .arg(MakeScriptStringLiteral(server.url(QString())))
                                 .arg(n);
        const auto start = std::chrono::steady_clock::now();
        const int code = machine.Eval(call, &answer);
        lookupNs +=
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
                .count();
        // Any answer but 2 means the lookup never reached the scrape, so its timings would mean
        // nothing; the bench stops with 1.
        if (code != 2) {
            std::fprintf(stderr, "bench_page_machine: lookup %d answered %d: %s\n", n, code,
                         qPrintable(machine.lastError()));
            return 1;
        }
        answerBytes += answer.size();
        // n % kPages is the page this lookup fetched: lookup 13 fetched /page3, and that page is
        // parsed here.
        bareNs += bareParseNs(pages[n % kPages]);
    }
    const CJavascriptMachine::Timings &after = machine.timings;
    // The three averages divide by the navigations the machine counted, expected to be one per
    // lookup.
    const int navigations = after.navigations - before.navigations;
    const double fetch = msOf(after.fetchNs - before.fetchNs) / navigations;
    const double parse = msOf(after.parseNs - before.parseNs) / navigations;
    const double script = msOf(after.scriptNs - before.scriptNs) / navigations;
    // One bare parse is made per lookup, so this average lines up with the per-navigation parse
    // and script times.
    const double bare = msOf(bareNs) / lookups;

    std::printf("pages: %d of %.0f KB on average; lookups: %d; navigations: %d; answers: %lld characters\n",
                kPages, double(bytes) / kPages / 1024, lookups, navigations,
                static_cast<long long>(answerBytes));
    std::printf("per navigation: fetch %.3f ms, parse %.3f ms, script %.3f ms (whole lookup %.3f ms)\n",
                fetch, parse, script, msOf(lookupNs) / lookups);
    std::printf("gumbo's bare parse of the same page: %.3f ms\n", bare);
    std::printf("parse + script = %.3f ms = %.2f x the bare parse (target: at most 2.00 x)\n", parse + script,
                (parse + script) / bare);
    return 0;
}
