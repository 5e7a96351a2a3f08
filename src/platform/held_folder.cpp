/*
 * Opens a host folder and hands its descriptor to a shared object, whose destructor closes it with
 * the last reference.
 */
#include "platform/held_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace {
constexpr const char* DESCRIPTOR_FOLDER = "/proc/self/fd/";
} // namespace

held_folder::~held_folder() {
    if (fd >= 0) close(fd);
}

held_folder_ptr hold_host_folder(const std::string& path) {
    const char* name = path.empty() ? "." : path.c_str();
    int fd = open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Searching needs no right to read the names.
    if (fd < 0 && errno == EACCES) fd = open(name, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    std::shared_ptr<held_folder> folder;
    try {
        folder = std::make_shared<held_folder>();
    } catch (const std::bad_alloc&) {
        // No object owns the descriptor yet, so it is closed here; errno is set afterwards because
        // close may change it.
        close(fd);
        errno = ENOMEM;
        return nullptr;
    }
    // From here the destructor closes the descriptor, even if copying the path throws.
    folder->fd = fd;
    folder->path = path;
    return folder;
}

std::string descriptor_path(int fd) {
    return DESCRIPTOR_FOLDER + std::to_string(fd);
}
