// Parsing a long record text of the kinds a lookup script can answer with: one case per shape,
// each at a few sizes, so that time that grows faster than the text shows.
//
//   build/bench/web/bench_record_parse

#include "web/TagWebRecord.h"

#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

struct Shape {
    const char *name;
    std::function<QString(int)> text; // about n bytes
};

QString repeated(const QString &piece, int n)
{
    QString out;
    while (out.size() < n)
        out += piece;
    return out;
}

} // namespace

int main()
{
    const Shape shapes[] = {
        {"tracks", [](int n) { return QStringLiteral("tracks: {\n") + repeated(QStringLiteral("1: {\ntitle: A &amp; B\nartist: X; Y\n}\n"), n) + QStringLiteral("}\n"); }},
        {"one long value", [](int n) { return QStringLiteral("album: ") + repeated(QStringLiteral("ab &amp; cd "), n) + QStringLiteral("\n"); }},
        {"long genre", [](int n) { return QStringLiteral("genre: ") + repeated(QStringLiteral("rock;pop ii;"), n) + QStringLiteral("\n"); }},
        {"open levels", [](int n) { return repeated(QStringLiteral("x: {\n"), n); }},
        {"closing braces", [](int n) { return repeated(QStringLiteral("}\n"), n); }},
        {"numeric refs", [](int n) { return QStringLiteral("artist: ") + repeated(QStringLiteral("&#8220;&#1;&"), n) + QStringLiteral("\n"); }},
        {"no newlines", [](int n) { return repeated(QStringLiteral("a:b{}\r"), n); }},
        {"digit run", [](int n) { return QStringLiteral("tracks: {\n1: {\ntrack: ") + repeated(QStringLiteral("9"), n) + QStringLiteral("\n}\n}\n"); }},
        {"blank runs", [](int n) { return QStringLiteral("album:") + repeated(QStringLiteral(" \t,\""), n) + QStringLiteral("x\n"); }},
        {"word runs", [](int n) { return QStringLiteral("genre: ") + repeated(QStringLiteral("xvi"), n) + QStringLiteral("\n"); }},
    };
    std::printf("%-16s %10s %10s %10s %10s\n", "shape", "64 KB ms", "256 KB ms", "1 MB ms", "4 MB ms");
    for (const Shape &shape : shapes) {
        std::printf("%-16s", shape.name);
        for (int n : {64 * 1024, 256 * 1024, 1024 * 1024, 4096 * 1024}) {
            const QString text = shape.text(n);
            // The best of three runs: the machine's other work only ever adds time.
            qint64 best = -1;
            for (int run = 0; run < 3; ++run) {
                QElapsedTimer timer;
                timer.start();
                TagFromWeb::TagWebRecord record;
                TagFromWeb::ParseRecordText(text, 1, record, QStringLiteral(" / "));
                const qint64 ns = timer.nsecsElapsed();
                best = best < 0 ? ns : std::min(best, ns);
            }
            std::printf(" %10.1f", double(best) / 1e6);
        }
        std::printf("\n");
    }
    return 0;
}
