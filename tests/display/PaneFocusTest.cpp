// The keyboard reaches every pane: the first Tab of a new window goes to the file list, Tab goes
// from there through the folder tree, the tag editor and the info pane and back to the list,
// Shift+Tab the other way; the focused pane shows it; a value is edited with the keyboard alone,
// in the tag editor and in a list cell. The keys are sent through the X server and the focus and
// the values read from the program.
#include "DisplayFiles.h"
#include "DisplayRun.h"

#include <functional>

namespace {

class PaneFocus : public DisplayRun {
protected:
    QString focus() { return ask(QStringLiteral("list")).value(QStringLiteral("focus")).toString(); }

    // Presses the keys once for each pane and notes where the focus went each time.
    QStringList walk(const QString &keys, int steps)
    {
        QStringList seen;
        QString now = focus();
        for (int step = 0; step < steps; ++step) {
            const QString before = now;
            if (!xdo({QStringLiteral("key"), keys}))
                break;
            if (!waitUntil([&] { return (now = focus()) != before; })) {
                seen << QStringLiteral("(stays in %1)").arg(before);
                break;
            }
            seen << now;
        }
        return seen;
    }

    // A folder of `count` copies of one file: "tone.mp3", then "tone 2.mp3" and on.
    void startOnFiles(int count = 1, const QString &name = QStringLiteral("Music"))
    {
        const QString folder = m_folders.root() + QLatin1Char('/') + name;
        ASSERT_TRUE(QDir().mkpath(folder));
        for (int n = 1; n <= count; ++n)
            ASSERT_TRUE(QFile::copy(
                fixturePath(QStringLiteral("tone.mp3")),
                folder + (n == 1 ? QStringLiteral("/tone.mp3") : QStringLiteral("/tone %1.mp3").arg(n))));
        ASSERT_NO_FATAL_FAILURE(start({folder}));
        ASSERT_TRUE(waitUntil([&] { return listRows() == count; }));
    }
    QString cellText(int row, int column)
    {
        return ask(QStringLiteral("cell %1 %2").arg(row).arg(column))
            .value(QStringLiteral("text"))
            .toString();
    }
    bool editOpen() { return widgetVisible(QStringLiteral("FieldEdit")); }
    QString editText()
    {
        return ask(QStringLiteral("widget FieldEdit")).value(QStringLiteral("text")).toString();
    }
    bool windowActive(const QString &title)
    {
        for (const QJsonValue window :
             ask(QStringLiteral("windows")).value(QStringLiteral("windows")).toArray())
            if (window.toObject().value(QStringLiteral("title")).toString() == title &&
                window.toObject().value(QStringLiteral("active")).toBool())
                return true;
        return false;
    }
    QByteArray grab(const QString &name)
    {
        return ask(QStringLiteral("grab ") + name).value(QStringLiteral("png")).toString().toLatin1();
    }
};

} // namespace

TEST_F(PaneFocus, TabAndShiftTabGoThroughEveryPane)
{
    const QString folder = m_folders.root() + QStringLiteral("/Music");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("tone.mp3")), folder + QStringLiteral("/tone.mp3")));
    ASSERT_NO_FATAL_FAILURE(start({folder}));
    ASSERT_TRUE(waitUntil([&] { return listRows() == 1; }));
    ASSERT_NO_FATAL_FAILURE(clickCell(0, 1));
    ASSERT_TRUE(waitUntil([&] { return focus() == QLatin1String("FileList"); })) << qPrintable(focus());

    const QStringList forward{QStringLiteral("FolderTree"), QStringLiteral("TagEditor"),
                              QStringLiteral("InfoPane"), QStringLiteral("FileList")};
    EXPECT_EQ(walk(QStringLiteral("Tab"), 4).join(QLatin1Char(' ')).toStdString(),
              forward.join(QLatin1Char(' ')).toStdString());
    ASSERT_TRUE(waitUntil([&] { return focus() == QLatin1String("FileList"); })) << qPrintable(focus());
    const QStringList backward{QStringLiteral("InfoPane"), QStringLiteral("TagEditor"),
                               QStringLiteral("FolderTree"), QStringLiteral("FileList")};
    EXPECT_EQ(walk(QStringLiteral("shift+Tab"), 4).join(QLatin1Char(' ')).toStdString(),
              backward.join(QLatin1Char(' ')).toStdString());
    ASSERT_NO_FATAL_FAILURE(closeProgram());
}

