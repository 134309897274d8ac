#include "web/ui/DlgTagFromWebSettingsTab.h"

#include "platform/browser/JavascriptMachine.h"
#include "settings/VarMap.h"
#include "uikit/ControlName.h"
#include "web/BuiltInScripts.h"
#include "web/TagWebDb.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace TagFromWeb;

TEST(DlgTagFromWebSettingsTab, ExchangeComboText)
{
    struct Case {
        const char *name;
        bool save;
        const char *value;
        const char *text; // the combo's text afterwards
        int count;        // its items afterwards
        const char *stored;
    };
    const Case cases[] = {
        {"loading an item selects it", false, "/", "/", 3, "/"},
        {"loading a missing value adds it", false, "::", "::", 4, "::"},
        {"saving takes the text", true, "old", "; ", 3, "; "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QComboBox combo;
        combo.addItems({QStringLiteral("; "), QStringLiteral("/"), QStringLiteral("|")});
        QString value = QString::fromLatin1(c.value);
        ExchangeComboText(c.save, &combo, &value);
        EXPECT_EQ(combo.currentText(), QString::fromLatin1(c.text));
        EXPECT_EQ(combo.count(), c.count);
        EXPECT_EQ(value, QString::fromLatin1(c.stored));
    }
}

TEST(DlgTagFromWebSettingsTab, LoadsAndStoresItsSettings)
{
    Settings::RootPtr root = Settings::GetSettings();
    *root->GetBoolById(1008) = false;
    *root->GetBoolById(40003) = false;
    *root->GetBoolById(40004) = true;
    *root->GetStringById(40006) = QStringLiteral("UK");
    *root->GetStringById(40007) = QStringLiteral("/");
    *root->GetStringById(40008) = QStringLiteral("Some Service");

    CDlgTagFromWebSettingsTab page;
    const auto box = [&page](int id) { return page.findChild<QCheckBox *>(MiscMFC::ControlName(id)); };
    const auto combo = [&page](int id) { return page.findChild<QComboBox *>(MiscMFC::ControlName(id)); };
    EXPECT_FALSE(box(1046)->isChecked());
    EXPECT_FALSE(box(1251)->isChecked());
    EXPECT_TRUE(box(1252)->isChecked());
    EXPECT_EQ(combo(1262)->currentText(), QStringLiteral("UK"));
    EXPECT_EQ(combo(1263)->currentText(), QStringLiteral("/"));
    EXPECT_EQ(combo(1261)->currentText(), QStringLiteral("Some Service"));

    // The first drop-down lists the databases, once a worker has read them, and keeps the chosen name.
    page.fillDatabaseList();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return combo(1261)->findText(QStringLiteral("Reading the lookup scripts...")) < 0; }, 30000));
    EXPECT_GT(combo(1261)->count(), 1);
    EXPECT_EQ(combo(1261)->currentText(), QStringLiteral("Some Service"));

    box(1046)->setChecked(true);
    box(1252)->setChecked(false);
    combo(1263)->setCurrentIndex(2);
    combo(1261)->setCurrentIndex(0);
    const QString firstDb = combo(1261)->currentText();
    page.Apply(true);
    EXPECT_TRUE(*root->GetBoolById(1008));
    EXPECT_FALSE(*root->GetBoolById(40003));
    EXPECT_FALSE(*root->GetBoolById(40004));
    EXPECT_EQ(*root->GetStringById(40007), QStringLiteral("|"));
    EXPECT_EQ(*root->GetStringById(40008), firstDb);
    EXPECT_EQ(*root->GetStringById(40006), QStringLiteral("UK"));
}

// Every script file is run to ask for its databases, and a script may take its whole time-out to
// answer, or spin past it until its engine is ended: the list is read on a worker, the page goes
// on answering meanwhile, and a good database after them is listed.
TEST(DlgTagFromWebSettingsTab, ReadsTheDatabasesWhileThePageGoesOnAnswering)
{
    TagFromWeb::g_machineSetup.store([](CJavascriptMachine::Limits &limits, platform::http::HttpOptions &) {
        limits.scriptTimeoutMs = 1500;
    });
    const QString folder = TagWebDbSourceList::defaultFolder();
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char *name : {"/a-never-answers.js", "/b-never-answers.js"}) {
        QFile file(folder + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("function GetDBs() { for (;;) {} }\n");
    }
    // Four whose engines spin in steps the countdown charges as one unit: each is ended at its
    // bound, and the good database read after them is listed.
    for (const char *name : {"/c-spins.js", "/d-spins.js", "/e-spins.js", "/f-spins.js"}) {
        QFile file(folder + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("function GetDBs() { var s = '1'.repeat(16 << 20) + 'x', a = [];"
                   " for (var i = 0; i < 1024; i++) a.push(s); for (;;) Math.max.apply(null, a); }\n");
    }
    {
        QFile file(folder + QStringLiteral("/g-good.js"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("function GetDBs() { PlintorAnswer(2, 'Good Service'); }\n");
    }
    Settings::RootPtr root = Settings::GetSettings();
    *root->GetStringById(40008) = QStringLiteral("Some Service");

    CDlgTagFromWebSettingsTab page;
    page.show();
    auto *combo = page.findChild<QComboBox *>(MiscMFC::ControlName(1261));
    ASSERT_NE(combo, nullptr);
    combo->showPopup();
    // The list opened at once, saying it is being read; the chosen name stays.
    EXPECT_EQ(combo->currentText(), QStringLiteral("Some Service"));
    const int reading = combo->findText(QStringLiteral("Reading the lookup scripts..."));
    EXPECT_GE(reading, 0);
    int ticks = 0;
    int ticksWhileReading = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        if (combo->findText(QStringLiteral("Reading the lookup scripts...")) >= 0)
            ticksWhileReading = ticks;
    });
    timer.start(20);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return combo->findText(QStringLiteral("Reading the lookup scripts...")) < 0; }, 30000));
    // The page's events ran while both scripts used up their time.
    EXPECT_GE(ticksWhileReading, 2);
    EXPECT_GE(combo->findText(QStringLiteral("MusicBrainz")), 0);
    EXPECT_GE(combo->findText(QStringLiteral("Good Service")), 0);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Some Service"));
    combo->hidePopup();
    TagFromWeb::g_machineSetup.store(nullptr);
}
