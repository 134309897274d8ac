/*
 * Runs the step over the pinned files in order, advancing m_next before each step so no file is
 * stepped twice. start runs one slice now; the zero-interval single-shot timer runs each following
 * slice from the event loop, and finish stops that timer and runs all steps left at once.
 */
#include "SelectionBatch.h"

#include "media/MediaFile.h"

#include <QElapsedTimer>

SelectionBatch::SelectionBatch(std::vector<CMediaFile *> files, Step step, QObject *parent)
    : QObject(parent)
    , m_files(std::move(files))
    , m_step(std::move(step))
{
    for (CMediaFile *file : m_files)
        file->Pin();
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &SelectionBatch::runSlice);
}

SelectionBatch::~SelectionBatch()
{
    if (!isDone())
        qWarning("%zu files were left out of a rename when the editor closed", m_files.size() - m_next);
    // Only files from m_next on are still pinned, since runOne unpins each file after its step;
    // walking m_next to the end also leaves isDone true.
    for (; m_next < m_files.size(); ++m_next)
        m_files[m_next]->Unpin();
}

void SelectionBatch::start()
{
    runSlice();
}

void SelectionBatch::finish()
{
    if (isDone())
        return;
    m_timer.stop();
    while (!isDone())
        runOne();
    emit done();
}

void SelectionBatch::runOne()
{
    CMediaFile *file = m_files[m_next++];
    m_step(file);
    file->Unpin();
}

void SelectionBatch::runSlice()
{
    QElapsedTimer slice;
    slice.start();
    while (!isDone() && slice.elapsed() < kSliceMs)
        runOne();
    if (isDone())
        emit done();
    else
        m_timer.start();
}
