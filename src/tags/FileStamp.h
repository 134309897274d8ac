#pragma once

#include <cstdint>

struct stat;

// What identifies a file on disk as the one a back-end read: same device, inode, size and
// modification time. A save compares the stamp taken at the read with the file's stamp now and
// refuses to write a file that another program changed in between.
struct FileStamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = -1;
    int64_t modifiedNs = 0;
    bool operator==(const FileStamp &) const = default;

    // The stamp of a file the caller holds open (from fstat of its descriptor).
    static FileStamp of(const struct stat &st);
};
