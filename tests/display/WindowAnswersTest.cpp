// The window keeps answering while a file is worked on, on a real display: a save that holds the
// file for seconds (a slow disk preloaded into the program makes each flush of the file take five
// seconds, as a save into a film of gigabytes does), and a large picture attached to many files.
// Meanwhile the test moves the pointer over the rows, clicks the file being saved and asks the
// probe what the list and the status bar show, again and again: every answer must come within a
// tenth of a second, as a window that is not held gives it.
#include "DisplayFiles.h"
#include "DisplayRun.h"

#include "fields/Fields.h"
#include "settings/SettingsFile.h"
#include "settings/VarMap.h"
#include "views/editor/EditorRows.h"
#include "views/info/InfoPaneLayout.h"
#include "views/info/InfoPaneState.h"

#include <QBuffer>
#include <QDateTime>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kFiles = 10;
constexpr int kHeldMs = 5000;
constexpr int kLookMs = 400;

class WindowAnswers : public DisplayRun {
protected:
    // The program, started through a script that preloads the slow disk for files under
    // `slowFolder`; `exports` are further lines of the script (the slow start of a program).
    void startOnSlowDisk(const QString &slowFolder, const QStringList &arguments, const QString &exports = {})
    {
        const QString script = m_folders.root() + QStringLiteral("/slow-disk-plintor");
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("#!/bin/sh\n"
                                  "export LD_PRELOAD='%1'\n"
                                  "export PLINTOR_SLOW_SYNC_MARK='%2/'\n"
                                  "export PLINTOR_SLOW_SYNC_MS=%3\n"
                                  "export PLINTOR_SLOW_SYNC_FLAG='%4'\n"
                                  "export PLINTOR_SLOW_STAT_WHEN='%5'\n"
                                  "export PLINTOR_SLOW_STAT_MS=%6\n"
                                  "%7"
                                  "exec '%8' \"$@\"\n")
                       .arg(QStringLiteral(PLINTOR_SLOW_SYNC), slowFolder)
                       .arg(kHeldMs)
                       .arg(flagPath(), slowLooksPath())
                       .arg(kLookMs)
                       .arg(exports, QStringLiteral(PLINTOR_EXECUTABLE))
                       .toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_executable = script;
        ASSERT_NO_FATAL_FAILURE(start(arguments));
    }
    QString flagPath() const { return m_folders.root() + QStringLiteral("/held-flushes"); }
    // While this file exists, every look at the state of a file on the slow disk (stat) takes
    // kLookMs longer.
    QString slowLooksPath() const { return m_folders.root() + QStringLiteral("/slow-looks"); }
    void slowLooks(bool on)
    {
        if (on) {
            QFile file(slowLooksPath());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        } else {
            QFile::remove(slowLooksPath());
        }
    }

    // For `ms`: the pointer goes from row to row over the titles (each row under it is painted
    // again), the list's state, a cell and the status bar are asked for, and now and then the
    // first row is clicked (the tag editor and the info pane show the file).
    enum class Clicks { FirstRow, None };
    void probeFor(int ms, int titleColumn, Clicks clicks = Clicks::FirstRow)
    {
        QElapsedTimer clock;
        clock.start();
        for (int round = 0; clock.elapsed() < ms; ++round) {
            const int row = round % kFiles;
            const QJsonObject cell = timedAsk(QStringLiteral("cell %1 %2").arg(row).arg(titleColumn));
            const QPoint point(cell.value(QStringLiteral("x")).toInt() + cell.value(QStringLiteral("w")).toInt() / 2,
                               cell.value(QStringLiteral("y")).toInt() + cell.value(QStringLiteral("h")).toInt() / 2);
            if (clicks == Clicks::FirstRow && round % 7 == 3) {
                apartFromLastClick();
                xdo(at(point) + QStringList{QStringLiteral("click"), QStringLiteral("1")});
            } else {
                xdo(at(point));
            }
            timedAsk(QStringLiteral("list"));
            timedAsk(QStringLiteral("status"));
        }
    }

    // The selected files (more than one) renamed by title into `folder` ("Song 01.mp3" onwards),
    // with the Expression Editor and the rename preview.
    void renameByTitleInto(const QString &folder)
    {
        key(QStringLiteral("ctrl+shift+r"));
        ASSERT_TRUE(waitUntil([&] { return activeTitle().contains(QLatin1String("Expression Editor")); }));
        key(QStringLiteral("ctrl+a"));
        key(QStringLiteral("BackSpace"));
        ASSERT_TRUE(xdo({QStringLiteral("type"), folder + QLatin1Char('/')}));
        {
            ASSERT_TRUE(xdo({QStringLiteral("type"), QStringLiteral("<")}));
            ASSERT_TRUE(waitUntil([&] { return !ask(QStringLiteral("popup")).isEmpty(); }));
            key(QStringLiteral("Escape"));
            ASSERT_TRUE(waitUntil([&] { return ask(QStringLiteral("popup")).isEmpty(); }));
            ASSERT_TRUE(xdo({QStringLiteral("type"), QStringLiteral("title>")}));
        }
        key(QStringLiteral("Return"));
        ASSERT_TRUE(waitUntil([&] { return activeTitle().contains(QLatin1String("Rename or Move files")); }))
            << "no preview";
        key(QStringLiteral("Return"));
    }

    // Lines of the held flushes so far, and of the held looks.
    int heldFlushes() const { return int(heldLines().size()) - heldLooks(); }
    int heldLooks() const
    {
        const QList<QByteArray> lines = heldLines();
        return int(std::count_if(lines.begin(), lines.end(), [](const QByteArray &l) { return l.startsWith("stat "); }));
    }
    QList<QByteArray> heldLines() const
    {
        QFile flag(flagPath());
        if (!flag.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> lines = flag.readAll().split('\n');
        lines.removeAll(QByteArray());
        return lines;
    }

    // The title of the window that has the keys; "main" for the main window.
    QString activeTitle()
    {
        for (const QJsonValue window : ask(QStringLiteral("windows")).value(QStringLiteral("windows")).toArray())
            if (window.toObject().value(QStringLiteral("active")).toBool())
                return window.toObject().value(QStringLiteral("main")).toBool()
                           ? QStringLiteral("main")
                           : window.toObject().value(QStringLiteral("title")).toString();
        return {};
    }
    // Timed asks of the list's state and the status bar, with the pointer moving over the rows,
    // until `done` holds or `ms` have passed; whether the progress dialog was seen in front.
    bool probeUntil(const std::function<bool()> &done, int ms, int titleColumn)
    {
        bool progressShown = false;
        QElapsedTimer clock;
        clock.start();
        for (int round = 0; clock.elapsed() < ms && !done(); ++round) {
            const QJsonObject cell = timedAsk(QStringLiteral("cell %1 %2").arg(round % kFiles).arg(titleColumn));
            xdo(at({cell.value(QStringLiteral("x")).toInt() + cell.value(QStringLiteral("w")).toInt() / 2,
                    cell.value(QStringLiteral("y")).toInt() + cell.value(QStringLiteral("h")).toInt() / 2}));
            const QJsonObject list = timedAsk(QStringLiteral("list"));
            progressShown = progressShown || list.value(QStringLiteral("modal")).toString() == QLatin1String("FileOperationProgress");
            timedAsk(QStringLiteral("status"));
        }
        return progressShown;
    }
    // After a progress dialog: none is left in front, and the keys are where they were.
    void expectFocusBackOn(const QString &focus)
    {
        EXPECT_TRUE(waitUntil([&] { return ask(QStringLiteral("list")).value(QStringLiteral("modal")).toString().isEmpty(); }))
            << "a dialog stays in front: " << qPrintable(ask(QStringLiteral("list")).value(QStringLiteral("modal")).toString());
        EXPECT_TRUE(waitUntil([&] { return ask(QStringLiteral("list")).value(QStringLiteral("focus")).toString() == focus; }))
            << "the keys went to " << qPrintable(ask(QStringLiteral("list")).value(QStringLiteral("focus")).toString())
            << ", not back to " << qPrintable(focus);
        EXPECT_TRUE(waitUntil([&] { return activeTitle() == QLatin1String("main"); }))
            << "the active window is " << qPrintable(activeTitle());
    }

    // Python that makes `out` a PNG of 2,600 by 2,600 pixels of noise, which does not compress:
    // about 20 MB, a second or more to decode or encode.
    static QString noisePngScript()
    {
        return QStringLiteral(
            "import sys, zlib, struct, random\n"
            "w = h = 2600\n"
            "rnd = random.Random(3)\n"
            "rows = b''.join(b'\\0' + rnd.randbytes(w * 3) for _ in range(h))\n"
            "def chunk(t, d):\n"
            "    c = t + d\n"
            "    return struct.pack('>I', len(d)) + c + struct.pack('>I', zlib.crc32(c) & 0xffffffff)\n"
            "out = b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))\n"
            "out += chunk(b'IDAT', zlib.compress(rows, 1)) + chunk(b'IEND', b'')\n");
    }
    // Runs the Python script with the arguments; a test failure when it fails.
    static void runPython(const QString &script, const QStringList &arguments)
    {
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     QStringList{QStringLiteral("-c"), script} + arguments);
        ASSERT_TRUE(python.waitForFinished(120000) && python.exitCode() == 0)
            << python.readAllStandardError().constData();
    }

    // The info pane's place on the screen and its Picture page's layout.
    struct PicturePane {
        QPoint origin;
        InfoPaneLayout layout;
        QPoint tab() const { return origin + layout.tabs[PagePicture].center(); }
        QPoint button(int index) const { return origin + layout.buttons.at(index).center(); }
    };
    PicturePane picturePane()
    {
        const QJsonObject pane = ask(QStringLiteral("widget InfoPane"));
        EXPECT_TRUE(pane.value(QStringLiteral("visible")).toBool()) << "the info pane is hidden";
        const QJsonObject rect = pane.value(QStringLiteral("rect")).toObject();
        return {QPoint(rect.value(QStringLiteral("x")).toInt(), rect.value(QStringLiteral("y")).toInt()),
                InfoPaneLayout::compute(rect.value(QStringLiteral("w")).toInt(),
                                        rect.value(QStringLiteral("h")).toInt(), PagePicture, 5)};
    }
    QString focus() { return ask(QStringLiteral("list")).value(QStringLiteral("focus")).toString(); }
    // Whether the main window is the active one, as keys then reach it.
    bool mainWindowActive()
    {
        for (const QJsonValue window :
             ask(QStringLiteral("windows")).value(QStringLiteral("windows")).toArray())
            if (window.toObject().value(QStringLiteral("main")).toBool())
                return window.toObject().value(QStringLiteral("active")).toBool();
        return false;
    }

    // A picture of noise, `side` pixels square, which does not compress: as BMP 20 MB for 2,600
    // pixels, a second or more to encode as PNG.
    static QImage noise(int side)
    {
        QImage image(side, side, QImage::Format_RGB32);
        QRandomGenerator random(7);
        for (int y = 0; y < side; ++y)
            random.fillRange(reinterpret_cast<quint32 *>(image.scanLine(y)), side);
        return image;
    }
    // Probes the window for `ms` (the list and the status bar); true when the status bar said
    // `text` meanwhile.
    // A picture attached, pasted or dropped is read on a worker while the status bar says so; the
    // saying goes once the picture is the files'. An Update pressed before then has none of it to
    // write (on a loaded machine, the read of a large picture outlasts a few seconds).
    bool waitUntilThePictureIsTaken()
    {
        return waitUntil(
            [&] {
                return !ask(QStringLiteral("status"))
                            .value(QStringLiteral("texts"))
                            .toArray()
                            .contains(QStringLiteral("Reading the picture..."));
            },
            60000);
    }

    bool probeSaying(int ms, const QString &text)
    {
        bool said = false;
        for (QElapsedTimer clock; !clock.isValid() || clock.elapsed() < ms;) {
            if (!clock.isValid())
                clock.start();
            timedAsk(QStringLiteral("list"));
            const QJsonArray status =
                timedAsk(QStringLiteral("status")).value(QStringLiteral("texts")).toArray();
            said = said || status.contains(text);
        }
        return said;
    }

