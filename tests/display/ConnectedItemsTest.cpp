// Commands and gestures that reach across the program's panes, to other programs or out to the
// desktop, used as a person uses them on a real display: a picture another program put on the
// clipboard, a web picture dragged from another program, a part of a cell's text picked with the
// mouse, the browser and the help pages the desktop opens, a conversion's progress window, the
// tool dialogs' "Presets »" and the tag editor's Comment box. Checked on disk (mutagen), by what
// the desktop was asked to open and by what the windows show.
#include "DisplayRun.h"
#include "DisplayFiles.h"
#include "HttpTestServer.h"

#include "settings/SettingsFile.h"
#include "settings/VarMap.h"
#include "views/info/InfoPaneLayout.h"
#include "views/info/InfoPaneState.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>

#include <cstdlib>
#include <cstring>
#include <optional>

#include <unistd.h>

namespace {

class ConnectedItems : public DisplayRun {
protected:
    void SetUp() override
    {
        DisplayRun::SetUp();
        // The desktop's opener is a recorder: every address the program hands to the desktop
        // (browser, help pages) lands in a file instead of a browser.
        QString bin;
        ASSERT_NO_FATAL_FAILURE(installOpenerRecorder(bin));
        m_path = qgetenv("PATH");
        m_pathSaved = true;
        qputenv("PATH", bin.toUtf8() + ':' + m_path);
    }
    void TearDown() override
    {
        DisplayRun::TearDown();
        if (m_pathSaved)
            qputenv("PATH", m_path);
    }

    void startListing(int files)
    {
        ASSERT_NO_FATAL_FAILURE(m_files.make(m_folders.root() + QStringLiteral("/Music"), files));
        ASSERT_NO_FATAL_FAILURE(start({m_files.folder()}));
        ASSERT_TRUE(waitUntil([&] { return listRows() == files; })) << "the folder was not listed";
    }

    // The frame refreshes its commands' states on a timer: a shortcut pressed before that has
    // seen the new selection finds its command disabled, as a user's would.
    testing::AssertionResult commandEnabled(uint32_t id)
    {
        if (waitUntil([&] {
                return ask(QStringLiteral("actions"))
                    .value(QStringLiteral("actions"))
                    .toObject()
                    .value(QString::number(id))
                    .toObject()
                    .value(QStringLiteral("enabled"))
                    .toBool();
            }))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "command " << id << " stays disabled";
    }

    void clickAt(const QPoint &point, int button = 1)
    {
        apartFromLastClick();
        ASSERT_TRUE(m_display.xdo(at(point) + QStringList{QStringLiteral("click"), QString::number(button)}));
    }
    bool windowShown(const QString &title)
    {
        for (const QJsonValue &window : ask(QStringLiteral("windows")).value(QStringLiteral("windows")).toArray())
            if (window.toObject().value(QStringLiteral("title")).toString() == title)
                return true;
        return false;
    }
    void clickButton(const QString &text)
    {
        QJsonObject button;
        ASSERT_TRUE(waitUntil([&] { return (button = ask(QStringLiteral("button ") + text)).value(QStringLiteral("found")).toBool(); }))
            << "no button " << qPrintable(text);
        ASSERT_NO_FATAL_FAILURE(clickAt(middle(button.value(QStringLiteral("rect")).toObject())));
    }

    // Clicks through open menus: each text in turn, a sub-menu's item opening the next menu.
    void chooseInMenus(const QStringList &path)
    {
        for (const QString &text : path) {
            QStringList texts;
            const QJsonObject item = menuItem(text, &texts);
            ASSERT_FALSE(item.isEmpty()) << "no menu item " << qPrintable(text) << " in " << qPrintable(texts.join(QLatin1Char('|')));
            ASSERT_NO_FATAL_FAILURE(clickAt(middle(item.value(QStringLiteral("rect")).toObject())));
        }
    }
    // The texts of the open menu's items, once a menu holding `item` is open.
    QStringList menuTexts(const QString &item)
    {
        QStringList texts;
        menuItem(item, &texts);
        return texts;
    }
    bool windowTitled(const QString &part)
    {
        for (const QJsonValue &window : ask(QStringLiteral("windows")).value(QStringLiteral("windows")).toArray())
            if (window.toObject().value(QStringLiteral("title")).toString().contains(part) &&
                window.toObject().value(QStringLiteral("active")).toBool())
                return true;
        return false;
    }
    QString widgetText(const QString &name) { return ask(QStringLiteral("widget ") + name).value(QStringLiteral("text")).toString(); }
    void clickWidget(const QString &name)
    {
        const QJsonObject widget = ask(QStringLiteral("widget ") + name);
        ASSERT_TRUE(widget.value(QStringLiteral("visible")).toBool()) << qPrintable(name) << " is not shown";
        ASSERT_NO_FATAL_FAILURE(clickAt(middle(widget.value(QStringLiteral("rect")).toObject())));
    }
    QStringList popupTexts()
    {
        QStringList texts;
        for (const QJsonValue &entry : ask(QStringLiteral("popup")).value(QStringLiteral("items")).toArray())
            texts << entry.toObject().value(QStringLiteral("text")).toString();
        return texts;
    }
    static bool anyHolds(const QStringList &texts, const QString &part)
    {
        return std::any_of(texts.begin(), texts.end(), [&](const QString &text) { return text.contains(part); });
    }
    QStringList panelTexts()
    {
        QStringList texts;
        for (const QJsonValue &text : ask(QStringLiteral("items bar2000")).value(QStringLiteral("items")).toArray())
            texts << text.toString();
        return texts;
    }
    // Saves what the open tool dialog holds as a preset of the name, through its "Presets »"
    // menu (already open) and the preset editor; an expression needs no name.
    void saveHere(const QString &name = QString())
    {
        ASSERT_NO_FATAL_FAILURE(chooseInMenus({QStringLiteral("Save Preset..."), QStringLiteral("(Here)")}));
        if (name.isEmpty()) {
            ASSERT_TRUE(waitUntil([&] { return ask(QStringLiteral("popup")).isEmpty(); }));
            return;
        }
        ASSERT_TRUE(waitUntil([&] { return ask(QStringLiteral("widget PresetName")).value(QStringLiteral("visible")).toBool(); }))
            << "the preset editor did not open: " << qPrintable(QJsonDocument(ask(QStringLiteral("windows"))).toJson(QJsonDocument::Compact))
            << qPrintable(QJsonDocument(ask(QStringLiteral("popup"))).toJson(QJsonDocument::Compact));
        ASSERT_NO_FATAL_FAILURE(clickWidget(QStringLiteral("PresetName")));
        key(QStringLiteral("ctrl+a"));
        ASSERT_TRUE(m_display.xdo({QStringLiteral("type"), name}));
        ASSERT_TRUE(waitUntil([&] { return widgetText(QStringLiteral("PresetName")) == name; }));
        ASSERT_NO_FATAL_FAILURE(clickButton(QStringLiteral("OK")));
        ASSERT_TRUE(waitUntil([&] { return !ask(QStringLiteral("widget PresetName")).value(QStringLiteral("visible")).toBool(); }));
    }
    // Opens the Presets & Macros panel, a window of its own, then goes back to the list's first
    // row, waiting until the program sees its main window active again (keys go there then).
    void openPresetsPanelAndSelectTheFirstRow()
    {
        ASSERT_TRUE(ask(QStringLiteral("trigger 33020")).value(QStringLiteral("found")).toBool());
        ASSERT_TRUE(waitUntil([&] { return ask(QStringLiteral("widget bar2000")).value(QStringLiteral("visible")).toBool(); }));
        clickCell(0, 0);
        ASSERT_TRUE(waitForSelection({0}));
        ASSERT_TRUE(waitUntil([&] { return windowTitled(QStringLiteral("Plintor - ")); })) << "the main window is not active";
    }

