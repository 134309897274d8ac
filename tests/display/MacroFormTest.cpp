// A macro's Form step as a person answers it on a real display: the built-in "Prompt form to edit
// selected files" run from the Edit menu on two files, its form answered with OK (Accept), Cancel
// (Skip), the window's close button or Escape, run after run. The form shows every time, the
// program goes on, and only what was accepted reaches the files (read back with mutagen): a field
// left as the form filled it, each file's own comment, is no change.
#include "DisplayFiles.h"
#include "DisplayRun.h"

#include <QMap>

namespace {

enum class Dismiss { Ok, Cancel, CloseButton, Escape };

class MacroForms : public DisplayRun {
protected:
    void SetUp() override
    {
        DisplayRun::SetUp();
        ASSERT_NO_FATAL_FAILURE(m_files.make(m_folders.root() + QStringLiteral("/Music"), 2));
        // Each file's own comment, which the form shows in its Comment field.
        ASSERT_TRUE(DisplayFiles::setTags({m_files.filePath(1), QStringLiteral("COMM"), QStringLiteral("First comment"),
                                           m_files.filePath(2), QStringLiteral("COMM"),
                                           QStringLiteral("Second comment")}));
        ASSERT_NO_FATAL_FAILURE(start({m_files.folder()}));
        ASSERT_TRUE(waitUntil([&] { return listRows() == 2; })) << "the folder was not listed";
    }

    static QRect rectOf(const QJsonObject &r)
    {
        return {r.value(QStringLiteral("x")).toInt(), r.value(QStringLiteral("y")).toInt(),
                r.value(QStringLiteral("w")).toInt(), r.value(QStringLiteral("h")).toInt()};
    }
    void click(const QPoint &point)
    {
        apartFromLastClick();
        ASSERT_TRUE(xdo(at(point) + QStringList{QStringLiteral("click"), QStringLiteral("1")}));
    }
    bool running() { return m_program.state() == QProcess::Running; }

    // Edit > Run Macro > the macro, with the mouse: each sub-menu opens as the pointer rests on
    // its item.
    void runMacro()
    {
        const QJsonObject edit =
            ask(QStringLiteral("menubar")).value(QStringLiteral("menus")).toObject().value(QStringLiteral("Edit")).toObject();
        ASSERT_FALSE(edit.isEmpty()) << "no Edit menu";
        ASSERT_NO_FATAL_FAILURE(click(rectOf(edit).center()));
        const QStringList path{QStringLiteral("Run Macro"), QStringLiteral("Prompt form to edit selected files")};
        for (const QString &text : path) {
            QJsonObject item;
            ASSERT_TRUE(waitUntil([&] {
                for (const QJsonValue &entry : ask(QStringLiteral("popup")).value(QStringLiteral("items")).toArray())
                    if (entry.toObject().value(QStringLiteral("text")).toString() == text)
                        item = entry.toObject();
                return !item.isEmpty();
            })) << "no menu item " << qPrintable(text);
            const QRect rect = rectOf(item.value(QStringLiteral("rect")).toObject());
            ASSERT_NO_FATAL_FAILURE(moveTo(QPoint(rect.left() + 20, rect.center().y())));
            if (text == path.last()) {
                apartFromLastClick();
                ASSERT_TRUE(xdo({QStringLiteral("click"), QStringLiteral("1")}));
            }
        }
    }

    // The form window as the program shows it; empty while hidden.
    QJsonObject formWindow()
    {
        for (const QJsonValue &window : ask(QStringLiteral("windows")).value(QStringLiteral("windows")).toArray())
            if (window.toObject().value(QStringLiteral("title")).toString() == QLatin1String("Macro Form: Sample Form"))
                return window.toObject();
        return {};
    }
    // Waits for the form of a file other than `not` (or any file), shown and active; its file's name.
    QString waitForForm(const QString &notFor = QString())
    {
        QString file;
        const bool shown = waitUntil([&] {
            if (!running())
                return true;
            const QJsonObject window = formWindow();
            file = ask(QStringLiteral("widget FormFile")).value(QStringLiteral("text")).toString();
            return !window.isEmpty() && file != notFor;
        });
        if (!shown || !running())
            return QString();
        // The form takes no answer in its first moments (a click meant for something else).
        QTest::qWait(400);
        return file;
    }
    // Types the text into the form's Title box, with the mouse and keys (this makes the form
    // the active window too).
    void typeTitle(const QString &text)
    {
        const QJsonObject input = ask(QStringLiteral("widget FormInput2"));
        ASSERT_TRUE(input.value(QStringLiteral("visible")).toBool()) << "the form has no Title box";
        ASSERT_NO_FATAL_FAILURE(click(rectOf(input.value(QStringLiteral("rect")).toObject()).center()));
        ASSERT_TRUE(waitUntil([&] { return formWindow().value(QStringLiteral("active")).toBool(); }))
            << "the form did not become active";
        key(QStringLiteral("ctrl+a"));
        ASSERT_TRUE(xdo({QStringLiteral("type"), text}));
        ASSERT_TRUE(waitUntil([&] {
            return ask(QStringLiteral("widget FormInput2")).value(QStringLiteral("text")).toString() == text;
        }));
    }
    void dismiss(Dismiss how)
    {
        switch (how) {
        case Dismiss::Ok:
        case Dismiss::Cancel: {
            const QJsonObject answers = ask(QStringLiteral("menubar FormAnswers")).value(QStringLiteral("menus")).toObject();
            const QJsonObject item = answers.value(how == Dismiss::Ok ? QStringLiteral("Accept") : QStringLiteral("Skip")).toObject();
            ASSERT_FALSE(item.isEmpty()) << "the form has no answers in its menu bar";
            ASSERT_NO_FATAL_FAILURE(click(rectOf(item).center()));
            break;
        }
        case Dismiss::CloseButton: {
            // openbox's close button, the last of the title bar, right of the window's contents.
            const QJsonObject window = formWindow();
            const QRect client = rectOf(window.value(QStringLiteral("rect")).toObject());
            const QStringList extents =
                m_display
                    .run(QStringLiteral("xprop"), {QStringLiteral("-id"), window.value(QStringLiteral("id")).toString(),
                                                   QStringLiteral("_NET_FRAME_EXTENTS")})
                    .section(QLatin1Char('='), 1)
                    .split(QLatin1Char(','));
            ASSERT_EQ(extents.size(), 4) << "the window manager gave the form no frame";
            const int right = extents[1].trimmed().toInt(), top = extents[2].trimmed().toInt();
            ASSERT_NO_FATAL_FAILURE(click({client.right() + right - top / 2, client.top() - top / 2}));
            break;
        }
        case Dismiss::Escape:
            key(QStringLiteral("Escape"));
            break;
        }
    }
    QString listedTitle(int row) { return ask(QStringLiteral("cell %1 %2").arg(row).arg(m_title)).value(QStringLiteral("text")).toString(); }

