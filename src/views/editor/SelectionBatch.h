#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <vector>

class CMediaFile;

// A step for each of many files, run on the UI thread in slices of a few milliseconds with the
// event loop running between them, so that renaming a long selection never holds the window
// still. The files are pinned until their step has run (a file may leave the list meanwhile).
// UI thread only.
class SelectionBatch final : public QObject {
    Q_OBJECT
public:
    using Step = std::function<void(CMediaFile *)>;
    static constexpr int kSliceMs = 5;

    SelectionBatch(std::vector<CMediaFile *> files, Step step, QObject *parent = nullptr);
    // Unpins the files whose step has not run: they are dropped.
    ~SelectionBatch() override;

    // Runs the first slice now and the rest from the event loop.
    void start();
    // Runs every step left, now.
    void finish();
    bool isDone() const { return m_next >= m_files.size(); }

signals:
    void done();

private:
    void runSlice();
    void runOne();

    std::vector<CMediaFile *> m_files;
    Step m_step;
    size_t m_next = 0;
    QTimer m_timer;
};
