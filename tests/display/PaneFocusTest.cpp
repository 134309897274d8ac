// The keyboard reaches every pane: the first Tab of a new window goes to the file list, Tab goes
// from there through the folder tree, the tag editor and the info pane and back to the list,
// Shift+Tab the other way; the focused pane shows it; a value is edited with the keyboard alone,
// in the tag editor and in a list cell. The keys are sent through the X server and the focus and
// the values read from the program.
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
    void startOnFiles(int count = 1)
    {
        const QString folder = m_folders.root() + QStringLiteral("/Music");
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

TEST_F(PaneFocus, TheFirstTabOfANewWindowGoesToTheList)
{
    ASSERT_NO_FATAL_FAILURE(startOnFiles());
    const QString before = focus();
    key(QStringLiteral("Tab"));
    EXPECT_TRUE(waitUntil([&] { return focus() == QLatin1String("FileList"); }))
        << "the focus went from " << qPrintable(before) << " to " << qPrintable(focus());
    ASSERT_NO_FATAL_FAILURE(closeProgram());
}

// From the first Tab on, no mouse: Down selects the second file, Tab reaches the tag editor, and
// Return, F2 or a typed letter opens its current row (Title), whose new value Return sets.
TEST_F(PaneFocus, TheKeyboardAloneEditsAValueInTheTagEditor)
{
    ASSERT_NO_FATAL_FAILURE(startOnFiles(2));
    const int title = column(QStringLiteral("Title"));
    ASSERT_GT(title, 0);
    key(QStringLiteral("Tab"));
    ASSERT_TRUE(waitUntil([&] { return focus() == QLatin1String("FileList"); })) << qPrintable(focus());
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