    // The size of the first picture of the file's ID3 tag as mutagen reads it, from the
    // picture's header (a large one is not decoded); empty when there is none.
    static QSize pictureSizeOnDisk(const QString &path)
    {
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import sys, mutagen.id3 as m\n"
                                     "p = m.ID3(sys.argv[1]).getall('APIC')\n"
                                     "sys.stdout.buffer.write(p[0].data if p else b'')\n"),
                      path});
        if (!python.waitForFinished(20000) || python.exitCode() != 0)
            return {};
        QBuffer bytes;
        bytes.setData(python.readAllStandardOutput());
        bytes.open(QIODevice::ReadOnly);
        return QImageReader(&bytes).size();
    }
    // The size of each file's picture ("-1x-1": none).
    std::string picturesOnDisk()
    {
        std::string seen;
        for (int n = 1; n <= kFiles; ++n) {
            const QSize picture = pictureSizeOnDisk(m_files.filePath(n));
            seen += ' ' + std::to_string(picture.width()) + 'x' + std::to_string(picture.height());
        }
        return seen;
    }

    // The first file, its publisher "Brasswick Records" (a value the list does not read), listed
    // from the slow disk and selected with the `selected` - 1 rows below it, a new title being
    // saved into it: the save holds the file (its flush has begun).
    void holdASaveOfThePublishersFile(int selected);
    void typePublisherWhileASaveHoldsTheFile();
    // How the cell's edit is opened: the button held on it, or a click on it and then F2.
    enum class CellOpening { HeldClick, ClickThenF2 };
    void typeLyricsNotReadYetWhileASaveHoldsTheFile(CellOpening opening);
    // Probes the window for 2.5 s while the rename preview works; whether its first row said it
    // was reading meanwhile (column 1 is the rename preview's; the Expression Editor's has one).
    bool probeWhileThePreviewReads()
    {
        bool reading = false;
        for (QElapsedTimer clock; !clock.isValid() || clock.elapsed() < 2500;) {
            if (!clock.isValid())
                clock.start();
            timedAsk(QStringLiteral("list"));
            reading = reading || previewCell(0, 1, true) == QLatin1String("(reading...)");
        }
        return reading;
    }
    // A cell of the open dialog's preview list (`timed`: a timed question).
    QString previewCell(int row, int column, bool timed = false)
    {
        const QString question = QStringLiteral("tablecell PreviewList %1 %2").arg(row).arg(column);
        return (timed ? timedAsk(question) : ask(question)).value(QStringLiteral("text")).toString();
    }

    // Where the info pane's Lyrics tab is on the screen.
    QPoint lyricsTab()
    {
        const QJsonObject pane = ask(QStringLiteral("widget InfoPane"));
        EXPECT_TRUE(pane.value(QStringLiteral("visible")).toBool()) << "the info pane is not shown";
        const QJsonObject rect = pane.value(QStringLiteral("rect")).toObject();
        const InfoPaneLayout layout = InfoPaneLayout::compute(rect.value(QStringLiteral("w")).toInt(),
                                                              rect.value(QStringLiteral("h")).toInt(), PageLyrics, 5);
        return QPoint(rect.value(QStringLiteral("x")).toInt(), rect.value(QStringLiteral("y")).toInt()) +
               layout.tabs[PageLyrics].center();
    }
    bool infoPaneSays(const QString &text)
    {
        for (const QJsonValue &line : ask(QStringLiteral("painted InfoPane")).value(QStringLiteral("lines")).toArray())
            if (line.toString() == text)
                return true;
        return false;
    }

    DisplayFiles m_files;
};

// A title saved into a file whose every flush takes five seconds: the save holds the file's lock
// all that while. The list paints the file's row, its state icon and its colours, the tag editor
// and the info pane show it, and none of them waits for the save.
TEST_F(WindowAnswers, WhileASaveHoldsTheFileForSeconds)
{
    const QString slow = m_folders.root() + QStringLiteral("/slow-disk");
    ASSERT_NO_FATAL_FAILURE(m_files.make(slow, kFiles));
    ASSERT_NO_FATAL_FAILURE(startOnSlowDisk(slow, {slow}));
    ASSERT_TRUE(waitUntil([&] { return listRows() == kFiles; })) << "the folder was not listed";
    const int title = column(QStringLiteral("Title"));
    ASSERT_GT(title, 0);
    ASSERT_NO_FATAL_FAILURE(clickCell(0, title));
    ASSERT_NO_FATAL_FAILURE(editCell(0, title, QStringLiteral("Held By The Disk")));
    key(QStringLiteral("ctrl+s"));
    ASSERT_TRUE(waitUntil([&] { return heldFlushes() > 0; })) << "the save never flushed the file";

    ask(QStringLiteral("held"));
    probeFor(kHeldMs - 500, title);
    expectWindowAnswered(ask(QStringLiteral("held")), "while the save held the file");

    EXPECT_TRUE(waitUntil(
        [&] { return DisplayFiles::tag(m_files.filePath(1), QStringLiteral("TIT2")) == QLatin1String("Held By The Disk"); },
        60000))
        << "the title was not saved";
}

