// Edits a file's tag cannot keep, made as a person makes them on a real display: Mood on an
// MP3's More page, by Find & Replace and by a macro, a title typed into the list for a file of a
// type no tag is written to. The window says why the edit was not taken, never shows it as
// saved, and a new run of the program shows what the file holds. A save the file refuses says
// its reason in the warning balloon. What the window says is never hidden by a tool-bar
// button's prompt left behind by a click. What the file holds and the edit does not touch is
// kept: a Mood written by another program.
#include "DisplayFiles.h"
#include "DisplayRun.h"

#include "fields/Fields.h"
#include "presets/PresetTrees.h"
#include "settings/SettingsFile.h"
#include "settings/VarMap.h"
#include "views/editor/EditorRows.h"
#include "views/info/InfoPaneLayout.h"
#include "views/info/InfoPaneState.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMap>

#include <algorithm>
#include <functional>

namespace {

class UnkeptEdits : public DisplayRun {
protected:
    // The user has run the program before and keeps Auto-Update off, so only Update saves; with
    // `anyType` the list also shows files of types no tag back-end reads.
    // `more` adds what a test's user has set besides.
    void writeSettings(bool anyType, const std::function<void(const Settings::RootPtr &)> &more = {})
    {
        Settings::RootPtr root(new Settings::CVarMap);
        *root->GetBoolById(1004) = false;
        *root->GetBoolById(1017) = anyType;
        *root->GetById<uint64_t>(70001) = uint64_t(QDateTime::currentSecsSinceEpoch());
        if (more)
            more(root);
        ASSERT_TRUE(Settings::SaveFile(*root, m_folders.settingsFolder() + QStringLiteral("Settings.dat")));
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
    // Types a Mood into the More page's row and enters it.
    void typeMood(const QString &value)
    {
        ASSERT_NO_FATAL_FAILURE(openMorePage());
        const int mood = moreRow(QStringLiteral("Mood"));
        ASSERT_GE(mood, 0) << "the More page does not list Mood";
        ASSERT_NO_FATAL_FAILURE(clickAt(middle(ask(QStringLiteral("tablecell MoreList %1 1").arg(mood)))));
        ASSERT_TRUE(waitUntil([&] {
            return ask(QStringLiteral("widget MoreEdit")).value(QStringLiteral("visible")).toBool();
        })) << "the value's edit did not open";
        ASSERT_TRUE(xdo({QStringLiteral("type"), value}));
        ASSERT_TRUE(waitUntil([&] {
            return ask(QStringLiteral("widget MoreEdit")).value(QStringLiteral("text")).toString() == value;
        }));
        key(QStringLiteral("Return"));
        ASSERT_TRUE(waitUntil([&] {
            return !ask(QStringLiteral("widget MoreEdit")).value(QStringLiteral("visible")).toBool();
        }));
    }
    // Edit > Run Macro > the macro, with the mouse.
    void runMacro(const QString &name)
    {
        const QJsonObject edit = ask(QStringLiteral("menubar"))
                                     .value(QStringLiteral("menus"))
                                     .toObject()
                                     .value(QStringLiteral("Edit"))
                                     .toObject();
        ASSERT_FALSE(edit.isEmpty()) << "no Edit menu";
        ASSERT_NO_FATAL_FAILURE(clickAt(middle(edit)));
        const QStringList menuPath{QStringLiteral("Run Macro"), name};
        for (const QString &text : menuPath) {
            QJsonObject item;
            ASSERT_TRUE(waitUntil([&] {
                for (const QJsonValue &entry :
                     ask(QStringLiteral("popup")).value(QStringLiteral("items")).toArray())
                    if (entry.toObject().value(QStringLiteral("text")).toString() == text)
                        item = entry.toObject();
                return !item.isEmpty();
            })) << "no menu item "
                << qPrintable(text);
            const QJsonObject rect = item.value(QStringLiteral("rect")).toObject();
            ASSERT_NO_FATAL_FAILURE(
                moveTo(QPoint(rect.value(QStringLiteral("x")).toInt() + 20, middle(rect).y())));
            if (text == menuPath.last()) {
                apartFromLastClick();
                ASSERT_TRUE(xdo({QStringLiteral("click"), QStringLiteral("1")}));
            }
        }
    }
    // Writes the settings with a macro of the user's that sets one attribute of every file it runs
    // on, beside an up-to-date preset tree, as the Organizer leaves it.
    void writeSettingsWithMacro(const QString &name, int row, const QString &value)
    {
        writeSettings(false, [&](const Settings::RootPtr &root) {
            RegisterFieldKeywords();
            *root->GetById<uint32_t>(Presets::kLastVersionRunSetting) = Presets::kFirstMergedVersion;
            Presets::PresetTrees trees(root);
            const Presets::PPtr macro = trees.GetCategoryFolder(Presets::TypeMacro, 0)
                                            ->AddChild(Presets::TypeMacro, name, QString(), 0, QString(),
                                                       Presets::FlagNoConfirmation);
            macro->AddChild(Presets::TypeSetAttribute, QString(), value, row, QString(), 0);
        });
    }
    // Runs a script of mutagen's on the file, as another tagger writes.
    static bool runMutagen(const QString &script, const QString &path)
    {
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
        return python.waitForFinished(20000) && python.exitCode() == 0;
    }
    // The APE tag's value of the key as mutagen reads it.
    static QString apeValue(const QString &path, const QString &key)
    {
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import sys, mutagen.apev2 as a\n"
                                     "t = a.APEv2(sys.argv[1])\n"
                                     "sys.stdout.write(str(t[sys.argv[2]]) if sys.argv[2] in t else '')\n"),
                      path, key});
        if (!python.waitForFinished(20000) || python.exitCode() != 0)
            return QStringLiteral("<unreadable>");
        return QString::fromUtf8(python.readAllStandardOutput());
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
    // A click on the value opens its edit; the typed value goes in with Enter.
    ASSERT_NO_FATAL_FAILURE(typeMood(QStringLiteral("Happy")));
    const int mood = moreRow(QStringLiteral("Mood"));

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

// An ID3v2.4 tag as MusicBrainz-style taggers write it holds a mood, which ID3v2.3 has no place
// for: a title typed in the tag editor and saved keeps it, and a new run shows it.
TEST_F(UnkeptEdits, AnId3v24MoodStaysThroughATitleTypedInTheEditor)
{
    ASSERT_NO_FATAL_FAILURE(writeSettings(false));
    ASSERT_NO_FATAL_FAILURE(m_files.make(m_folders.root() + QStringLiteral("/Music"), 1));
    const QString path = m_files.filePath(1);
    ASSERT_TRUE(DisplayFiles::setTags({path, QStringLiteral("TMOO"), QStringLiteral("Chill")}, 4));
    ASSERT_EQ(DisplayFiles::id3Version(path), 4);
    ASSERT_NO_FATAL_FAILURE(selectTheOneFile(m_files.folder()));

    // A click on the editor's Title row opens its edit.
    const QJsonObject editor = ask(QStringLiteral("widget TagEditor"));
    ASSERT_TRUE(editor.value(QStringLiteral("visible")).toBool()) << "the tag editor is not shown";
    const QJsonObject rect = editor.value(QStringLiteral("rect")).toObject();
    EditorRows rows;
    rows.layout(rect.value(QStringLiteral("w")).toInt(), rect.value(QStringLiteral("h")).toInt());
    ASSERT_NO_FATAL_FAILURE(
        clickAt(QPoint(rect.value(QStringLiteral("x")).toInt(), rect.value(QStringLiteral("y")).toInt()) +
                rows.row(EditorRows::RowTitle).rect.center()));
    ASSERT_TRUE(waitUntil([&] {
        return ask(QStringLiteral("widget FieldEdit")).value(QStringLiteral("visible")).toBool();
    })) << "the Title's edit did not open";
    ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("type"),
                     QStringLiteral("Typed Title")}));
    ASSERT_TRUE(waitUntil([&] {
        return ask(QStringLiteral("widget FieldEdit")).value(QStringLiteral("text")).toString() ==
               QLatin1String("Typed Title");
    }));
    key(QStringLiteral("Return"));
    key(QStringLiteral("ctrl+s"));
    ASSERT_TRUE(waitUntil([&] {
        return DisplayFiles::tag(path, QStringLiteral("TIT2")) == QLatin1String("Typed Title");
    })) << "the title was not saved; the file's title is "
        << qPrintable(DisplayFiles::tag(path, QStringLiteral("TIT2")));
    EXPECT_EQ(DisplayFiles::tag(path, QStringLiteral("TMOO")), QStringLiteral("Chill"))
        << "the save dropped the file's mood";
    EXPECT_EQ(DisplayFiles::tag(path, QStringLiteral("TPE1")), QStringLiteral("Artist"));
    EXPECT_EQ(DisplayFiles::id3Version(path), 4);
    ASSERT_NO_FATAL_FAILURE(closeProgram());

    ASSERT_NO_FATAL_FAILURE(selectTheOneFile(m_files.folder()));
    ASSERT_NO_FATAL_FAILURE(openMorePage());
    const int mood = moreRow(QStringLiteral("Mood"));
    ASSERT_GE(mood, 0) << "the More page does not list Mood";
    EXPECT_TRUE(waitUntil([&] { return moreValue(mood) == QLatin1String("Chill"); }))
        << "the More page shows the mood as \"" << qPrintable(moreValue(mood)) << "\"";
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

