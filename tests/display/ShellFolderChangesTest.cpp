// The listed folder changed behind the program's back by a shell, as `mv`, `rm -rf` and `mkdir`
// change it: the list, the window's title, the info pane and the folder tree follow, the files
// can still be saved, and a folder made again is followed as before.
#include "DisplayFiles.h"
#include "DisplayRun.h"

#include "settings/SettingsFile.h"
#include "settings/VarMap.h"

#include <QDateTime>

#include <cstdio>

namespace {

class ShellFolderChanges : public DisplayRun {
protected:
    // home/Music/A with two files, listed at start, and home/Music/B with three. Auto-Update is
    // off: an edit waits for Update.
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
        ASSERT_TRUE(waitUntil([&] { return current() == m_a.folder(); }))
            << "the tree shows " << qPrintable(current());
    }
    QString music(const QString &name) const { return m_folders.musicFolder() + QLatin1Char('/') + name; }
    // As `mv` does it.
    static bool moveOnDisk(const QString &from, const QString &to)
    {
        return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    }

    QString cellText(int row, int column)
    {
        return ask(QStringLiteral("cell %1 %2").arg(row).arg(column))
            .value(QStringLiteral("text"))
            .toString();
    }
    QStringList columnTexts(int column)
    {
        QStringList texts;
        const int rows = listRows();
        for (int row = 0; row < rows; ++row)
            texts << cellText(row, column);
        return texts;
    }
    QString title()
    {
        for (const QJsonValue window :
             ask(QStringLiteral("windows")).value(QStringLiteral("windows")).toArray())
            if (window.toObject().value(QStringLiteral("main")).toBool())
                return window.toObject().value(QStringLiteral("title")).toString();
        return {};
    }
    QString infoPane()
    {
        QStringList lines;
        for (const QJsonValue &line :
             ask(QStringLiteral("painted InfoPane")).value(QStringLiteral("lines")).toArray())
            lines << line.toString();
        return lines.join(QLatin1Char('\n'));
    }
    QJsonObject item(const QString &path) { return ask(QStringLiteral("tree ") + path); }
    QString current() { return item(m_folders.musicFolder()).value(QStringLiteral("current")).toString(); }
    QString modalWindow() { return ask(QStringLiteral("list")).value(QStringLiteral("modal")).toString(); }
    // A click on the folder's name in the tree (past its box and its icon).
    void clickFolder(const QString &path)
    {
        const QJsonObject rect = item(path).value(QStringLiteral("rect")).toObject();
        ASSERT_NO_FATAL_FAILURE(
            moveTo({rect.value(QStringLiteral("x")).toInt() + 48,
                    rect.value(QStringLiteral("y")).toInt() + rect.value(QStringLiteral("h")).toInt() / 2}));
        apartFromLastClick();
        ASSERT_TRUE(xdo({QStringLiteral("click"), QStringLiteral("1")}));
    }
    DisplayFiles m_a;
    DisplayFiles m_b;
};

TEST_F(ShellFolderChanges, AListedFolderRenamedWithMvIsListedUnderItsNewNameAndItsFilesSave)
{
    ASSERT_NO_FATAL_FAILURE(prepare());
    const int location = column(QStringLiteral("Location"));
    const int titleColumn = column(QStringLiteral("Title"));
    ASSERT_GT(location, 0);
    ASSERT_GT(titleColumn, 0);
    ASSERT_NO_FATAL_FAILURE(clickCell(0, 0));
    ASSERT_TRUE(waitUntil([&] { return infoPane().contains(QStringLiteral("Location: ") + m_a.folder()); }))
        << "the info pane shows: " << qPrintable(infoPane());

    const QString renamed = music(QStringLiteral("A renamed"));
    ASSERT_TRUE(moveOnDisk(m_a.folder(), renamed));
    EXPECT_TRUE(waitUntil([&] {
        return columnTexts(location) == QStringList({renamed, renamed});
    })) << "the rows show "
        << qPrintable(columnTexts(location).join(QLatin1Char('|')));
    EXPECT_EQ(title().toStdString(), (QStringLiteral("Plintor - ") + renamed).toStdString());
    EXPECT_TRUE(waitUntil([&] {
        const QString info = infoPane();
        return info.contains(QStringLiteral("Location: ") + renamed) &&
               !info.contains(QStringLiteral("Location: ") + m_a.folder() + QLatin1Char('\n'));
    })) << "the info pane shows: "
        << qPrintable(infoPane());
    EXPECT_TRUE(waitUntil([&] { return item(renamed).value(QStringLiteral("checked")).toBool(); }))
        << "the tree has no checked item of the new name";
    EXPECT_FALSE(item(m_a.folder()).value(QStringLiteral("found")).toBool())
        << "the old name stays in the tree";

    // An edit of a renamed row is saved by Update into the file at its new place.
    ASSERT_NO_FATAL_FAILURE(editCell(0, titleColumn, QStringLiteral("Saved After Rename")));
    key(QStringLiteral("ctrl+s"));
    EXPECT_TRUE(waitUntil([&] {
        return DisplayFiles::tag(renamed + QStringLiteral("/Track 01.mp3"), QStringLiteral("TIT2")) ==
               QLatin1String("Saved After Rename");
    })) << "the edit was not written";
    EXPECT_EQ(modalWindow().toStdString(), "") << "Update reported a failure";

    // The renamed folder's item lists its files once another folder was listed.
    ASSERT_NO_FATAL_FAILURE(clickFolder(m_b.folder()));
    ASSERT_TRUE(waitUntil([&] { return listRows() == 3; })) << "B was not listed";
    ASSERT_NO_FATAL_FAILURE(clickFolder(renamed));
    EXPECT_TRUE(waitUntil([&] {
        return listRows() == 2 && columnTexts(location) == QStringList({renamed, renamed});
    })) << "the renamed folder's item lists "
        << listRows() << " rows";
    EXPECT_EQ(current().toStdString(), renamed.toStdString());
}

