// The Expression Editor as a person opens it on a real display from the places that offer it: the
// tag editor, the converter, Export Table, the Advanced Playlists Generator, Options and a macro's
// form, and the preset editor opened from the Presets & Macros panel. Wherever it opens from, its
// preview lists the files selected in the list.
#include "DisplayFiles.h"
#include "DisplayRun.h"

#include <functional>

namespace {

class ExpressionEditorWaysIn : public DisplayRun {
protected:
    void SetUp() override
    {
        DisplayRun::SetUp();
        ASSERT_NO_FATAL_FAILURE(m_files.make(m_folders.root() + QStringLiteral("/Music"), 2));
        ASSERT_NO_FATAL_FAILURE(start({m_files.folder()}));
        ASSERT_TRUE(waitUntil([&] { return listRows() == 2; })) << "the folder was not listed";
        ASSERT_NO_FATAL_FAILURE(selectAllRows(2));
    }

    QJsonObject activeWindow()
    {
        for (const QJsonValue window : ask(QStringLiteral("windows")).value(QStringLiteral("windows")).toArray())
            if (window.toObject().value(QStringLiteral("active")).toBool())
                return window.toObject();
        return {};
    }
    bool activeTitle(const QString &title) { return activeWindow().value(QStringLiteral("title")).toString() == title; }
    bool activeTitleStarts(const QString &title)
    {
        return activeWindow().value(QStringLiteral("title")).toString().startsWith(title);
    }
    // A click on the middle of a widget of the program (`left`: near its left edge, where a check
    // box's box is), once it shows.
    void clickWidget(const QString &name, bool left = false)
    {
        QJsonObject widget;
        ASSERT_TRUE(waitUntil([&] {
            widget = ask(QStringLiteral("widget ") + name);
            return widget.value(QStringLiteral("visible")).toBool();
        })) << "no widget "
            << qPrintable(name);
        const QJsonObject rect = widget.value(QStringLiteral("rect")).toObject();
        apartFromLastClick();
        ASSERT_TRUE(xdo(at({rect.value(QStringLiteral("x")).toInt() + (left ? 8 : rect.value(QStringLiteral("w")).toInt() / 2),
                            rect.value(QStringLiteral("y")).toInt() + rect.value(QStringLiteral("h")).toInt() / 2}) +
                        QStringList{QStringLiteral("click"), QStringLiteral("1")}));
    }
    // The rows of the open Expression Editor's preview, once it is in front; -1 when it never came.
    int previewRows()
    {
        if (!waitUntil([&] { return activeTitleStarts(QStringLiteral("Expression Editor")); }))
            return -1;
        int rows = 0;
        // The preview fills at the editor's first refresh, right as it opens.
        waitUntil([&] {
            rows = ask(QStringLiteral("tableview PreviewList")).value(QStringLiteral("rows")).toInt();
            return rows > 0;
        }, 5000);
        return rows;
    }
    // Escape until the main window is in front again.
    void closeToMainWindow()
    {
        // A macro's form comes again for the second file after the first is skipped.
        for (int attempt = 0; attempt < 6; ++attempt) {
            if (activeWindow().value(QStringLiteral("main")).toBool())
                return;
            const QString before = activeWindow().value(QStringLiteral("title")).toString();
            key(QStringLiteral("Escape"));
            waitUntil([&] { return activeWindow().value(QStringLiteral("title")).toString() != before; }, 5000);
        }
        ASSERT_TRUE(waitUntil([&] { return activeWindow().value(QStringLiteral("main")).toBool(); }))
            << "the dialogs did not close";
    }
    bool trigger(uint id) { return ask(QStringLiteral("trigger %1").arg(id)).value(QStringLiteral("found")).toBool(); }