// A new window's keys go to the file list at once: Down selects the first file, not the second,
// also after a Tab away and back; End and Home reach the last and the first file; the first Tab
// goes on from the list to the folder tree.
TEST_F(PaneFocus, ANewWindowsKeysGoToTheListAtOnce)
{
    const struct Case {
        const char *name;
        const char *before;      // keys pressed before Down ("" for none)
        QStringList beforeFocus; // where the focus goes with each of them
    } cases[] = {
        {"at once", "", {}},
        {"after a Tab away and back",
         "Tab shift+Tab",
         {QStringLiteral("FolderTree"), QStringLiteral("FileList")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(startOnFiles(3, QString::fromLatin1(c.name)));
        EXPECT_TRUE(waitUntil([&] { return focus() == QLatin1String("FileList"); }))
            << "a new window's focus is in " << qPrintable(focus());
        const QStringList keys = QString::fromLatin1(c.before).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QStringList seen;
        for (const QString &k : keys)
            seen << walk(k, 1);
        EXPECT_EQ(seen, c.beforeFocus);
        key(QStringLiteral("Down"));
        EXPECT_TRUE(waitForSelection({0})) << "Down did not select the first file";
        key(QStringLiteral("End"));
        EXPECT_TRUE(waitForSelection({2})) << "End did not select the last file";
        key(QStringLiteral("Home"));
        EXPECT_TRUE(waitForSelection({0})) << "Home did not select the first file";
        ASSERT_NO_FATAL_FAILURE(closeProgram());
    }
}

// No mouse: Down selects the first file and again the second, Tab reaches the tag editor, and
// Return, F2 or a typed letter opens its current row (Title), whose new value Return sets.
TEST_F(PaneFocus, TheKeyboardAloneEditsAValueInTheTagEditor)
{
    ASSERT_NO_FATAL_FAILURE(startOnFiles(2));
    const int title = column(QStringLiteral("Title"));
    ASSERT_GT(title, 0);
    ASSERT_TRUE(waitUntil([&] { return focus() == QLatin1String("FileList"); })) << qPrintable(focus());
    key(QStringLiteral("Down"));
    ASSERT_TRUE(waitForSelection({0}));
    key(QStringLiteral("Down"));
    ASSERT_TRUE(waitForSelection({1}));
    const QByteArray unfocused = grab(QStringLiteral("TagEditor"));
    key(QStringLiteral("Tab"), 2);
    ASSERT_TRUE(waitUntil([&] { return focus() == QLatin1String("TagEditor"); })) << qPrintable(focus());
    EXPECT_TRUE(waitUntil([&] { return grab(QStringLiteral("TagEditor")) != unfocused; }))
        << "the focused tag editor looks as it did without the focus";

    const struct Case {
        const char *name;
        const char *opening; // the key that opens the row
        const char *typed;   // typed into the open edit, after the opening key
        const char *value;   // what the title becomes
    } cases[] = {
        {"Return", "Return", "Typed After Return", "Typed After Return"},
        {"F2", "F2", "Typed After F2", "Typed After F2"},
        {"a typed letter", "X", "yz", "Xyz"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        key(QLatin1String(c.opening));
        ASSERT_TRUE(waitUntil([&] { return editOpen(); })) << "no edit opened";
        if (QLatin1String(c.opening).size() == 1)
            EXPECT_EQ(editText(), QLatin1String(c.opening)); // the letter starts a new value
        else
            ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("ctrl+a")}));
        ASSERT_TRUE(xdo({QStringLiteral("type"), QLatin1String(c.typed)}));
        key(QStringLiteral("Return"));
        EXPECT_TRUE(waitUntil([&] { return cellText(1, title) == QLatin1String(c.value); }))
            << "the title reads " << qPrintable(cellText(1, title));
        EXPECT_TRUE(waitUntil([&] { return !editOpen() && focus() == QLatin1String("TagEditor"); }))
            << qPrintable(focus());
    }
    ASSERT_NO_FATAL_FAILURE(closeProgram());
}

