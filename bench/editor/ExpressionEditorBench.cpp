// Opens the Expression Editor over many selected files and prints the time until its preview
// shows its first rows, and the time of one refresh after a keystroke (the 300 ms pause that
// gathers keys not counted), with how many preview rows each computed: only the rows in view
// should be. The files are media-file objects named like a music folder's, made in memory (the
// preview reads their names and paths, not their tags). The rows computed are counted by the
// "<selorder>" the expression ends with: each rendering asks the views once.
//
//   bench_expression_editor [selected files]      (default 100000)
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "media/MediaServices.h"
#include "views/expressioneditor/DlgDynStringEditor.h"
#include "views/expressioneditor/ExpressionEdit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTextCursor>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kRounds = 5;
const char kExpression[] = "<fn#cs:tt> - {<artist>|Unknown} [<ext#cs:up>]<selorder>";

// No list and no selection; counts the renderings of "<selorder>".
class CountingViews final : public MediaServices::Views {
public:
    int listCount() const override { return 0; }
    int listIndexOf(const CMediaFile *) const override { return -1; }
    bool listRowHolds(int, const CMediaFile *) const override { return false; }
    int selectionCount() const override { return 0; }
    int selectionOrderOf(const CMediaFile *) const override
    {
        ++asked;
        return 0;
    }
    void refreshListRow(CMediaFile *) override {}
    void refreshEditor(CMediaFile *) override {}
    void detach(CMediaFile *) override {}
    bool isEditorRowDisabled(int) const override { return false; }

    mutable int asked = 0;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;

    std::vector<std::unique_ptr<CMediaFile>> owned;
    std::vector<CMediaFile *> files;
    owned.reserve(size_t(count));
    files.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        owned.push_back(
            std::make_unique<CMediaFile>(QStringLiteral("/music/Artist %1/Album %2/%3 song number %4.mp3")
                                             .arg(i / 1000)
                                             .arg(i / 12)
                                             .arg(i % 12 + 1)
                                             .arg(i)));
        files.push_back(owned.back().get());
    }

    CountingViews views;
    MediaServices::setViews(&views);
    std::vector<double> opens, refreshes;
    int openRows = 0, refreshRows = 0;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        views.asked = 0;
        CDlgDynStringEditor dialog(FieldTitle, QString::fromLatin1(kExpression), false, files);
        auto *box = dialog.findChild<ExpressionEdit *>(QStringLiteral("ExpressionEdit"));
        auto *list = dialog.findChild<QTableView *>(QStringLiteral("PreviewList"));
        if (!box || !list) {
            std::fprintf(stderr, "the dialog has no expression box or preview list\n");
            return 1;
        }
        dialog.resize(760, 600);
        dialog.show();
        // Until the list has painted: the rows in view are then computed.
        while (views.asked == 0 && timer.elapsed() < 10000)
            QApplication::processEvents();
        QApplication::processEvents();
        opens.push_back(timer.nsecsElapsed() / 1e6);
        openRows = views.asked;

        // One key at the end of the text, then the refresh the pause runs and the paint. The
        // refresh is the turn of the event loop in which it ran; the turns before it only wait.
        box->moveCursor(QTextCursor::End);
        box->textCursor().insertText(QStringLiteral("x"));
        const int before = views.asked;
        bool refreshed = false;
        const QMetaObject::Connection watch =
            QObject::connect(&dialog, &CDlgDynStringEditor::refreshed, [&] { refreshed = true; });
        QElapsedTimer waited;
        waited.start();
        double refreshMs = 0;
        while (!refreshed && waited.elapsed() < 10000) {
            timer.restart();
            QApplication::processEvents();
            refreshMs = timer.nsecsElapsed() / 1e6;
        }
        QObject::disconnect(watch);
        timer.restart();
        list->viewport()->repaint();
        QApplication::processEvents();
        refreshes.push_back(refreshMs + timer.nsecsElapsed() / 1e6);
        refreshRows = views.asked - before;
    }
    MediaServices::setViews(nullptr);
    std::printf("Expression Editor over %d selected files (%d rounds)\n", count, kRounds);
    std::printf("  open to first preview rows: best %.1f ms, median %.1f ms (%d rows computed)\n",
                *std::min_element(opens.begin(), opens.end()), median(opens), openRows);
    std::printf("  refresh after a keystroke:  best %.1f ms, median %.1f ms (%d rows computed)\n",
                *std::min_element(refreshes.begin(), refreshes.end()), median(refreshes), refreshRows);
    return 0;
}
