#include "CommonValueScan.h"

#include "media/MediaFile.h"

#include <QElapsedTimer>

#include <algorithm>

void CommonValueScan::start(const std::vector<CMediaFile *> &files, int attribute)
{
    for (CMediaFile *file : files)
        file->Pin();
    cancel();
    m_files = files;
    m_attribute = attribute;
    m_active = true;
    restart();
}

void CommonValueScan::restart()
{
    m_next = 0;
    m_text.clear();
    m_common = true;
    m_editedEpoch = CMediaFile::valuesEditedEpoch();
    m_knownEpoch = CMediaFile::knownValuesEpoch();
}

bool CommonValueScan::step(int64_t budgetNs)
{
    if (!m_active)
        return true;
    auto stale = [this] {
        return m_editedEpoch != CMediaFile::valuesEditedEpoch() ||
               m_knownEpoch != CMediaFile::knownValuesEpoch();
    };
    if (stale()) {
        restart();
    }
    // The clock is read once a stride: reading it per file would cost as much as the look.
    constexpr size_t kStride = 256;
    QElapsedTimer clock;
    clock.start();
    while (m_common && m_next < m_files.size()) {
        const size_t end = std::min(m_files.size(), m_next + kStride);
        for (; m_next < end; ++m_next) {
            const QString value = m_files[m_next]->GetField(m_attribute);
            if (value.isEmpty())
                continue;
            // The same rule as EditorRows::GetCommonValue: equal ignoring letter case.
            if (m_text.isEmpty()) {
                m_text = value;
            } else if (value != m_text && value.compare(m_text, Qt::CaseInsensitive) != 0) {
                m_text.clear();
                m_common = false;
                break;
            }
        }
        if (m_common && m_next < m_files.size() && clock.nsecsElapsed() >= budgetNs)
            return false;
    }
    // Values read across several passes hold only when none changed in between.
    if (stale()) {
        restart();
        return false;
    }
    cancel();
    return true;
}

void CommonValueScan::cancel()
{
    m_active = false;
    for (CMediaFile *file : m_files)
        file->Unpin();
    m_files.clear();
}