    // A PCM WAV of `seconds` of noise (stereo, 16 bits at 44.1 kHz), which takes an encoder a while.
    static bool writeNoiseWav(const QString &path, int seconds)
    {
        const quint32 rate = 44100, frames = rate * quint32(seconds), bytes = frames * 4;
        QByteArray data(44 + qsizetype(bytes), Qt::Uninitialized);
        char *out = data.data();
        const auto put = [&out](quint32 value, int size) {
            for (int i = 0; i < size; ++i, value >>= 8)
                *out++ = char(value & 0xff);
        };
        std::memcpy(out, "RIFF", 4), out += 4;
        put(36 + bytes, 4);
        std::memcpy(out, "WAVEfmt ", 8), out += 8;
        put(16, 4), put(1, 2), put(2, 2), put(rate, 4), put(rate * 4, 4), put(4, 2), put(16, 2);
        std::memcpy(out, "data", 4), out += 4;
        put(bytes, 4);
        quint32 seed = 1;
        for (quint32 i = 0; i < frames * 2; ++i) {
            seed = seed * 1664525u + 1013904223u;
            put(quint32(quint16(qint16(seed >> 18))), 2);
        }
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
    }
    // A copy of a fixture alone in a music folder, listed and selected.
    QString listOneFixture(const QString &fixture, const QString &name)
    {
        const QString folder = m_folders.root() + QStringLiteral("/Music");
        EXPECT_TRUE(QDir().mkpath(folder));
        const QString path = folder + QLatin1Char('/') + name;
        EXPECT_TRUE(QFile::copy(fixturePath(fixture), path));
        QFile::setPermissions(path,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        return path;
    }
    void selectTheOneFile(const QString &folder)
    {
        ASSERT_NO_FATAL_FAILURE(start({folder}));
        ASSERT_TRUE(waitUntil([&] { return listRows() == 1; })) << "the folder was not listed";
        clickCell(0, 0);
        ASSERT_TRUE(waitForSelection({0}));
    }
    // Another program puts a blue picture on the clipboard; the cell menu's Paste Picture takes it.
    void pasteBluePictureFromTheCellMenu()
    {
        const QString file = m_folders.root() + QStringLiteral("/blue.png");
        QFile png(file);
        ASSERT_TRUE(png.open(QIODevice::WriteOnly));
        png.write(bluePng());
        png.close();
        ASSERT_EQ(startPeer({QStringLiteral("clipboard"), file}, QStringLiteral("ready")),
                  QStringLiteral("ready"));
        ASSERT_TRUE(commandEnabled(57637));
        ASSERT_NO_FATAL_FAILURE(clickAt(cellPoint(0, column(QStringLiteral("Title"))), 3));
        QStringList texts;
        const QJsonObject item = menuItem(QStringLiteral("Paste Picture"), &texts);
        ASSERT_FALSE(item.isEmpty()) << "the cell menu has no Paste Picture: "
                                     << qPrintable(texts.join(QLatin1Char('|')));
        ASSERT_TRUE(item.value(QStringLiteral("enabled")).toBool());
        ASSERT_NO_FATAL_FAILURE(clickAt(middle(item.value(QStringLiteral("rect")).toObject())));
        ASSERT_TRUE(waitUntil([&] { return ask(QStringLiteral("popup")).isEmpty(); }));
    }
    QString statusLine()
    {
        QStringList texts;
        for (const QJsonValue &text : ask(QStringLiteral("status")).value(QStringLiteral("texts")).toArray())
            texts << text.toString();
        return texts.join(QLatin1String(" | "));
    }
    // How many pixels of the info pane are the pasted blue, as the pane paints itself.
    int bluePixelsOnTheInfoPane()
    {
        const QImage pane = QImage::fromData(QByteArray::fromBase64(
            ask(QStringLiteral("grab InfoPane")).value(QStringLiteral("png")).toString().toLatin1()));
        int blue = 0;
        for (int y = 0; y < pane.height(); ++y)
            for (int x = 0; x < pane.width(); ++x) {
                const QColor c = pane.pixelColor(x, y);
                blue += c.blue() > 200 && c.red() < 60 && c.green() < 60 ? 1 : 0;
            }
        return blue;
    }
    // The Matroska file's cover as mkvmerge lists it and mkvextract takes it out; a null image
    // unless the file holds exactly one attachment, a JPEG cover.
    QImage matroskaCover(const QString &path)
    {
        QProcess merge;
        merge.start(QStringLiteral("mkvmerge"), {QStringLiteral("-J"), path});
        if (!merge.waitForFinished(20000))
            return {};
        const QJsonArray attachments = QJsonDocument::fromJson(merge.readAllStandardOutput())
                                           .object()
                                           .value(QStringLiteral("attachments"))
                                           .toArray();
        if (attachments.size() != 1 ||
            attachments[0].toObject().value(QStringLiteral("file_name")).toString() !=
                QLatin1String("cover.jpg") ||
            attachments[0].toObject().value(QStringLiteral("content_type")).toString() !=
                QLatin1String("image/jpeg"))
            return {};
        const QString out = m_folders.root() + QStringLiteral("/extracted.jpg");
        QFile::remove(out);
        QProcess extract;
        extract.start(QStringLiteral("mkvextract"),
                      {path, QStringLiteral("attachments"), QStringLiteral("1:") + out});
        if (!extract.waitForFinished(20000) || extract.exitCode() != 0)
            return {};
        return QImage(out);
    }

    static QByteArray bluePng()
    {
        QImage image(24, 24, QImage::Format_RGB32);
        image.fill(QColor(0, 0, 255));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return png;
    }

    DisplayFiles m_files;
    QByteArray m_path;
    bool m_pathSaved = false;
};

TEST_F(ConnectedItems, PastePictureTakesAnotherProgramsClipboardPictureIntoTheTag)
{
    ASSERT_NO_FATAL_FAILURE(startListing(2));
    const int title = column(QStringLiteral("Title"));
    clickCell(0, 0);
    ASSERT_TRUE(waitForSelection({0}));
    const auto pasteEnabled = [&] {
        return ask(QStringLiteral("actions"))
            .value(QStringLiteral("actions"))
            .toObject()
            .value(QStringLiteral("57637"))
            .toObject()
            .value(QStringLiteral("enabled"))
            .toBool();
    };
    EXPECT_FALSE(pasteEnabled()) << "Paste Picture is enabled with no picture on the clipboard";

    const QString file = m_folders.root() + QStringLiteral("/blue.png");
    QFile png(file);
    ASSERT_TRUE(png.open(QIODevice::WriteOnly));
    png.write(bluePng());
    png.close();
    ASSERT_EQ(startPeer({QStringLiteral("clipboard"), file}, QStringLiteral("ready")), QStringLiteral("ready"));
    EXPECT_TRUE(waitUntil(pasteEnabled)) << "Edit > Paste Picture stays disabled with a picture on the clipboard";

    // The cell menu offers it under its name; a click on it pastes.
    ASSERT_NO_FATAL_FAILURE(clickAt(cellPoint(0, title), 3));
    QStringList texts;
    const QJsonObject item = menuItem(QStringLiteral("Paste Picture"), &texts);
    ASSERT_FALSE(item.isEmpty()) << "the cell menu has no Paste Picture: " << qPrintable(texts.join(QLatin1Char('|')));
    ASSERT_TRUE(item.value(QStringLiteral("enabled")).toBool());
    ASSERT_NO_FATAL_FAILURE(clickAt(middle(item.value(QStringLiteral("rect")).toObject())));
    ASSERT_TRUE(waitUntil([&] { return ask(QStringLiteral("popup")).isEmpty(); }));
    ASSERT_TRUE(commandEnabled(32800));
    key(QStringLiteral("ctrl+s"));
    EXPECT_TRUE(waitUntil([&] { return isBlue(pictureOnDisk(m_files.filePath(1))); }))
        << "the clipboard's picture is not in the selected file's tag";
    EXPECT_TRUE(pictureOnDisk(m_files.filePath(2)).isNull()) << "the file not selected got the picture too";
}

TEST_F(ConnectedItems, PastePictureOnAShortenFileSaysInTheWindowThatItsFormatCannotHoldOne)
{
    const QString path = listOneFixture(QStringLiteral("tone.shn"), QStringLiteral("Song.shn"));
    QFile original(path);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    original.close();
    ASSERT_NO_FATAL_FAILURE(selectTheOneFile(QFileInfo(path).path()));
    ASSERT_NO_FATAL_FAILURE(pasteBluePictureFromTheCellMenu());
    EXPECT_TRUE(waitUntil([&] { return statusLine().contains(QStringLiteral("cannot hold a picture")); }))
        << "the window did not say the picture was not taken; its status bar shows: "
        << qPrintable(statusLine());
    EXPECT_TRUE(statusLine().contains(QStringLiteral("Song.shn"))) << qPrintable(statusLine());
    key(QStringLiteral("ctrl+s"));
    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
}

// A picture the selected file does not take (its format cannot hold one, or the user keeps its
// own picture) is not shown as its picture: the Picture page shows the file's own at once.
TEST_F(ConnectedItems, APictureTheFileDoesNotTakeIsNotShownOnThePicturePage)
{
    struct Case {
        const char *name;
        const char *fixture;
        const char *file;
        bool ownRedPicture; // and No to "overwrite existing picture(s)?"
    };
    const Case cases[] = {
        {"a format that cannot hold a picture", "tone.shn", "Song.shn", false},
        {"a file that keeps its own picture", "tone.mp3", "Song.mp3", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (m_program.state() != QProcess::NotRunning) {
            ASSERT_NO_FATAL_FAILURE(closeProgram());
        }
        if (m_peer.state() != QProcess::NotRunning) {
            m_peer.kill();
            m_peer.waitForFinished(5000);
        }
        QDir(m_folders.root() + QStringLiteral("/Music")).removeRecursively();
        const QString path = listOneFixture(QLatin1String(c.fixture), QLatin1String(c.file));
        if (c.ownRedPicture) {
            QImage red(24, 24, QImage::Format_RGB32);
            red.fill(QColor(255, 0, 0));
            const QString redFile = m_folders.root() + QStringLiteral("/red.png");
            ASSERT_TRUE(red.save(redFile));
            QProcess python;
            python.start(QStringLiteral("/usr/bin/python3"),
                         {QStringLiteral("-c"),
                          QStringLiteral("import sys, mutagen.id3 as m\n"
                                         "try:\n    t = m.ID3(sys.argv[1])\n"
                                         "except m.ID3NoHeaderError:\n    t = m.ID3()\n"
                                         "t.add(m.APIC(encoding=3, mime='image/png', type=3, desc='', "
                                         "data=open(sys.argv[2], 'rb').read()))\n"
                                         "t.save(sys.argv[1], v2_version=3)\n"),
                          path, redFile});
            ASSERT_TRUE(python.waitForFinished(20000) && python.exitCode() == 0)
                << python.readAllStandardError().constData();
        }
        ASSERT_NO_FATAL_FAILURE(selectTheOneFile(QFileInfo(path).path()));
        const auto pixels = [&](const QColor &colour) {
            const QImage pane = QImage::fromData(QByteArray::fromBase64(
                ask(QStringLiteral("grab InfoPane")).value(QStringLiteral("png")).toString().toLatin1()));
            int count = 0;
            for (int y = 0; y < pane.height(); ++y)
                for (int x = 0; x < pane.width(); ++x) {
                    const QColor p = pane.pixelColor(x, y);
                    count += std::abs(p.red() - colour.red()) < 60 &&
                                     std::abs(p.green() - colour.green()) < 60 &&
                                     std::abs(p.blue() - colour.blue()) < 60
                                 ? 1
                                 : 0;
                }
            return count;
        };
        ASSERT_NO_FATAL_FAILURE(pasteBluePictureFromTheCellMenu());
        if (c.ownRedPicture) {
            ASSERT_NO_FATAL_FAILURE(clickButton(QStringLiteral("No")));
            EXPECT_TRUE(waitUntil([&] { return pixels(QColor(255, 0, 0)) > 2000; }))
                << "the Picture page does not show the file's own picture";
        } else {
            ASSERT_TRUE(waitUntil([&] {
                return statusLine().contains(QStringLiteral("cannot hold a picture"));
            })) << qPrintable(statusLine());
        }
        QTest::qWait(500);
        EXPECT_EQ(pixels(QColor(0, 0, 255)), 0) << "the Picture page shows the picture the file did not take";
        EXPECT_EQ(ask(QStringLiteral("list")).value(QStringLiteral("selected")).toArray().size(), 1);
    }
}

TEST_F(ConnectedItems, APicturePastedIntoAMatroskaFileShowsOnThePicturePageAfterARestart)
{
    if (QStandardPaths::findExecutable(QStringLiteral("mkvextract")).isEmpty())
        GTEST_SKIP() << "mkvtoolnix is missing (scripts/setup installs it)";
    const QString path = listOneFixture(QStringLiteral("tone.mka"), QStringLiteral("Song.mka"));
    const QString folder = QFileInfo(path).path();
    ASSERT_NO_FATAL_FAILURE(selectTheOneFile(folder));
    ASSERT_NO_FATAL_FAILURE(pasteBluePictureFromTheCellMenu());
    ASSERT_TRUE(commandEnabled(32800));
    key(QStringLiteral("ctrl+s"));
    EXPECT_TRUE(waitUntil([&] { return isBlue(matroskaCover(path)); }))
        << "the file holds no blue cover attachment after Update";
    EXPECT_TRUE(waitUntil([&] { return bluePixelsOnTheInfoPane() > 2000; }))
        << "the Picture page does not show the pasted picture (" << bluePixelsOnTheInfoPane()
        << " blue pixels)";
    ASSERT_NO_FATAL_FAILURE(closeProgram());

    // A new run reads the picture from the file: the Picture tab shows it.
    ASSERT_NO_FATAL_FAILURE(selectTheOneFile(folder));
    const QJsonObject pane = ask(QStringLiteral("widget InfoPane"));
    ASSERT_TRUE(pane.value(QStringLiteral("visible")).toBool());
    const QJsonObject rect = pane.value(QStringLiteral("rect")).toObject();
    const QRect tab = InfoPaneLayout::compute(rect.value(QStringLiteral("w")).toInt(),
                                              rect.value(QStringLiteral("h")).toInt(), PagePicture, 0)
                          .tabs[PagePicture];
    ASSERT_NO_FATAL_FAILURE(
        clickAt(QPoint(rect.value(QStringLiteral("x")).toInt(), rect.value(QStringLiteral("y")).toInt()) +
                tab.center()));
    // The picture fills much of the page (a 24-pixel picture grows to fit).
    EXPECT_TRUE(waitUntil([&] { return bluePixelsOnTheInfoPane() > 2000; }))
        << "the Picture page does not show the file's cover (" << bluePixelsOnTheInfoPane()
        << " blue pixels)";
}

TEST_F(ConnectedItems, FindAndReplaceFromAPickedPartOfACellsTextReplacesItOnDisk)
{
    ASSERT_NO_FATAL_FAILURE(m_files.make(m_folders.root() + QStringLiteral("/Music"), 3));
    // The same text in another attribute stays: the replace looks in the picked cell's attribute.
    ASSERT_TRUE(DisplayFiles::setTag(m_files.filePath(1), QStringLiteral("TPE1"), QStringLiteral("Song Artist")));
    ASSERT_NO_FATAL_FAILURE(start({m_files.folder()}));
    ASSERT_TRUE(waitUntil([&] { return listRows() == 3; }));
    const int title = column(QStringLiteral("Title"));
    ASSERT_GT(title, 0);
    clickCell(0, 0);
    clickCell(1, 0, "ctrl");
    ASSERT_TRUE(waitForSelection({0, 1}));
    // A drag along the first row's title picks its first letters.
    std::vector<QPoint> points;
    for (double fraction : {0.02, 0.05, 0.08, 0.11, 0.14, 0.17, 0.2})
        points.push_back(cellPoint(0, title, fraction));
    ASSERT_NO_FATAL_FAILURE(drag(points));
    // A right click on the picked part opens its menu.
    ASSERT_NO_FATAL_FAILURE(clickAt(cellPoint(0, title, 0.06), 3));
    QStringList texts;
    const QJsonObject item = menuItem(QStringLiteral("Find  Replace..."), &texts);
    ASSERT_FALSE(item.isEmpty()) << "the picked text's menu did not open: " << qPrintable(texts.join(QLatin1Char('|')));
    ASSERT_TRUE(item.value(QStringLiteral("enabled")).toBool()) << "Find & Replace is disabled";
    ASSERT_NO_FATAL_FAILURE(clickAt(middle(item.value(QStringLiteral("rect")).toObject())));
    ASSERT_TRUE(waitUntil([&] { return windowShown(QStringLiteral("Find and Replace")); })) << "no Find and Replace";
    const QString picked = ask(QStringLiteral("widget FindText")).value(QStringLiteral("text")).toString();
    ASSERT_FALSE(picked.isEmpty()) << "the dialog did not start with the picked part";
    ASSERT_TRUE(QStringLiteral("Song 01").startsWith(picked)) << qPrintable(picked);
    ASSERT_LT(picked.size(), 7) << "the whole text was taken, not the picked part";

    const QJsonObject replace = ask(QStringLiteral("widget ReplaceText"));
    ASSERT_NO_FATAL_FAILURE(clickAt(middle(replace.value(QStringLiteral("rect")).toObject())));
    ASSERT_TRUE(m_display.xdo({QStringLiteral("type"), QStringLiteral("Z")}));
    ASSERT_TRUE(waitUntil([&] {
        return ask(QStringLiteral("widget ReplaceText")).value(QStringLiteral("text")).toString() == QLatin1String("Z");
    }));
    ASSERT_NO_FATAL_FAILURE(clickButton(QStringLiteral("Replace All")));
    const auto expected = [&](int number) {
        return QStringLiteral("Z") + QStringLiteral("Song %1").arg(number, 2, 10, QLatin1Char('0')).mid(picked.size());
    };
    // The selected files' titles (the dialog starts on "Selected files only"); Update writes
    // them. The file not selected keeps its title, and no other attribute changes.
    ASSERT_TRUE(waitUntil([&] {
        return ask(QStringLiteral("cell 1 %1").arg(title)).value(QStringLiteral("text")).toString() == expected(2);
    })) << "the list does not show the replaced titles";
    ASSERT_TRUE(commandEnabled(32800));
    key(QStringLiteral("ctrl+s"));
    EXPECT_TRUE(waitUntil([&] { return DisplayFiles::tag(m_files.filePath(2), QStringLiteral("TIT2")) == expected(2); }))
        << qPrintable(DisplayFiles::tag(m_files.filePath(2), QStringLiteral("TIT2")));
    EXPECT_EQ(DisplayFiles::tag(m_files.filePath(1), QStringLiteral("TIT2")), expected(1));
    EXPECT_EQ(DisplayFiles::tag(m_files.filePath(3), QStringLiteral("TIT2")), QStringLiteral("Song 03"));
    EXPECT_EQ(DisplayFiles::tag(m_files.filePath(1), QStringLiteral("TPE1")), QStringLiteral("Song Artist"));
}

TEST_F(ConnectedItems, APictureDraggedAsAWebAddressFromAnotherProgramIsFetchedIntoTheTag)
{
    HttpTestServer server;
    ASSERT_TRUE(server.startError().isEmpty()) << qPrintable(server.startError());
    TestRoute cover;
    cover.body = bluePng();
    cover.contentType = "image/png";
    server.setRoute("/covers/blue.png", cover);
    ASSERT_NO_FATAL_FAILURE(startListing(2));
    const int title = column(QStringLiteral("Title"));

    const QString at = startPeer({QStringLiteral("drag"), server.url(QStringLiteral("/covers/blue.png"))},
                                 QStringLiteral("at "));
    ASSERT_FALSE(at.isEmpty()) << "the other program showed no window";
    // The window manager may still place it: its last word counts.
    QTest::qWait(200);
    QString last = peerLine(QStringLiteral("at "));
    const QStringList words = (last.isEmpty() ? at : last).split(QLatin1Char(' '));
    const QPoint from(words.value(1).toInt(), words.value(2).toInt());
    const QPoint to = cellPoint(1, title);
    ASSERT_TRUE(m_display.xdo(this->at(from) + QStringList{QStringLiteral("sleep"), QStringLiteral("0.2"),
                                                            QStringLiteral("mousedown"), QStringLiteral("1")}));
    QStringList moves;
    for (int step = 1; step <= 12; ++step)
        moves << this->at(from + (to - from) * step / 12) << QStringLiteral("sleep") << QStringLiteral("0.05");
    for (const QPoint &rest : {to + QPoint(1, 0), to})
        moves << this->at(rest) << QStringLiteral("sleep") << QStringLiteral("0.1");
    ASSERT_TRUE(m_display.xdo(moves + QStringList{QStringLiteral("mouseup"), QStringLiteral("1")}));
    const QString dropped = peerLine(QStringLiteral("dropped"));
    EXPECT_EQ(dropped, QStringLiteral("dropped 1")) << "the list did not take the address as a copy";
    ASSERT_TRUE(waitUntil([&] { return server.hits("/covers/blue.png") == 1; })) << "the picture was not fetched";
    // The drop chose the row it landed on; Update writes the picture.
    ASSERT_TRUE(waitForSelection({1}));
    clickCell(1, 0);
    ASSERT_TRUE(waitUntil([&] {
        for (const QJsonValue window : ask(QStringLiteral("windows")).value(QStringLiteral("windows")).toArray())
            if (window.toObject().value(QStringLiteral("active")).toBool())
                return true;
        return false;
    }));
    ASSERT_TRUE(commandEnabled(32800));
    key(QStringLiteral("ctrl+s"));
    EXPECT_TRUE(waitUntil([&] { return isBlue(pictureOnDisk(m_files.filePath(2))); }))
        << "the fetched picture is not in the tag of the file it was dropped on";
    EXPECT_TRUE(pictureOnDisk(m_files.filePath(1)).isNull());
}

// Chromium refuses its sandbox for root, and the program never turns it off: run as root, the
// Web page says that its browser is off, and Online Info opens the maker's site in the user's
// browser, as the Web page's addresses all do then.
TEST_F(ConnectedItems, AsRootOnlineInfoOpensTheMakersSiteTheUserSetInTheUsersBrowser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the built-in browser is off for the root user only";
    // A root user who turned the sandbox off himself would get the built-in browser.
    const std::optional<QByteArray> sandbox = qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")
                                                  ? std::optional<QByteArray>(qgetenv("QTWEBENGINE_DISABLE_SANDBOX"))
                                                  : std::nullopt;
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    const auto restore = qScopeGuard([&] {
        if (sandbox)
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", *sandbox);
    });
    // The maker's site as the user set it (a mirror); not set, the command opens nothing.
    {
        Settings::CVarMap root;
        *root.GetStringById(70008) = QStringLiteral("https://mirror.example.org/");
        // A user who has run the program before: synchronised just now, so the start neither
        // greets nor asks the site anything.
        *root.GetById<uint64_t>(70001) = uint64_t(QDateTime::currentSecsSinceEpoch());
        ASSERT_TRUE(QDir().mkpath(m_folders.settingsFolder()));
        ASSERT_TRUE(Settings::SaveFile(root, m_folders.settingsFolder() + QStringLiteral("Settings.dat")));
    }
    ASSERT_NO_FATAL_FAILURE(m_files.make(m_folders.root() + QStringLiteral("/Music"), 2));
    ASSERT_TRUE(DisplayFiles::setTags({m_files.filePath(2), QStringLiteral("TPE1"), QStringLiteral("Band"),
                                       m_files.filePath(2), QStringLiteral("TALB"), QStringLiteral("Disc One")}));
    ASSERT_NO_FATAL_FAILURE(start({m_files.folder()}));
    ASSERT_TRUE(waitUntil([&] { return listRows() == 2; }));
    const int album = column(QStringLiteral("Album"));
    ASSERT_TRUE(waitUntil([&] {
        return ask(QStringLiteral("cell 1 %1").arg(album)).value(QStringLiteral("text")).toString() == QLatin1String("Disc One");
    }));
    clickCell(1, 0);
    ASSERT_TRUE(waitForSelection({1}));
    ASSERT_TRUE(commandEnabled(32877));
    key(QStringLiteral("alt+w"));
    ASSERT_TRUE(waitUntil([&] { return !opened().isEmpty(); })) << "Online Info opened nothing";
    EXPECT_EQ(opened(), QStringList{QStringLiteral("https://mirror.example.org/plintor/search?artist=Band&album=Disc+One")});
    const QJsonObject notice = ask(QStringLiteral("widget WebNotice"));
    EXPECT_TRUE(notice.value(QStringLiteral("visible")).toBool());
    EXPECT_EQ(notice.value(QStringLiteral("text")).toString(),
              QStringLiteral("The built-in browser is off for the root user: pages open in your browser."));
    EXPECT_FALSE(ask(QStringLiteral("widget WebView")).value(QStringLiteral("found")).toBool());
}

TEST_F(ConnectedItems, F1OverTheTagEditorOpensItsOwnHelpPage)
{
    ASSERT_NO_FATAL_FAILURE(startListing(2));
    clickCell(0, 0);
    ASSERT_TRUE(waitForSelection({0}));
    // F1 over the list is the program's help; over the tag editor, the editor's page.
    key(QStringLiteral("F1"));
    ASSERT_TRUE(waitUntil([&] { return opened().size() == 1; })) << "F1 opened no help";
    EXPECT_TRUE(opened().first().endsWith(QLatin1String("/Help/index.htm"))) << qPrintable(opened().first());
    const QJsonObject editor = ask(QStringLiteral("widget TagEditor"));
    ASSERT_TRUE(editor.value(QStringLiteral("visible")).toBool());
    const QJsonObject rect = editor.value(QStringLiteral("rect")).toObject();
    ASSERT_NO_FATAL_FAILURE(clickAt({rect.value(QStringLiteral("x")).toInt() + rect.value(QStringLiteral("w")).toInt() / 2,
                                     rect.value(QStringLiteral("y")).toInt() + 10}));
    ASSERT_TRUE(waitUntil([&] {
        const QString focus = ask(QStringLiteral("list")).value(QStringLiteral("focus")).toString();
        return focus == QLatin1String("TagEditor") || focus == QLatin1String("FieldEdit");
    })) << "the click did not put the focus in the editor";
    key(QStringLiteral("F1"));
    ASSERT_TRUE(waitUntil([&] { return opened().size() == 2; })) << "F1 over the editor opened no help";
    const QString page = opened().at(1);
    EXPECT_TRUE(page.startsWith(QLatin1String("file://"))) << qPrintable(page);
    EXPECT_TRUE(page.endsWith(QLatin1String("/Help/edit.htm"))) << qPrintable(page);
    EXPECT_TRUE(QFile::exists(QUrl(page).toLocalFile()));
}

// A long conversion started from the menu: the progress window names the file being converted
// and both bars move (the file's part and the files done), then it ends as "Completed" with the
// new files on disk. The window shows what the run has reached once a second: two minutes of
// noise a file keep each file in the works for about a second and the run for several (more
// under load), so those looks land inside files, before and after one is done.
TEST_F(ConnectedItems, TheConvertersProgressWindowFollowsARealConversion)
{
    const QString music = m_folders.root() + QStringLiteral("/Music");
    ASSERT_TRUE(QDir().mkpath(music));
    const QStringList names{QStringLiteral("Take 1.wav"), QStringLiteral("Take 2.wav"), QStringLiteral("Take 3.wav")};
    for (const QString &name : names)
        ASSERT_TRUE(writeNoiseWav(music + QLatin1Char('/') + name, 120));
    ASSERT_NO_FATAL_FAILURE(start({music}));
    ASSERT_TRUE(waitUntil([&] { return listRows() == 3; }));
    clickCell(0, 0);
    ASSERT_TRUE(waitForSelection({0}));
    key(QStringLiteral("ctrl+a"));
    ASSERT_TRUE(waitForSelection({0, 1, 2}));
    ASSERT_TRUE(commandEnabled(32996));
    key(QStringLiteral("ctrl+t"));
    ASSERT_NO_FATAL_FAILURE(clickButton(QStringLiteral("Convert Selected Files")));

    QSet<QString> statuses;
    QSet<int> fileBar, filesBar;
    QElapsedTimer clock;
    clock.start();
    QString status;
    QStringList shown; // what the window showed, each change with its time: the story of a failure
    while (status != QLatin1String("Completed") && clock.elapsed() < 60000) {
        const QJsonObject label = ask(QStringLiteral("widget c1201"));
        status = label.value(QStringLiteral("text")).toString();
        if (label.value(QStringLiteral("visible")).toBool())
            statuses.insert(status);
        const int file = ask(QStringLiteral("widget c1202")).value(QStringLiteral("value")).toInt();
        const int files = ask(QStringLiteral("widget c1199")).value(QStringLiteral("value")).toInt();
        fileBar.insert(file);
        filesBar.insert(files);
        const QString now = QStringLiteral("\"%1\" %2 %3")
                                .arg(label.value(QStringLiteral("found")).toBool() ? status : QStringLiteral("(no window)"))
                                .arg(file)
                                .arg(files);
        if (shown.isEmpty() || !shown.last().endsWith(now))
            shown << QStringLiteral("%1 ms: ").arg(clock.elapsed()) + now;
    }
    ASSERT_EQ(status, QStringLiteral("Completed"))
        << "the conversion did not end within a minute; the window showed (status, file's bar, files-done bar):\n"
        << qPrintable(shown.join(QLatin1Char('\n'))) << "\nwindows: "
        << QJsonDocument(ask(QStringLiteral("windows"))).toJson(QJsonDocument::Compact).constData();
    const auto within = [](const QSet<int> &values) {
        return std::any_of(values.begin(), values.end(), [](int v) { return v > 0 && v < 255; });
    };
    EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const QString &name) { return statuses.contains(name); }))
        << "the status never named a file: " << qPrintable(shown.join(QLatin1String(" | ")));
    EXPECT_TRUE(within(fileBar)) << "the file's bar never stood between empty and full: "
                                 << qPrintable(shown.join(QLatin1String(" | ")));
    EXPECT_TRUE(within(filesBar)) << "the files-done bar never stood between empty and full: "
                                  << qPrintable(shown.join(QLatin1String(" | ")));
    EXPECT_EQ(ask(QStringLiteral("widget c1199")).value(QStringLiteral("value")).toInt(), 255);
    for (int n = 1; n <= 3; ++n)
        EXPECT_TRUE(QFileInfo(music + QStringLiteral("/Cnv. Take %1.mp3").arg(n)).size() > 0) << n;
}

