#pragma once

#include "platform/threads/Sync.h"

#include <cstdint>
#include <utility>

// Reference-counted pointer for every object that several components keep alive. The count is a
// separately allocated integer and changes only under the process-wide lock, so pointers may be
// copied and released from any thread. The last release destroys the object while the lock is
// held: a destructor may release further pointers, but must never wait for another thread.
// flag 0 destroys with delete, flag 1 with delete[].
template <class T, int flag = 0>
class SmPtr {
public:
    SmPtr() = default;
    explicit SmPtr(T *object)
    {
        if (object) {
            m_count = new int32_t(1);
            m_object = object;
        }
    }
    SmPtr(const SmPtr &other)
    {
        if (!other.m_object)
            return;
        CMutexLock lock(platform::processLock());
        m_count = other.m_count;
        m_object = other.m_object;
        if (m_count)
            ++*m_count;
    }
    // Moving changes no count; the moved-from pointer is empty.
    SmPtr(SmPtr &&other) noexcept
        : m_count(std::exchange(other.m_count, nullptr)), m_object(std::exchange(other.m_object, nullptr))
    {
    }
    ~SmPtr() { Release(); }

    SmPtr &operator=(const SmPtr &other)
    {
        if (m_object == other.m_object)
            return *this;
        CMutexLock lock(platform::processLock());
        // Take the new reference before dropping the old one: the old object may own `other`.
        int32_t *count = other.m_count;
        T *object = other.m_object;
        if (object && count)
            ++*count;
        releaseLocked();
        m_count = object ? count : nullptr;
        m_object = object;
        return *this;
    }
    SmPtr &operator=(SmPtr &&other) noexcept
    {
        if (this == &other)
            return *this;
        if (m_object == other.m_object && m_object) {
            other.Release();
            return *this;
        }
        SmPtr old(std::move(*this));
        m_count = std::exchange(other.m_count, nullptr);
        m_object = std::exchange(other.m_object, nullptr);
        return *this;
    }

    // Holds `object` with a new count. Attaching the object already held keeps it as it is
    // (releasing first would destroy it and leave this pointer dangling).
    void Attach(T *object)
    {
        if (object && object == m_object)
            return;
        Release();
        if (object) {
            m_count = new int32_t(1);
            m_object = object;
        }
    }

    void Release()
    {
        if (!m_count && !m_object)
            return;
        CMutexLock lock(platform::processLock());
        releaseLocked();
    }

    T *get() const { return m_object; }
    T *operator->() const { return m_object; }
    T &operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    bool isEmpty() const { return m_object == nullptr; }
    bool operator==(const SmPtr &other) const { return m_object == other.m_object; }

private:
    void releaseLocked()
    {
        int32_t *count = std::exchange(m_count, nullptr);
        T *object = std::exchange(m_object, nullptr);
        if (!count || --*count != 0)
            return;
        delete count;
        if (!object)
            return;
        try {
            if constexpr (flag == 1)
                delete[] object;
            else
                delete object;
        } catch (...) {
            // A throwing destructor must not take the releasing thread down; the object is gone.
        }
    }

    int32_t *m_count = nullptr;
    T *m_object = nullptr;
};
