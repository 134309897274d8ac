#include "TestHome.h"

#include "platform/browser/PageEngine.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

// Every suite runs with its own settings and desktop folders, so no test reads or writes the
// user's files.
int main(int argc, char **argv)
{
    std::optional<QTemporaryDir> home;
    useOwnFolders(home);
    QCoreApplication app(argc, argv);
    PageEngine::setProgram(QStringLiteral(PLINTOR_PAGE_ENGINE));
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