// Cancel in the progress window, answered Yes with the mouse, stops the run: the window says
// "Cancelled" and not every file is converted.
TEST_F(ConnectedItems, CancelInTheConvertersProgressWindowStopsARealConversion)
{
    const QString music = m_folders.root() + QStringLiteral("/Music");
    ASSERT_TRUE(QDir().mkpath(music));
    constexpr int kFiles = 4;
    for (int n = 1; n <= kFiles; ++n)
        ASSERT_TRUE(writeNoiseWav(music + QStringLiteral("/Take %1.wav").arg(n), 120));
    ASSERT_NO_FATAL_FAILURE(start({music}));
    ASSERT_TRUE(waitUntil([&] { return listRows() == kFiles; }));
    clickCell(0, 0);
    ASSERT_TRUE(waitForSelection({0}));
    key(QStringLiteral("ctrl+a"));
    ASSERT_TRUE(waitForSelection({0, 1, 2, 3}));
    key(QStringLiteral("ctrl+t"));
    ASSERT_NO_FATAL_FAILURE(clickButton(QStringLiteral("Convert Selected Files")));
    const auto status = [&] { return ask(QStringLiteral("widget c1201")).value(QStringLiteral("text")).toString(); };
    ASSERT_TRUE(waitUntil([&] { return status().startsWith(QLatin1String("Take ")); })) << qPrintable(status());

    ASSERT_NO_FATAL_FAILURE(clickButton(QStringLiteral("Cancel")));
    ASSERT_NO_FATAL_FAILURE(clickButton(QStringLiteral("Yes")));
    ASSERT_TRUE(waitUntil([&] { return status() == QLatin1String("Cancelled"); })) << qPrintable(status());
    int made = 0;
    for (int n = 1; n <= kFiles; ++n)
        made += QFileInfo::exists(music + QStringLiteral("/Cnv. Take %1.mp3").arg(n)) ? 1 : 0;
    EXPECT_LT(made, kFiles);
}