// The picture letter of a file being saved pressed to drag the picture out: the picture is read
// from the file's tag, which the save holds, so it is read on a worker while the window answers;
// the button let go before it is ready drags nothing.
TEST_F(WindowAnswers, WhileASaveHoldsTheFileItsPictureDragWaitsAside)
{
    const QString slow = m_folders.root() + QStringLiteral("/slow-disk");
    ASSERT_NO_FATAL_FAILURE(m_files.make(slow, kFiles));
    {
        QImage cover(64, 64, QImage::Format_RGB32);
        cover.fill(Qt::blue);
        const QString png = m_folders.root() + QStringLiteral("/cover.png");
        ASSERT_TRUE(cover.save(png, "PNG"));
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import sys, mutagen.id3 as m\n"
                                     "for f in sys.argv[2:]:\n"
                                     "    t = m.ID3(f)\n"
                                     "    t.add(m.APIC(encoding=3, mime='image/png', type=3, desc='', "
                                     "data=open(sys.argv[1], 'rb').read()))\n"
                                     "    t.save(f, v2_version=3)\n"),
                      png, m_files.filePath(1), m_files.filePath(2)});
        ASSERT_TRUE(python.waitForFinished(20000) && python.exitCode() == 0)
            << python.readAllStandardError().constData();
    }
    ASSERT_NO_FATAL_FAILURE(startOnSlowDisk(slow, {slow}));
    ASSERT_TRUE(waitUntil([&] { return listRows() == kFiles; })) << "the folder was not listed";
    const int title = column(QStringLiteral("Title"));
    const int features = column(QStringLiteral("Features"));
    ASSERT_GT(title, 0);
    ASSERT_GT(features, 0);
    ASSERT_NO_FATAL_FAILURE(clickCell(0, title));
    ASSERT_NO_FATAL_FAILURE(editCell(0, title, QStringLiteral("Held By The Disk")));
    key(QStringLiteral("ctrl+s"));
    ASSERT_TRUE(waitUntil([&] { return heldFlushes() > 0; })) << "the save never flushed the file";

    // The feature letters are painted, 16 pixels each from 2 pixels into the cell: the file's
    // are "2P" (an ID3v2 tag, a picture).
    const QJsonObject cell = ask(QStringLiteral("cell 0 %1").arg(features));
    const QPoint point(cell.value(QStringLiteral("x")).toInt() + 2 + 16 + 8,
                       cell.value(QStringLiteral("y")).toInt() + cell.value(QStringLiteral("h")).toInt() / 2);
    apartFromLastClick();
    ask(QStringLiteral("held"));
    ASSERT_TRUE(xdo(at(point) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")}));
    m_timedSince.start();
    bool reading = false;
    for (QElapsedTimer clock; !clock.isValid() || clock.elapsed() < kHeldMs - 1500;) {
        if (!clock.isValid())
            clock.start();
        timedAsk(QStringLiteral("list"));
        const QJsonArray status = timedAsk(QStringLiteral("status")).value(QStringLiteral("texts")).toArray();
        reading = reading || status.contains(QStringLiteral("Reading the picture..."));
    }
    ASSERT_TRUE(xdo({QStringLiteral("mouseup"), QStringLiteral("1")}));
    expectWindowAnswered(ask(QStringLiteral("held")), "while the picture drag waited for the save");
    EXPECT_TRUE(reading) << "the status bar never said the picture was being read";

    EXPECT_TRUE(waitUntil(
        [&] { return DisplayFiles::tag(m_files.filePath(1), QStringLiteral("TIT2")) == QLatin1String("Held By The Disk"); },
        60000))
        << "the title was not saved";
    EXPECT_TRUE(isBlue(pictureOnDisk(m_files.filePath(1)))) << "the file lost its picture";
    EXPECT_FALSE(ask(QStringLiteral("mouse")).value(QStringLiteral("dragging")).toBool())
        << "a drag began after the button was let go";

    // With the file free and the button held, the drag begins once the picture is read (the
    // second file's: the save may have given the first another tag's letter too).
    const QJsonObject second = ask(QStringLiteral("cell 1 %1").arg(features));
    const QPoint secondPoint(second.value(QStringLiteral("x")).toInt() + 2 + 16 + 8,
                             second.value(QStringLiteral("y")).toInt() + second.value(QStringLiteral("h")).toInt() / 2);
    apartFromLastClick();
    ASSERT_TRUE(xdo(at(secondPoint) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")}));
    EXPECT_TRUE(waitUntil([&] { return ask(QStringLiteral("mouse")).value(QStringLiteral("dragging")).toBool(); }))
        << "the picture's drag never began";
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(xdo({QStringLiteral("mouseup"), QStringLiteral("1")}));
    EXPECT_TRUE(waitUntil([&] { return !ask(QStringLiteral("mouse")).value(QStringLiteral("dragging")).toBool(); }))
        << "the picture's drag did not end";
}

// A file's lyrics are not kept in memory with its other values: the Lyrics page reads them from
// the file the first time it shows them. The tab clicked while a save holds that file for
// seconds: the page says it is reading while the window answers, and shows the lyrics once the
// save is done; the keys stay with the info pane the click gave them to.
TEST_F(WindowAnswers, WhileASaveHoldsTheFileItsLyricsPageReadsAside)
{
    const QString slow = m_folders.root() + QStringLiteral("/slow-disk");
    ASSERT_NO_FATAL_FAILURE(m_files.make(slow, kFiles));
    const QString lyrics = QStringLiteral("First line of the song\nSecond line of the song");
    ASSERT_TRUE(DisplayFiles::setLyrics(m_files.filePath(1), lyrics));
    ASSERT_NO_FATAL_FAILURE(startOnSlowDisk(slow, {slow}));
    ASSERT_TRUE(waitUntil([&] { return listRows() == kFiles; })) << "the folder was not listed";
    const int title = column(QStringLiteral("Title"));
    ASSERT_GT(title, 0);
    ASSERT_NO_FATAL_FAILURE(clickCell(0, title));
    ASSERT_NO_FATAL_FAILURE(editCell(0, title, QStringLiteral("Held By The Disk")));
    const QPoint tab = lyricsTab();
    key(QStringLiteral("ctrl+s"));
    ASSERT_TRUE(waitUntil([&] { return heldFlushes() > 0; })) << "the save never flushed the file";

    ask(QStringLiteral("held"));
    apartFromLastClick();
    ASSERT_TRUE(xdo(at(tab) + QStringList{QStringLiteral("click"), QStringLiteral("1")}));
    m_lastPress.start();
    // Timed asks from the click on: the page says it reads, and the keys are the info pane's.
    bool reading = false;
    QElapsedTimer clock;
    clock.start();
    while (!reading && clock.elapsed() < 1000)
        for (const QJsonValue &line : timedAsk(QStringLiteral("painted InfoPane")).value(QStringLiteral("lines")).toArray())
            reading = reading || line.toString() == QLatin1String("Reading lyrics...");
    const QString focus = timedAsk(QStringLiteral("list")).value(QStringLiteral("focus")).toString();
    probeFor(kHeldMs - 1500, title, Clicks::None);
    expectWindowAnswered(ask(QStringLiteral("held")), "while a save held the file whose Lyrics tab was clicked");
    EXPECT_TRUE(reading) << "the Lyrics page did not say it was reading";
    EXPECT_EQ(focus, QStringLiteral("InfoPane")) << "the click did not give the info pane the keys";

    EXPECT_TRUE(waitUntil(
        [&] { return DisplayFiles::tag(m_files.filePath(1), QStringLiteral("TIT2")) == QLatin1String("Held By The Disk"); },
        60000))
        << "the title was not saved";
    EXPECT_TRUE(waitUntil([&] { return ask(QStringLiteral("widget LyricsEdit")).value(QStringLiteral("text")).toString() == lyrics; }))
        << "the Lyrics page shows \"" << qPrintable(ask(QStringLiteral("widget LyricsEdit")).value(QStringLiteral("text")).toString())
        << "\", not the file's lyrics";
    EXPECT_FALSE(infoPaneSays(QStringLiteral("Reading lyrics...")));
    EXPECT_EQ(ask(QStringLiteral("list")).value(QStringLiteral("focus")).toString(), QStringLiteral("InfoPane"));
}

// A 20-MB PNG attached to ten files through the Picture page's Attach...: the picture is decoded
// and made a JPEG while the window answers, then every file holds it after Update.
TEST_F(WindowAnswers, WhileALargePictureIsAttachedToTenFiles)
{
    ASSERT_NO_FATAL_FAILURE(m_files.make(m_folders.root() + QStringLiteral("/Music"), kFiles));
    // Noise does not compress: 2,600 by 2,600 pixels make a PNG of about 20 MB.
    const QString png = m_folders.root() + QStringLiteral("/large.png");
    {
        ASSERT_NO_FATAL_FAILURE(
            runPython(noisePngScript() + QStringLiteral("open(sys.argv[1], 'wb').write(out)\n"), {png}));
        ASSERT_GT(QFileInfo(png).size(), 19 * 1024 * 1024);
    }
    ASSERT_NO_FATAL_FAILURE(start({m_files.folder()}));
    ASSERT_TRUE(waitUntil([&] { return listRows() == kFiles; })) << "the folder was not listed";
    const int title = column(QStringLiteral("Title"));
    ASSERT_NO_FATAL_FAILURE(selectAllRows(kFiles));

    // The Picture page, then its second button, Attach...
    const QJsonObject pane = ask(QStringLiteral("widget InfoPane"));
    ASSERT_TRUE(pane.value(QStringLiteral("visible")).toBool());
    const QJsonObject rect = pane.value(QStringLiteral("rect")).toObject();
    const QPoint origin(rect.value(QStringLiteral("x")).toInt(), rect.value(QStringLiteral("y")).toInt());
    const InfoPaneLayout layout = InfoPaneLayout::compute(rect.value(QStringLiteral("w")).toInt(),
                                                          rect.value(QStringLiteral("h")).toInt(), PagePicture, 5);
    apartFromLastClick();
    ASSERT_TRUE(xdo(at(origin + layout.tabs[PagePicture].center()) + QStringList{QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(waitUntil([&] {
        const QStringList lines = [&] {
            QStringList texts;
            for (const QJsonValue &line : ask(QStringLiteral("painted InfoPane")).value(QStringLiteral("lines")).toArray())
                texts << line.toString();
            return texts;
        }();
        return lines.contains(QStringLiteral("Attach..."));
    })) << "the Picture page does not show";
    apartFromLastClick();
    ASSERT_TRUE(xdo(at(origin + layout.buttons.at(1).center()) + QStringList{QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(waitUntil([&] {
        for (const QJsonValue window : ask(QStringLiteral("windows")).value(QStringLiteral("windows")).toArray())
            if (window.toObject().value(QStringLiteral("title")).toString() == QLatin1String("Attach Picture") &&
                window.toObject().value(QStringLiteral("active")).toBool())
                return true;
        return false;
    })) << "no Attach Picture dialog";
    ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("type"), png}));
    // The first Enter may only take the completer's choice of the typed name.
    const auto dialogShown = [&] {
        // Timed too: the picture is read as soon as the dialog closes.
        for (const QJsonValue window : timedAsk(QStringLiteral("windows")).value(QStringLiteral("windows")).toArray())
            if (window.toObject().value(QStringLiteral("title")).toString() == QLatin1String("Attach Picture"))
                return true;
        return false;
    };
    ask(QStringLiteral("held"));
    for (int enter = 0; enter < 3 && dialogShown(); ++enter) {
        key(QStringLiteral("Return"));
        waitUntil([&] { return !dialogShown(); }, 2000);
    }
    ASSERT_FALSE(dialogShown()) << "the Attach Picture dialog did not take the picture's path";

    probeFor(kHeldMs, title, Clicks::None);
    expectWindowAnswered(ask(QStringLiteral("held")), "while the picture was attached");

    ASSERT_TRUE(waitUntilThePictureIsTaken()) << "the status bar still says the picture is being read";
    key(QStringLiteral("ctrl+s"));
    for (int n = 1; n <= kFiles; ++n)
        EXPECT_TRUE(waitUntil([&] { return !pictureOnDisk(m_files.filePath(n)).isNull(); }, 60000))
            << qPrintable(m_files.filePath(n)) << " holds no picture after Update";
    const QImage saved = pictureOnDisk(m_files.filePath(1));
    EXPECT_EQ(saved.size(), QSize(2600, 2600));
}

// Move To a folder on another file system copies the file there, and the copy's flush takes five
// seconds. The user clicks the info pane's Lyrics tab as the copy begins, before the progress
// dialog comes in front: the lyrics of the file are read from its tag while it is copied. The
// window paints the rows under the pointer and answers throughout, and afterwards the file is
// there and no longer where it was, and the keys are back where they were.
TEST_F(WindowAnswers, WhileMoveToCopiesAFileOntoAnotherDisk)
{
    QTemporaryDir other(QStringLiteral("/dev/shm/plintor-display-XXXXXX")); // a tmpfs: another file system
    ASSERT_TRUE(other.isValid());
    const QString slow = other.path() + QStringLiteral("/slow-disk");
    ASSERT_TRUE(QDir().mkpath(slow));
    ASSERT_NO_FATAL_FAILURE(m_files.make(m_folders.root() + QStringLiteral("/Music"), kFiles));
    ASSERT_NO_FATAL_FAILURE(startOnSlowDisk(slow, {m_files.folder()}));
    ASSERT_TRUE(waitUntil([&] { return listRows() == kFiles; })) << "the folder was not listed";
    const int title = column(QStringLiteral("Title"));
    ASSERT_GT(title, 0);
    ASSERT_NO_FATAL_FAILURE(clickCell(0, title));
    ASSERT_TRUE(waitForSelection({0}));

    key(QStringLiteral("ctrl+shift+x"));
    ASSERT_TRUE(waitUntil([&] { return activeTitle() == QLatin1String("Please select destination:"); }))
        << "no folder picker; the active window is " << qPrintable(activeTitle());
    ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("type"), slow}));
    const auto pickerShown = [&] {
        for (const QJsonValue window : ask(QStringLiteral("windows")).value(QStringLiteral("windows")).toArray())
            if (window.toObject().value(QStringLiteral("title")).toString() == QLatin1String("Please select destination:"))
                return true;
        return false;
    };
    // The first Enter may only take the completer's choice of the typed name.
    for (int enter = 0; enter < 3 && pickerShown(); ++enter) {
        key(QStringLiteral("Return"));
        waitUntil([&] { return !pickerShown(); }, 2000);
    }
    ASSERT_FALSE(pickerShown()) << "the folder picker did not take the typed folder";
    ASSERT_TRUE(waitUntil([&] { return windowSays(QStringLiteral("Are you sure you want to move 1 file to")); }))
        << "no confirmation; the active window is " << qPrintable(activeTitle());
    ASSERT_TRUE(waitUntil([&] { return activeTitle() != QLatin1String("main"); }));
    const QJsonObject pane = ask(QStringLiteral("widget InfoPane"));
    ASSERT_TRUE(pane.value(QStringLiteral("visible")).toBool());
    const QJsonObject rect = pane.value(QStringLiteral("rect")).toObject();
    const InfoPaneLayout layout = InfoPaneLayout::compute(rect.value(QStringLiteral("w")).toInt(),
                                                          rect.value(QStringLiteral("h")).toInt(), PageLyrics, 5);
    const QPoint lyricsTab = QPoint(rect.value(QStringLiteral("x")).toInt(), rect.value(QStringLiteral("y")).toInt()) +
                             layout.tabs[PageLyrics].center();
    ask(QStringLiteral("held"));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitUntil([&] { return heldFlushes() > 0; }, 5000)) << "the copy never flushed the file";
    ASSERT_TRUE(xdo(at(lyricsTab) + QStringList{QStringLiteral("click"), QStringLiteral("1")}));
    m_lastPress.start();
    // The click gave the info pane the keys.
    const QString clickedFocus = QStringLiteral("InfoPane");

    const QString moved = slow + QStringLiteral("/Track 01.mp3");
    const bool progressShown = probeUntil([&] { return QFileInfo::exists(moved); }, 2 * kHeldMs, title);
    expectWindowAnswered(ask(QStringLiteral("held")), "while Move To copied the file onto another disk");
    EXPECT_TRUE(progressShown) << "no progress dialog was in front while the file was copied";

    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(m_files.filePath(1)); })) << "the original stays";
    ASSERT_TRUE(QFileInfo::exists(moved)) << "the file is not in the folder it was moved to";
    EXPECT_EQ(DisplayFiles::tag(moved, QStringLiteral("TIT2")), QStringLiteral("Song 01"));
    expectFocusBackOn(clickedFocus);
    EXPECT_TRUE(waitUntil([&] {
        for (const QJsonValue &line : ask(QStringLiteral("painted InfoPane")).value(QStringLiteral("lines")).toArray())
            if (line.toString() == QLatin1String("No Lyrics"))
                return true;
        return false;
    })) << "the Lyrics page does not show the file's lyrics (none)";
}

