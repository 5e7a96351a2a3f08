#include "platform/host_files.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

int identify_host_file(const std::string& path, host_file_identity& identity) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return errno;
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    return 0;
}

bool host_modification_time(const std::string& path, int64_t& nanoseconds) {
    constexpr int64_t NANOSECONDS_PER_SECOND = 1000000000;
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return false;
    nanoseconds = static_cast<int64_t>(status.st_mtim.tv_sec) * NANOSECONDS_PER_SECOND +
                  status.st_mtim.tv_nsec;
    return true;
}

bool standard_error_is_terminal(int& columns) {
    columns = 0;
    if (!isatty(STDERR_FILENO)) return false;
    struct winsize size {};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0) columns = size.ws_col;
    return true;
}