    DisplayFiles m_files;
    int m_title = -1;
};

// Three runs with each way of answering, every run on both files: the form shows for each file
// of each run; OK writes what was typed, the other three leave the files as they were.
TEST_F(MacroForms, AFormShowsEveryTimeAndEachWayOfDismissingItIsTaken)
{
    struct Case {
        const char *name;
        Dismiss how;
    };
    const Case cases[] = {
        {"OK", Dismiss::Ok},
        {"Cancel", Dismiss::Cancel},
        {"close button", Dismiss::CloseButton},
        {"Escape", Dismiss::Escape},
    };
    m_title = column(QStringLiteral("Title"));
    ASSERT_GE(m_title, 0);
    clickCell(0, 0);
    clickCell(1, 0, "shift");
    ASSERT_TRUE(waitForSelection({0, 1}));

    QMap<QString, QString> accepted{{QStringLiteral("Track 01"), QStringLiteral("Song 01")},
                                    {QStringLiteral("Track 02"), QStringLiteral("Song 02")}};
    for (const Case &c : cases) {
        for (int run = 1; run <= 3; ++run) {
            SCOPED_TRACE(std::string(c.name) + ", run " + std::to_string(run));
            ASSERT_NO_FATAL_FAILURE(runMacro());
            QString previous;
            for (int form = 0; form < 2; ++form) {
                const QString file = waitForForm(previous);
                ASSERT_TRUE(running()) << "the program ended (exit status " << m_program.exitCode() << ")";
                ASSERT_FALSE(file.isEmpty()) << "form " << form + 1 << " of the run did not show";
                ASSERT_TRUE(accepted.contains(file)) << qPrintable(file);
                const QString typed = QStringLiteral("%1 %2 %3").arg(QLatin1String(c.name)).arg(run).arg(file);
                ASSERT_NO_FATAL_FAILURE(typeTitle(typed));
                ASSERT_NO_FATAL_FAILURE(dismiss(c.how));
                if (c.how == Dismiss::Ok)
                    accepted[file] = typed;
                previous = file;
            }
            ASSERT_TRUE(waitUntil([&] { return !running() || formWindow().isEmpty(); })) << "the form stayed";
            ASSERT_TRUE(running()) << "the program ended after the last form";
            EXPECT_TRUE(waitUntil([&] {
                return listedTitle(0) == accepted.value(QStringLiteral("Track 01")) &&
                       listedTitle(1) == accepted.value(QStringLiteral("Track 02"));
            })) << "the list shows " << qPrintable(listedTitle(0)) << " | " << qPrintable(listedTitle(1));
        }
    }
    // Update writes the accepted titles.
    key(QStringLiteral("ctrl+s"));
    EXPECT_TRUE(waitUntil([&] {
        return DisplayFiles::tag(m_files.filePath(1), QStringLiteral("TIT2")) == accepted.value(QStringLiteral("Track 01")) &&
               DisplayFiles::tag(m_files.filePath(2), QStringLiteral("TIT2")) == accepted.value(QStringLiteral("Track 02"));
    })) << "on disk: " << qPrintable(DisplayFiles::tag(m_files.filePath(1), QStringLiteral("TIT2"))) << " | "
        << qPrintable(DisplayFiles::tag(m_files.filePath(2), QStringLiteral("TIT2")));
    // The Comment field was left as the form filled it: each file keeps its own comment.
    EXPECT_EQ(DisplayFiles::tag(m_files.filePath(1), QStringLiteral("COMM")), QStringLiteral("First comment"));
    EXPECT_EQ(DisplayFiles::tag(m_files.filePath(2), QStringLiteral("COMM")), QStringLiteral("Second comment"));
    ASSERT_NO_FATAL_FAILURE(closeProgram());
}

} // namespace
