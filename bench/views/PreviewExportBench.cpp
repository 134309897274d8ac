// Change preview and list export on a long list: lists 100,000 files (hard links to two small
// tagged fixtures, 100 to a folder) with every row selected, then prints
//  - the time from the end of a Set Attribute preset's hover delay until the list has painted
//    its first preview (the preview works out only the painted cells), beside a plain repaint;
//  - the time to export the whole list as HTML with the default columns (build the table, wrap
//    the page, write it as UTF-8), beside a bare loop that evaluates the same column expressions
//    for every file, and the rate of the export as a share of the bare loop's.
//
//   bench_preview_export [listed files]      (default 100000)
#include "LinkedFiles.h"
#include "actions/QueueThread.h"
#include "expressions/MediaDynamicString.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "presets/ChangePreview.h"
#include "presets/ExportTable.h"
#include "views/filelist/FileListModel.h"
#include "views/editor/ViewEdit.h"
#include "views/filelist/ViewFiles.h"
#include "QueueIdle.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

double msSince(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

constexpr int kRounds = 3;

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("PLINTOR_HOME", home.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int listed = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;

    QTemporaryDir dir;
    if (!dir.isValid() || !BenchFiles::makeLinkedFiles(dir.path(), listed)) {
        fprintf(stderr, "cannot make the files\n");
        return 1;
    }
    CQueueThread &queue = CQueueThread::instance();
    queue.registerAsActions();
    queue.SetPanesReady();
    CViewFiles list;
    list.resize(1200, 800);
    list.show();
    CViewEdit editor;
    QCoreApplication::processEvents();
    list.OpenFolder(dir.path(), true);
    waitForIdleQueue(queue, std::chrono::minutes(30));
    QCoreApplication::processEvents();
    FileListModel &model = list.fileModel();
    if (model.rowCount() != listed) {
        fprintf(stderr, "%d files listed of %d\n", model.rowCount(), listed);
        return 1;
    }
    list.SelectAll(false);
    QCoreApplication::processEvents();
    printf("%d files listed, %d selected\n", model.rowCount(), int(list.selectedFiles().size()));

    // --- first preview of a Set Attribute preset on Title
    CChangePreview &preview = list.changePreview();
    preview.setTimerDriver([](int) {}, [] {});
    double plainPaint = 1e9;
    double firstPreview = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        list.repaint();
        plainPaint = std::min(plainPaint, msSince(clock));
        const Presets::PPtr set = Presets::CreatePreset(Presets::TypeSetAttribute, 0,
                                                        QStringLiteral("<artist> - <album> (%1)").arg(round),
                                                        FieldTitle, QString(), QString());
        preview.HoverPreset(set, QRect());
        clock.restart();
        preview.OnTimer(); // the hover delay has passed
        list.repaint();
        firstPreview = std::min(firstPreview, msSince(clock));
        QString shown;
        if (!preview.GetPreviewText(list.rowAt(0), list.ColumnOfField(FieldTitle), &shown)) {
            fprintf(stderr, "the preview marks no cell\n");
            return 1;
        }
        preview.Stop();
    }
    printf("plain repaint of the list:            %8.2f ms\n", plainPaint);
    printf("first preview of a Set preset, shown: %8.2f ms  (target under 50 ms)\n", firstPreview);

    // --- export of the whole list to HTML, and the bare loop over the same expressions
    ExportTable::Options options;
    for (const auto &[label, expression] : ExportTable::DefaultColumns()) {
        options.labels << label;
        options.expressions << expression;
    }
    options.styleName = QStringLiteral("Grayscale");
    const ExportTable::Rows rows{model.rowCount(), [&list](int row) { return list.GetItemFile(row); }};
    // A new file each round: replacing the last round's would also time freeing its blocks.
    const QString target = dir.filePath(QStringLiteral("list%1.html"));
    double exportMs = 1e9;
    double bareMs = 1e9;
    double markupMs = 1e9;
    qsizetype markupChars = 0;
    qsizetype bareChars = 0;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        std::vector<std::unique_ptr<CMediaDynamicString>> compiled;
        for (const QString &expression : options.expressions)
            compiled.push_back(std::make_unique<CMediaDynamicString>(expression, 0, true));
        qsizetype chars = 0;
        for (int row = 0; row < rows.count; ++row) {
            const CMediaFile *file = rows.fileAt(row);
            for (const auto &expression : compiled)
                chars += expression->Evaluate(file).size();
        }
        bareMs = std::min(bareMs, msSince(clock));
        bareChars = chars;

        clock.restart();
        qsizetype chunkChars = 0;
        ExportTable::WriteTable(options, rows, false,
                                [&chunkChars](QStringView chunk) { chunkChars += chunk.size(); });
        markupMs = std::min(markupMs, msSince(clock));
        markupChars = chunkChars;

        clock.restart();
        QString whyNot;
        if (!ExportTable::Export(options, rows, target.arg(round), &whyNot)) {
            fprintf(stderr, "%s\n", qPrintable(whyNot));
            return 1;
        }
        exportMs = std::min(exportMs, msSince(clock));
    }
    printf("bare loop over the column expressions: %8.1f ms  (%lld characters)\n", bareMs,
           (long long)bareChars);
    printf("the HTML table alone, not written:     %8.1f ms  (%lld characters)\n", markupMs,
           (long long)markupChars);
    printf("export to an HTML file (as Export..):  %8.1f ms  (%.1f MB written)\n", exportMs,
           double(QFileInfo(target.arg(0)).size()) / 1e6);
    printf("export rate / bare loop rate:          %8.2f  (target at least 0.80)\n", bareMs / exportMs);
    return 0;
}