// Undo Rename of ten files renamed into a folder on a slow disk, where each look at a file's
// state takes 0.4 s: before it puts a file back, Undo looks whether the renamed file is still
// there. A progress dialog is in front while it looks; behind it the window answers, and
// afterwards every file is back under its old name and the keys are where they were.
TEST_F(WindowAnswers, WhileUndoRenameLooksAtFilesOnASlowDisk)
{
    const QString slow = m_folders.root() + QStringLiteral("/slow-disk");
    ASSERT_TRUE(QDir().mkpath(slow));
    ASSERT_NO_FATAL_FAILURE(m_files.make(m_folders.root() + QStringLiteral("/Music"), kFiles));
    ASSERT_NO_FATAL_FAILURE(startOnSlowDisk(slow, {m_files.folder()}));
    ASSERT_TRUE(waitUntil([&] { return listRows() == kFiles; })) << "the folder was not listed";
    const int title = column(QStringLiteral("Title"));
    ASSERT_GT(title, 0);
    ASSERT_NO_FATAL_FAILURE(selectAllRows(kFiles));

    // Renamed into the slow folder by title ("Song 01.mp3" onwards).
    ASSERT_NO_FATAL_FAILURE(renameByTitleInto(slow));
    const auto renamed = [&](int number) {
        return slow + QStringLiteral("/Song %1.mp3").arg(number, 2, 10, QLatin1Char('0'));
    };
    ASSERT_TRUE(waitUntil([&] {
        for (int number = 1; number <= kFiles; ++number)
            if (!QFileInfo::exists(renamed(number)) || QFileInfo::exists(m_files.filePath(number)))
                return false;
        return true;
    })) << "the files were not renamed";
    ASSERT_TRUE(waitUntil([&] { return activeTitle() == QLatin1String("main"); }));
    ASSERT_TRUE(waitForSelection({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    const QString focus = ask(QStringLiteral("list")).value(QStringLiteral("focus")).toString();
    ASSERT_FALSE(focus.isEmpty());

    ASSERT_NO_FATAL_FAILURE(slowLooks(true));
    ask(QStringLiteral("held"));
    key(QStringLiteral("ctrl+alt+r"));
    const auto allBack = [&] {
        for (int number = 1; number <= kFiles; ++number)
            if (!QFileInfo::exists(m_files.filePath(number)))
                return false;
        return true;
    };
    const bool progressShown = probeUntil(allBack, kFiles * kLookMs + 2 * kHeldMs, title);
    expectWindowAnswered(ask(QStringLiteral("held")), "while Undo Rename looked at the files on the slow disk");
    const int looks = heldLooks();
    ASSERT_NO_FATAL_FAILURE(slowLooks(false));
    EXPECT_GE(looks, kFiles) << "Undo did not look at each file on the slow disk";
    EXPECT_TRUE(progressShown) << "no progress dialog was in front while Undo looked at the files";

    EXPECT_TRUE(waitUntil(allBack)) << "Undo did not put every file back";
    for (int number = 1; number <= kFiles; ++number) {
        EXPECT_FALSE(QFileInfo::exists(renamed(number))) << number;
        EXPECT_EQ(DisplayFiles::tag(m_files.filePath(number), QStringLiteral("TIT2")),
                  QStringLiteral("Song %1").arg(number, 2, 10, QLatin1Char('0')));
    }
    expectFocusBackOn(focus);
}

// Preview of a 20-MB PNG that a file holds: the picture is decoded in full and written as a JPEG
// for the desktop's viewer, and the viewer started, while the window answers. The viewer's start
// is slowed to three seconds, as a loaded machine stretches a fork and an exec: the program waits
// for it on a worker. The keys then still go where they went before.
TEST_F(WindowAnswers, WhileAPreviewedPictureIsWrittenAndItsViewerStarts)
{
    QString bin;
    ASSERT_NO_FATAL_FAILURE(installOpenerRecorder(bin));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.toUtf8() + ':' + path);
    ASSERT_NO_FATAL_FAILURE(m_files.make(m_folders.root() + QStringLiteral("/Music"), kFiles));
    ASSERT_NO_FATAL_FAILURE(runPython(
        noisePngScript() +
            QStringLiteral("import mutagen.id3 as m\n"
                           "t = m.ID3(sys.argv[1])\n"
                           "t.add(m.APIC(encoding=3, mime='image/png', type=3, desc='', data=out))\n"
                           "t.save(sys.argv[1], v2_version=3)\n"),
        {m_files.filePath(1)}));
    constexpr int kViewerStartMs = 3000;
    ASSERT_NO_FATAL_FAILURE(startOnSlowDisk(m_folders.root() + QStringLiteral("/no-slow-disk"),
                                            {m_files.folder()},
                                            QStringLiteral("export PLINTOR_SLOW_EXEC_NAME=xdg-open\n"
                                                           "export PLINTOR_SLOW_EXEC_MS=%1\n")
                                                .arg(kViewerStartMs)));
    qputenv("PATH", path);
    ASSERT_TRUE(waitUntil([&] { return listRows() == kFiles; })) << "the folder was not listed";
    const int title = column(QStringLiteral("Title"));
    ASSERT_NO_FATAL_FAILURE(clickCell(0, title));
    ASSERT_TRUE(waitForSelection({0}));

    const PicturePane pane = picturePane();
    apartFromLastClick();
    ASSERT_TRUE(xdo(at(pane.tab()) + QStringList{QStringLiteral("click"), QStringLiteral("1")}));
    // The page decodes the picture on a worker to show it; Preview (the fourth button) waits for that.
    QThread::msleep(8000);
    const QString focusBefore = focus();
    apartFromLastClick();
    ask(QStringLiteral("held"));
    ASSERT_TRUE(xdo(at(pane.button(3)) + QStringList{QStringLiteral("click"), QStringLiteral("1")}));
    m_timedSince.start();
    for (QElapsedTimer clock; !clock.isValid() || clock.elapsed() < kViewerStartMs + 1500;) {
        if (!clock.isValid())
            clock.start();
        timedAsk(QStringLiteral("list"));
        timedAsk(QStringLiteral("status"));
    }
    expectWindowAnswered(ask(QStringLiteral("held")), "while the picture was previewed");
    ASSERT_TRUE(waitUntil([&] { return !opened().isEmpty(); }, 20000)) << "no preview was opened";
    const QString shown = opened().first();
    EXPECT_EQ(QImage(shown.startsWith(QLatin1String("file:")) ? QUrl(shown).toLocalFile() : shown).size(),
              QSize(2600, 2600))
        << qPrintable(shown);

    // The keys still go where they went: Down in the list moves to the next row.
    EXPECT_TRUE(mainWindowActive()) << "the main window lost the keys";
    EXPECT_EQ(focus(), focusBefore);
    if (focusBefore == QLatin1String("FileList")) {
        key(QStringLiteral("Down"));
        EXPECT_TRUE(waitForSelection({1})) << "Down did not reach the list";
    }
}

// A 20-MB BMP dragged from another program onto a listed file: the picture, which tags keep as
// PNG, is read, decoded and encoded on a worker while the window answers, under a busy pointer
// and a word in the status bar; then the file holds it, and the keys still reach the list.
TEST_F(WindowAnswers, WhileADroppedBmpIsMadeAPng)
{
    ASSERT_NO_FATAL_FAILURE(m_files.make(m_folders.root() + QStringLiteral("/Music"), kFiles));
    const QString bmp = m_folders.root() + QStringLiteral("/large.bmp");
    ASSERT_TRUE(noise(2600).save(bmp, "BMP"));
    ASSERT_GT(QFileInfo(bmp).size(), 19 * 1024 * 1024);
    ASSERT_NO_FATAL_FAILURE(start({m_files.folder()}));
    ASSERT_TRUE(waitUntil([&] { return listRows() == kFiles; })) << "the folder was not listed";
    const int title = column(QStringLiteral("Title"));

    const QString shown =
        startPeer({QStringLiteral("drag"), QUrl::fromLocalFile(bmp).toString()}, QStringLiteral("at "));
    ASSERT_FALSE(shown.isEmpty()) << "the other program showed no window";
    // The window manager may still place it: its last word counts.
    QTest::qWait(200);
    const QString last = peerLine(QStringLiteral("at "));
    const QStringList words = (last.isEmpty() ? shown : last).split(QLatin1Char(' '));
    const QPoint from(words.value(1).toInt(), words.value(2).toInt());
    const QPoint to = cellPoint(1, title);
    ASSERT_TRUE(m_display.xdo(at(from) + QStringList{QStringLiteral("sleep"), QStringLiteral("0.2"),
                                                     QStringLiteral("mousedown"), QStringLiteral("1")}));
    QStringList moves;
    for (int step = 1; step <= 12; ++step)
        moves << at(from + (to - from) * step / 12) << QStringLiteral("sleep") << QStringLiteral("0.05");
    for (const QPoint &rest : {to + QPoint(1, 0), to})
        moves << at(rest) << QStringLiteral("sleep") << QStringLiteral("0.1");
    ask(QStringLiteral("held"));
    ASSERT_TRUE(m_display.xdo(moves + QStringList{QStringLiteral("mouseup"), QStringLiteral("1")}));
    m_timedSince.start();
    const bool reading = probeSaying(3000, QStringLiteral("Reading the picture..."));
    expectWindowAnswered(ask(QStringLiteral("held")), "while the dropped picture was made a PNG");
    EXPECT_TRUE(reading) << "the status bar never said the picture was being read";
    EXPECT_EQ(peerLine(QStringLiteral("dropped")), QStringLiteral("dropped 1"))
        << "the list did not take the picture";

    // The drop chose the row it landed on; the keys reach the list (Down moves on) once the
    // other program has gone, and Update writes the picture.
    ASSERT_TRUE(waitForSelection({1}));
    ASSERT_TRUE(waitUntilThePictureIsTaken()) << "the status bar still says the picture is being read";
    ASSERT_TRUE(m_peer.state() == QProcess::NotRunning || m_peer.waitForFinished(10000));
    EXPECT_TRUE(waitUntil([&] { return mainWindowActive(); })) << "the main window did not get the keys back";
    EXPECT_EQ(focus(), QStringLiteral("FileList"));
    key(QStringLiteral("ctrl+s"));
    EXPECT_TRUE(waitUntil([&] { return pictureSizeOnDisk(m_files.filePath(2)) == QSize(2600, 2600); }, 60000))
        << "the dropped picture is not in the tag of the file it was dropped on; the files hold"
        << picturesOnDisk();
    key(QStringLiteral("Down"));
    EXPECT_TRUE(waitForSelection({2})) << "Down did not reach the list";
}

// Another program puts a large JPEG on the clipboard, as that alone: Paste Picture hands its
// bytes to a worker, which decodes it and makes the tag's JPEG, while the window answers. The
// pasted picture then is the selected file's, and the keys still reach the list.
TEST_F(WindowAnswers, WhileAPastedJpegIsDecoded)
{
    ASSERT_NO_FATAL_FAILURE(m_files.make(m_folders.root() + QStringLiteral("/Music"), kFiles));
    // A smooth picture of 25 million pixels (Qt decodes none past 128 MB): a small JPEG, a second
    // or more to decode and encode again.
    const QString jpeg = m_folders.root() + QStringLiteral("/large.jpg");
    {
        QImage image(5000, 5000, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = qRgb(x * 255 / 5000, y * 255 / 5000, 200);
        }
        ASSERT_TRUE(image.save(jpeg, "JPEG", 90));
    }
    ASSERT_NO_FATAL_FAILURE(start({m_files.folder()}));
    ASSERT_TRUE(waitUntil([&] { return listRows() == kFiles; })) << "the folder was not listed";
    const int title = column(QStringLiteral("Title"));
    ASSERT_NO_FATAL_FAILURE(clickCell(1, title));
    ASSERT_TRUE(waitForSelection({1}));
    ASSERT_EQ(
        startPeer({QStringLiteral("offer"), QStringLiteral("image/jpeg"), jpeg}, QStringLiteral("ready")),
        QStringLiteral("ready"));

    // The cell menu's Paste Picture.
    apartFromLastClick();
    ASSERT_TRUE(xdo(at(cellPoint(1, title)) + QStringList{QStringLiteral("click"), QStringLiteral("3")}));
    QStringList texts;
    const QJsonObject item = menuItem(QStringLiteral("Paste Picture"), &texts);
    ASSERT_FALSE(item.isEmpty()) << "the cell menu has no Paste Picture: "
                                 << qPrintable(texts.join(QLatin1Char('|')));
    ASSERT_TRUE(waitUntil([&] {
        return menuItem(QStringLiteral("Paste Picture")).value(QStringLiteral("enabled")).toBool();
    })) << "Paste Picture is disabled with a picture on the clipboard";
    apartFromLastClick();
    ask(QStringLiteral("held"));
    ASSERT_TRUE(xdo(at(middle(item.value(QStringLiteral("rect")).toObject())) +
                    QStringList{QStringLiteral("click"), QStringLiteral("1")}));
    m_timedSince.start();
    const bool reading = probeSaying(3000, QStringLiteral("Reading the picture..."));
    expectWindowAnswered(ask(QStringLiteral("held")), "while the pasted picture was decoded");
    EXPECT_TRUE(reading) << "the status bar never said the picture was being read";

    ASSERT_TRUE(waitUntilThePictureIsTaken()) << "the status bar still says the picture is being read";
    EXPECT_TRUE(mainWindowActive()) << "the main window lost the keys";
    EXPECT_EQ(focus(), QStringLiteral("FileList"));
    key(QStringLiteral("ctrl+s"));
    EXPECT_TRUE(waitUntil([&] { return pictureSizeOnDisk(m_files.filePath(2)) == QSize(5000, 5000); }, 60000))
        << "the pasted picture is not in the selected file's tag; the files hold" << picturesOnDisk();
    key(QStringLiteral("Down"));
    EXPECT_TRUE(waitForSelection({2})) << "Down did not reach the list";
}

void WindowAnswers::holdASaveOfThePublishersFile(int selected)
{
    const QString slow = m_folders.root() + QStringLiteral("/slow-disk");
    ASSERT_NO_FATAL_FAILURE(m_files.make(slow, kFiles));
    ASSERT_NO_FATAL_FAILURE(runPython(QStringLiteral("import sys, mutagen.id3 as m\n"
                                                     "t = m.ID3(sys.argv[1])\n"
                                                     "t.add(m.TPUB(encoding=3, text='Brasswick Records'))\n"
                                                     "t.save(sys.argv[1], v2_version=3)\n"),
                                      {m_files.filePath(1)}));
    ASSERT_NO_FATAL_FAILURE(startOnSlowDisk(slow, {slow}));
    ASSERT_TRUE(waitUntil([&] { return listRows() == kFiles; })) << "the folder was not listed";
    const int title = column(QStringLiteral("Title"));
    ASSERT_GT(title, 0);
    ASSERT_NO_FATAL_FAILURE(clickCell(0, title));
    ASSERT_NO_FATAL_FAILURE(editCell(0, title, QStringLiteral("Held By The Disk")));
    std::vector<int> rows{0};
    for (int row = 1; row < selected; ++row) {
        key(QStringLiteral("shift+Down"));
        rows.push_back(row);
    }
    ASSERT_TRUE(waitForSelection(rows));
    key(QStringLiteral("ctrl+s"));
    ASSERT_TRUE(waitUntil([&] { return heldFlushes() > 0; })) << "the save never flushed the file";
}

// The first file's save held, with the second selected too (a rename of several files shows its
// preview). The file name's Expression Editor is then opened over them and given the expression
// "<publisher>", a value the list did not read, so that the file must be parsed, which waits for the save.
void WindowAnswers::typePublisherWhileASaveHoldsTheFile()
{
    ASSERT_NO_FATAL_FAILURE(holdASaveOfThePublishersFile(2));
    key(QStringLiteral("ctrl+shift+r"));
    ASSERT_TRUE(waitUntil([&] { return activeTitle().startsWith(QLatin1String("Expression Editor")); }))
        << "the Expression Editor did not open";
    key(QStringLiteral("ctrl+a"));
    key(QStringLiteral("BackSpace"));
    ask(QStringLiteral("held"));
    ASSERT_NO_FATAL_FAILURE(typeExpression({QStringLiteral("publisher>")}));
}

// The Expression Editor's preview of that expression says it reads, a worker waits for the save,
// the window answers, and the preview then shows the value; the keys still go to the expression.
TEST_F(WindowAnswers, WhileASaveHoldsTheFileItsExpressionPreviewWaitsAside)
{
    ASSERT_NO_FATAL_FAILURE(typePublisherWhileASaveHoldsTheFile());
    m_timedSince.start();
    bool reading = false;
    for (QElapsedTimer clock; !clock.isValid() || clock.elapsed() < 2500;) {
        if (!clock.isValid())
            clock.start();
        reading = reading || previewCell(0, 0, true) == QLatin1String("(reading...)");
        timedAsk(QStringLiteral("list"));
    }
    expectWindowAnswered(ask(QStringLiteral("held")), "while the preview waited for the save");
    EXPECT_TRUE(reading) << "the preview never said it was reading";
    // The file name's preview: the new path.
    EXPECT_TRUE(
        waitUntil([&] { return previewCell(0, 0).endsWith(QLatin1String("/Brasswick Records.mp3")); }, 60000))
        << "the preview shows " << qPrintable(previewCell(0, 0));

    // The keys still go to the expression.
    ASSERT_TRUE(xdo({QStringLiteral("type"), QStringLiteral(" x")}));
    EXPECT_TRUE(waitUntil([&] {
        return previewCell(0, 0).endsWith(QLatin1String("/Brasswick Records x.mp3"));
    })) << "the typing did not reach the expression; the preview shows "
        << qPrintable(previewCell(0, 0));
    key(QStringLiteral("Escape"));
    EXPECT_TRUE(waitUntil(
        [&] {
            return DisplayFiles::tag(m_files.filePath(1), QStringLiteral("TIT2")) ==
                   QLatin1String("Held By The Disk");
        },
        60000))
        << "the title was not saved";
}

// Enter right away, while the save still holds the file: the rename's own preview of the new
// names says it reads that file, and the window answers until the values are in. Escape then
// renames nothing, and the keys reach the list again.
TEST_F(WindowAnswers, WhileASaveHoldsTheFileTheRenamePreviewWaitsAside)
{
    ASSERT_NO_FATAL_FAILURE(typePublisherWhileASaveHoldsTheFile());
    key(QStringLiteral("Return"));
    m_timedSince.start();
    const bool reading = probeWhileThePreviewReads();
    expectWindowAnswered(ask(QStringLiteral("held")), "while the rename preview waited for the save");
    EXPECT_TRUE(reading) << "the rename preview never said it was reading";
    EXPECT_TRUE(waitUntil([&] { return previewCell(0, 1) == QLatin1String("Brasswick Records.mp3"); }, 60000))
        << "the rename preview shows " << qPrintable(previewCell(0, 1));
    key(QStringLiteral("Escape"));
    EXPECT_TRUE(waitUntil([&] { return mainWindowActive(); })) << "the main window did not get the keys back";
    EXPECT_TRUE(QFile::exists(m_files.filePath(1))) << "the file was renamed";
    key(QStringLiteral("Down"));
    EXPECT_TRUE(waitForSelection({2})) << "Down did not reach the list";
}

// One file selected, its publisher a value the list did not read, a new title being saved into it
// on the slow disk: the save holds the file for seconds. Renamed right away by "<publisher>", with
// Return in the Expression Editor: the rename reads the publisher aside, behind the progress
// dialog, while the window answers; then the file has its new name and its new title, the keys are
// where they were, and Undo Rename puts the file back.
TEST_F(WindowAnswers, WhileARenameWaitsForTheFileASaveHolds)
{
    ASSERT_NO_FATAL_FAILURE(holdASaveOfThePublishersFile(1));
    const QString slow = m_files.folder();
    const int title = column(QStringLiteral("Title"));
    const QString focusBefore = focus();
    key(QStringLiteral("ctrl+shift+r"));
    ASSERT_TRUE(waitUntil([&] { return activeTitle().startsWith(QLatin1String("Expression Editor")); }))
        << "the Expression Editor did not open";
    key(QStringLiteral("ctrl+a"));
    key(QStringLiteral("BackSpace"));
    ASSERT_NO_FATAL_FAILURE(typeExpression({QStringLiteral("publisher>")}));
    ask(QStringLiteral("held"));
    key(QStringLiteral("Return"));
    m_timedSince.start();

    const QString renamed = slow + QStringLiteral("/Brasswick Records.mp3");
    const bool progressShown = probeUntil([&] { return QFileInfo::exists(renamed); }, 2 * kHeldMs, title);
    expectWindowAnswered(ask(QStringLiteral("held")), "while the rename waited for the file the save held");
    EXPECT_TRUE(progressShown) << "no progress dialog was in front while the rename waited";
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(renamed) && !QFileInfo::exists(m_files.filePath(1)); },
                          60000))
        << "the file was not renamed by its publisher";
    EXPECT_EQ(DisplayFiles::tag(renamed, QStringLiteral("TIT2")), QStringLiteral("Held By The Disk"));
    expectFocusBackOn(focusBefore);

    // Undo Rename puts the file back under its old name; then the keys still reach the list.
    key(QStringLiteral("ctrl+alt+r"));
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(m_files.filePath(1)) && !QFileInfo::exists(renamed); }))
        << "Undo Rename did not put the file back";
    expectFocusBackOn(focusBefore);
    if (focusBefore == QLatin1String("FileList")) {
        key(QStringLiteral("Down"));
        EXPECT_TRUE(waitForSelection({1})) << "Down did not reach the list";
    }
}

