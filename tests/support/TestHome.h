#pragma once

#include <QDir>
#include <QTemporaryDir>

#include <optional>

// Gives the test program its own settings and desktop folders, so no test reads or writes the
// user's files; `made` holds them for the run. A suite started again by one of its tests (a save
// it kills) shares that run's folders: what the killed save left there (its journal) is the next
// open's to find.
inline void useOwnFolders(std::optional<QTemporaryDir> &made)
{
    QString home = qEnvironmentVariable("PLINTOR_TEST_HOME");
    if (home.isEmpty()) {
        home = made.emplace().path();
        qputenv("PLINTOR_TEST_HOME", home.toUtf8());
    }
    qputenv("PLINTOR_HOME", home.toUtf8());
    // The desktop's folders too: the program writes its desktop entry under XDG_DATA_HOME.
    for (const char *variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(variable, (home + QLatin1Char('/') + QLatin1String(variable)).toUtf8());
    // GStreamer's plug-in registry is no user data, and making it anew in each fresh cache folder
    // would cost every player test seconds: the suites share one.
    if (qEnvironmentVariableIsEmpty("GST_REGISTRY_1_0"))
        qputenv("GST_REGISTRY_1_0",
                QDir::temp().filePath(QStringLiteral("plintor-tests-gstreamer.bin")).toUtf8());
}
