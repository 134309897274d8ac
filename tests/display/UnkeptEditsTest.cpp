// Edits a file's tag cannot keep, made as a person makes them on a real display: Mood on an
// MP3's More page, a title typed into the list for a file of a type no tag is written to. The
// window says why the edit was not taken, never shows it as saved, and a new run of the program
// shows what the file holds. A save the file refuses says its reason in the warning balloon.
#include "DisplayFiles.h"
#include "DisplayRun.h"

#include "settings/SettingsFile.h"
#include "settings/VarMap.h"
#include "views/info/InfoPaneLayout.h"
#include "views/info/InfoPaneState.h"

#include <QDateTime>

namespace {

class UnkeptEdits : public DisplayRun {
protected:
    // The user has run the program before and keeps Auto-Update off, so only Update saves; with
    // `anyType` the list also shows files of types no tag back-end reads.
    void writeSettings(bool anyType)
    {
        Settings::CVarMap root;
        *root.GetBoolById(1004) = false;
        *root.GetBoolById(1017) = anyType;
        *root.GetById<uint64_t>(70001) = uint64_t(QDateTime::currentSecsSinceEpoch());
        ASSERT_TRUE(Settings::SaveFile(root, m_folders.settingsFolder() + QStringLiteral("Settings.dat")));
    }
    void selectTheOneFile(const QString &folder)
    {
        ASSERT_NO_FATAL_FAILURE(start({folder}));
        ASSERT_TRUE(waitUntil([&] { return listRows() == 1; })) << "the folder was not listed";
        clickCell(0, 0);
        ASSERT_TRUE(waitForSelection({0}));
    }
    void clickAt(const QPoint &point)
    {
        apartFromLastClick();
        ASSERT_TRUE(xdo(at(point) + QStringList{QStringLiteral("click"), QStringLiteral("1")}));
    }
    static QPoint middle(const QJsonObject &rect)
    {
        return {rect.value(QStringLiteral("x")).toInt() + rect.value(QStringLiteral("w")).toInt() / 2,
                rect.value(QStringLiteral("y")).toInt() + rect.value(QStringLiteral("h")).toInt() / 2};
    }
    QString statusLine()
    {
        QStringList texts;
        for (const QJsonValue &text : ask(QStringLiteral("status")).value(QStringLiteral("texts")).toArray())
            texts << text.toString();
        return texts.join(QLatin1String(" | "));
    }
    // What the shown balloons and tips say.
    QString balloonTexts()
    {
        QStringList texts;
        for (const QJsonValue &window :
             ask(QStringLiteral("windows")).value(QStringLiteral("windows")).toArray())
            texts << window.toObject().value(QStringLiteral("text")).toString();
        return texts.join(QLatin1String(" | "));
    }

    // Opens the info pane's More page with a click on its tab.
    void openMorePage()
    {
        const QJsonObject pane = ask(QStringLiteral("widget InfoPane"));
        ASSERT_TRUE(pane.value(QStringLiteral("visible")).toBool()) << "the info pane is not shown";
        const QJsonObject rect = pane.value(QStringLiteral("rect")).toObject();
        const QRect tab = InfoPaneLayout::compute(rect.value(QStringLiteral("w")).toInt(),
                                                  rect.value(QStringLiteral("h")).toInt(), PageMore, 0)
                              .tabs[PageMore];
        ASSERT_NO_FATAL_FAILURE(
            clickAt(QPoint(rect.value(QStringLiteral("x")).toInt(), rect.value(QStringLiteral("y")).toInt()) +
                    tab.center()));
        ASSERT_TRUE(waitUntil([&] {
            return ask(QStringLiteral("widget MoreList")).value(QStringLiteral("visible")).toBool();
        })) << "the More page did not open";
    }
    // The More page's row of the attribute, -1 when it does not list it.
    int moreRow(const QString &name)
    {
        int row = -1;
        waitUntil([&] {
            const QJsonArray items =
                ask(QStringLiteral("items MoreList")).value(QStringLiteral("items")).toArray();
            for (qsizetype i = 0; i < items.size(); ++i)
                if (items[i].toString() == name)
                    row = int(i);
            return row >= 0;
        });
        return row;
    }
    QString moreValue(int row)
    {
        return ask(QStringLiteral("tablecell MoreList %1 1").arg(row))
            .value(QStringLiteral("text"))
            .toString();
    }
    static QByteArray bytesOf(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    DisplayFiles m_files;
};

} // namespace

TEST_F(UnkeptEdits, MoodOnAnMp3IsRefusedWithItsReasonAndNeverShownAsSaved)
{
    ASSERT_NO_FATAL_FAILURE(writeSettings(false));
    ASSERT_NO_FATAL_FAILURE(m_files.make(m_folders.root() + QStringLiteral("/Music"), 1));
    const QString path = m_files.filePath(1);
    ASSERT_NO_FATAL_FAILURE(selectTheOneFile(m_files.folder()));
    ASSERT_NO_FATAL_FAILURE(openMorePage());
    const int mood = moreRow(QStringLiteral("Mood"));
    ASSERT_GE(mood, 0) << "the More page does not list Mood";

    // A click on the value opens its edit; the typed value goes in with Enter.
    ASSERT_NO_FATAL_FAILURE(clickAt(middle(ask(QStringLiteral("tablecell MoreList %1 1").arg(mood)))));
    ASSERT_TRUE(waitUntil([&] {
        return ask(QStringLiteral("widget MoreEdit")).value(QStringLiteral("visible")).toBool();
    })) << "the value's edit did not open";
    ASSERT_TRUE(xdo({QStringLiteral("type"), QStringLiteral("Happy")}));
    ASSERT_TRUE(waitUntil([&] {
        return ask(QStringLiteral("widget MoreEdit")).value(QStringLiteral("text")).toString() ==
               QLatin1String("Happy");
    }));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitUntil(
        [&] { return !ask(QStringLiteral("widget MoreEdit")).value(QStringLiteral("visible")).toBool(); }));