// Move To of ten files into a folder on a slow disk, where each look at a file's state takes
// 0.4 s: before it moves anything, Move To looks whether each name is taken there (a taken one is
// asked about). The looks run behind the progress dialog while the window answers; afterwards
// every file is in the folder with its tags, and the keys are where they were.
TEST_F(WindowAnswers, WhileMoveToLooksForTakenNamesOnASlowDisk)
{
    const QString slow = m_folders.root() + QStringLiteral("/slow-disk");
    ASSERT_TRUE(QDir().mkpath(slow));
    ASSERT_NO_FATAL_FAILURE(m_files.make(m_folders.root() + QStringLiteral("/Music"), kFiles));
    ASSERT_NO_FATAL_FAILURE(startOnSlowDisk(slow, {m_files.folder()}));
    ASSERT_TRUE(waitUntil([&] { return listRows() == kFiles; })) << "the folder was not listed";
    const int title = column(QStringLiteral("Title"));
    ASSERT_GT(title, 0);
    ASSERT_NO_FATAL_FAILURE(selectAllRows(kFiles));
    const QString focusBefore = focus();

    key(QStringLiteral("ctrl+shift+x"));
    ASSERT_TRUE(waitUntil([&] { return activeTitle() == QLatin1String("Please select destination:"); }))
        << "no folder picker; the active window is " << qPrintable(activeTitle());
    ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("type"), slow}));
    const auto pickerShown = [&] {
        for (const QJsonValue window : ask(QStringLiteral("windows")).value(QStringLiteral("windows")).toArray())
            if (window.toObject().value(QStringLiteral("title")).toString() == QLatin1String("Please select destination:"))
                return true;
        return false;
    };
    // The first Enter may only take the completer's choice of the typed name.
    for (int enter = 0; enter < 3 && pickerShown(); ++enter) {
        key(QStringLiteral("Return"));
        waitUntil([&] { return !pickerShown(); }, 2000);
    }
    ASSERT_FALSE(pickerShown()) << "the folder picker did not take the typed folder";
    ASSERT_TRUE(waitUntil([&] { return windowSays(QStringLiteral("Are you sure you want to move 10 files to")); }))
        << "no confirmation; the active window is " << qPrintable(activeTitle());
    ASSERT_NO_FATAL_FAILURE(slowLooks(true));
    ask(QStringLiteral("held"));
    key(QStringLiteral("Return"));
    m_timedSince.start();

    const auto moved = [&](int number) { return slow + QLatin1Char('/') + QFileInfo(m_files.filePath(number)).fileName(); };
    const auto allMoved = [&] {
        for (int number = 1; number <= kFiles; ++number)
            if (!QFileInfo::exists(moved(number)) || QFileInfo::exists(m_files.filePath(number)))
                return false;
        return true;
    };
    const bool progressShown = probeUntil(allMoved, 3 * kFiles * kLookMs + 2 * kHeldMs, title);
    expectWindowAnswered(ask(QStringLiteral("held")), "while Move To looked for taken names on the slow disk");
    const int looks = heldLooks();
    ASSERT_NO_FATAL_FAILURE(slowLooks(false));
    EXPECT_GE(looks, kFiles) << "Move To did not look at each name on the slow disk";
    EXPECT_TRUE(progressShown) << "no progress dialog was in front while Move To looked at the names";

    EXPECT_TRUE(waitUntil(allMoved)) << "not every file was moved";
    for (int number = 1; number <= kFiles; ++number)
        EXPECT_EQ(DisplayFiles::tag(moved(number), QStringLiteral("TIT2")),
                  QStringLiteral("Song %1").arg(number, 2, 10, QLatin1Char('0')));
    expectFocusBackOn(focusBefore);
}