    static QRect rectOf(const QJsonObject &r)
    {
        return {r.value(QStringLiteral("x")).toInt(), r.value(QStringLiteral("y")).toInt(),
                r.value(QStringLiteral("w")).toInt(), r.value(QStringLiteral("h")).toInt()};
    }
    // Edit > Run Macro > "Prompt form to edit selected files", with the mouse.
    void runFormMacro()
    {
        const QJsonObject edit =
            ask(QStringLiteral("menubar")).value(QStringLiteral("menus")).toObject().value(QStringLiteral("Edit")).toObject();
        ASSERT_FALSE(edit.isEmpty()) << "no Edit menu";
        apartFromLastClick();
        ASSERT_TRUE(xdo(at(rectOf(edit).center()) + QStringList{QStringLiteral("click"), QStringLiteral("1")}));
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

    DisplayFiles m_files;
};

TEST_F(ExpressionEditorWaysIn, EachWayInPreviewsTheSelectedFiles)
{
    struct Way {
        const char *name;
        std::function<void()> open; // ends with the Expression Editor asked for
    };
    const Way ways[] = {
        {"tag editor (Rename / Move To)", [&] { key(QStringLiteral("ctrl+shift+r")); }},
        {"converter",
         [&] {
             key(QStringLiteral("ctrl+t"));
             ASSERT_TRUE(waitUntil([&] { return activeTitle(QStringLiteral("Audio Format Converter / Compressor")); }));
             ASSERT_NO_FATAL_FAILURE(clickButton(QStringLiteral("Editor")));
         }},
        {"Export Table",
         [&] {
             ASSERT_TRUE(trigger(32882));
             ASSERT_TRUE(waitUntil([&] { return activeTitle(QStringLiteral("Export List")); }));
             ASSERT_NO_FATAL_FAILURE(clickButton(QStringLiteral("Insert Expression..")));
         }},
        {"Advanced Playlists Generator",
         [&] {
             ASSERT_TRUE(trigger(32962));
             ASSERT_TRUE(waitUntil([&] { return activeTitle(QStringLiteral("Advanced Playlists Generator")); }));
             ASSERT_NO_FATAL_FAILURE(clickWidget(QStringLiteral("renameOn"), true));
             ASSERT_TRUE(waitUntil([&] {
                 return ask(QStringLiteral("widget renameEditor")).value(QStringLiteral("visible")).toBool();
             }));
             ASSERT_NO_FATAL_FAILURE(clickWidget(QStringLiteral("renameEditor")));
         }},
        {"Options (Filenames)",
         [&] {
             key(QStringLiteral("alt+o"));
             ASSERT_TRUE(waitUntil([&] { return activeTitle(QStringLiteral("Options")); }));
             ASSERT_NO_FATAL_FAILURE(clickWidget(QStringLiteral("c1008")));
             const auto pageRow = [&] {
                 return ask(QStringLiteral("widget c1008")).value(QStringLiteral("current")).toInt();
             };
             // One key at a time, each once the page list has taken the one before.
             for (const auto &[name, row] : {std::pair{QStringLiteral("Home"), 0}, {QStringLiteral("Down"), 1}}) {
                 bool taken = false;
                 for (int attempt = 0; attempt < 3 && !taken; ++attempt) {
                     key(name);
                     taken = QTest::qWaitFor([&] { return pageRow() == row; }, 3000);
                 }
                 ASSERT_TRUE(taken) << "the page list stayed at row " << pageRow();
             }
             ASSERT_NO_FATAL_FAILURE(clickWidget(QStringLiteral("c1207")));
         }},
        // The form's file name field (an expression) has its own Edit button.
        {"macro form",
         [&] {
             ASSERT_NO_FATAL_FAILURE(runFormMacro());
             ASSERT_TRUE(waitUntil([&] { return activeTitle(QStringLiteral("Macro Form: Sample Form")); }));
             ASSERT_NO_FATAL_FAILURE(clickButton(QStringLiteral("Edit")));
         }},
        // The Presets & Macros panel's Edit on a rename preset opens the preset editor, whose own
        // button opens the Expression Editor. Last: the panel stays on the screen.
        {"preset editor",
         [&] {
             ASSERT_TRUE(trigger(33010));
             // The panel is a window of its own, which the window manager may still be placing:
             // the item's place is asked again before each right-click that brought no menu.
             QJsonObject edit;
             for (int attempt = 0; attempt < 3 && edit.isEmpty(); ++attempt) {
                 QJsonObject item;
                 ASSERT_TRUE(waitUntil([&] {
                     item = ask(QStringLiteral("treeitem Rename to: Song Artist - Song Title"));
                     return item.value(QStringLiteral("found")).toBool();
                 })) << "the panel does not show the preset";
                 apartFromLastClick();
                 ASSERT_TRUE(xdo(at(rectOf(item.value(QStringLiteral("rect")).toObject()).center()) +
                                 QStringList{QStringLiteral("click"), QStringLiteral("3")}));
                 waitUntil(
                     [&] {
                         for (const QJsonValue &entry :
                              ask(QStringLiteral("popup")).value(QStringLiteral("items")).toArray())
                             if (entry.toObject().value(QStringLiteral("text")).toString() == QLatin1String("Edit"))
                                 edit = entry.toObject();
                         return !edit.isEmpty();
                     },
                     3000);
                 if (edit.isEmpty() && !ask(QStringLiteral("popup")).isEmpty())
                     key(QStringLiteral("Escape")); // another menu, where the click landed
             }
             ASSERT_FALSE(edit.isEmpty()) << "no menu with Edit came for the preset";
             apartFromLastClick();
             ASSERT_TRUE(xdo(at(rectOf(edit.value(QStringLiteral("rect")).toObject()).center()) +
                             QStringList{QStringLiteral("click"), QStringLiteral("1")}));
             // The window manager may still be placing the new dialog at the first click: once it
             // is in front, a click that opened nothing is made again.
             ASSERT_TRUE(waitUntil([&] { return activeTitle(QStringLiteral("Preset Editor")); }));
             for (int attempt = 0; attempt < 3 && !activeTitleStarts(QStringLiteral("Expression Editor")); ++attempt) {
                 ASSERT_NO_FATAL_FAILURE(clickButton(QStringLiteral("Expression Editor")));
                 waitUntil([&] { return activeTitleStarts(QStringLiteral("Expression Editor")); }, 3000);
             }
         }},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_NO_FATAL_FAILURE(way.open());
        EXPECT_EQ(previewRows(), 2) << "the preview does not list the two selected files; the windows: "
                                    << QJsonDocument(ask(QStringLiteral("windows"))).toJson(QJsonDocument::Compact).constData();
        if (&way == &ways[std::size(ways) - 1])
            break;
        ASSERT_NO_FATAL_FAILURE(closeToMainWindow());
        ASSERT_TRUE(waitForSelection({0, 1}));
    }
}

} // namespace
