#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Every suite runs with its own settings folder, so no test reads or writes the user's files.
int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("PLINTOR_HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