// Export Table's text table written into a file on the slow disk, whose flush takes five seconds:
// the table is written behind the progress dialog while the window answers; then the file holds
// the table, the dialog has closed and the keys are back in the list.
TEST_F(WindowAnswers, WhileAnExportedTableIsWrittenOntoASlowDisk)
{
    const QString slow = m_folders.root() + QStringLiteral("/slow-disk");
    ASSERT_TRUE(QDir().mkpath(slow));
    ASSERT_NO_FATAL_FAILURE(m_files.make(m_folders.root() + QStringLiteral("/Music"), kFiles));
    ASSERT_NO_FATAL_FAILURE(startOnSlowDisk(slow, {m_files.folder()}));
    ASSERT_TRUE(waitUntil([&] { return listRows() == kFiles; })) << "the folder was not listed";
    const int title = column(QStringLiteral("Title"));
    ASSERT_GT(title, 0);
    ASSERT_NO_FATAL_FAILURE(clickCell(0, title));
    ASSERT_TRUE(waitForSelection({0}));
    const QString focusBefore = focus();

    key(QStringLiteral("ctrl+shift+e"));
    ASSERT_TRUE(waitUntil([&] { return ask(QStringLiteral("widget ExportList")).value(QStringLiteral("visible")).toBool(); }))
        << "no Export List dialog";
    // The preview shows the listed files' titles.
    EXPECT_TRUE(waitUntil([&] {
        return ask(QStringLiteral("widget Preview")).value(QStringLiteral("text")).toString().contains(QLatin1String("Song 10"));
    })) << "the preview shows: " << qPrintable(ask(QStringLiteral("widget Preview")).value(QStringLiteral("text")).toString());
    // Export.. is the default button; the file dialog asks where.
    key(QStringLiteral("Return"));
    const auto fileDialogShown = [&] { return ask(QStringLiteral("list")).value(QStringLiteral("modal")).toString() == QLatin1String("QFileDialog"); };
    ASSERT_TRUE(waitUntil(fileDialogShown)) << "no file dialog; in front: "
                                            << qPrintable(ask(QStringLiteral("list")).value(QStringLiteral("modal")).toString());
    const QString exported = slow + QStringLiteral("/list.txt");
    ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("type"), exported}));
    // Timed from the first Enter on: the table is written as soon as the file dialog takes the
    // name.
    const auto fileDialogShownTimed = [&] {
        return timedAsk(QStringLiteral("list")).value(QStringLiteral("modal")).toString() == QLatin1String("QFileDialog");
    };
    ask(QStringLiteral("held"));
    m_timedSince.start();
    // The first Enter may only take the completer's choice of the typed name.
    for (int enter = 0; enter < 3 && fileDialogShownTimed(); ++enter) {
        key(QStringLiteral("Return"));
        waitUntil([&] { return !fileDialogShownTimed(); }, 1000);
    }
    ASSERT_FALSE(fileDialogShown()) << "the file dialog did not take the typed name";
    const bool progressShown = probeUntil([&] { return QFileInfo::exists(exported); }, 2 * kHeldMs, title);
    expectWindowAnswered(ask(QStringLiteral("held")), "while the exported table was written onto the slow disk");
    EXPECT_TRUE(progressShown) << "no progress dialog was in front while the table was written";
    EXPECT_GT(heldFlushes(), 0) << "the export never flushed its file on the slow disk";

    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(exported); }, 60000)) << "no table was written";
    QFile table(exported);
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(table.readAll());
    for (int number = 1; number <= kFiles; ++number)
        EXPECT_TRUE(text.contains(QStringLiteral("Song %1").arg(number, 2, 10, QLatin1Char('0')))) << number;
    EXPECT_TRUE(waitUntil([&] { return !ask(QStringLiteral("widget ExportList")).value(QStringLiteral("visible")).toBool(); }))
        << "the Export List dialog stays open";
    expectFocusBackOn(focusBefore);
    key(QStringLiteral("Down"));
    EXPECT_TRUE(waitForSelection({1})) << "Down did not reach the list";
}

// Export Table's preview grouped by "<publisher>", typed while a save holds the first file on the
// slow disk: the list did not read that value, so the file must be parsed, which waits for the
// save. The preview says it is reading while the window answers, then shows the groups; the keys
// stay with the dialog, and once it is closed they reach the list again.
TEST_F(WindowAnswers, WhileASaveHoldsAFileTheExportPreviewReadsAside)
{
    ASSERT_NO_FATAL_FAILURE(holdASaveOfThePublishersFile(1));
    const QString focusBefore = focus();

    key(QStringLiteral("ctrl+shift+e"));
    ASSERT_TRUE(waitUntil([&] { return ask(QStringLiteral("widget ExportList")).value(QStringLiteral("visible")).toBool(); }))
        << "no Export List dialog";
    const auto preview = [&](bool timed = false) {
        const QString question = QStringLiteral("widget Preview");
        return (timed ? timedAsk(question) : ask(question)).value(QStringLiteral("text")).toString();
    };
    ASSERT_TRUE(waitUntil([&] { return preview().contains(QLatin1String("Song 10")); }))
        << "the preview shows: " << qPrintable(preview());
    // The grouping expression's box (grouping is on from the start).
    const QJsonObject group = ask(QStringLiteral("widget GroupExpression"));
    ASSERT_TRUE(group.value(QStringLiteral("visible")).toBool());
    apartFromLastClick();
    ASSERT_TRUE(xdo(at(middle(group.value(QStringLiteral("rect")).toObject())) +
                    QStringList{QStringLiteral("click"), QStringLiteral("1")}));
    key(QStringLiteral("ctrl+a"));
    ASSERT_TRUE(xdo({QStringLiteral("type"), QStringLiteral("<publisher>")}));
    ASSERT_TRUE(waitUntil([&] { return ask(QStringLiteral("widget GroupExpression")).value(QStringLiteral("text")).toString() == QLatin1String("<publisher>"); }))
        << "the box holds " << qPrintable(ask(QStringLiteral("widget GroupExpression")).value(QStringLiteral("text")).toString());
    ask(QStringLiteral("held"));
    key(QStringLiteral("Tab"));
    m_timedSince.start();
    bool reading = false;
    for (QElapsedTimer clock; !clock.isValid() || clock.elapsed() < 2500;) {
        if (!clock.isValid())
            clock.start();
        reading = reading || preview(true) == QLatin1String("Reading the files...");
        timedAsk(QStringLiteral("list"));
    }
    expectWindowAnswered(ask(QStringLiteral("held")), "while the export preview waited for the save");
    EXPECT_TRUE(reading) << "the preview never said it was reading";
    EXPECT_TRUE(waitUntil([&] { return preview().contains(QLatin1String("Brasswick Records")); }, 60000))
        << "the preview shows: " << qPrintable(preview());

    // The keys are still the dialog's: Escape closes it; then they reach the list.
    key(QStringLiteral("Escape"));
    EXPECT_TRUE(waitUntil([&] { return !ask(QStringLiteral("widget ExportList")).value(QStringLiteral("visible")).toBool(); }))
        << "Escape did not close the Export List dialog";
    expectFocusBackOn(focusBefore);
    key(QStringLiteral("Down"));
    EXPECT_TRUE(waitForSelection({1})) << "Down did not reach the list";
}

// F1 with the list's keys shows the help's contents in the desktop's browser, whose start (a fork
// and an exec) is slowed to three seconds, as a loaded machine or a slow disk stretches it: the
// program starts it on a worker and the window answers meanwhile. The page opened is the help's
// contents as written to disk, and the keys still go to the list.
TEST_F(WindowAnswers, WhileTheBrowserStartsOnAHelpPage)
{
    QString bin;
    ASSERT_NO_FATAL_FAILURE(installOpenerRecorder(bin));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.toUtf8() + ':' + path);
    ASSERT_NO_FATAL_FAILURE(m_files.make(m_folders.root() + QStringLiteral("/Music"), kFiles));
    constexpr int kBrowserStartMs = 3000;
    ASSERT_NO_FATAL_FAILURE(startOnSlowDisk(m_folders.root() + QStringLiteral("/no-slow-disk"),
                                            {m_files.folder()},
                                            QStringLiteral("export PLINTOR_SLOW_EXEC_NAME=xdg-open\n"
                                                           "export PLINTOR_SLOW_EXEC_MS=%1\n")
                                                .arg(kBrowserStartMs)));
    qputenv("PATH", path);
    ASSERT_TRUE(waitUntil([&] { return listRows() == kFiles; })) << "the folder was not listed";
    const int title = column(QStringLiteral("Title"));
    ASSERT_NO_FATAL_FAILURE(clickCell(0, title));
    ASSERT_TRUE(waitForSelection({0}));
    ASSERT_EQ(focus(), QStringLiteral("FileList"));

    ask(QStringLiteral("held"));
    key(QStringLiteral("F1"));
    m_timedSince.start();
    for (QElapsedTimer clock; !clock.isValid() || clock.elapsed() < kBrowserStartMs + 1500;) {
        if (!clock.isValid())
            clock.start();
        timedAsk(QStringLiteral("list"));
        timedAsk(QStringLiteral("status"));
    }
    expectWindowAnswered(ask(QStringLiteral("held")), "while the browser was started on the help");
    ASSERT_TRUE(waitUntil([&] { return !opened().isEmpty(); }, 20000)) << "no help page was opened";
    const QString shown = opened().first();
    const QString page = shown.startsWith(QLatin1String("file:")) ? QUrl(shown).toLocalFile() : shown;
    EXPECT_TRUE(page.endsWith(QLatin1String("/index.htm")) && QFileInfo(page).size() > 0) << qPrintable(shown);

    EXPECT_TRUE(mainWindowActive()) << "the main window lost the keys";
    EXPECT_EQ(focus(), QStringLiteral("FileList"));
    key(QStringLiteral("Down"));
    EXPECT_TRUE(waitForSelection({1})) << "Down did not reach the list";
}

// Two files on the slow disk, where each look at a file's state takes 0.4 s, renamed by an
// expression into a sub-folder whose "Taken.mp3" is there already. The rename preview looks on a
// worker whether each new name is taken: it says it reads meanwhile, the window answers, and then
// it shows the numbered names the files will get. Escape renames nothing and the keys reach the
// list again.
TEST_F(WindowAnswers, WhileTheRenamePreviewLooksForTakenNamesOnASlowDisk)
{
    const QString slow = m_folders.root() + QStringLiteral("/slow-disk");
    ASSERT_NO_FATAL_FAILURE(m_files.make(slow, kFiles));
    ASSERT_TRUE(QDir().mkpath(slow + QStringLiteral("/sub")));
    ASSERT_TRUE(QFile::copy(m_files.filePath(kFiles), slow + QStringLiteral("/sub/Taken.mp3")));
    ASSERT_NO_FATAL_FAILURE(startOnSlowDisk(slow, {slow}));
    ASSERT_TRUE(waitUntil([&] { return listRows() == kFiles; })) << "the folder was not listed";
    const int title = column(QStringLiteral("Title"));
    ASSERT_GT(title, 0);
    ASSERT_NO_FATAL_FAILURE(clickCell(0, title));
    key(QStringLiteral("shift+Down"));
    ASSERT_TRUE(waitForSelection({0, 1}));
    key(QStringLiteral("ctrl+shift+r"));
    ASSERT_TRUE(waitUntil([&] { return activeTitle().startsWith(QLatin1String("Expression Editor")); }))
        << "the Expression Editor did not open";
    key(QStringLiteral("ctrl+a"));
    key(QStringLiteral("BackSpace"));
    ASSERT_TRUE(xdo({QStringLiteral("type"), QStringLiteral("sub/Taken")}));
    ASSERT_NO_FATAL_FAILURE(slowLooks(true));
    ask(QStringLiteral("held"));
    key(QStringLiteral("Return"));
    m_timedSince.start();
    const bool reading = probeWhileThePreviewReads();
    expectWindowAnswered(ask(QStringLiteral("held")), "while the rename preview looked for taken names");
    EXPECT_TRUE(reading) << "the rename preview never said it was reading";
    EXPECT_TRUE(waitUntil([&] { return previewCell(1, 1) == QLatin1String("sub/Taken.2.mp3"); }, 10000))
        << "the rename preview shows " << qPrintable(previewCell(1, 1));
    EXPECT_EQ(previewCell(0, 1), QStringLiteral("sub/Taken.1.mp3"));
    const int looks = heldLooks();
    ASSERT_NO_FATAL_FAILURE(slowLooks(false));
    EXPECT_GE(looks, 2) << "the preview did not look at the names on the slow disk";
    key(QStringLiteral("Escape"));
    EXPECT_TRUE(waitUntil([&] { return mainWindowActive(); })) << "the main window did not get the keys back";
    EXPECT_TRUE(QFile::exists(m_files.filePath(1)) && QFile::exists(m_files.filePath(2))) << "a file was renamed";
    key(QStringLiteral("Down"));
    EXPECT_TRUE(waitForSelection({2})) << "Down did not reach the list";
}

