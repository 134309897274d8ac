#pragma once

#include "DisplayFiles.h"
#include "DisplayRun.h"
#include "settings/SettingsFile.h"
#include "settings/VarMap.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

// A lookup script of the user's own in the settings folder, whose database `name` is preferred
// and searched alone as Tag From Web opens: its Lookup downloads `recordUrl` (a test server's)
// and answers what came; a record of "spin" keeps the engine busy for good, as a script that never
// yields does. `getDbs` is the body of its GetDBs; by default it names the database. `lookup`, when
// given, is the body of its Lookup instead.
// The settings are those of a user who has run the program before (the start neither greets nor
// asks the site) and lets lookup scripts reach this computer, where the test server runs.
inline testing::AssertionResult writeLookupScript(const QString &settingsFolder, const QString &name,
                                                  const QString &recordUrl, QByteArray getDbs = {},
                                                  QByteArray lookup = {})
{
    const QString dbs = settingsFolder + QStringLiteral("DBs");
    QFile script(dbs + QStringLiteral("/lookup.js"));
    if (!QDir().mkpath(dbs) || !script.open(QIODevice::WriteOnly))
        return testing::AssertionFailure() << "cannot write " << qPrintable(script.fileName());
    if (getDbs.isEmpty())
        getDbs = "PlintorAnswer(2, '" + name.toUtf8() + "');";
    if (lookup.isEmpty())
        lookup = "\n  var text = Plintor.download('" + recordUrl.toUtf8() +
                 "');\n"
                 "  if (!text) { PlintorAnswer(-102, 'no answer'); return; }\n"
                 "  if (text == 'spin') for (;;) {}\n"
                 "  PlintorAnswer(2, text);\n";
    script.write("function GetDBs() { " + getDbs + " }\nfunction Lookup(db, artist, album, page) {" + lookup + "}\n");
    script.close();
    Settings::CVarMap root;
    *root.GetStringById(40008) = name;
    *root.GetBoolById(40004) = true;
    *root.GetBoolById(70013) = true;
    *root.GetById<uint64_t>(70001) = uint64_t(QDateTime::currentSecsSinceEpoch());
    if (!Settings::SaveFile(root, settingsFolder + QStringLiteral("Settings.dat")))
        return testing::AssertionFailure() << "cannot save the settings";
    return testing::AssertionSuccess();
}

// The program on two listed files, for Tag From Web.
class TagFromWebRun : public DisplayRun {
protected:
    // Starts on the two files and opens Tag From Web on both (Ctrl+W).
    void openTagFromWeb()
    {
        ASSERT_NO_FATAL_FAILURE(start({m_files.folder()}));
        ASSERT_TRUE(waitUntil([&] { return listRows() == 2; })) << "the folder was not listed";
        clickCell(0, 0);
        ASSERT_TRUE(waitForSelection({0}));
        key(QStringLiteral("ctrl+a"));
        ASSERT_TRUE(waitForSelection({0, 1}));
        key(QStringLiteral("ctrl+w"));
    }

    DisplayFiles m_files;
};
