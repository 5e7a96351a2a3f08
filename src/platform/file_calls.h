#pragma once
// The file-system calls of new files, old files and listings go through one table of function
// pointers, the system's own calls unless a test puts another in place of one of them: a fault
// made that way (a file system without O_TMPFILE, a full disk at the third write, a link that
// fails) reaches the program exactly as the system's own would, on every machine. Change the
// table only while no other thread uses the files.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <ctime>

struct file_calls {
    int (*openat)(int folder, const char* name, int flags, mode_t mode);
    int (*close)(int fd);
    ssize_t (*pread)(int fd, void* buffer, size_t size, off_t offset);
    ssize_t (*pwrite)(int fd, const void* buffer, size_t size, off_t offset);
    int (*fstat)(int fd, struct stat* status);
    int (*fstatat)(int folder, const char* name, struct stat* status, int flags);
    int (*faccessat)(int folder, const char* name, int mode, int flags);
    int (*linkat)(int from_folder, const char* from, int to_folder, const char* to, int flags);
    int (*renameat)(int from_folder, const char* from, int to_folder, const char* to);
    int (*renameat2)(int from_folder, const char* from, int to_folder, const char* to,
                     unsigned flags);
    int (*unlinkat)(int folder, const char* name, int flags);
    int (*futimens)(int fd, const struct timespec times[2]);
    int (*fchmod)(int fd, mode_t mode);
    int (*fchown)(int fd, uid_t owner, gid_t group);
    ssize_t (*fgetxattr)(int fd, const char* name, void* value, size_t size);
    ssize_t (*getxattr)(const char* path, const char* name, void* value, size_t size);
    int (*fsetxattr)(int fd, const char* name, const void* value, size_t size, int flags);
    int (*fremovexattr)(int fd, const char* name);
    // Reads a listing's entries, as getdents does underneath.
    struct dirent* (*readdir)(DIR* listing);
};

// The calls in use.
extern file_calls host_file_calls;
// The system's own calls, to put back what a test changed.
const file_calls& system_file_calls();