// After Cancel, the rows of the files never converted show their true state on the screen at
// once, not the "being converted" look until the progress window closes.
TEST_F(ConnectedItems, AfterCancelTheRowsNotConvertedShowTheirStateWhileTheProgressWindowStays)
{
    const QString music = m_folders.root() + QStringLiteral("/Music");
    ASSERT_TRUE(QDir().mkpath(music));
    constexpr int kFiles = 4;
    for (int n = 1; n <= kFiles; ++n)
        ASSERT_TRUE(writeNoiseWav(music + QStringLiteral("/Take %1.wav").arg(n), 120));
    ASSERT_NO_FATAL_FAILURE(start({music}));
    ASSERT_TRUE(waitUntil([&] { return listRows() == kFiles; }));
    clickCell(0, 0);
    ASSERT_TRUE(waitForSelection({0}));
    key(QStringLiteral("ctrl+a"));
    ASSERT_TRUE(waitForSelection({0, 1, 2, 3}));
    key(QStringLiteral("ctrl+t"));
    ASSERT_NO_FATAL_FAILURE(clickButton(QStringLiteral("Convert Selected Files")));
    const auto status = [&] {
        return ask(QStringLiteral("widget c1201")).value(QStringLiteral("text")).toString();
    };
    ASSERT_TRUE(waitUntil([&] { return status().startsWith(QLatin1String("Take 1")); }))
        << qPrintable(status());

    // The progress window goes to the screen's bottom right, off the list's last row.
    const QJsonObject label = ask(QStringLiteral("widget c1201")).value(QStringLiteral("rect")).toObject();
    const QPoint inside = middle(label);
    QString progressId;
    for (const QJsonValue window :
         ask(QStringLiteral("windows")).value(QStringLiteral("windows")).toArray()) {
        const QJsonObject rect = window.toObject().value(QStringLiteral("rect")).toObject();
        if (!window.toObject().value(QStringLiteral("main")).toBool() &&
            QRect(rect.value(QStringLiteral("x")).toInt(), rect.value(QStringLiteral("y")).toInt(),
                  rect.value(QStringLiteral("w")).toInt(), rect.value(QStringLiteral("h")).toInt())
                .contains(inside))
            progressId = window.toObject().value(QStringLiteral("id")).toString();
    }
    ASSERT_FALSE(progressId.isEmpty()) << "no progress window";
    const auto progressRect = [&] {
        for (const QJsonValue window :
             ask(QStringLiteral("windows")).value(QStringLiteral("windows")).toArray())
            if (window.toObject().value(QStringLiteral("id")).toString() == progressId) {
                const QJsonObject rect = window.toObject().value(QStringLiteral("rect")).toObject();
                return QRect(rect.value(QStringLiteral("x")).toInt(), rect.value(QStringLiteral("y")).toInt(),
                             rect.value(QStringLiteral("w")).toInt(),
                             rect.value(QStringLiteral("h")).toInt());
            }
        return QRect();
    };
    const QStringList screen =
        m_display.run(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")})
            .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    ASSERT_EQ(screen.size(), 2);
    const QRect before = progressRect();
    ASSERT_TRUE(m_display.xdo({QStringLiteral("windowmove"), progressId,
                               QString::number(screen[0].toInt() - before.width() - 10),
                               QString::number(screen[1].trimmed().toInt() - before.height() - 40)}));
    const QJsonObject lastRow = ask(QStringLiteral("cell %1 1").arg(kFiles - 1));
    const QRect row(lastRow.value(QStringLiteral("x")).toInt(), lastRow.value(QStringLiteral("y")).toInt(),
                    lastRow.value(QStringLiteral("w")).toInt(), lastRow.value(QStringLiteral("h")).toInt());
    ASSERT_TRUE(waitUntil([&] { return !progressRect().intersects(row.adjusted(-20, -20, 20, 20)); }))
        << "the progress window stays over the list's last row";
    // What the X server shows of the row's cell.
    const auto rowOnScreen = [&] {
        const QString file = ask(QStringLiteral("grabScreen %1 %2 %3 %4")
                                     .arg(row.x())
                                     .arg(row.y())
                                     .arg(row.width())
                                     .arg(row.height()))
                                 .value(QStringLiteral("file"))
                                 .toString();
        return file.isEmpty() ? QImage() : QImage(file).convertToFormat(QImage::Format_RGB32);
    };
    QTest::qWait(500);
    const QImage converting = rowOnScreen();
    ASSERT_FALSE(converting.isNull());

    ASSERT_NO_FATAL_FAILURE(clickButton(QStringLiteral("Cancel")));
    ASSERT_NO_FATAL_FAILURE(clickButton(QStringLiteral("Yes")));
    ASSERT_TRUE(waitUntil([&] { return status() == QLatin1String("Cancelled"); })) << qPrintable(status());
    EXPECT_FALSE(QFileInfo::exists(music + QStringLiteral("/Cnv. Take %1.mp3").arg(kFiles)));
    QTest::qWait(1000);
    const QImage afterCancel = rowOnScreen();

    // Closing the progress window repaints the list: the row's look from then on is its state.
    ASSERT_NO_FATAL_FAILURE(clickButton(QStringLiteral("Close")));
    ASSERT_TRUE(waitUntil(
        [&] { return !ask(QStringLiteral("widget c1201")).value(QStringLiteral("visible")).toBool(); }));
    QTest::qWait(1000);
    const QImage afterClose = rowOnScreen();
    ASSERT_FALSE(afterClose.isNull());
    EXPECT_TRUE(converting != afterClose) << "the row looked the same while its file waited to be converted";
    EXPECT_TRUE(afterCancel == afterClose)
        << "after Cancel the row of a file never converted kept its look until the progress window closed";
}

// The hand finds a dialog's button only once the window manager has put the dialog on the screen
// and made it active. Qt counts a dialog shown at once, as a child of the window that opened it;
// a click at its button before it is there goes to the window below, and nothing runs.
TEST_F(ConnectedItems, TheHandClicksADialogsButtonOnlyOnceTheDialogIsOnTheScreen)
{
    const QString music = m_folders.root() + QStringLiteral("/Music");
    ASSERT_TRUE(QDir().mkpath(music));
    ASSERT_TRUE(writeNoiseWav(music + QStringLiteral("/Take.wav"), 1));
    ASSERT_NO_FATAL_FAILURE(start({music}));
    ASSERT_TRUE(waitUntil([&] { return listRows() == 1; }));
    clickCell(0, 0);
    ASSERT_TRUE(waitForSelection({0}));
    ASSERT_TRUE(commandEnabled(32996));

    // A window manager too busy to place the converter's dialog yet.
    ASSERT_TRUE(m_display.pauseWindowManager(true));
    key(QStringLiteral("ctrl+t"));
    const bool opened = waitUntil([&] { return windowShown(QStringLiteral("Audio Format Converter / Compressor")); });
    const bool offered = ask(QStringLiteral("button Convert Selected Files")).value(QStringLiteral("found")).toBool();
    ASSERT_TRUE(m_display.pauseWindowManager(false));
    ASSERT_TRUE(opened) << "the converter's dialog did not open";
    EXPECT_FALSE(offered) << "the hand would click a button of a dialog not on the screen yet";

    ASSERT_NO_FATAL_FAILURE(clickButton(QStringLiteral("Convert Selected Files")));
    EXPECT_TRUE(waitUntil([&] { return widgetText(QStringLiteral("c1201")) == QLatin1String("Completed"); }))
        << "the click did not start the conversion: \"" << qPrintable(widgetText(QStringLiteral("c1201"))) << '"';
}

// The Expression Editor's "Presets »", used with the mouse: an expression saved on the file name
// shows at once in the open presets panel and is offered where the file name is edited, not
// where another attribute is; one saved on the title only there.
TEST_F(ConnectedItems, TheExpressionEditorsPresetsLinkKeepsEachAttributesExpressionsApart)
{
    ASSERT_NO_FATAL_FAILURE(startListing(2));
    const int title = column(QStringLiteral("Title"));
    ASSERT_NO_FATAL_FAILURE(openPresetsPanelAndSelectTheFirstRow());
    const auto typeExpression = [&](const QString &text) {
        ASSERT_NO_FATAL_FAILURE(clickWidget(QStringLiteral("ExpressionEdit")));
        key(QStringLiteral("ctrl+a"));
        key(QStringLiteral("BackSpace"));
        ASSERT_TRUE(m_display.xdo({QStringLiteral("type"), text}));
        ASSERT_TRUE(waitUntil([&] { return widgetText(QStringLiteral("ExpressionEdit")) == text; }));
    };
    const auto openFileNameEditor = [&] {
        ASSERT_TRUE(commandEnabled(32931));
        key(QStringLiteral("ctrl+shift+r"));
        ASSERT_TRUE(waitUntil([&] { return windowTitled(QStringLiteral("Expression Editor")); }));
    };
    const auto openTitleEditor = [&] {
        ASSERT_NO_FATAL_FAILURE(clickAt(cellPoint(0, title), 3));
        ASSERT_NO_FATAL_FAILURE(chooseInMenus({QStringLiteral("Column Title Menu"),
                                               QStringLiteral("Edit Title in Expression Editor...")}));
        ASSERT_TRUE(waitUntil([&] { return windowTitled(QStringLiteral("Expression Editor")); }));
    };
    const auto closeEditor = [&] {
        key(QStringLiteral("Escape"));
        ASSERT_TRUE(waitUntil([&] { return !ask(QStringLiteral("widget ExpressionEditor")).value(QStringLiteral("visible")).toBool(); }));
    };

    ASSERT_NO_FATAL_FAILURE(openFileNameEditor());
    ASSERT_NO_FATAL_FAILURE(typeExpression(QStringLiteral("Named by preset")));
    ASSERT_NO_FATAL_FAILURE(clickWidget(QStringLiteral("PresetsLink")));
    ASSERT_NO_FATAL_FAILURE(saveHere());
    EXPECT_TRUE(waitUntil([&] { return anyHolds(panelTexts(), QStringLiteral("Named by preset")); }))
        << "the open panel does not show the saved preset";
    ASSERT_NO_FATAL_FAILURE(closeEditor());

    ASSERT_NO_FATAL_FAILURE(openTitleEditor());
    ASSERT_NO_FATAL_FAILURE(typeExpression(QStringLiteral("Titled by preset")));
    ASSERT_NO_FATAL_FAILURE(clickWidget(QStringLiteral("PresetsLink")));
    ASSERT_NO_FATAL_FAILURE(chooseInMenus({QStringLiteral("Load Preset...")}));
    QStringList offered;
    ASSERT_TRUE(waitUntil([&] {
        offered = popupTexts();
        return !offered.isEmpty() && !offered.contains(QLatin1String("Save Preset..."));
    })) << "Load Preset... did not open";
    EXPECT_FALSE(anyHolds(offered, QStringLiteral("Named by preset")))
        << "the title's editor offers an expression of the file name: " << qPrintable(offered.join(QLatin1Char('|')));
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitUntil([&] { return menuTexts(QStringLiteral("Save Preset...")).contains(QLatin1String("Save Preset...")); }));
    ASSERT_NO_FATAL_FAILURE(saveHere());
    EXPECT_TRUE(waitUntil([&] { return anyHolds(panelTexts(), QStringLiteral("Titled by preset")); }));
    ASSERT_NO_FATAL_FAILURE(closeEditor());

    // Back on the file name: its own expression loads, the title's is not offered.
    ASSERT_NO_FATAL_FAILURE(openFileNameEditor());
    ASSERT_NO_FATAL_FAILURE(typeExpression(QStringLiteral("Something else")));
    ASSERT_NO_FATAL_FAILURE(clickWidget(QStringLiteral("PresetsLink")));
    ASSERT_NO_FATAL_FAILURE(chooseInMenus({QStringLiteral("Load Preset...")}));
    QJsonObject named;
    ASSERT_TRUE(waitUntil([&] {
        offered.clear();
        for (const QJsonValue &entry : ask(QStringLiteral("popup")).value(QStringLiteral("items")).toArray()) {
            offered << entry.toObject().value(QStringLiteral("text")).toString();
            if (offered.last().contains(QLatin1String("Named by preset")))
                named = entry.toObject();
        }
        return !named.isEmpty();
    })) << "the file name's expression is not offered: " << qPrintable(offered.join(QLatin1Char('|')));
    EXPECT_FALSE(anyHolds(offered, QStringLiteral("Titled by preset"))) << qPrintable(offered.join(QLatin1Char('|')));
    ASSERT_NO_FATAL_FAILURE(clickAt(middle(named.value(QStringLiteral("rect")).toObject())));
    ASSERT_NO_FATAL_FAILURE(clickButton(QStringLiteral("Yes")));
    EXPECT_TRUE(waitUntil([&] { return widgetText(QStringLiteral("ExpressionEdit")) == QLatin1String("Named by preset"); }))
        << qPrintable(widgetText(QStringLiteral("ExpressionEdit")));
    ASSERT_NO_FATAL_FAILURE(closeEditor());
}

