// A listed file with unsaved edits changed or removed by another program while Plintor runs, on
// a real display: the window shows what the file holds beneath the edits, and an expression
// names the file by it; edits of a file that is gone are said to be lost, at Save All and when
// the window closes, never dropped without a word.
#include "DisplayFiles.h"
#include "DisplayRun.h"

#include "settings/SettingsFile.h"
#include "settings/VarMap.h"

#include <QDateTime>

namespace {

class ChangedBehindTheWindow : public DisplayRun {
protected:
    // The user has run the program before and keeps Auto-Update off: only a save writes.
    void prepare(int files, const QString &folder = QStringLiteral("Music"))
    {
        Settings::CVarMap root;
        *root.GetBoolById(1004) = false;
        *root.GetById<uint64_t>(70001) = uint64_t(QDateTime::currentSecsSinceEpoch());
        ASSERT_TRUE(Settings::SaveFile(root, m_folders.settingsFolder() + QStringLiteral("Settings.dat")));
        ASSERT_NO_FATAL_FAILURE(m_files.make(m_folders.root() + QLatin1Char('/') + folder, files));
        ASSERT_TRUE(
            DisplayFiles::setTag(m_files.filePath(1), QStringLiteral("TALB"), QStringLiteral("Old Album")));
        ASSERT_NO_FATAL_FAILURE(start({m_files.folder()}));
        ASSERT_TRUE(waitUntil([&] { return listRows() == files; })) << "the folder was not listed";
        m_title = column(QStringLiteral("Title"));
        m_album = column(QStringLiteral("Album"));
        ASSERT_GT(m_title, 0);
        ASSERT_GT(m_album, 0);
        clickCell(0, 0);
        ASSERT_TRUE(waitForSelection({0}));
    }
    QString cellText(int row, int column)
    {
        return ask(QStringLiteral("cell %1 %2").arg(row).arg(column))
            .value(QStringLiteral("text"))
            .toString();
    }
    QJsonArray windows() { return ask(QStringLiteral("windows")).value(QStringLiteral("windows")).toArray(); }
    bool windowActive(const QString &title)
    {
        for (const QJsonValue window : windows())
            if (window.toObject().value(QStringLiteral("title")).toString().contains(title) &&
                window.toObject().value(QStringLiteral("active")).toBool())
                return true;
        return false;
    }
    // What the shown windows other than the main one say (message boxes, balloons, tips).
    QString shownTexts()
    {
        QStringList texts;
        for (const QJsonValue window : windows())
            if (!window.toObject().value(QStringLiteral("main")).toBool())
                texts << window.toObject().value(QStringLiteral("text")).toString();
        return texts.join(QLatin1String(" | "));
    }
    QString windowTitles()
    {
        QStringList titles;
        for (const QJsonValue window : windows())
            titles << window.toObject().value(QStringLiteral("title")).toString() + QLatin1String(": ") +
                          window.toObject().value(QStringLiteral("text")).toString();
        return titles.join(QLatin1String(" | "));
    }
    // Removes the first file as `rm` does and waits until the window marks it: its state icon's
    // tip, shown as the mouse comes onto the icon, says the file is not found.
    void removeTheFirstFile()
    {
        ASSERT_TRUE(QFile::remove(m_files.filePath(1)));
        const QPoint icon = cellPoint(0, 0);
        const QPoint aside = cellPoint(0, m_title);
        ASSERT_TRUE(waitUntil([&] {
            moveTo(aside);
            moveTo(icon);
            return waitUntil([&] { return shownTexts().contains(QStringLiteral("File not found")); }, 1000);
        })) << "the window did not mark the removed file; shown: "
            << qPrintable(shownTexts());
        ASSERT_NO_FATAL_FAILURE(moveTo(aside));
    }

    DisplayFiles m_files;
    int m_title = -1;
    int m_album = -1;
};

} // namespace