// The info pane shows the focus too. F2 on a list row edits the cell last clicked, as holding the
// button on it does: a title, and a file name, which renames the file in its folder.
TEST_F(PaneFocus, TheInfoPaneShowsTheFocusAndF2EditsTheListsCell)
{
    ASSERT_NO_FATAL_FAILURE(startOnFiles());
    const int title = column(QStringLiteral("Title"));
    const int name = column(QStringLiteral("Filename"));
    ASSERT_GT(title, 0);
    ASSERT_GT(name, 0);
    ASSERT_NO_FATAL_FAILURE(clickCell(0, title));
    ASSERT_TRUE(waitUntil([&] { return focus() == QLatin1String("FileList"); })) << qPrintable(focus());
    const QByteArray unfocused = grab(QStringLiteral("InfoPane"));
    key(QStringLiteral("shift+Tab"));
    ASSERT_TRUE(waitUntil([&] { return focus() == QLatin1String("InfoPane"); })) << qPrintable(focus());
    EXPECT_TRUE(waitUntil([&] { return grab(QStringLiteral("InfoPane")) != unfocused; }))
        << "the focused info pane looks as it did without the focus";
    key(QStringLiteral("Tab"));
    ASSERT_TRUE(waitUntil([&] { return focus() == QLatin1String("FileList"); })) << qPrintable(focus());

    const QString folder = m_folders.root() + QStringLiteral("/Music");
    const struct Case {
        const char *name;
        int column;
        const char *typed;
        std::function<bool()> taken;
    } cases[] = {
        {"title", title, "From F2", [&] { return cellText(0, title) == QLatin1String("From F2"); }},
        {"file name", name, "Renamed By F2",
         [&] { return QFile::exists(folder + QStringLiteral("/Renamed By F2.mp3")); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.column != title) {
            ASSERT_NO_FATAL_FAILURE(clickCell(0, c.column));
        }
        key(QStringLiteral("F2"));
        ASSERT_TRUE(waitUntil([&] { return widgetVisible(QStringLiteral("CellEditor")); }))
            << "F2 opened no editor";
        ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("type"),
                         QLatin1String(c.typed)}));
        key(QStringLiteral("Return"));
        EXPECT_TRUE(waitUntil(c.taken))
            << "the cell reads " << qPrintable(cellText(0, c.column)) << "; the folder holds "
            << qPrintable(QDir(folder).entryList(QDir::Files).join(QLatin1String(", ")));
    }
    ASSERT_NO_FATAL_FAILURE(closeProgram());
}

// A command run from the tag editor leaves the keyboard there: after Ctrl+S (with the row's edit
// open, or set first) or a dialog closed, F2 opens the editor's row again and what is typed
// becomes the title, never a new name for the file.
TEST_F(PaneFocus, ACommandRunFromTheTagEditorLeavesTheKeyboardThere)
{
    ASSERT_NO_FATAL_FAILURE(startOnFiles());
    const QString folder = m_folders.root() + QStringLiteral("/Music");
    const QString path = folder + QStringLiteral("/tone.mp3");
    const int title = column(QStringLiteral("Title"));
    ASSERT_GT(title, 0);
    ASSERT_NO_FATAL_FAILURE(clickCell(0, 0));
    ASSERT_TRUE(waitForSelection({0}));
    ASSERT_TRUE(waitUntil([&] { return focus() == QLatin1String("FileList"); })) << qPrintable(focus());
    key(QStringLiteral("Tab"), 2);
    ASSERT_TRUE(waitUntil([&] { return focus() == QLatin1String("TagEditor"); })) << qPrintable(focus());

    const struct Case {
        const char *name;
        const char *typed;
        const char *command; // the keys that run the command once the title is typed
        bool saves;
        const char *dialog; // the title of the window the command opens, closed with Escape
    } cases[] = {
        {"Ctrl+S with the edit open", "Saved While Open", "ctrl+s", true, nullptr},
        {"Ctrl+S after Return", "Saved After Return", "Return ctrl+s", true, nullptr},
        {"Options opened and closed", "Set Before Options", "Return alt+o", false, "Options"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        key(QStringLiteral("F2"));
        ASSERT_TRUE(waitUntil([&] { return editOpen(); })) << "F2 opened no edit";
        ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("type"),
                         QLatin1String(c.typed)}));
        ASSERT_TRUE(
            xdo(QStringList{QStringLiteral("key")} + QString::fromLatin1(c.command).split(QLatin1Char(' '))));
        if (c.dialog) {
            ASSERT_TRUE(waitUntil([&] { return windowActive(QLatin1String(c.dialog)); })) << "no dialog";
            key(QStringLiteral("Escape"));
            ASSERT_TRUE(waitUntil([&] { return !windowActive(QLatin1String(c.dialog)); }));
        }
        if (c.saves) {
            EXPECT_TRUE(waitUntil([&] {
                return DisplayFiles::tag(path, QStringLiteral("TIT2")) == QLatin1String(c.typed);
            })) << "the title was not saved: "
                << qPrintable(DisplayFiles::tag(path, QStringLiteral("TIT2")));
        }
        EXPECT_TRUE(waitUntil([&] { return cellText(0, title) == QLatin1String(c.typed); }))
            << "the title reads " << qPrintable(cellText(0, title));
        EXPECT_TRUE(waitUntil([&] { return focus() == QLatin1String("TagEditor"); }))
            << "the command left the focus in " << qPrintable(focus());

        // The next F2 and the text typed after it go to the editor's row.
        const QString again = QLatin1String(c.typed) + QStringLiteral(" Again");
        key(QStringLiteral("F2"));
        ASSERT_TRUE(waitUntil([&] { return editOpen() || widgetVisible(QStringLiteral("CellEditor")); }));
        ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("type"), again}));
        key(QStringLiteral("Return"));
        EXPECT_TRUE(waitUntil([&] { return cellText(0, title) == again; }))
            << "the title reads " << qPrintable(cellText(0, title));
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("tone.mp3")})
            << "the typed title renamed the file";
        if (!QFile::exists(path))
            break; // the file has another name now: the next cases would only repeat the failure
    }
    ASSERT_NO_FATAL_FAILURE(closeProgram());
}

