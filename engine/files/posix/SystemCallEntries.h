#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstddef>

#include "engine/files/SystemCallEntry.h"

// The POSIX calls of the file layer, each an entry of the table by its own
// name. The code calls sys::write(...) where it would call ::write(...).
// clang-format off
#define KWGEN_SYSTEM_CALLS(CALL) \
    CALL(openat) \
    CALL(read) \
    CALL(pread) \
    CALL(write) \
    CALL(fcntl) \
    CALL(fsync) \
    CALL(fstat) \
    CALL(fstatat) \
    CALL(fstatfs) \
    CALL(renameat) \
    CALL(linkat) \
    CALL(unlinkat) \
    CALL(flock) \
    CALL(ftruncate) \
    CALL(lseek) \
    CALL(fchown) \
    CALL(fchmod) \
    CALL(fgetxattr) \
    CALL(fsetxattr) \
    CALL(flistxattr) \
    CALL(fremovexattr)
// clang-format on

KWGEN_SYSTEM_CALL_DECLARATIONS
