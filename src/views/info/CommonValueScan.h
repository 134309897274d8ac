#pragma once

#include <QString>

#include <cstdint>
#include <vector>

class CMediaFile;

// EditorRows::GetCommonValue over a large selection a slice at a time, so one row's text over
// 100,000 files never holds the UI thread at a stretch. The answer counts only when no value
// was edited and no file's values left memory between start() and the end (the epochs): an edit
// made meanwhile starts the look again, so an older text never wins over it. UI thread.
class CommonValueScan {
public:
    CommonValueScan() = default;
    ~CommonValueScan() { cancel(); }
    CommonValueScan(const CommonValueScan &) = delete;
    CommonValueScan &operator=(const CommonValueScan &) = delete;

    // The files stay pinned until the look ends or is cancelled, so none goes away between two
    // passes.
    void start(const std::vector<CMediaFile *> &files, int attribute);
    // Looks at files until about `budgetNs` is spent (at least one stride); true once the
    // answer is in.
    bool step(int64_t budgetNs);
    void cancel();
    bool isActive() const { return m_active; }
    int attribute() const { return m_attribute; }
    // When done: whether the files share a value, and that value (empty when they differ).
    bool isCommon() const { return m_common; }
    const QString &text() const { return m_text; }

private:
    void restart();

    std::vector<CMediaFile *> m_files;
    int m_attribute = 0;
    size_t m_next = 0;
    uint32_t m_editedEpoch = 0;
    uint32_t m_knownEpoch = 0;
    QString m_text;
    bool m_common = true;
    bool m_active = false;
};