// Find & Replace over Mood, on an MP3 whose APE tag (as foobar2000 writes beside the ID3v2.3 tag)
// holds the Mood: the ID3v2.3 tag the save writes has no place for it, so nothing changes, and
// the window says which file did not keep which value and why, instead of nothing at all.
TEST_F(UnkeptEdits, FindAndReplaceOfMoodOnAnMp3SaysWhyTheValueWasNotKept)
{
    ASSERT_NO_FATAL_FAILURE(writeSettings(false, [](const Settings::RootPtr &root) {
        *root->GetById<QString>(30001) = QStringLiteral("what:Calm\r\nwith:Happy\r\natrb:mood\r\n");
    }));
    ASSERT_NO_FATAL_FAILURE(m_files.make(m_folders.root() + QStringLiteral("/Music"), 1));
    const QString path = m_files.filePath(1);
    ASSERT_TRUE(runMutagen(QStringLiteral("import sys, mutagen.apev2 as a\n"
                                          "t = a.APEv2()\nt['Mood'] = 'Calm'\nt.save(sys.argv[1])\n"),
                           path));
    ASSERT_NO_FATAL_FAILURE(selectTheOneFile(m_files.folder()));

    key(QStringLiteral("ctrl+f"));
    ASSERT_TRUE(waitUntil([&] {
        for (const QJsonValue &window :
             ask(QStringLiteral("windows")).value(QStringLiteral("windows")).toArray())
            if (window.toObject().value(QStringLiteral("title")).toString() ==
                    QLatin1String("Find and Replace") &&
                window.toObject().value(QStringLiteral("active")).toBool())
                return true;
        return false;
    })) << "the Find and Replace dialog did not open";
    ASSERT_NO_FATAL_FAILURE(clickButton(QStringLiteral("Replace All")));

    EXPECT_TRUE(waitUntil([&] { return statusLine().contains(QStringLiteral("cannot keep Mood")); }))
        << "the window did not say why the value was not kept; its status bar shows: "
        << qPrintable(statusLine());
    EXPECT_TRUE(statusLine().contains(QStringLiteral("Track 01.mp3"))) << qPrintable(statusLine());
    EXPECT_TRUE(statusLine().contains(QStringLiteral("ID3v2.3"))) << qPrintable(statusLine());
    EXPECT_EQ(apeValue(path, QStringLiteral("Mood")), QStringLiteral("Calm"));
    EXPECT_EQ(DisplayFiles::tag(path, QStringLiteral("TIT2")), QStringLiteral("Song 01"));
}

