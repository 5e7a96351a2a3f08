/*
 * Wraps system calls on host files and standard error, reporting failure as an errno value or as
 * false. File times travel as one count of nanoseconds, joined from seconds and nanoseconds on
 * reading and split again on setting.
 */
#include "platform/host_files.h"

#include <fcntl.h>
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

namespace {
constexpr int64_t NANOSECONDS_PER_SECOND = 1000000000;

int64_t nanoseconds_of(const timespec& time) {
    return static_cast<int64_t>(time.tv_sec) * NANOSECONDS_PER_SECOND + time.tv_nsec;
}
} // namespace

bool read_host_file_times(int folder_fd, const std::string& name, host_file_times& times,
                          bool follow_links) {
    struct stat status {};
    // When links are not followed, a symbolic link is described itself, so regular comes out false
    // for it.
    if (fstatat(folder_fd, name.c_str(), &status, follow_links ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    times.regular = S_ISREG(status.st_mode);
    times.modified = nanoseconds_of(status.st_mtim);
    times.changed = nanoseconds_of(status.st_ctim);
    return true;
}

bool set_host_modification_time(int folder_fd, const std::string& name, int64_t nanoseconds) {
    struct timespec times[2]{};
    times[0].tv_nsec = UTIME_OMIT; // the access time stays
    // Splits the count back into its parts: 1500000000 gives 1 second and 500000000 nanoseconds.
    times[1].tv_sec = static_cast<time_t>(nanoseconds / NANOSECONDS_PER_SECOND);
    times[1].tv_nsec = static_cast<long>(nanoseconds % NANOSECONDS_PER_SECOND);
    return utimensat(folder_fd, name.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool standard_error_is_terminal(int& columns) {
    columns = 0;
    if (!isatty(STDERR_FILENO)) return false;
    struct winsize size {};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0) columns = size.ws_col;
    return true;
}

int write_whole(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = write(fd, text.data(), text.size());
        if (written < 0) {
            // The signal came before anything was written, so the same bytes are tried again.
            if (errno == EINTR) continue;
            return errno;
        }
        // A write that takes nothing sets no errno, and trying again could loop forever.
        if (written == 0) return EIO;
        text.remove_prefix(static_cast<size_t>(written));
    }
    return 0;
}