// Export Table's "Presets »", used with the mouse: its settings saved as a preset show in the
// open presets panel, and loading the preset brings them back into the dialog.
TEST_F(ConnectedItems, ExportTablesPresetsButtonSavesAndLoadsItsSettings)
{
    ASSERT_NO_FATAL_FAILURE(startListing(2));
    ASSERT_NO_FATAL_FAILURE(openPresetsPanelAndSelectTheFirstRow());
    ASSERT_TRUE(commandEnabled(32882));
    key(QStringLiteral("ctrl+shift+e"));
    ASSERT_TRUE(waitUntil([&] { return ask(QStringLiteral("widget ExportList")).value(QStringLiteral("visible")).toBool(); }));
    const QString style = widgetText(QStringLiteral("Styles"));
    ASSERT_FALSE(style.isEmpty());
    ASSERT_NO_FATAL_FAILURE(clickButton(QStringLiteral("Presets »")));
    ASSERT_NO_FATAL_FAILURE(saveHere(QStringLiteral("Export it")));
    EXPECT_TRUE(waitUntil([&] { return panelTexts().contains(QLatin1String("Export it")); }))
        << "the open panel does not show the saved preset";

    // Another style from the style list, then the preset back.
    ASSERT_NO_FATAL_FAILURE(clickWidget(QStringLiteral("Styles")));
    ASSERT_TRUE(waitUntil([&] { return !ask(QStringLiteral("list")).value(QStringLiteral("popup")).toString().isEmpty(); }))
        << "the style list did not open";
    key(QStringLiteral("Down"));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitUntil([&] { return widgetText(QStringLiteral("Styles")) != style; })) << "no other style was chosen";
    ASSERT_NO_FATAL_FAILURE(clickButton(QStringLiteral("Presets »")));
    ASSERT_NO_FATAL_FAILURE(chooseInMenus({QStringLiteral("Load Preset..."), QStringLiteral("Export it")}));
    ASSERT_NO_FATAL_FAILURE(clickButton(QStringLiteral("Yes")));
    EXPECT_TRUE(waitUntil([&] { return widgetText(QStringLiteral("Styles")) == style; }))
        << "the preset did not bring its style back: " << qPrintable(widgetText(QStringLiteral("Styles")));
    key(QStringLiteral("Escape"));
}

