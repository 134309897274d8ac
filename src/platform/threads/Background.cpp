#include "Background.h"

#include <algorithm>
#include <cerrno>

#include <sys/resource.h>
#include <unistd.h>

namespace platform {

void runBelowTheWindow()
{
    thread_local bool lowered = false;
    const id_t self = id_t(gettid());
    if (lowered || self == id_t(getpid())) // the window's own thread stays where it is
        return;
    lowered = true;
    // With PRIO_PROCESS, Linux reads and sets the nice value of the one thread whose id is given:
    // the process's id names its first thread, the window's.
    errno = 0;
    const int window = getpriority(PRIO_PROCESS, id_t(getpid()));
    if (window == -1 && errno != 0)
        return;
    const int wanted = std::min(19, window + kBackgroundNice);
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, self);
    if ((now != -1 || errno == 0) && now < wanted)
        setpriority(PRIO_PROCESS, self, wanted);
}

} // namespace platform