    EXPECT_TRUE(waitUntil([&] { return statusLine().contains(QStringLiteral("cannot keep Mood")); }))
        << "the window did not say why the value was not taken; its status bar shows: "
        << qPrintable(statusLine());
    EXPECT_TRUE(statusLine().contains(QStringLiteral("Track 01.mp3"))) << qPrintable(statusLine());
    EXPECT_TRUE(statusLine().contains(QStringLiteral("ID3v2.3"))) << qPrintable(statusLine());
    key(QStringLiteral("ctrl+s"));
    QTest::qWait(1000); // a save, had one been queued, has run
    EXPECT_NE(moreValue(mood), QStringLiteral("Happy"))
        << "the More page shows a value the file does not keep";
    EXPECT_TRUE(DisplayFiles::tag(path, QStringLiteral("TMOO")).isEmpty());
    EXPECT_EQ(DisplayFiles::tag(path, QStringLiteral("TIT2")), QStringLiteral("Song 01"));
    ASSERT_NO_FATAL_FAILURE(closeProgram());

    // A new run shows what the file holds: what the window showed before was the same.
    ASSERT_NO_FATAL_FAILURE(selectTheOneFile(m_files.folder()));
    ASSERT_NO_FATAL_FAILURE(openMorePage());
    const int again = moreRow(QStringLiteral("Mood"));
    ASSERT_GE(again, 0);
    EXPECT_TRUE(moreValue(again).isEmpty()) << qPrintable(moreValue(again));
}

TEST_F(UnkeptEdits, ATitleTypedForAFileOfUnknownTypeIsRefusedWithItsReason)
{
    ASSERT_NO_FATAL_FAILURE(writeSettings(true));
    const QString folder = m_folders.root() + QStringLiteral("/Music");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/Notes.xyz");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("notes of a type no tag is written to\n");
    }
    const QByteArray before = bytesOf(path);
    ASSERT_NO_FATAL_FAILURE(selectTheOneFile(folder));
    const int title = column(QStringLiteral("Title"));
    ASSERT_GT(title, 0);
    ASSERT_NO_FATAL_FAILURE(holdToEdit(0, title));
    ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("type"),
                     QStringLiteral("Typed Title")}));
    key(QStringLiteral("Return"));

    EXPECT_TRUE(waitUntil([&] { return statusLine().contains(QStringLiteral("cannot keep Title")); }))
        << "the window did not say why the title was not taken; its status bar shows: "
        << qPrintable(statusLine());
    EXPECT_TRUE(statusLine().contains(QStringLiteral("XYZ files are not saved"))) << qPrintable(statusLine());
    key(QStringLiteral("ctrl+s"));
    QTest::qWait(1000);
    EXPECT_TRUE(
        ask(QStringLiteral("cell 0 %1").arg(title)).value(QStringLiteral("text")).toString().isEmpty())
        << "the list shows a title the file does not keep";
    EXPECT_EQ(bytesOf(path), before);
}

TEST_F(UnkeptEdits, ASaveTheFileRefusesSaysItsReasonInTheWarning)
{
    // The file's segment says it holds nothing: the writer refuses to put tags where readers
    // would never look, and the file stays as it was.
    ASSERT_NO_FATAL_FAILURE(writeSettings(false));
    const QString folder = m_folders.root() + QStringLiteral("/Music");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/Refused.mka");
    ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("segment-zero.mka")), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    const QByteArray before = bytesOf(path);
    ASSERT_NO_FATAL_FAILURE(selectTheOneFile(folder));
    const int title = column(QStringLiteral("Title"));
    ASSERT_GT(title, 0);
    ASSERT_NO_FATAL_FAILURE(holdToEdit(0, title));
    ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("type"),
                     QStringLiteral("Never Written")}));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitUntil([&] {
        return ask(QStringLiteral("cell 0 %1").arg(title)).value(QStringLiteral("text")).toString() ==
               QLatin1String("Never Written");
    }));
    key(QStringLiteral("ctrl+s"));

    ASSERT_TRUE(waitUntil([&] { return balloonTexts().contains(QStringLiteral("Could not Save")); }))
        << "no warning that the save failed: " << qPrintable(balloonTexts());
    // Beyond the general advice, the reason the save gave, naming the file.
    EXPECT_TRUE(balloonTexts().contains(QStringLiteral("Refused.mka"))) << qPrintable(balloonTexts());
    EXPECT_EQ(bytesOf(path), before);
}
