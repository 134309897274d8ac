// The scripts that start the program give it folders of their own: the program writes its
// desktop entry under XDG_DATA_HOME and its caches under XDG_CACHE_HOME, whatever PLINTOR_HOME says.
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

TEST(ScriptsFolders, EveryScriptThatStartsTheProgramSetsTheUsersFolders)
{
    const QDir scripts(QStringLiteral(PLINTOR_SOURCE_DIR "/scripts"));
    int checked = 0;
    for (const QString &name : scripts.entryList(QDir::Files)) {
        QFile file(scripts.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // A script with a settings base or a runtime folder of its own runs the program.
        if (!text.contains(QLatin1String("PLINTOR_HOME=")) && !text.contains(QLatin1String("XDG_RUNTIME_DIR=")))
            continue;
        ++checked;
        for (const char *variable : {"XDG_DATA_HOME=", "XDG_CONFIG_HOME=", "XDG_CACHE_HOME="})
            EXPECT_TRUE(text.contains(QLatin1String(variable))) << qPrintable(name) << " does not set " << variable;
    }
    EXPECT_GT(checked, 5);
}

TEST(ScriptsFolders, TheTestsThemselvesRunWithFoldersOfTheirOwn)
{
    // The suite's own temporary folder, beside its settings.
    const QString own = qEnvironmentVariable("PLINTOR_HOME");
    ASSERT_FALSE(own.isEmpty());
    for (const char *variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        EXPECT_TRUE(qEnvironmentVariable(variable).startsWith(own + QLatin1Char('/'))) << variable;
}