// A macro of the user's that sets Mood, run from the Edit menu on an MP3: the same words.
TEST_F(UnkeptEdits, AMacroSettingMoodOnAnMp3SaysWhyTheValueWasNotKept)
{
    ASSERT_NO_FATAL_FAILURE(writeSettingsWithMacro(QStringLiteral("Set a Happy Mood"), 39, QStringLiteral("Happy")));
    ASSERT_NO_FATAL_FAILURE(m_files.make(m_folders.root() + QStringLiteral("/Music"), 1));
    const QString path = m_files.filePath(1);
    ASSERT_NO_FATAL_FAILURE(selectTheOneFile(m_files.folder()));
    ASSERT_NO_FATAL_FAILURE(runMacro(QStringLiteral("Set a Happy Mood")));

    EXPECT_TRUE(waitUntil([&] { return statusLine().contains(QStringLiteral("cannot keep Mood")); }))
        << "the window did not say why the value was not kept; its status bar shows: "
        << qPrintable(statusLine());
    EXPECT_TRUE(statusLine().contains(QStringLiteral("Track 01.mp3"))) << qPrintable(statusLine());
    key(QStringLiteral("ctrl+s"));
    QTest::qWait(1000); // a save, had one been queued, has run
    EXPECT_TRUE(DisplayFiles::tag(path, QStringLiteral("TMOO")).isEmpty());
    EXPECT_EQ(DisplayFiles::tag(path, QStringLiteral("TIT2")), QStringLiteral("Song 01"));
}

