// Opening a folder of many sub-folders in the folder tree, which reads them on the UI thread:
// makes one folder with N sub-folders, shows the tree's model in a tree view (as the pane does),
// then prints how long these take: the first opening (the read and the view's layout), opening
// it again with nothing changed, and opening it again after a shell made and removed a few.
//
//   bench_folder_tree [sub-folders]      (default 20000)
#include "views/tree/FolderTreeModel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTreeView>

#include <cstdio>
#include <cstdlib>

namespace {

double msSince(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

QString name(int i)
{
    return QStringLiteral("Album %1").arg(i, 6, 10, QLatin1Char('0'));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 20000;

    QTemporaryDir dir;
    const QString big = dir.path() + QStringLiteral("/big");
    QDir().mkpath(big);
    for (int i = 0; i < count; ++i) {
        if (!QDir(big).mkdir(name(i))) {
            fprintf(stderr, "cannot make the folders\n");
            return 1;
        }
    }

    FolderTreeModel model;
    model.setRoots({dir.path()});
    QTreeView view;
    view.setModel(&model);
    view.setUniformRowHeights(true);
    view.resize(400, 800);
    view.show();
    // The view's opened and closed signals reach the model as the folder tree's own do.
    QObject::connect(&view, &QTreeView::expanded, &model, [&](const QModelIndex &index) {
        model.setExpanded(index, true);
        model.readOnOpening(index);
    });
    QObject::connect(&view, &QTreeView::collapsed, &model,
                     [&](const QModelIndex &index) { model.setExpanded(index, false); });
    view.expand(model.index(0, 0));
    QApplication::processEvents();
    const QModelIndex folder = model.index(0, 0, model.index(0, 0));

    const auto open = [&](const char *what) {
        QElapsedTimer clock;
        clock.start();
        view.expand(folder);
        view.doItemsLayout(); // the layout the next paint would do
        QApplication::processEvents();
        printf("%-48s %9.1f ms  (%d rows)\n", what, msSince(clock), model.rowCount(folder));
        view.collapse(folder);
        QApplication::processEvents();
    };
    printf("one folder of %d sub-folders\n", count);
    open("first opening");
    open("opened again, nothing changed");
    for (int i = 0; i < 10; ++i) {
        QDir(big).rmdir(name(i * (count / 10)));
        QDir(big).mkdir(name(i * (count / 10)) + QStringLiteral(" (2)"));
    }
    open("opened again, 10 made and 10 removed");
    return 0;
}
