#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QPoint>
#include <QString>
#include <QTimer>

// The real-display tests' eyes inside a real Plintor process (loaded as "plintorprobe:FOLDER").
// The test moves the mouse and presses keys through the X server itself; the probe only reports
// what the program shows and where, so that the test knows where to click and what came of it.
// It reads one question at a time from FOLDER/ask (written whole by the test) and answers in
// FOLDER/answer (written whole, as one JSON object), then removes the question. It writes
// FOLDER/ready once the main window is shown with its file list. "held" tells how long the
// window's thread was away from its event loop at most since the last "held": in time, and in
// the processor time it spent meanwhile (a window held by its own work, not by a busy machine),
// and less the time it waited for a processor (held by its work or by a wait of its own).
class Probe final : public QObject {
    Q_OBJECT
public:
    explicit Probe(const QString &folder);

private slots:
    // The info pane's web view ended a load: a test waits on the count, not on a guess of time.
    void webLoaded(bool ok);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void step();
    QByteArray answer(const QString &question);

    QString m_folder;
    QTimer m_tick;
    // The window's thread between two ticks: the longest stretch and the most processor time it
    // spent in one (its own work, which a busy machine does not lengthen), since last asked.
    qint64 m_lastTickNs = 0;
    qint64 m_lastTickCpuNs = 0;
    qint64 m_longestGapNs = 0;
    qint64 m_busiestGapCpuNs = 0;
    qint64 m_lastTickWaitedNs = 0;
    qint64 m_longestSelfGapNs = 0; // a gap less the time the thread waited for a processor
    bool m_ready = false;
    bool m_seenShow = false;
    QJsonObject m_actionsAtShow;
    // The mouse as the program has seen it: where it last moved, and how many presses and
    // releases came, so that a test paces its gestures by what arrived (X merges moves that
    // wait in the queue).
    QPoint m_lastMove;
    int m_presses = 0;
    int m_releases = 0;
    int m_dragMoves = 0;
    QPointer<QObject> m_webView; // watched for its loads once it exists
    int m_webLoads = 0;
    // What the file list last painted in one watched cell: the text the screen shows.
    int m_watchRow = -1;
    int m_watchColumn = -1;
    QString m_shown;
};
