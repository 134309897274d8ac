/*
 * Builds a file's stamp from its stat record, with nanosecond modification time.
 */
#include "tags/FileStamp.h"

#include <sys/stat.h>

FileStamp FileStamp::of(const struct stat &st)
{
    return {uint64_t(st.st_dev), uint64_t(st.st_ino), int64_t(st.st_size),
            int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}
