// The folder tree under a user's mouse on a real display: the folder menu of another folder than
// the one listed, and a folder closed and opened again after a shell changed what it holds or
// removed the folder listed.
#include "DisplayFiles.h"
#include "DisplayRun.h"

#include "settings/SettingsFile.h"
#include "settings/VarMap.h"

#include <QDateTime>

namespace {

class FolderTreeMouse : public DisplayRun {
protected:
    // home/Music/A with two files (listed at start), home/Music/B with three. The user has run
    // the program before and keeps Auto-Update off: a changed file waits to be saved.
    void prepare()
    {
        Settings::CVarMap root;
        *root.GetBoolById(1004) = false;
        *root.GetById<uint64_t>(70001) = uint64_t(QDateTime::currentSecsSinceEpoch());
        ASSERT_TRUE(Settings::SaveFile(root, m_folders.settingsFolder() + QStringLiteral("Settings.dat")));
        ASSERT_NO_FATAL_FAILURE(m_b.make(music(QStringLiteral("B")), 3));
        ASSERT_NO_FATAL_FAILURE(m_a.make(music(QStringLiteral("A")), 2));
        ASSERT_NO_FATAL_FAILURE(start({m_a.folder()}));
        ASSERT_TRUE(waitUntil([&] { return listRows() == 2; })) << "the folder was not listed";
        // The marks follow the list once the tree has walked down to the listed folder.
        ASSERT_TRUE(waitUntil([&] { return current() == m_a.folder(); }))
            << "the tree shows " << qPrintable(current());
    }
    QString music(const QString &name = QString()) const
    {
        return m_folders.musicFolder() + (name.isEmpty() ? QString() : QLatin1Char('/') + name);
    }

    QString current() { return treeItem(music()).value(QStringLiteral("current")).toString(); }
    QPoint middle(const QString &path)
    {
        const QJsonObject rect = treeItem(path).value(QStringLiteral("rect")).toObject();
        return {rect.value(QStringLiteral("x")).toInt() + 12,
                rect.value(QStringLiteral("y")).toInt() + rect.value(QStringLiteral("h")).toInt() / 2};
    }
    // Right-clicks the folder and waits for its menu.
    void openMenu(const QString &path)
    {
        ASSERT_NO_FATAL_FAILURE(moveTo(middle(path)));
        apartFromLastClick();
        ASSERT_TRUE(xdo({QStringLiteral("click"), QStringLiteral("3")}));
        ASSERT_TRUE(waitUntil([&] { return popupOpen(); }))
            << "no folder menu; the program shows "
            << QJsonDocument(ask(QStringLiteral("windows"))).toJson().constData();
    }
    QString modalWindow() { return ask(QStringLiteral("list")).value(QStringLiteral("modal")).toString(); }