// Typing in the tag editor's multi-line Comment box previews the text in the list's Comment
// cells of the selected files as it is typed; Esc takes the preview away and changes nothing.
TEST_F(ConnectedItems, TheCommentBoxPreviewsItsTextInTheList)
{
    ASSERT_NO_FATAL_FAILURE(startListing(3));
    const int comment = column(QStringLiteral("Comment"));
    ASSERT_GT(comment, 0) << "the list shows no Comment column";
    clickCell(0, 0);
    clickCell(1, 0, "ctrl");
    ASSERT_TRUE(waitForSelection({0, 1}));
    // The Comment box fills the editor's middle, below the Album and Year rows.
    const QJsonObject rect = ask(QStringLiteral("widget TagEditor")).value(QStringLiteral("rect")).toObject();
    ASSERT_GT(rect.value(QStringLiteral("h")).toInt(), 220);
    ASSERT_NO_FATAL_FAILURE(clickAt({rect.value(QStringLiteral("x")).toInt() + rect.value(QStringLiteral("w")).toInt() / 2,
                                     rect.value(QStringLiteral("y")).toInt() + 150}));
    const auto commentBoxOpen = [&] { return ask(QStringLiteral("widget CommentEdit")).value(QStringLiteral("visible")).toBool(); };
    ASSERT_TRUE(waitUntil(commentBoxOpen)) << "the click did not open the Comment box";

    ASSERT_TRUE(m_display.xdo({QStringLiteral("type"), QStringLiteral("Typed note")}));
    const auto cell = [&](int row) { return ask(QStringLiteral("cell %1 %2").arg(row).arg(comment)).value(QStringLiteral("text")).toString(); };
    EXPECT_TRUE(waitUntil([&] { return cell(0) == QLatin1String("Typed note") && cell(1) == QLatin1String("Typed note"); }))
        << "the list shows \"" << qPrintable(cell(0)) << "\" and \"" << qPrintable(cell(1)) << "\"";
    EXPECT_EQ(cell(2), QString()) << "the file not selected shows the preview too";
    key(QStringLiteral("Escape"));
    EXPECT_TRUE(waitUntil([&] { return cell(0).isEmpty() && cell(1).isEmpty(); })) << "Esc left the preview";
    EXPECT_EQ(DisplayFiles::tag(m_files.filePath(1), QStringLiteral("COMM")), QString());
}