// One macro run over a selection of an M4A, a FLAC and a tracker module that sets an Original
// Release Time none of them has a place for, each for its own reason: the status line says the
// first and how many more, and its tip, as the pointer rests on it, says each file's reason. Nothing
// is written.
TEST_F(UnkeptEdits, ASelectionRefusedForThreeReasonsShowsEachFilesReason)
{
    ASSERT_NO_FATAL_FAILURE(writeSettingsWithMacro(QStringLiteral("Set an Original Release Time"), 36,
                                                   QStringLiteral("1999-04-05")));
    const QString folder = m_folders.root() + QStringLiteral("/Music");
    ASSERT_TRUE(QDir().mkpath(folder));
    QMap<QString, QByteArray> before;
    for (const char *name : {"a.m4a", "b.flac", "c.mod"}) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(name);
        ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("tone.") + QFileInfo(path).suffix()), path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        before.insert(path, bytesOf(path));
    }
    ASSERT_NO_FATAL_FAILURE(start({folder}));
    ASSERT_TRUE(waitUntil([&] { return listRows() == 3; })) << "the folder was not listed";
    clickCell(0, 0);
    clickCell(2, 0, "shift");
    ASSERT_TRUE(waitForSelection({0, 1, 2}));
    ASSERT_NO_FATAL_FAILURE(runMacro(QStringLiteral("Set an Original Release Time")));

    EXPECT_TRUE(waitUntil([&] { return statusLine().contains(QStringLiteral("and 2 more values not kept")); }))
        << "the window did not say that three values were not kept; its status bar shows: "
        << qPrintable(statusLine());
    // The pointer rests on the status line: its tip lists every file with its reason.
    const QJsonObject message = ask(QStringLiteral("widget pane0"));
    ASSERT_TRUE(message.value(QStringLiteral("visible")).toBool()) << "the status line is not shown";
    const QJsonObject rect = message.value(QStringLiteral("rect")).toObject();
    ASSERT_NO_FATAL_FAILURE(moveTo(QPoint(rect.value(QStringLiteral("x")).toInt() + 30, middle(rect).y())));
    const QStringList reasons = {
        QStringLiteral("'a.m4a' cannot keep Original Release Time: its MP4 tag has no item for it"),
        QStringLiteral("'b.flac' cannot keep Original Release Time: its Xiph comment has no field for it"),
        QStringLiteral("'c.mod' cannot keep Original Release Time: a tracker module keeps only a title and a comment"),
    };
    EXPECT_TRUE(waitUntil([&] {
        const QString shown = balloonTexts();
        return std::all_of(reasons.begin(), reasons.end(), [&](const QString &r) { return shown.contains(r); });
    })) << "the tip does not give each file's reason: "
        << qPrintable(balloonTexts());
    // Update saves what the files keep (the names' suggestions among it), never the refused date.
    key(QStringLiteral("ctrl+s"));
    QTest::qWait(1000); // a save, had one been queued, has run
    for (auto it = before.begin(); it != before.end(); ++it)
        EXPECT_FALSE(bytesOf(it.key()).contains("1999-04-05")) << qPrintable(it.key());
    EXPECT_TRUE(bytesOf(folder + QStringLiteral("/c.mod")) == before.value(folder + QStringLiteral("/c.mod")))
        << "the module was written";
}

// The pointer rests on Save All (its prompt shows in the status bar), the user clicks it and goes
// on to type a Mood the MP3 cannot keep: the refusal shows, not the button's prompt.
TEST_F(UnkeptEdits, AToolBarButtonsPromptNeverHidesWhatTheWindowSaysAfterItsClick)
{
    ASSERT_NO_FATAL_FAILURE(writeSettings(false));
    ASSERT_NO_FATAL_FAILURE(m_files.make(m_folders.root() + QStringLiteral("/Music"), 1));
    ASSERT_NO_FATAL_FAILURE(selectTheOneFile(m_files.folder()));
    const QJsonObject saveAll = ask(QStringLiteral("toolbutton 32998"));
    ASSERT_TRUE(saveAll.value(QStringLiteral("found")).toBool()) << "no Save All button on the tool bar";
    ASSERT_NO_FATAL_FAILURE(moveTo(middle(saveAll.value(QStringLiteral("rect")).toObject())));
    const QString prompt = QStringLiteral("Save every modified file of the list");
    ASSERT_TRUE(waitUntil([&] { return statusLine().contains(prompt); }))
        << "the button's prompt did not show: " << qPrintable(statusLine());
    apartFromLastClick();
    ASSERT_TRUE(xdo({QStringLiteral("click"), QStringLiteral("1")}));
    // Once the pointer has left the button, its prompt goes.
    const QJsonObject pane = ask(QStringLiteral("widget InfoPane"));
    ASSERT_NO_FATAL_FAILURE(moveTo(middle(pane.value(QStringLiteral("rect")).toObject())));
    EXPECT_TRUE(waitUntil([&] { return !statusLine().contains(prompt); }))
        << "the button's prompt stayed: " << qPrintable(statusLine());

    ASSERT_NO_FATAL_FAILURE(typeMood(QStringLiteral("Happy")));
    EXPECT_TRUE(waitUntil([&] { return statusLine().contains(QStringLiteral("cannot keep Mood")); }))
        << "what the window said is hidden; its status bar shows: " << qPrintable(statusLine());
    EXPECT_FALSE(statusLine().contains(prompt)) << qPrintable(statusLine());
}
