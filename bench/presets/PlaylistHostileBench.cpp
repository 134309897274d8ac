// Reads playlists built to exhaust a reader, and large playlists of each format, each in a child
// process of its own, and prints the time and the peak memory above that of a child reading an
// empty playlist; for the large ones beside the bound the readers keep to (64 MB, three times
// the file and the entries read):
//   bench_playlist_hostile            makes the files in a temporary folder and reads each
//   bench_playlist_hostile FILE...    reads those files in this process (for /usr/bin/time -v)
#include "presets/PlayList.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

// This process's peak resident memory (a fresh count after exec, unlike the rusage of a child).
long peakKb()
{
    // Reads the Linux process status file. The result is -1 when the file cannot be opened or has
    // no VmHWM line. A line such as "VmHWM:   12345 kB" becomes "12345 kB" after the prefix is
    // dropped and the text trimmed, and the first word gives 12345.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// The heap the entries read take: the items and the text of their paths and titles, each text
// one allocation of its header and characters.
long long entryBytes(const Playlists::CPlayList &list)
{
    // Estimates one text's heap block: a 16-byte header, 2 bytes per UTF-16 character of capacity
    // plus a terminator, and 8 bytes of allocator overhead, rounded up to 16 with a floor of 32.
    // For capacity 10: 16 + 22 = 38, (38 + 8 + 15) & ~15 = 48. Empty text counts 0.
    const auto allocation = [](const QString &text) -> long long {
        if (text.isEmpty())
            return 0;
        const long long asked = 16 + 2 * (text.capacity() + 1);
        return std::max(32LL, (asked + 8 + 15) & ~15LL);
    };
    // Uses the vector's capacity rather than its size, so reserved but unused item slots count as
    // memory taken.
    long long bytes = (long long)(list.m_Entries.capacity() * sizeof(Playlists::CPlayList::CPlayListItem));
    for (const Playlists::CPlayList::CPlayListItem &item : list.m_Entries)
        bytes += allocation(item.path) + allocation(item.title);
    return bytes;
}

// Child mode. It prints one result line per file, then the "entries" and "peak" lines that
// runChild parses, so these formats must change together. It returns 0 even when a file is
// refused.
int readPlaylists(const QStringList &paths)
{
    long long entries = 0;
    for (const QString &path : paths) {
        QElapsedTimer clock;
        clock.start();
        std::unique_ptr<Playlists::CPlayList> list = Playlists::CreatePlaylist(path);
        const bool loaded = list && list->Load(path);
        // Everything after the first ": " on this line becomes the parent's summary text: "read, N
        // entries, T ms", or the same with "refused" followed by the reader's error.
        std::printf("%s: %s, %zu entries, %lld ms%s%s\n", qPrintable(path), loaded ? "read" : "refused",
                    list ? list->m_Entries.size() : size_t(0), static_cast<long long>(clock.elapsed()),
                    loaded ? "" : ": ", loaded || !list ? "" : qPrintable(list->lastError()));
        if (list)
            entries += entryBytes(*list);
    }
    std::printf("entries %lld B\n", entries);
    std::printf("peak %ld KB\n", peakKb());
    return 0;
}

struct ChildRun {
    double seconds = 0;
    long peakKb = 0;
    long long entryBytes = 0;
    QString said;
};

// Runs this same executable with one path argument, so the child takes the reader branch of main.
// The wait has no time limit. The seconds include the child's start and exit, and are printed
// without subtracting the baseline.
ChildRun runChild(const QString &path)
{
    QElapsedTimer clock;
    clock.start();
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {path});
    child.waitForFinished(-1);
    ChildRun run;
    run.seconds = clock.elapsed() / 1000.0;
    const QStringList lines = QString::fromLocal8Bit(child.readAllStandardOutput()).split(QLatin1Char('\n'));
    // The last non-empty line that is neither "peak" nor "entries" is kept as the child's summary.
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("peak ")))
            run.peakKb = line.section(QLatin1Char(' '), 1, 1).toLong();
        else if (line.startsWith(QLatin1String("entries ")))
            run.entryBytes = line.section(QLatin1Char(' '), 1, 1).toLongLong();
        else if (!line.isEmpty())
            run.said = line.section(QStringLiteral(": "), 1);
    }
    return run;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A file that cannot be opened is silently left unwritten; the child reading it then reports
    // the failure.
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Any arguments mean reader mode, which is also how runChild invokes this program.
    if (argc > 1)
        return readPlaylists(app.arguments().mid(1));

    QTemporaryDir dir;
    const auto path = [&](const char *name) { return dir.filePath(QLatin1String(name)); };
    // An empty playlist gives the baseline: the peak memory of a child that starts up and reads
    // nothing.
    writeFile(path("empty.m3u"), {});
    // 10 << 20 is 10 MiB (10,485,760 bytes) of bare newlines; the 40 MiB file is 40 << 20.
    writeFile(path("blank-10mb.m3u"), QByteArray(10 << 20, '\n'));
    writeFile(path("blank-40mb.m3u"), QByteArray(40 << 20, '\n'));
    writeFile(path("blank-10mb.pls"), "[playlist]\n" + QByteArray(10 << 20, '\n'));
    QByteArray deep;
    // 40,000 unclosed <x> openers, 120,000 bytes, nest ever deeper and are never closed.
    for (int i = 0; i < 40000; ++i)
        deep += "<x>";
    writeFile(path("deep-40000.wpl"), "<smil><body><seq>" + deep);
    writeFile(path("deep-40000.b4s"), "<W><playlist><entry Playstring=\"a\"><Name>" + deep);
    QByteArray wide;
    // One element carries 100,000 empty attributes named a0 to a99999, written before the src or
    // Playstring attribute that names the entry.
    for (int i = 0; i < 100000; ++i)
        wide += "a" + QByteArray::number(i) + "=\"\" ";
    writeFile(path("attributes-100000.wpl"),
              "<smil><body><seq><media " + wide + "src=\"a.mp3\"/></seq></body></smil>");
    writeFile(path("attributes-100000.b4s"),
              "<W><playlist><entry " + wide + "Playstring=\"a\"><Name>N</Name></entry></playlist></W>");

    // This baseline peak is subtracted from every later peak, leaving the memory the reading
    // itself took.
    const ChildRun baseline = runChild(path("empty.m3u"));
    std::printf("baseline (an empty playlist): %.3f s, peak %ld KB\n", baseline.seconds, baseline.peakKb);
    for (const char *name : {"blank-10mb.m3u", "blank-40mb.m3u", "blank-10mb.pls", "deep-40000.wpl",
                             "deep-40000.b4s", "attributes-100000.wpl", "attributes-100000.b4s"}) {
        const ChildRun run = runChild(path(name));
        std::printf("%-22s %6.3f s, peak %6ld KB above the baseline; %s\n", name, run.seconds,
                    run.peakKb - baseline.peakKb, qPrintable(run.said));
    }

    // 262,144 entries of each format, about 10 MB each, written as players write them.
    constexpr int kEntries = 262144;
    QByteArray m3u = "#EXTM3U\r\n", pls = "[playlist]\r\n";
    QByteArray wpl = "<?wpl version=\"1.0\"?>\r\n<smil>\r\n    <head>\r\n        <title>Big</title>\r\n"
                     "    </head>\r\n    <body>\r\n        <seq>\r\n";
    QByteArray b4s = "<?xml version=\"1.0\" encoding='UTF-8' standalone=\"yes\"?>\r\n<WinampXML>\r\n"
                     "  <playlist num_entries=\"262144\" label=\"Big\">\r\n";
    for (int i = 1; i <= kEntries; ++i) {
        // n is i padded to six digits (42 becomes "000042"); 262,144 itself has six digits, so
        // every padded name has the same width. The unpadded index numbers the PLS File and Title
        // keys.
        const QByteArray n = QByteArray::number(i).rightJustified(6, '0');
        const QByteArray index = QByteArray::number(i);
        m3u += "#EXTINF:180,T" + n + "\r\nmusic/" + n + ".mp3\r\n";
        pls += "File" + index + "=" + n + ".mp3\r\nTitle" + index + "=T\r\n";
        wpl += "        <media src=\"music/" + n + ".mp3\"/>\r\n";
        b4s += "<entry Playstring=\"" + n + ".mp3\"><Name>T</Name></entry>\r\n";
    }
    // The PLS entry count and version come after the entries, as the file ends.
    pls += "NumberOfEntries=262144\r\nVersion=2\r\n";
    wpl += "        </seq>\r\n    </body>\r\n</smil>\r\n";
    b4s += "  </playlist>\r\n</WinampXML>\r\n";
    // The pairs point at the buffers declared above in main, which outlive both loops.
    const std::pair<const char *, const QByteArray *> large[] = {
        {"entries.m3u", &m3u}, {"entries.pls", &pls}, {"entries.wpl", &wpl}, {"entries.b4s", &b4s}};
    for (const auto &[name, bytes] : large)
        writeFile(path(name), *bytes);
    std::printf("\n262,144 entries: peak above the baseline, and the bound 64 MB + 3 x file + entries\n");
    for (const auto &[name, bytes] : large) {
        const ChildRun run = runChild(path(name));
        const double mb = 1024.0 * 1024.0;
        // Sizes are in MiB, and the peak's KB are divided by 1024. For a 10 MB file with 5 MB of
        // entries the bound is 64 + 3 × 10 + 5 = 99 MB, and "OVER" is printed when the peak
        // exceeds it.
        const double file = double(bytes->size()) / mb;
        const double entries = double(run.entryBytes) / mb;
        const double peak = double(run.peakKb - baseline.peakKb) / 1024.0;
        const double bound = 64 + 3 * file + entries;
        std::printf(
            "%-12s %5.1f MB file %6.3f s, peak %6.1f MB; bound 64 + 3 x %.1f + %.1f = %6.1f MB: %s; %s\n",
            name, file, run.seconds, peak, file, entries, bound, peak <= bound ? "within" : "OVER",
            qPrintable(run.said));
    }
    return 0;
}
