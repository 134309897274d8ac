#pragma once

#include <QString>

#include <mutex>

namespace Transcoding {

// The text, status and bars of the converter's progress window, written by worker threads.
// The window, made by the UI thread, shows them on its own timer.
class ConversionLog {
public:
    void Log(const QString &text);
    void SetStatusText(const QString &text);
    // bar 0 the whole run, bar 1 the file being encoded; stored as done * 255 / total.
    void SetProgress(int bar, int done, int total);
    // A new run: empty bars and status, not finished; the text stays.
    void Restart();
    // Full bars and the run's last status ("Completed", "Cancelled").
    void Finish(const QString &status, const QString &button);

    QString statusText() const;
    QString finishedStatus() const;
    // A bar's fill, 0..255.
    int progress(int bar) const;
    static constexpr int kFull = 255;
    // Takes the text logged since the last call, for the window's timer.
    QString takeNewText();

private:
    mutable std::mutex m_mutex;
    QString m_text;
    qsizetype m_shown = 0;
    QString m_status;
    QString m_finished;
    int m_progress[2] = {};
};

} // namespace Transcoding