TEST_F(ShellFolderChanges, AListedFolderMovedAwayWithMvTakesItsRowsAlong)
{
    ASSERT_NO_FATAL_FAILURE(prepare());
    const QString elsewhere = m_folders.root() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(moveOnDisk(m_a.folder(), elsewhere + QStringLiteral("/A")));
    EXPECT_TRUE(waitUntil([&] { return listRows() == 0; })) << "the list holds " << listRows() << " rows";
    EXPECT_FALSE(title().contains(m_a.folder())) << qPrintable(title());
    EXPECT_TRUE(waitUntil([&] { return !item(m_a.folder()).value(QStringLiteral("found")).toBool(); }))
        << "the tree still shows the folder";
    // Another folder lists on a click.
    ASSERT_NO_FATAL_FAILURE(clickFolder(m_b.folder()));
    EXPECT_TRUE(waitUntil([&] { return listRows() == 3; })) << "the list holds " << listRows() << " rows";
}

TEST_F(ShellFolderChanges, AListedFolderRemovedAndMadeAgainIsFollowedLikeAnyOpenedFolder)
{
    ASSERT_NO_FATAL_FAILURE(prepare());
    // Twice: the folder made again must be followed each time.
    for (const int count : {3, 1}) {
        SCOPED_TRACE(count);
        ASSERT_TRUE(QDir(m_a.folder()).removeRecursively());
        DisplayFiles again;
        ASSERT_NO_FATAL_FAILURE(again.make(m_a.folder(), count));
        ASSERT_TRUE(waitUntil([&] { return listRows() == count; }))
            << "the list holds " << listRows() << " rows";
        // A file copied in is added, a file removed leaves.
        ASSERT_TRUE(QFile::copy(again.filePath(1), m_a.folder() + QStringLiteral("/Added.mp3")));
        EXPECT_TRUE(waitUntil([&] { return listRows() == count + 1; }))
            << "the list holds " << listRows() << " rows: the new file was not added";
        ASSERT_TRUE(QFile::remove(again.filePath(1)));
        EXPECT_TRUE(waitUntil([&] { return listRows() == count; }))
            << "the list holds " << listRows() << " rows: the removed file stayed";
    }
    // Its removal is seen.
    ASSERT_TRUE(QDir(m_a.folder()).removeRecursively());
    EXPECT_TRUE(waitUntil([&] { return listRows() == 0; })) << "the list holds " << listRows() << " rows";
    EXPECT_TRUE(waitUntil([&] { return !title().contains(m_a.folder()); })) << qPrintable(title());
}

// A folder listed with its sub-folders: a folder a shell makes inside it, and the folders inside
// that one, are listed as well, their files there at once and the files copied in later.
TEST_F(ShellFolderChanges, AFolderMadeInsideOneListedWithItsSubfoldersIsListedToo)
{
    Settings::CVarMap root;
    *root.GetBoolById(1018) = true; // browse with sub-folders
    *root.GetById<uint64_t>(70001) = uint64_t(QDateTime::currentSecsSinceEpoch());
    ASSERT_TRUE(Settings::SaveFile(root, m_folders.settingsFolder() + QStringLiteral("Settings.dat")));
    const QString library = music(QStringLiteral("Library"));
    ASSERT_NO_FATAL_FAILURE(m_a.make(library + QStringLiteral("/A"), 2));
    ASSERT_NO_FATAL_FAILURE(start({library}));
    ASSERT_TRUE(waitUntil([&] { return listRows() == 2; })) << "the library was not listed";

    struct Case {
        const char *what;
        const char *folder; // made inside the library, its parents with it (mkdir -p)
        int files;
    };
    const Case cases[] = {
        {"a folder made and filled at once", "New", 2},
        {"folders made two deep", "Deeper/Still", 1},
    };
    int rows = 2;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DisplayFiles made;
        ASSERT_NO_FATAL_FAILURE(made.make(library + QLatin1Char('/') + QLatin1String(c.folder), c.files));
        rows += c.files;
        EXPECT_TRUE(waitUntil([&] { return listRows() == rows; }))
            << "the list holds " << listRows() << " rows, not " << rows;
        // A file copied into the new folder later is listed too.
        ASSERT_TRUE(QFile::copy(made.filePath(1), made.folder() + QStringLiteral("/Copied Later.mp3")));
        ++rows;
        EXPECT_TRUE(waitUntil([&] { return listRows() == rows; }))
            << "the list holds " << listRows() << " rows, not " << rows << ": the later copy was not listed";
    }
}

} // namespace
