#pragma once

#include <cstdint>

// Reference-counted byte block for pictures and other bytes handed between the tag back-ends,
// the panes and the workers. Copies share the block; the count changes under the process-wide
// lock. The data may belong to someone else (notOwned), in which case the buffer never frees it.
class CSmartBuffer {
public:
    CSmartBuffer() = default;
    // A new block of n bytes (content undefined); 0 gives an empty buffer.
    explicit CSmartBuffer(uint32_t n);
    CSmartBuffer(const CSmartBuffer &other);
    CSmartBuffer(CSmartBuffer &&other) noexcept;
    CSmartBuffer &operator=(const CSmartBuffer &other);
    CSmartBuffer &operator=(CSmartBuffer &&other) noexcept;
    ~CSmartBuffer() { Release(); }

    // Shares bytes that belong to someone else and outlive every copy; never freed here.
    static CSmartBuffer WrapUnowned(const uint8_t *data, uint32_t size);

    // Replaces the content by a new block of n bytes. The new block is allocated before the old
    // one is released, so a failed allocation (std::bad_alloc) leaves the buffer as it was.
    void Allocate(uint32_t n);
    void Release();

    uint8_t *data() const { return m_data; }
    uint32_t size() const { return m_size; }
    bool isEmpty() const { return m_data == nullptr; }

private:
    void releaseLocked();
    void shareLocked(const CSmartBuffer &other);

    int32_t *m_count = nullptr;
    uint32_t m_size = 0;
    uint8_t *m_data = nullptr;
    uint8_t m_notOwned = 0;
};
