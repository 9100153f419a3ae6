#pragma once

#include <sys/types.h>

// The system calls only the POSIX file layer makes, beside SystemCalls.h.
namespace kwgen {

// openat() that leaves the descriptor to no child program and no terminal.
int OpenAt(int folder, const char* path, int flags, mode_t mode = 0);

// Never waits: somebody else holding the lock is a failure with EWOULDBLOCK.
bool LockFile(int fd, int how);

}  // namespace kwgen
