/*
 * Wraps the POSIX descriptor calls so that callers see a plain result: interrupted reads and
 * writes are repeated here, and other errors become -1 or false. The caller owns the descriptor
 * from open_file_to_read and gives it back through close_descriptor.
 */
#include "platform/block_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {
host_file_identity identity_of(const struct stat& status) {
    return {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
}
} // namespace

int open_file_to_read(const char* path, host_file_identity& identity) {
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat status {};
    // Opening a folder for reading succeeds, so it is refused here. Asking the descriptor, not the
    // path, ensures the identity is that of the file opened.
    if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        ::close(fd);
        return -1;
    }
    identity = identity_of(status);
    // Opened without waiting; its reads wait.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool identify_descriptor(int fd, host_file_identity& identity, bool& character_device) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return false;
    identity = identity_of(status);
    character_device = S_ISCHR(status.st_mode);
    return true;
}

// A count below the one asked for is not the end of the file; only 0 is.
long read_block(int fd, char* buffer, size_t count) {
    ssize_t got;
    do got = ::read(fd, buffer, count);
    while (got < 0 && errno == EINTR);
    return got < 0 ? -1 : static_cast<long>(got);
}

bool write_block(int fd, const char* data, size_t count) {
    size_t done = 0;
    while (done < count) {
        // If 4 of 10 bytes go out, the next round writes 6 from offset 4.
        ssize_t put = ::write(fd, data + done, count - done);
        if (put > 0)
            done += static_cast<size_t>(put);
        else if (put < 0 && errno == EINTR)
            continue;
        else
            return false;
    }
    return true;
}

bool close_descriptor(int fd) {
    return ::close(fd) == 0;
}
