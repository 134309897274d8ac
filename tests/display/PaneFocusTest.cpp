// The keyboard reaches every pane: Tab goes from the file list through the folder tree, the tag
// editor and the info pane and back to the list, Shift+Tab the other way, with the keys sent
// through the X server and the focus read from the program.
#include "DisplayRun.h"

namespace {

class PaneFocus : public DisplayRun {
protected:
    QString focus() { return ask(QStringLiteral("list")).value(QStringLiteral("focus")).toString(); }

    // Presses the keys once for each pane and notes where the focus went each time.
    QStringList walk(const QString &keys, int steps)
    {
        QStringList seen;
        QString now = focus();
        for (int step = 0; step < steps; ++step) {
            const QString before = now;
            if (!xdo({QStringLiteral("key"), keys}))
                break;
            if (!waitUntil([&] { return (now = focus()) != before; })) {
                seen << QStringLiteral("(stays in %1)").arg(before);
                break;
            }
            seen << now;
        }
        return seen;
    }
};

} // namespace

TEST_F(PaneFocus, TabAndShiftTabGoThroughEveryPane)
{
    const QString folder = m_folders.root() + QStringLiteral("/Music");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("tone.mp3")), folder + QStringLiteral("/tone.mp3")));
    ASSERT_NO_FATAL_FAILURE(start({folder}));
    ASSERT_TRUE(waitUntil([&] { return listRows() == 1; }));
    ASSERT_NO_FATAL_FAILURE(clickCell(0, 1));
    ASSERT_TRUE(waitUntil([&] { return focus() == QLatin1String("FileList"); })) << qPrintable(focus());

    const QStringList forward{QStringLiteral("FolderTree"), QStringLiteral("TagEditor"),
                              QStringLiteral("InfoPane"), QStringLiteral("FileList")};
    EXPECT_EQ(walk(QStringLiteral("Tab"), 4).join(QLatin1Char(' ')).toStdString(),
              forward.join(QLatin1Char(' ')).toStdString());
    ASSERT_TRUE(waitUntil([&] { return focus() == QLatin1String("FileList"); })) << qPrintable(focus());
    const QStringList backward{QStringLiteral("InfoPane"), QStringLiteral("TagEditor"),
                               QStringLiteral("FolderTree"), QStringLiteral("FileList")};
    EXPECT_EQ(walk(QStringLiteral("shift+Tab"), 4).join(QLatin1Char(' ')).toStdString(),
              backward.join(QLatin1Char(' ')).toStdString());
    ASSERT_NO_FATAL_FAILURE(closeProgram());
}
