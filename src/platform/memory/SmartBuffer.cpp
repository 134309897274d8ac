/*
 * Shares one heap block among copies through a separately allocated count, which changes only
 * under the process lock; the Locked helpers expect that lock held. The last release deletes the
 * count and, unless the data was wrapped as unowned, the block.
 */
#include "SmartBuffer.h"

#include "platform/threads/Sync.h"

#include <memory>
#include <utility>

CSmartBuffer::CSmartBuffer(uint32_t n)
{
    if (n == 0)
        return;
    // The block is held by unique_ptr first, so it is freed if allocating the count throws.
    auto block = std::make_unique<uint8_t[]>(n);
    m_count = new int32_t(1);
    m_data = block.release();
    m_size = n;
}

CSmartBuffer::CSmartBuffer(const CSmartBuffer &other)
{
    if (!other.m_data)
        return;
    CMutexLock lock(platform::processLock());
    shareLocked(other);
}

CSmartBuffer::CSmartBuffer(CSmartBuffer &&other) noexcept
    : m_count(std::exchange(other.m_count, nullptr)),
      m_size(std::exchange(other.m_size, 0)),
      m_data(std::exchange(other.m_data, nullptr)),
      m_notOwned(std::exchange(other.m_notOwned, 0))
{
}

CSmartBuffer &CSmartBuffer::operator=(const CSmartBuffer &other)
{
    // The same block, or both empty, changes nothing; this also covers self-assignment.
    if (m_data == other.m_data)
        return *this;
    CMutexLock lock(platform::processLock());
    // Both keep and this are empty when the move runs, so neither the move nor keep's destructor
    // takes the lock again.
    CSmartBuffer keep;
    keep.shareLocked(other); // hold the new block before the old one may go
    releaseLocked();
    *this = std::move(keep);
    return *this;
}

CSmartBuffer &CSmartBuffer::operator=(CSmartBuffer &&other) noexcept
{
    if (this == &other)
        return *this;
    Release();
    m_count = std::exchange(other.m_count, nullptr);
    m_size = std::exchange(other.m_size, 0);
    m_data = std::exchange(other.m_data, nullptr);
    m_notOwned = std::exchange(other.m_notOwned, 0);
    return *this;
}

CSmartBuffer CSmartBuffer::WrapUnowned(const uint8_t *data, uint32_t size)
{
    CSmartBuffer buffer;
    if (!data)
        return buffer;
    // Unowned data still gets a count, so copies share it like an owned block; only the delete[]
    // is skipped.
    buffer.m_count = new int32_t(1);
    buffer.m_data = const_cast<uint8_t *>(data);
    buffer.m_size = size;
    buffer.m_notOwned = 1;
    return buffer;
}

void CSmartBuffer::Allocate(uint32_t n)
{
    CSmartBuffer fresh(n);
    *this = std::move(fresh);
}

void CSmartBuffer::Release()
{
    if (!m_count && !m_data)
        return;
    CMutexLock lock(platform::processLock());
    releaseLocked();
}

void CSmartBuffer::releaseLocked()
{
    // Fields are cleared whether or not other holders remain; only the last holder frees anything.
    if (m_count && --*m_count == 0) {
        delete m_count;
        if (m_data && !m_notOwned)
            delete[] m_data;
    }
    m_count = nullptr;
    m_size = 0;
    m_data = nullptr;
    m_notOwned = 0;
}

void CSmartBuffer::shareLocked(const CSmartBuffer &other)
{
    m_count = other.m_count;
    m_size = other.m_size;
    m_data = other.m_data;
    m_notOwned = other.m_notOwned;
    if (m_count)
        ++*m_count;
}
