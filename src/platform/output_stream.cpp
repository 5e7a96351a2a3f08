#include "platform/output_stream.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
// As many links as the system itself follows in one name.
constexpr int LINK_HOPS = 40;
// Longer digit strings are no descriptor numbers.
constexpr std::size_t DESCRIPTOR_DIGITS = 9;

std::string folder_of(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : name.substr(0, slash);
}

std::string entry_of(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// True when `name` is an entry of this process's own descriptor folder (/proc/PID/fd, or a
// thread's); `fd` is then its number, whether or not that descriptor is open.
bool is_own_descriptor_entry(const std::string& name, int& fd) {
    const std::string entry = entry_of(name);
    if (entry.empty() || entry.size() > DESCRIPTOR_DIGITS ||
        entry.find_first_not_of("0123456789") != std::string::npos)
        return false;
    char* real = realpath(folder_of(name).c_str(), nullptr);
    if (real == nullptr) return false;
    const std::string folder(real);
    std::free(real);
    const std::string process = "/proc/" + std::to_string(getpid());
    if (folder != process + "/fd" &&
        folder != process + "/task/" + std::to_string(gettid()) + "/fd")
        return false;
    fd = std::atoi(entry.c_str());
    return true;
}

// Follows the name's links one at a time; true when one of them is an entry of the program's own
// descriptor folder, `fd` then its number.
bool names_own_descriptor(const std::string& path, int& fd) {
    std::string name = path;
    std::vector<char> target(PATH_MAX);
    for (int hop = 0; hop <= LINK_HOPS; ++hop) {
        if (is_own_descriptor_entry(name, fd)) return true;
        const ssize_t length = readlink(name.c_str(), target.data(), target.size());
        if (length <= 0 || std::size_t(length) >= target.size()) return false; // no link
        std::string next(target.data(), std::size_t(length));
        name = next.front() == '/' ? next : folder_of(name) + "/" + next;
    }
    return false;
}

// A socket in the file system, connected to as a stream.
int connect_socket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool is_stream_mode(mode_t mode) {
    return S_ISCHR(mode) || S_ISFIFO(mode) || S_ISSOCK(mode);
}

// Opens a character device or FIFO for writing. What stands there is asked again once it is open:
// something that took the name meanwhile and is no stream is not written into.
int open_device(const std::string& path) {
    int fd;
    do fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat status {};
    if (fstat(fd, &status) != 0 || !is_stream_mode(status.st_mode)) {
        close(fd);
        errno = EEXIST;
        return -1;
    }
    return fd;
}
} // namespace

output_stream open_output_stream(const std::string& path) {
    output_stream stream;
    // Such a name is never a file to replace, not even when its descriptor is closed (the link
    // /dev/stdout would be replaced then).
    if (int named = -1; names_own_descriptor(path, named)) {
        stream.is_stream = true;
        const int flags = fcntl(named, F_GETFL);
        if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
            stream.error = EBADF; // closed, or open for reading only
            return stream;
        }
        stream.fd = fcntl(named, F_DUPFD_CLOEXEC, 0);
        if (stream.fd < 0) stream.error = errno;
        return stream;
    }
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || !is_stream_mode(status.st_mode)) return stream;
    stream.is_stream = true;
    stream.fd = S_ISSOCK(status.st_mode) ? connect_socket(path) : open_device(path);
    if (stream.fd < 0) stream.error = errno;
    return stream;
}
