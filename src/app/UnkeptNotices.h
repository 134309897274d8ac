#pragma once

#include <QString>
#include <QStringList>

#include <mutex>

// What the status bar says of values files did not keep, and of files Undo Rename could not put
// back. Refusals that come close together (one edit of many files, a preset or Find & Replace run
// over a list, an undo of many renames) are one batch: the line says its first refusal and how
// many more of each kind, the line's tip lists them. Refusals come from any thread; the status
// bar reads them on the UI thread.
class UnkeptNotices {
public:
    // A refusal that comes within this long of the last one belongs to its batch.
    static constexpr qint64 kBatchGapMs = 3000;
    // The tip lists this many refusals of a batch and counts the rest.
    static constexpr int kTipLines = 20;

    enum class Kind { Value, FileNotPutBack };
    // Any thread. True when the caller must have take() run on the UI thread: the one before
    // has not run yet otherwise.
    bool add(const QString &sentence, Kind kind = Kind::Value);

    struct Line {
        QString text;
        QString tip;
    };
    // UI thread: what the status line says now, with everything added so far; `nowMs` is a
    // steady clock's reading.
    Line take(qint64 nowMs);

private:
    struct Notice {
        QString sentence;
        Kind kind;
    };
    std::mutex m_mutex; // guards m_pending and m_scheduled
    QList<Notice> m_pending;
    bool m_scheduled = false;
    QList<Notice> m_batch;
    qint64 m_lastMs = 0;
};
