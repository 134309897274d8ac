// Reading a script's record text of 64 KB in the shapes that cost most per byte: "&" runs the
// entity decoder tries at each position, many short lines, deep objects, long genre lists. Prints
// the time of one parse of each (best of five).
//
//   build/bench/web/bench_record_parse

#include "web/TagWebRecord.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

QString repeated(const QString &piece, int bytes)
{
    QString text;
    while (text.size() < bytes)
        text += piece;
    return text;
}

} // namespace

int main()
{
    constexpr int kBytes = 64 * 1024;
    const struct {
        const char *name;
        QString text;
    } shapes[] = {
        {"artist of '&' only", QStringLiteral("artist: ") + repeated(QStringLiteral("&"), kBytes)},
        {"artist of '&amp;'", QStringLiteral("artist: ") + repeated(QStringLiteral("&amp;"), kBytes)},
        {"genres 'a;'", QStringLiteral("genre: ") + repeated(QStringLiteral("a;"), kBytes)},
        {"track lines '1: x'", QStringLiteral("tracks: {\n") + repeated(QStringLiteral("1: x\n"), kBytes)},
        {"nested objects 'x: {'", repeated(QStringLiteral("x: {\n"), kBytes)},
        {"tracks with fields",
         QStringLiteral("tracks: {\n") +
             repeated(QStringLiteral("1: {\ntitle: T &amp; U\nartist: A; B\ngenre: x\n}\n"), kBytes)},
    };
    std::printf("%-28s %10s\n", "64 KB record", "ms/parse");
    for (const auto &shape : shapes) {
        double best = 1e9;
        for (int round = 0; round < 5; ++round) {
            TagFromWeb::TagWebRecord record;
            const auto start = std::chrono::steady_clock::now();
            TagFromWeb::ParseRecordText(shape.text, 1, record, QStringLiteral(" / "));
            best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        std::printf("%-28s %10.2f\n", shape.name, best);
    }
    return 0;
}
