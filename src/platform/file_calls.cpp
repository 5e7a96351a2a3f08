#include "platform/file_calls.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>

namespace {
// Wrapped where the system's declaration is not of the table's type (variadic, or overloaded
// by the C library's checks).
constexpr file_calls SYSTEM_CALLS = {
    [](int folder, const char* name, int flags, mode_t mode) {
        return ::openat(folder, name, flags, mode);
    },
    ::close,
    ::pread,
    ::pwrite,
    [](int fd, struct stat* status) { return ::fstat(fd, status); },
    [](int folder, const char* name, struct stat* status, int flags) {
        return ::fstatat(folder, name, status, flags);
    },
    ::faccessat,
    ::linkat,
    ::renameat,
    ::renameat2,
    ::unlinkat,
    ::futimens,
    ::fchmod,
    ::fchown,
    ::fgetxattr,
    ::getxattr,
    ::fsetxattr,
    ::fremovexattr,
    ::readdir,
};
} // namespace

constinit file_calls host_file_calls = SYSTEM_CALLS;

const file_calls& system_file_calls() {
    return SYSTEM_CALLS;
}
