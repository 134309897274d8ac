#pragma once

#include <sys/inotify.h>
#include <unistd.h>

// Whether this system lets a process follow changes on disk (a container may not).
inline bool inotifyAvailable()
{
    const int fd = ::inotify_init1(IN_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}
