#pragma once

#include "platform/cdrom/CdDevice.h"

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

// A CD drive in memory for the drive and decoder tests. Its sectors carry the same pattern as
// the generated images (left sample = absolute sector, right sample = frame in the sector), and
// it can fail its table of contents or the read of one sector. The shared state outlives the
// device, so a test can count opens and see the tray after the drive closed.
struct MemoryCdState {
    cdrom::Toc toc;
    bool tocFails = false;
    int32_t failingSector = -1;
    int opens = 0;
    int openHandles = 0;
    int tocReads = 0;
    int lockChanges = 0;
    bool trayLocked = false;

    // While held, audio reads wait: a rip stays under way until the test lets it go.
    void hold()
    {
        std::lock_guard lock(gate);
        held = true;
    }
    void letGo()
    {
        {
            std::lock_guard lock(gate);
            held = false;
        }
        gateChanged.notify_all();
    }
    int waitingReads()
    {
        std::lock_guard lock(gate);
        return readsWaiting;
    }
    void passGate()
    {
        std::unique_lock lock(gate);
        ++readsWaiting;
        gateChanged.wait(lock, [this] { return !held; });
        --readsWaiting;
    }
    std::mutex gate;
    std::condition_variable gateChanged;
    bool held = false;
    int readsWaiting = 0;
};

class MemoryCdDevice final : public cdrom::CdDevice {
public:
    explicit MemoryCdDevice(std::shared_ptr<MemoryCdState> state)
        : m_state(std::move(state))
    {
        ++m_state->opens;
        ++m_state->openHandles;
    }
    ~MemoryCdDevice() override
    {
        // The kernel lets the tray go when the last handle closes.
        if (--m_state->openHandles == 0)
            m_state->trayLocked = false;
    }

    bool readToc(cdrom::Toc *toc) override
    {
        ++m_state->tocReads;
        if (m_state->tocFails)
            return false;
        *toc = m_state->toc;
        return true;
    }
    bool readAudio(int32_t lsn, int count, uint8_t *out) override
    {
        m_state->passGate();
        for (int s = 0; s < count; ++s) {
            if (lsn + s == m_state->failingSector)
                return false;
            for (int i = 0; i < 588; ++i) {
                const int16_t frame[2] = {int16_t(lsn + s), int16_t(i)};
                std::memcpy(out + size_t(s) * 2352 + size_t(i) * 4, frame, 4);
            }
        }
        return true;
    }
    bool setTrayLock(bool locked) override
    {
        ++m_state->lockChanges;
        m_state->trayLocked = locked;
        return true;
    }

private:
    std::shared_ptr<MemoryCdState> m_state;
};

// A table of contents of audio tracks starting at the given sectors; `starts` ends with the
// lead-out.
inline cdrom::Toc makeToc(int first, std::initializer_list<int32_t> starts,
                          std::initializer_list<uint8_t> controls = {},
                          std::initializer_list<int> sessions = {})
{
    cdrom::Toc toc;
    toc.first = first;
    toc.last = first + int(starts.size()) - 2;
    size_t i = 0;
    for (int32_t start : starts) {
        cdrom::TocEntry entry;
        entry.lsn = start;
        if (i < controls.size())
            entry.control = controls.begin()[i];
        if (i < sessions.size())
            entry.session = sessions.begin()[i];
        toc.entries.push_back(entry);
        ++i;
    }
    return toc;
}