// Ten files renamed out of "Album/CD1" into another folder, with "Delete emptied folders" on: a
// while after the moves the emptied "Album" goes to the trash with "CD1" in it. Each look at the
// state of what is inside "Album" takes 0.4 s (the slow disk is Album's); the clean-up looks on a
// worker while the window answers. The folder above, which holds another file, stays, and the
// keys are where they were.
TEST_F(WindowAnswers, WhileAnEmptiedFolderIsCleanedUpOnASlowDisk)
{
    {
        Settings::RootPtr root(new Settings::CVarMap);
        *root->GetBoolById(1003) = true; // folders the moves empty go to the trash
        *root->GetById<uint64_t>(70001) = uint64_t(QDateTime::currentSecsSinceEpoch());
        ASSERT_TRUE(Settings::SaveFile(*root, m_folders.settingsFolder() + QStringLiteral("Settings.dat")));
    }
    const QString slow = m_folders.root() + QStringLiteral("/slow-disk");
    const QString album = slow + QStringLiteral("/Album");
    const QString disc = album + QStringLiteral("/CD1");
    const QString movedTo = m_folders.root() + QStringLiteral("/Moved");
    ASSERT_NO_FATAL_FAILURE(m_files.make(disc, kFiles));
    {
        QFile keep(slow + QStringLiteral("/notes.txt"));
        ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir().mkpath(movedTo));
    ASSERT_NO_FATAL_FAILURE(startOnSlowDisk(album, {disc}));
    ASSERT_TRUE(waitUntil([&] { return listRows() == kFiles; })) << "the folder was not listed";
    const int title = column(QStringLiteral("Title"));
    ASSERT_GT(title, 0);
    ASSERT_NO_FATAL_FAILURE(selectAllRows(kFiles));
    const QString focusBefore = focus();

    ASSERT_NO_FATAL_FAILURE(renameByTitleInto(movedTo));
    const auto allMoved = [&] {
        for (int number = 1; number <= kFiles; ++number)
            if (QFileInfo::exists(m_files.filePath(number)) ||
                !QFileInfo::exists(movedTo + QStringLiteral("/Song %1.mp3").arg(number, 2, 10, QLatin1Char('0'))))
                return false;
        return true;
    };
    ASSERT_TRUE(waitUntil(allMoved, 20000)) << "not every file was moved";
    ASSERT_TRUE(QFileInfo::exists(album)) << "the folder went at once";
    expectFocusBackOn(focusBefore);

    // The clean-up comes some seconds after the last move.
    ASSERT_NO_FATAL_FAILURE(slowLooks(true));
    ask(QStringLiteral("held"));
    m_timedSince.start();
    probeUntil([&] { return !QFileInfo::exists(album); }, 20000 + kFiles * kLookMs, title);
    expectWindowAnswered(ask(QStringLiteral("held")), "while the emptied folder was cleaned up on the slow disk");
    const int looks = heldLooks();
    ASSERT_NO_FATAL_FAILURE(slowLooks(false));
    EXPECT_FALSE(QFileInfo::exists(album)) << "the emptied folder stays";
    EXPECT_GE(looks, 1) << "the clean-up did not look at the folder on the slow disk";
    EXPECT_TRUE(QFileInfo::exists(slow + QStringLiteral("/notes.txt"))) << "the folder above went too";
    expectFocusBackOn(focusBefore);
}

// The list has a Lyrics column far to the right, whose values are read only as its rows are
// painted. While a save holds the first file (a new title flushed for seconds), the user scrolls
// there, so that the file's lyrics are still to be read, opens their cell and types new lyrics:
// the edit opens at once, the window answers throughout, the typed lyrics show and stay once the
// save lets go, and the next save writes them beside the title the first one saved. The keys then
// still reach the list.
void WindowAnswers::typeLyricsNotReadYetWhileASaveHoldsTheFile(CellOpening opening)
{
    Settings::RootPtr root(new Settings::CVarMap);
    *root->GetBoolById(1004) = false;
    *root->GetById<uint64_t>(70001) = uint64_t(QDateTime::currentSecsSinceEpoch());
    // The lyrics far to the right: no row's lyrics are painted, and so none are read, until the
    // list is scrolled there.
    *root->GetById<Settings::WordArray>(3002) = {0, uint16_t(FieldTitle), uint16_t(FieldFileName), uint16_t(FieldLyrics)};
    *root->GetById<Settings::WordArray>(3001) = {24, 200, 4000, 200};
    ASSERT_TRUE(Settings::SaveFile(*root, m_folders.settingsFolder() + QStringLiteral("Settings.dat")));
    const QString slow = m_folders.root() + QStringLiteral("/slow-disk");
    ASSERT_NO_FATAL_FAILURE(m_files.make(slow, kFiles));
    ASSERT_NO_FATAL_FAILURE(startOnSlowDisk(slow, {slow}));
    ASSERT_TRUE(waitUntil([&] { return listRows() == kFiles; })) << "the folder was not listed";
    const int title = column(QStringLiteral("Title"));
    const int lyrics = column(QStringLiteral("Lyrics"));
    ASSERT_GT(title, 0);
    ASSERT_GT(lyrics, 0) << "the list has no Lyrics column";
    ASSERT_NO_FATAL_FAILURE(clickCell(0, title));
    ASSERT_NO_FATAL_FAILURE(editCell(0, title, QStringLiteral("Held By The Disk")));
    key(QStringLiteral("ctrl+s"));
    ASSERT_TRUE(waitUntil([&] { return heldFlushes() > 0; })) << "the save never flushed the file";

    ask(QStringLiteral("held"));
    m_timedSince.start();
    ASSERT_NO_FATAL_FAILURE(moveTo(cellPoint(0, title)));
    const int listRight = [&] {
        const QJsonObject rect = ask(QStringLiteral("widget FileList")).value(QStringLiteral("rect")).toObject();
        return rect.value(QStringLiteral("x")).toInt() + rect.value(QStringLiteral("w")).toInt();
    }();
    for (int i = 0; i < 40 && cellPoint(0, lyrics, 0.3).x() >= listRight - 20; ++i)
        ASSERT_TRUE(xdo({QStringLiteral("click"), QStringLiteral("7")}));
    ASSERT_LT(cellPoint(0, lyrics, 0.3).x(), listRight - 20) << "the list did not scroll to the lyrics";
    ASSERT_NO_FATAL_FAILURE(moveTo(cellPoint(0, lyrics, 0.3)));
    apartFromLastClick();
    if (opening == CellOpening::HeldClick) {
        ASSERT_TRUE(xdo({QStringLiteral("mousedown"), QStringLiteral("1")}));
    } else {
        // The click makes the lyrics the column F2 edits.
        ASSERT_TRUE(xdo({QStringLiteral("click"), QStringLiteral("1")}));
        timedAsk(QStringLiteral("list"));
        key(QStringLiteral("F2"));
    }
    bool opened = false;
    for (QElapsedTimer clock; !clock.isValid() || (!opened && clock.elapsed() < 3000);) {
        if (!clock.isValid())
            clock.start();
        opened = timedAsk(QStringLiteral("widget CellEditor")).value(QStringLiteral("visible")).toBool();
    }
    if (opening == CellOpening::HeldClick)
        ASSERT_TRUE(xdo({QStringLiteral("mouseup"), QStringLiteral("1")}));
    ASSERT_TRUE(opened) << "no cell editor";
    ASSERT_TRUE(xdo({QStringLiteral("type"), QStringLiteral("Typed while saved")}));
    key(QStringLiteral("Return"));
    const QString lyricsCell = QStringLiteral("cell 0 %1").arg(lyrics);
    bool shown = false;
    for (QElapsedTimer clock; !clock.isValid() || clock.elapsed() < 1500;) {
        if (!clock.isValid())
            clock.start();
        shown = timedAsk(lyricsCell).value(QStringLiteral("text")).toString() == QLatin1String("Typed while saved");
        timedAsk(QStringLiteral("list"));
        timedAsk(QStringLiteral("status"));
    }
    expectWindowAnswered(ask(QStringLiteral("held")), "while lyrics were typed into the file being saved");
    EXPECT_TRUE(shown) << "the list shows the lyrics "
                       << qPrintable(ask(lyricsCell).value(QStringLiteral("text")).toString());

    // The first save wrote the title; the lyrics typed meanwhile stay, for the next.
    ASSERT_TRUE(waitUntil(
        [&] { return DisplayFiles::tag(m_files.filePath(1), QStringLiteral("TIT2")) == QLatin1String("Held By The Disk"); },
        60000))
        << "the title was not saved";
    QTest::qWait(500);
    EXPECT_EQ(ask(lyricsCell).value(QStringLiteral("text")).toString(), QStringLiteral("Typed while saved"))
        << "the lyrics typed during the save are not what the list shows after it";
    ASSERT_NO_FATAL_FAILURE(clickCell(0, title));
    key(QStringLiteral("ctrl+s"));
    EXPECT_TRUE(waitUntil(
        [&] { return DisplayFiles::tag(m_files.filePath(1), QStringLiteral("USLT")) == QLatin1String("Typed while saved"); },
        60000))
        << "the lyrics typed during the first save were not saved by the next; the file holds "
        << qPrintable(DisplayFiles::tag(m_files.filePath(1), QStringLiteral("USLT")));
    EXPECT_EQ(DisplayFiles::tag(m_files.filePath(1), QStringLiteral("TIT2")), QStringLiteral("Held By The Disk"));
    key(QStringLiteral("Down"));
    EXPECT_TRUE(waitForSelection({1})) << "Down did not reach the list";
}

// --- Looks at the disk and reads of a held file that the list and the tag editor leave to workers

// Ten files listed from the slow disk, where each look at a file's state takes 0.4 s. Another
// program deletes three of them and a folder beside them and puts a new file in: before the list
// takes each change, it asks the disk whether the path is there, which it does on a worker while
// the window answers. Then the list holds the seven files left and the new one, with its title.
TEST_F(WindowAnswers, WhileTheListFollowsChangesOnASlowDisk)
{
    const QString slow = m_folders.root() + QStringLiteral("/slow-disk");
    ASSERT_NO_FATAL_FAILURE(m_files.make(slow, kFiles));
    ASSERT_TRUE(QDir().mkpath(slow + QStringLiteral("/Extras")));
    ASSERT_TRUE(QFile::copy(m_files.filePath(1), slow + QStringLiteral("/Extras/Bonus.mp3")));
    // Made off the slow disk, then moved onto it whole.
    const QString newcomer = m_folders.root() + QStringLiteral("/Came Later.mp3");
    ASSERT_TRUE(QFile::copy(m_files.filePath(1), newcomer));
    ASSERT_TRUE(DisplayFiles::setTag(newcomer, QStringLiteral("TIT2"), QStringLiteral("Came Later")));
    ASSERT_NO_FATAL_FAILURE(startOnSlowDisk(slow, {slow}));
    ASSERT_TRUE(waitUntil([&] { return listRows() == kFiles; })) << "the folder was not listed";
    const int title = column(QStringLiteral("Title"));
    ASSERT_GT(title, 0);
    ASSERT_NO_FATAL_FAILURE(clickCell(0, title));
    ASSERT_TRUE(waitForSelection({0}));

    ASSERT_NO_FATAL_FAILURE(slowLooks(true));
    ask(QStringLiteral("held"));
    m_timedSince.start();
    for (int number = 8; number <= kFiles; ++number)
        ASSERT_TRUE(QFile::remove(m_files.filePath(number)));
    ASSERT_TRUE(QDir(slow + QStringLiteral("/Extras")).removeRecursively());
    ASSERT_TRUE(QFile::rename(newcomer, slow + QStringLiteral("/Came Later.mp3")));
    // Timed too: a look on the window's thread would hold these answers as much as the probe's.
    const auto titles = [&] {
        QStringList shown;
        const int rows = timedAsk(QStringLiteral("list")).value(QStringLiteral("rows")).toInt();
        for (int row = 0; row < rows; ++row)
            shown << timedAsk(QStringLiteral("cell %1 %2").arg(row).arg(title)).value(QStringLiteral("text")).toString();
        return shown;
    };
    QStringList expected;
    for (int number = 1; number <= 7; ++number)
        expected << QStringLiteral("Song %1").arg(number, 2, 10, QLatin1Char('0'));
    expected << QStringLiteral("Came Later");
    probeUntil([&] { return titles() == expected; }, 20000, title);
    expectWindowAnswered(ask(QStringLiteral("held")), "while the list followed the changes on the slow disk");
    const int looks = heldLooks();
    ASSERT_NO_FATAL_FAILURE(slowLooks(false));
    EXPECT_GE(looks, 4) << "the list did not look at the changed paths on the slow disk";
    EXPECT_TRUE(waitUntil([&] { return titles() == expected; }))
        << "the list shows " << qPrintable(titles().join(QLatin1Char('|')));
    // The keys still reach the list.
    key(QStringLiteral("Down"));
    EXPECT_TRUE(waitForSelection({1})) << "Down did not reach the list";
}