// The Case drop-down previews its change in the list while the pointer rests on an item (the
// default, Title Case, here); the preview ends as the menu closes, however it closes: by Esc or
// by a click outside it. Nothing is written.
TEST_F(ConnectedItems, TheCaseMenusPreviewEndsWhenTheMenuCloses)
{
    ASSERT_NO_FATAL_FAILURE(m_files.make(m_folders.root() + QStringLiteral("/Music"), 2));
    ASSERT_TRUE(
        DisplayFiles::setTags({m_files.filePath(1), QStringLiteral("TIT2"), QStringLiteral("quiet song"),
                               m_files.filePath(2), QStringLiteral("TIT2"), QStringLiteral("loud song")}));
    ASSERT_NO_FATAL_FAILURE(start({m_files.folder()}));
    ASSERT_TRUE(waitUntil([&] { return listRows() == 2; })) << "the folder was not listed";
    const int title = column(QStringLiteral("Title"));
    ASSERT_GT(title, 0) << "the list shows no Title column";
    const auto cell = [&](int row) {
        return ask(QStringLiteral("cell %1 %2").arg(row).arg(title)).value(QStringLiteral("text")).toString();
    };
    ASSERT_TRUE(waitUntil([&] { return cell(0) == QLatin1String("quiet song"); })) << qPrintable(cell(0));
    // What the X server shows of the title cells: the preview's red text, counted in pixels.
    const auto redOnScreen = [&] {
        const QJsonObject first = ask(QStringLiteral("cell 0 %1").arg(title));
        const QJsonObject second = ask(QStringLiteral("cell 1 %1").arg(title));
        const int x = first.value(QStringLiteral("x")).toInt();
        const int y = first.value(QStringLiteral("y")).toInt();
        const QString file = ask(QStringLiteral("grabScreen %1 %2 %3 %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(first.value(QStringLiteral("w")).toInt())
                                     .arg(second.value(QStringLiteral("y")).toInt() +
                                          second.value(QStringLiteral("h")).toInt() - y))
                                 .value(QStringLiteral("file"))
                                 .toString();
        const QImage image = file.isEmpty() ? QImage() : QImage(file).convertToFormat(QImage::Format_RGB32);
        int red = 0;
        for (int py = 0; py < image.height(); ++py)
            for (int px = 0; px < image.width(); ++px) {
                const QColor c = image.pixelColor(px, py);
                red += c.red() > 150 && c.green() < 100 && c.blue() < 100;
            }
        return red;
    };
    ASSERT_EQ(redOnScreen(), 0) << "red before any preview";
    ASSERT_NO_FATAL_FAILURE(selectAllRows(2));
    ASSERT_TRUE(commandEnabled(32837));

    const struct {
        const char *name;
        bool byEscape; // else a click outside the menu, on the status bar
        bool byKeys;   // the item highlighted with the arrow keys, not the pointer
    } ways[] = {{"Esc", true, false}, {"a click outside", false, false}, {"keys, then Esc", true, true}};
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        const QJsonObject button = ask(QStringLiteral("toolbutton 32837"));
        ASSERT_TRUE(button.value(QStringLiteral("found")).toBool()) << "no Case button on the tool-bar";
        const QJsonObject rect = button.value(QStringLiteral("rect")).toObject();
        // The arrow at the button's right edge opens the drop-down.
        ASSERT_NO_FATAL_FAILURE(
            clickAt({rect.value(QStringLiteral("x")).toInt() + rect.value(QStringLiteral("w")).toInt() - 4,
                     rect.value(QStringLiteral("y")).toInt() + rect.value(QStringLiteral("h")).toInt() / 2}));
        QStringList texts;
        const QJsonObject item = menuItem(QStringLiteral("Title Case"), &texts);
        ASSERT_FALSE(item.isEmpty()) << "the Case menu did not open: "
                                     << qPrintable(texts.join(QLatin1Char('|')));
        if (way.byKeys) {
            key(QStringLiteral("Down"));
        } else {
            ASSERT_NO_FATAL_FAILURE(moveTo(middle(item.value(QStringLiteral("rect")).toObject())));
        }
        ASSERT_TRUE(waitUntil([&] {
            return cell(0) == QLatin1String("Quiet Song") && cell(1) == QLatin1String("Loud Song");
        })) << "no preview: "
            << qPrintable(cell(0));
        ASSERT_TRUE(waitUntil([&] { return redOnScreen() > 0; })) << "the preview is not painted red";
        if (way.byEscape) {
            key(QStringLiteral("Escape"));
        } else {
            const QJsonObject bar =
                ask(QStringLiteral("widget StatusBar")).value(QStringLiteral("rect")).toObject();
            ASSERT_FALSE(bar.isEmpty()) << "no status bar";
            ASSERT_NO_FATAL_FAILURE(clickAt(middle(bar)));
        }
        ASSERT_TRUE(waitUntil([&] { return !popupOpen(); })) << "the menu stayed open";
        EXPECT_TRUE(waitUntil([&] {
            return cell(0) == QLatin1String("quiet song") && cell(1) == QLatin1String("loud song");
        })) << "the preview stayed: "
            << qPrintable(cell(0));
        EXPECT_TRUE(waitUntil([&] { return redOnScreen() == 0; }, 3000)) << "the preview is still painted";
        // And it stays away while the pointer rests where the menu was.
        QTest::qWait(1500);
        EXPECT_EQ(cell(0), QStringLiteral("quiet song"));
        EXPECT_EQ(redOnScreen(), 0);
    }
    EXPECT_EQ(DisplayFiles::tag(m_files.filePath(1), QStringLiteral("TIT2")), QStringLiteral("quiet song"));
}

} // namespace
