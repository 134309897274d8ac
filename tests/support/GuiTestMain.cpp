#include "TestHome.h"

#include "platform/browser/PageEngine.h"

#include <QApplication>

#include <gtest/gtest.h>

// Widget suites need a QApplication; like every suite, each runs with its own settings and
// desktop folders, so no test reads or writes the user's files.
int main(int argc, char **argv)
{
    std::optional<QTemporaryDir> home;
    useOwnFolders(home);
    // Test discovery runs the suite at build time, outside ctest's environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    PageEngine::setProgram(QStringLiteral(PLINTOR_PAGE_ENGINE));
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