TEST_F(ChangedBehindTheWindow, AnAlbumWrittenByAnotherProgramIsShownAndNamesTheFile)
{
    ASSERT_NO_FATAL_FAILURE(prepare(1));
    ASSERT_EQ(cellText(0, m_album), QStringLiteral("Old Album"));
    ASSERT_NO_FATAL_FAILURE(editCell(0, m_title, QStringLiteral("New Title")));
    ASSERT_TRUE(
        DisplayFiles::setTag(m_files.filePath(1), QStringLiteral("TALB"), QStringLiteral("Shell Album")));
    EXPECT_TRUE(waitUntil([&] { return cellText(0, m_album) == QLatin1String("Shell Album"); }))
        << "the list still shows \"" << qPrintable(cellText(0, m_album)) << "\"";
    EXPECT_EQ(cellText(0, m_title), QStringLiteral("New Title")) << "the unsaved title was lost";

    // A rename by "<album> - <title>" (of the one file: no preview) names the file by what it
    // holds and the edit.
    key(QStringLiteral("ctrl+shift+r"));
    ASSERT_TRUE(waitUntil([&] { return windowActive(QStringLiteral("Expression Editor")); }));
    key(QStringLiteral("ctrl+a"));
    key(QStringLiteral("BackSpace"));
    ASSERT_NO_FATAL_FAILURE(typeExpression({QStringLiteral("album> - "), QStringLiteral("title>")}));
    key(QStringLiteral("Return"));
    const QString renamed = m_files.folder() + QStringLiteral("/Shell Album - New Title.mp3");
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(renamed); }))
        << "the file was not named by the album it holds; the window shows: " << qPrintable(windowTitles())
        << "; the folder holds: "
        << qPrintable(QDir(m_files.folder()).entryList(QDir::Files).join(QLatin1String(", ")));

    // The save keeps both, and the window shows what it left in the file.
    key(QStringLiteral("ctrl+s"));
    const QString path = QFileInfo::exists(renamed) ? renamed : m_files.filePath(1);
    ASSERT_TRUE(waitUntil([&] {
        return DisplayFiles::tag(path, QStringLiteral("TIT2")) == QLatin1String("New Title");
    })) << "the title was not saved";
    EXPECT_EQ(DisplayFiles::tag(path, QStringLiteral("TALB")), QStringLiteral("Shell Album"));
    EXPECT_EQ(cellText(0, m_album), QStringLiteral("Shell Album"));
    EXPECT_EQ(cellText(0, m_title), QStringLiteral("New Title"));
}

TEST_F(ChangedBehindTheWindow, SaveAllSaysTheEditsOfARemovedFileWereNotSaved)
{
    ASSERT_NO_FATAL_FAILURE(prepare(2));
    ASSERT_NO_FATAL_FAILURE(editCell(0, m_title, QStringLiteral("Lost Title")));
    ASSERT_NO_FATAL_FAILURE(removeTheFirstFile());
    key(QStringLiteral("ctrl+shift+s"));
    EXPECT_TRUE(waitUntil([&] { return shownTexts().contains(QStringLiteral("Could not Save")); }))
        << "Save All said nothing of the lost edits; shown: " << qPrintable(shownTexts());
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("Track 01.mp3"))) << qPrintable(shownTexts());
    EXPECT_FALSE(QFileInfo::exists(m_files.filePath(1))) << "the save made the removed file again";
}

// The close's report of the lost edits ends with OK, or with a logout's SIGTERM while it shows:
// one SIGTERM ends the program within seconds, the lost file named on standard error.
TEST_F(ChangedBehindTheWindow, ClosingWithSaveSaysTheEditsOfARemovedFileWereNotSaved)
{
    const struct Case {
        const char *name;
        bool sigterm; // ends the report with a SIGTERM, not OK
    } cases[] = {{"OK", false}, {"SIGTERM while the report shows", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_errorChannel = QProcess::SeparateChannels;
        ASSERT_NO_FATAL_FAILURE(prepare(2, QString::fromLatin1(c.name)));
        ASSERT_NO_FATAL_FAILURE(editCell(0, m_title, QStringLiteral("Lost Title")));
        ASSERT_NO_FATAL_FAILURE(removeTheFirstFile());
        ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("alt+F4")}));
        // Asked whether to save the modified file: yes.
        ASSERT_NO_FATAL_FAILURE(clickButton(QStringLiteral("Yes")));
        ASSERT_TRUE(waitUntil([&] {
            return m_program.state() == QProcess::NotRunning ||
                   shownTexts().contains(QStringLiteral("The changes of these files were not saved"));
        })) << "no answer to the close";
        ASSERT_EQ(m_program.state(), QProcess::Running)
            << "the window closed without a word of the lost edits";
        EXPECT_TRUE(shownTexts().contains(m_files.filePath(1))) << qPrintable(shownTexts());
        if (c.sigterm) {
            m_program.terminate();
            ASSERT_TRUE(m_program.waitForFinished(5000))
                << "the program still ran 5 s after SIGTERM; shown: " << qPrintable(shownTexts());
            EXPECT_TRUE(
                QString::fromLocal8Bit(m_program.readAllStandardError()).contains(m_files.filePath(1)))
                << "the lost edits are not named on standard error";
        } else {
            ASSERT_NO_FATAL_FAILURE(clickButton(QStringLiteral("OK")));
            ASSERT_TRUE(m_program.waitForFinished(20000)) << "the program did not end";
        }
        EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(m_program.exitCode(), 0);
    }
}