// The listed folder renamed by another program on a slow disk: whether it is still at its path
// and which entry of its parent it is now are asked of the disk off the window's thread, and the
// list follows it under its new name.
TEST_F(WindowAnswers, WhileTheListedFolderIsRenamedOnASlowDiskTheListFollowsIt)
{
    const QString slow = m_folders.root() + QStringLiteral("/slow-disk");
    const QString album = slow + QStringLiteral("/Album");
    const QString renamed = slow + QStringLiteral("/Album Renamed");
    ASSERT_NO_FATAL_FAILURE(m_files.make(album, kFiles));
    ASSERT_NO_FATAL_FAILURE(startOnSlowDisk(slow, {album}));
    ASSERT_TRUE(waitUntil([&] { return listRows() == kFiles; })) << "the folder was not listed";
    const int title = column(QStringLiteral("Title"));
    const int location = column(QStringLiteral("Location"));
    ASSERT_GT(title, 0);
    ASSERT_GT(location, 0);
    ASSERT_NO_FATAL_FAILURE(clickCell(0, title));
    ASSERT_TRUE(waitForSelection({0}));

    ASSERT_NO_FATAL_FAILURE(slowLooks(true));
    ask(QStringLiteral("held"));
    m_timedSince.start();
    ASSERT_EQ(std::rename(QFile::encodeName(album).constData(), QFile::encodeName(renamed).constData()), 0);
    const auto followed = [&] {
        const int rows = timedAsk(QStringLiteral("list")).value(QStringLiteral("rows")).toInt();
        for (int row = 0; row < rows; ++row)
            if (timedAsk(QStringLiteral("cell %1 %2").arg(row).arg(location)).value(QStringLiteral("text")).toString() !=
                renamed)
                return false;
        return rows == kFiles;
    };
    probeUntil(followed, 20000, title);
    expectWindowAnswered(ask(QStringLiteral("held")), "while the list looked for its folder renamed on the slow disk");
    const int looks = heldLooks();
    ASSERT_NO_FATAL_FAILURE(slowLooks(false));
    EXPECT_GE(looks, 2) << "the folder's new place was not looked for on the slow disk";
    EXPECT_TRUE(waitUntil(followed)) << "the rows do not show the folder's new name";
    key(QStringLiteral("Down"));
    EXPECT_TRUE(waitForSelection({1})) << "Down did not reach the list";
}

TEST_F(WindowAnswers, WhileASaveHoldsTheFileLyricsNotReadYetAreTypedIntoIt)
{
    ASSERT_NO_FATAL_FAILURE(typeLyricsNotReadYetWhileASaveHoldsTheFile(CellOpening::HeldClick));
}

// The same, with the edit opened by F2 after a click on the cell.
TEST_F(WindowAnswers, WhileASaveHoldsTheFileF2OpensTheLyricsNotReadYet)
{
    ASSERT_NO_FATAL_FAILURE(typeLyricsNotReadYetWhileASaveHoldsTheFile(CellOpening::ClickThenF2));
}

// "<publisher>" typed into the tag editor's Album row for the first two files while a save holds
// the first: its publisher is not in memory, so the file must be parsed, which waits for the save.
// The list's preview of the typed value and, after Return, the values themselves are worked out
// on workers while the window answers; then the list shows the album the publisher gives, and
// Update writes it beside the title the held save wrote.
TEST_F(WindowAnswers, WhileASaveHoldsTheFileAnExpressionTypedInTheEditorReadsItAside)
{
    ASSERT_NO_FATAL_FAILURE(holdASaveOfThePublishersFile(2));
    const int title = column(QStringLiteral("Title"));
    const int album = column(QStringLiteral("Album"));
    ASSERT_GT(album, 0);
    const QJsonObject editor = ask(QStringLiteral("widget TagEditor"));
    ASSERT_TRUE(editor.value(QStringLiteral("visible")).toBool()) << "the tag editor is not shown";
    const QJsonObject rect = editor.value(QStringLiteral("rect")).toObject();
    EditorRows rows;
    rows.layout(rect.value(QStringLiteral("w")).toInt(), rect.value(QStringLiteral("h")).toInt());
    apartFromLastClick();
    ASSERT_TRUE(xdo(at(QPoint(rect.value(QStringLiteral("x")).toInt(), rect.value(QStringLiteral("y")).toInt()) +
                       rows.row(EditorRows::RowAlbum).rect.center()) +
                    QStringList{QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(waitUntil([&] { return ask(QStringLiteral("widget FieldEdit")).value(QStringLiteral("visible")).toBool(); }))
        << "the Album's edit did not open";
    ask(QStringLiteral("held"));
    m_timedSince.start();
    ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("type"), QStringLiteral("<publisher>")}));
    // A pause in the typing: the list previews the value typed in the selected rows' cells.
    probeFor(1000, title, Clicks::None);
    key(QStringLiteral("Return"));
    probeFor(2000, title, Clicks::None);
    expectWindowAnswered(ask(QStringLiteral("held")), "while the tag editor's expression waited for the save");

    const auto albumShown = [&](int row) {
        return ask(QStringLiteral("cell %1 %2").arg(row).arg(album)).value(QStringLiteral("text")).toString();
    };
    ASSERT_TRUE(waitUntil([&] { return albumShown(0) == QLatin1String("Brasswick Records"); }, 60000))
        << "the list shows the album \"" << qPrintable(albumShown(0)) << "\"";
    EXPECT_EQ(albumShown(1), QString()) << "the second file has no publisher";
    EXPECT_TRUE(waitUntil(
        [&] { return DisplayFiles::tag(m_files.filePath(1), QStringLiteral("TIT2")) == QLatin1String("Held By The Disk"); },
        60000))
        << "the title was not saved";
    EXPECT_TRUE(waitUntil([&] { return ask(QStringLiteral("list")).value(QStringLiteral("modal")).toString().isEmpty(); }))
        << "a dialog stays in front";
    key(QStringLiteral("ctrl+s"));
    EXPECT_TRUE(waitUntil(
        [&] { return DisplayFiles::tag(m_files.filePath(1), QStringLiteral("TALB")) == QLatin1String("Brasswick Records"); },
        60000))
        << "the album was not written; the file's album is \""
        << qPrintable(DisplayFiles::tag(m_files.filePath(1), QStringLiteral("TALB"))) << "\"";
    EXPECT_EQ(DisplayFiles::tag(m_files.filePath(1), QStringLiteral("TIT2")), QStringLiteral("Held By The Disk"));
    EXPECT_EQ(DisplayFiles::tag(m_files.filePath(2), QStringLiteral("TALB")), QString());
}

// Thirty files on a disk that takes three seconds to open each file, listed with a Lyrics column
// far to the right: scrolled there, the list reads the lyrics of every row it shows, each on a
// worker that waits for the disk. Meanwhile the list is scrolled back and forth, and each of its
// tall paints is drawn in parts on Qt's own workers: the window answers throughout, as no file
// read holds those. The keys then still reach the list.
TEST_F(WindowAnswers, WhileTheListReadsManyFilesFromASlowDiskItPaints)
{
    constexpr int kListed = 30;
    constexpr int kOpenMs = 3000;
    Settings::RootPtr root(new Settings::CVarMap);
    *root->GetBoolById(1004) = false;
    *root->GetById<uint64_t>(70001) = uint64_t(QDateTime::currentSecsSinceEpoch());
    *root->GetById<Settings::WordArray>(3002) = {0, uint16_t(FieldTitle), uint16_t(FieldFileName), uint16_t(FieldLyrics)};
    *root->GetById<Settings::WordArray>(3001) = {24, 200, 4000, 200};
    ASSERT_TRUE(Settings::SaveFile(*root, m_folders.settingsFolder() + QStringLiteral("Settings.dat")));
    const QString slow = m_folders.root() + QStringLiteral("/slow-disk");
    ASSERT_NO_FATAL_FAILURE(m_files.make(slow, kListed));
    const QString slowOpens = m_folders.root() + QStringLiteral("/slow-opens");
    ASSERT_NO_FATAL_FAILURE(startOnSlowDisk(slow, {slow},
                                            QStringLiteral("export PLINTOR_SLOW_OPEN_WHEN='%1'\n"
                                                           "export PLINTOR_SLOW_OPEN_MS=%2\n")
                                                .arg(slowOpens)
                                                .arg(kOpenMs)));
    ASSERT_TRUE(waitUntil([&] { return listRows() == kListed; })) << "the folder was not listed";
    const int title = column(QStringLiteral("Title"));
    const int lyrics = column(QStringLiteral("Lyrics"));
    ASSERT_GT(lyrics, 0) << "the list has no Lyrics column";
    ASSERT_NO_FATAL_FAILURE(clickCell(0, title));
    ASSERT_TRUE(waitForSelection({0}));
    {
        QFile flag(slowOpens);
        ASSERT_TRUE(flag.open(QIODevice::WriteOnly));
    }

    const QPoint inList = cellPoint(3, title);
    ask(QStringLiteral("held"));
    m_timedSince.start();
    ASSERT_NO_FATAL_FAILURE(moveTo(inList));
    const int listRight = [&] {
        const QJsonObject rect = ask(QStringLiteral("widget FileList")).value(QStringLiteral("rect")).toObject();
        return rect.value(QStringLiteral("x")).toInt() + rect.value(QStringLiteral("w")).toInt();
    }();
    const QString lyricsCell = QStringLiteral("cell 0 %1").arg(lyrics);
    for (int i = 0; i < 40 && timedAsk(lyricsCell).value(QStringLiteral("x")).toInt() >= listRight - 40; ++i)
        ASSERT_TRUE(xdo({QStringLiteral("click"), QStringLiteral("7")}));
    ASSERT_LT(cellPoint(0, lyrics).x(), listRight - 20) << "the list did not scroll to the lyrics";
    for (QElapsedTimer clock; !clock.isValid() || clock.elapsed() < kOpenMs + 1000;) {
        if (!clock.isValid())
            clock.start();
        // Left and back: the whole list is painted again each time.
        ASSERT_TRUE(xdo({QStringLiteral("click"), QStringLiteral("6")}));
        timedAsk(QStringLiteral("list"));
        ASSERT_TRUE(xdo({QStringLiteral("click"), QStringLiteral("7")}));
        timedAsk(QStringLiteral("status"));
    }
    expectWindowAnswered(ask(QStringLiteral("held")), "while the list read files from the slow disk");
    EXPECT_TRUE(heldLines().size() >= 8) << "the list opened only " << heldLines().size()
                                          << " files on the slow disk meanwhile";
    QFile::remove(slowOpens);

    key(QStringLiteral("Down"));
    EXPECT_TRUE(waitForSelection({1})) << "Down did not reach the list";
}

} // namespace
