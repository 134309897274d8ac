#include "transcoding/ui/ConversionLogWindow.h"

#include "transcoding/ConversionLog.h"
#include "transcoding/Converter.h"
#include "uikit/DlgProgressLog.h"

#include <QPointer>
#include <QTimer>

namespace Transcoding {

namespace {

constexpr int kCopyMs = 250;

QPointer<MiscMFC::CDlgProgressLog> &window()
{
    static QPointer<MiscMFC::CDlgProgressLog> instance;
    return instance;
}

// Brings the window up to the log: new text, the status, the end of a run or the start of a
// new one, and the user's Cancel.
void copyLog(MiscMFC::CDlgProgressLog *dialog, bool *showsEnd)
{
    ConversionLog &log = GetProgressLog();
    const QString fresh = log.takeNewText();
    if (!fresh.isEmpty())
        dialog->Log(fresh);
    const QString finished = log.finishedStatus();
    if (!finished.isEmpty()) {
        if (!*showsEnd)
            dialog->Finish(finished, QStringLiteral("Close"));
        *showsEnd = true;
        return;
    }
    if (*showsEnd) {
        dialog->Restart();
        *showsEnd = false;
    }
    dialog->SetStatusText(log.statusText().isEmpty() ? QStringLiteral("Working...") : log.statusText());
    for (int bar : {0, 1})
        dialog->SetProgress(bar, log.progress(bar), ConversionLog::kFull);
    // The dialog finishes by itself only when the user confirmed its Cancel.
    if (dialog->isFinished() && IsConverting())
        CancelConversions();
}

} // namespace

void ShowConversionLogWindow(QWidget *parent)
{
    if (MiscMFC::CDlgProgressLog *open = window()) {
        open->show();
        open->raise();
        return;
    }
    auto *dialog = new MiscMFC::CDlgProgressLog(parent);
    window() = dialog;
    dialog->SetAutoDelete();
    dialog->Start(QStringLiteral("Audio File Encoder"), false, parent);
    auto *timer = new QTimer(dialog);
    auto showsEnd = std::make_shared<bool>(false);
    QObject::connect(timer, &QTimer::timeout, dialog,
                     [dialog, showsEnd] { copyLog(dialog, showsEnd.get()); });
    timer->start(kCopyMs);
    copyLog(dialog, showsEnd.get());
}

} // namespace Transcoding