    DisplayFiles m_a;
    DisplayFiles m_b;
};

TEST_F(FolderTreeMouse, TheMenuOfAnotherFolderActsOnItAndChangesNeitherTheCurrentFolderNorTheList)
{
    ASSERT_NO_FATAL_FAILURE(prepare());
    const int title = column(QStringLiteral("Title"));
    ASSERT_GT(title, 0);

    // Opened and closed with Escape, on a plain list and then with an edit not saved yet: no
    // question, no other folder listed.
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited ? "with an unsaved edit" : "plain");
        if (edited) {
            ASSERT_NO_FATAL_FAILURE(editCell(0, title, QStringLiteral("Not Saved")));
        }
        ASSERT_NO_FATAL_FAILURE(openMenu(m_b.folder()));
        key(QStringLiteral("Escape"));
        ASSERT_TRUE(waitUntil([&] { return !popupOpen(); })) << "the menu stayed open";
        EXPECT_EQ(current().toStdString(), m_a.folder().toStdString())
            << "the right click moved the current folder";
        EXPECT_EQ(modalWindow().toStdString(), "") << "a question came up";
        EXPECT_EQ(listRows(), 2);
        EXPECT_EQ(ask(QStringLiteral("cell 0 %1").arg(title))
                      .value(QStringLiteral("text"))
                      .toString()
                      .toStdString(),
                  edited ? "Not Saved" : "Song 01");
    }
    EXPECT_EQ(DisplayFiles::tag(m_a.filePath(1), QStringLiteral("TIT2")).toStdString(), "Song 01")
        << "nothing saved";

    // Check Folder from B's menu adds B's files; A stays the current folder.
    ASSERT_NO_FATAL_FAILURE(openMenu(m_b.folder()));
    QJsonObject check;
    for (const QJsonValue &entry : ask(QStringLiteral("popup")).value(QStringLiteral("items")).toArray())
        if (entry.toObject().value(QStringLiteral("text")).toString() == QLatin1String("Check Folder"))
            check = entry.toObject().value(QStringLiteral("rect")).toObject();
    ASSERT_FALSE(check.isEmpty());
    ASSERT_NO_FATAL_FAILURE(
        moveTo({check.value(QStringLiteral("x")).toInt() + 20,
                check.value(QStringLiteral("y")).toInt() + check.value(QStringLiteral("h")).toInt() / 2}));
    apartFromLastClick();
    ASSERT_TRUE(xdo({QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(waitUntil([&] { return listRows() == 5; })) << "the list holds " << listRows() << " rows";
    EXPECT_TRUE(treeItem(m_b.folder()).value(QStringLiteral("checked")).toBool());
    EXPECT_EQ(current().toStdString(), m_a.folder().toStdString());
}

TEST_F(FolderTreeMouse, AFolderOpenedAgainShowsTheSubFoldersAShellMadeOrRemovedMeanwhile)
{
    ASSERT_TRUE(QDir().mkpath(music(QStringLiteral("Gone"))));
    ASSERT_NO_FATAL_FAILURE(prepare());
    ASSERT_TRUE(treeItem(music()).value(QStringLiteral("expanded")).toBool());
    ASSERT_EQ(treeChildren(music()), QStringList({"A", "B", "Gone"}));

    ASSERT_NO_FATAL_FAILURE(toggleTreeItem(music()));
    // As a shell does, while the folder is closed in the tree.
    ASSERT_TRUE(QDir().mkpath(music(QStringLiteral("New"))));
    ASSERT_TRUE(QDir(music(QStringLiteral("Gone"))).removeRecursively());
    ASSERT_NO_FATAL_FAILURE(toggleTreeItem(music()));
    EXPECT_TRUE(waitUntil([&] {
        return treeChildren(music()) == QStringList({"A", "B", "New"});
    })) << "the tree shows "
        << qPrintable(treeChildren(music()).join(QLatin1Char('|')));
    // The folder listed keeps its place, its mark and the list.
    EXPECT_EQ(current().toStdString(), m_a.folder().toStdString());
    EXPECT_TRUE(treeItem(m_a.folder()).value(QStringLiteral("checked")).toBool());
    EXPECT_EQ(listRows(), 2);
}

TEST_F(FolderTreeMouse, AfterAShellRemovedTheListedFolderAClickOnAnyFolderListsIt)
{
    ASSERT_NO_FATAL_FAILURE(prepare());
    ASSERT_EQ(treeChildren(music()), QStringList({"A", "B"}));

    ASSERT_NO_FATAL_FAILURE(toggleTreeItem(music()));
    ASSERT_TRUE(QDir(m_a.folder()).removeRecursively()); // as a shell does
    ASSERT_NO_FATAL_FAILURE(toggleTreeItem(music()));
    ASSERT_TRUE(waitUntil([&] { return treeChildren(music()) == QStringList({"B"}); }))
        << "the tree shows " << qPrintable(treeChildren(music()).join(QLatin1Char('|')));

    // No folder is highlighted that the list does not hold.
    for (const QJsonValue &path : treeItem(music()).value(QStringLiteral("selected")).toArray())
        EXPECT_TRUE(treeItem(path.toString()).value(QStringLiteral("checked")).toBool())
            << qPrintable(path.toString()) << " is highlighted but not listed";
    // The neighbour that took the removed folder's place lists its files when its name is
    // clicked (past its box and its icon).
    ASSERT_NO_FATAL_FAILURE(moveTo(middle(m_b.folder()) + QPoint(36, 0)));
    apartFromLastClick();
    ASSERT_TRUE(xdo({QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(waitUntil([&] { return listRows() == 3; })) << "the list holds " << listRows() << " rows";
    EXPECT_EQ(current().toStdString(), m_b.folder().toStdString());
    EXPECT_TRUE(treeItem(m_b.folder()).value(QStringLiteral("checked")).toBool());
}

} // namespace