// A name typed into the list's Filename cell that takes the file out of its folder ("..", "/") or
// past the longest name a file may have says so under the cell while it is typed, as the Rename
// row's preview does; a plain name says nothing. Return then moves the file where the note said.
TEST_F(PaneFocus, AFileNameTypedInTheListSaysWhereTheFileGoes)
{
    ASSERT_NO_FATAL_FAILURE(startOnFiles());
    const QString root = m_folders.root();
    const int name = column(QStringLiteral("Filename"));
    ASSERT_GT(name, 0);
    const QString longName(300, QLatin1Char('n'));
    const struct Case {
        const char *name;
        QString typed;
        QString note; // what the note under the cell says, in part; empty: no note
        QString path; // where the file is afterwards
    } cases[] = {
        {"up a folder", QStringLiteral("../Up One"), QStringLiteral("Up One      [%1]").arg(root),
         root + QStringLiteral("/Up One.mp3")},
        {"into a sub-folder", QStringLiteral("Down/Inside"),
         QStringLiteral("Inside      [%1/Down]").arg(root), root + QStringLiteral("/Down/Inside.mp3")},
        {"a name too long", longName, QStringLiteral("(cut to 255 bytes"),
         root + QStringLiteral("/Down/") + longName.left(251) + QStringLiteral(".mp3")},
        {"a plain name", QStringLiteral("Plain Name"), QString(),
         root + QStringLiteral("/Down/Plain Name.mp3")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(clickCell(0, name));
        apartFromLastClick();
        key(QStringLiteral("F2"));
        ASSERT_TRUE(waitUntil([&] { return widgetVisible(QStringLiteral("CellEditor")); }))
            << "F2 opened no editor";
        ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("type"), c.typed}));
        if (c.note.isEmpty()) {
            QTest::qWait(500);
            EXPECT_FALSE(widgetVisible(QStringLiteral("CellEditNote"))) << "a plain name got a note";
        } else {
            EXPECT_TRUE(waitUntil([&] {
                return ask(QStringLiteral("widget CellEditNote"))
                           .value(QStringLiteral("text"))
                           .toString()
                           .contains(c.note) &&
                       widgetVisible(QStringLiteral("CellEditNote"));
            })) << "the note reads \""
                << qPrintable(
                       ask(QStringLiteral("widget CellEditNote")).value(QStringLiteral("text")).toString())
                << "\"";
        }
        key(QStringLiteral("Return"));
        EXPECT_TRUE(waitUntil([&] { return QFile::exists(c.path); }))
            << qPrintable(c.path) << " is not there";
        EXPECT_FALSE(widgetVisible(QStringLiteral("CellEditNote")));
    }
    ASSERT_NO_FATAL_FAILURE(closeProgram());
}
