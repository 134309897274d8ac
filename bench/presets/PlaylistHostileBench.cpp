// Reads playlists built to exhaust a reader, each in a child process of its own, and prints the
// time and the peak memory above that of a child reading an empty playlist:
//   bench_playlist_hostile            makes the files in a temporary folder and reads each
//   bench_playlist_hostile FILE...    reads those files in this process (for /usr/bin/time -v)
#include "presets/PlayList.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// This process's peak resident memory (a fresh count after exec, unlike the rusage of a child).
long peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

int readPlaylists(const QStringList &paths)
{
    for (const QString &path : paths) {
        QElapsedTimer clock;
        clock.start();
        std::unique_ptr<Playlists::CPlayList> list = Playlists::CreatePlaylist(path);
        const bool loaded = list && list->Load(path);
        std::printf("%s: %s, %zu entries, %lld ms%s%s\n", qPrintable(path), loaded ? "read" : "refused",
                    list ? list->m_Entries.size() : size_t(0), static_cast<long long>(clock.elapsed()),
                    loaded ? "" : ": ", loaded || !list ? "" : qPrintable(list->lastError()));
    }
    std::printf("peak %ld KB\n", peakKb());
    return 0;
}

struct ChildRun {
    double seconds = 0;
    long peakKb = 0;
    QString said;
};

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
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("peak ")))
            run.peakKb = line.section(QLatin1Char(' '), 1, 1).toLong();
        else if (!line.isEmpty())
            run.said = line.section(QStringLiteral(": "), 1);
    }
    return run;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1)
        return readPlaylists(app.arguments().mid(1));

    QTemporaryDir dir;
    const auto path = [&](const char *name) { return dir.filePath(QLatin1String(name)); };
    writeFile(path("empty.m3u"), {});
    writeFile(path("blank-10mb.m3u"), QByteArray(10 << 20, '\n'));
    writeFile(path("blank-40mb.m3u"), QByteArray(40 << 20, '\n'));
    writeFile(path("blank-10mb.pls"), "[playlist]\n" + QByteArray(10 << 20, '\n'));
    QByteArray deep;
    for (int i = 0; i < 40000; ++i)
        deep += "<x>";
    writeFile(path("deep-40000.wpl"), "<smil><body><seq>" + deep);
    writeFile(path("deep-40000.b4s"), "<W><playlist><entry Playstring=\"a\"><Name>" + deep);
    QByteArray wide;
    for (int i = 0; i < 100000; ++i)
        wide += "a" + QByteArray::number(i) + "=\"\" ";
    writeFile(path("attributes-100000.wpl"),
              "<smil><body><seq><media " + wide + "src=\"a.mp3\"/></seq></body></smil>");
    writeFile(path("attributes-100000.b4s"),
              "<W><playlist><entry " + wide + "Playstring=\"a\"><Name>N</Name></entry></playlist></W>");

    const ChildRun baseline = runChild(path("empty.m3u"));
    std::printf("baseline (an empty playlist): %.3f s, peak %ld KB\n", baseline.seconds, baseline.peakKb);
    for (const char *name : {"blank-10mb.m3u", "blank-40mb.m3u", "blank-10mb.pls", "deep-40000.wpl",
                             "deep-40000.b4s", "attributes-100000.wpl", "attributes-100000.b4s"}) {
        const ChildRun run = runChild(path(name));
        std::printf("%-22s %6.3f s, peak %6ld KB above the baseline; %s\n", name, run.seconds,
                    run.peakKb - baseline.peakKb, qPrintable(run.said));
    }
    return 0;
}
