#include "Sync.h"

namespace platform {

std::recursive_mutex &processLock()
{
    // Deliberately leaked: static destruction order must never take it away from exit code.
    static std::recursive_mutex *lock = new std::recursive_mutex;
    return *lock;
}

} // namespace platform
