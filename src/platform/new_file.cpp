#include "platform/new_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "platform/ending_signals.h"
#include "platform/file_calls.h"
#include "platform/stream_pool.h"

namespace {
file_calls& calls = host_file_calls;

// Another process that takes the name first only costs a fresh one, a few times at most.
constexpr int TEMPORARY_NAME_TRIES = 32;
// A name (or an ACL) that changes while it is looked at is looked at again, a few times at most.
constexpr int CHANGING_NAME_TRIES = 32;
constexpr mode_t NEW_FILE_MODE = 0666; // less the umask, as for any file a program creates
constexpr mode_t ACCESS_BITS = 0777;
constexpr mode_t PERMISSION_BITS = 07777;
constexpr int TEMPORARY_DIGITS = 12;
constexpr size_t TEMPORARY_NAME_SIZE = NEW_FILE_TEMPORARY_PREFIX.size() + TEMPORARY_DIGITS;
constexpr const char* UNNAMED_FILE_LINKS = "/proc/self/fd";
// The ACLs of a file as the system stores them, in extended attributes.
constexpr const char* ACCESS_ACL = "system.posix_acl_access";
constexpr const char* DEFAULT_ACL = "system.posix_acl_default";
// Room for an ACL of a hundred entries; a larger one is asked for its size.
constexpr size_t ACL_BUFFER = 1024;
// A file left alone is compared with its new bytes in reads of this size.
constexpr size_t COMPARE_CHUNK = size_t(16) * 1024;

thread_local bool last_name_refused = false;

// Names need not be secret (the file is created exclusively and never through a link), only
// unlikely to be taken.
uint64_t next_random() {
    static std::atomic<uint64_t> state = [] {
        uint64_t seed = 0;
        if (getrandom(&seed, sizeof seed, GRND_NONBLOCK) != sizeof seed)
            seed = static_cast<uint64_t>(getpid()) ^ static_cast<uint64_t>(time(nullptr)) ^
                   reinterpret_cast<uintptr_t>(&seed); // each thread's stack differs
        return seed;
    }();
    constexpr uint64_t step = 0x9E3779B97F4A7C15ULL; // splitmix64
    uint64_t z = state.fetch_add(step, std::memory_order_relaxed) + step;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

std::string temporary_name() {
    static const char digits[] = "0123456789abcdef";
    std::string name(NEW_FILE_TEMPORARY_PREFIX);
    uint64_t bits = next_random();
    for (int i = 0; i < TEMPORARY_DIGITS; ++i, bits >>= 4) name += digits[bits & 0xF];
    return name;
}

bool is_object(const struct stat& st, dev_t device, ino_t inode) {
    return st.st_dev == device && st.st_ino == inode;
}

// Reads an ACL with get(buffer, size), which calls the system's getxattr on one object. 0 with
// acl empty when the object has none (or its file system keeps none), or an errno value.
template <class Get> int read_acl_with(Get&& get, std::string& acl) {
    acl.clear();
    char buffer[ACL_BUFFER];
    ssize_t size = get(buffer, sizeof buffer);
    // An ACL that grows between asking its size and reading it is asked again.
    for (int attempt = 0; size < 0 && errno == ERANGE && attempt < CHANGING_NAME_TRIES; ++attempt) {
        const ssize_t needed = get(nullptr, 0);
        if (needed < 0) break;
        acl.resize(static_cast<size_t>(needed));
        size = get(acl.data(), acl.size());
        if (size >= 0) {
            acl.resize(static_cast<size_t>(size));
            return 0;
        }
    }
    if (size < 0) {
        acl.clear();
        return errno == ENODATA || errno == ENOTSUP ? 0 : errno;
    }
    acl.assign(buffer, static_cast<size_t>(size));
    return 0;
}

// The access ACL of the file open as fd, read from the descriptor itself, so that it is the ACL
// of the very file whose mode and identity were read: straight from it when it was opened for
// reading, else through /proc (a file that may be written but not read). Without /proc such a
// file's ACL cannot be told: it is reported, never taken as none. 0 or an errno value.
int read_access_acl(int fd, bool readable, std::string& acl) {
    if (readable)
        return read_acl_with(
            [&](void* buffer, size_t size) {
                return calls.fgetxattr(fd, ACCESS_ACL, buffer, size);
            },
            acl);
    const std::string through = descriptor_path(fd);
    const int error = read_acl_with(
        [&](void* buffer, size_t size) {
            return calls.getxattr(through.c_str(), ACCESS_ACL, buffer, size);
        },
        acl);
    return error == ENOENT ? EACCES : error;
}

// What stands under the name decides how it may be replaced. Only a regular file or a link is;
// it is looked at first and then held open, and what is held must be what was looked at, so
// that its mode, its identity and its ACL are all of one object. Nothing else is opened: a FIFO
// does not block, a device is not started. The held descriptor stays open until the new file
// is put in place, so that its identity cannot pass to another file meanwhile (a file system
// gives a removed file's inode number to the next one made).
int check_name(int folder, const std::string& name, new_file& file) {
    file.name_taken = false;
    for (int attempt = 0; attempt < CHANGING_NAME_TRIES; ++attempt) {
        struct stat st;
        if (calls.fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? 0 : errno;
        if (S_ISDIR(st.st_mode)) return EISDIR;
        if (!S_ISLNK(st.st_mode) && !S_ISREG(st.st_mode)) return EEXIST;
        // A file that may be read is held for reading, so that its ACL can be read from it.
        int fd = S_ISREG(st.st_mode)
                     ? calls.openat(folder, name.c_str(),
                                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0)
                     : -1;
        const bool readable = fd >= 0;
        if (fd < 0) fd = calls.openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
        if (fd < 0) {
            if (errno == ENOENT) continue; // it went meanwhile: look again
            return errno;
        }
        struct stat held;
        if (calls.fstat(fd, &held) != 0 || !is_object(held, st.st_dev, st.st_ino) ||
            held.st_mode != st.st_mode) {
            calls.close(fd); // another took the name between the two looks: look again
            continue;
        }
        int error = 0;
        if (S_ISREG(st.st_mode)) {
            // A file its owner made read-only stays as it is, as it would have when written in
            // place. The system is asked only when the answer is not plain from the mode.
            const uid_t user = geteuid();
            const bool own_writable = st.st_uid == user && (st.st_mode & S_IWUSR);
            if (user != 0 && !own_writable &&
                calls.faccessat(folder, name.c_str(), W_OK, AT_EACCESS) != 0)
                error = errno;
            if (!error) error = read_access_acl(fd, readable, file.access_acl);
            if (!error) {
                file.replaces_file = true;
                file.mode = st.st_mode & PERMISSION_BITS;
                file.owner = st.st_uid;
                file.group = st.st_gid;
            }
        }
        if (error) {
            calls.close(fd);
            return error;
        }
        file.name_taken = true; // a link itself is replaced
        file.taken_readable = readable;
        file.taken_device = st.st_dev;
        file.taken_inode = st.st_ino;
        file.taken_fd = fd;
        return 0;
    }
    return EAGAIN; // the name keeps changing hands
}

void release_taken(new_file& file) {
    if (file.taken_fd >= 0) calls.close(file.taken_fd);
    file.taken_fd = -1;
}

// Whether a file made in the folder takes an access ACL from the folder's default ACL (asked
// once per held folder); when it cannot be told, it is taken to.
bool folder_gives_acl(const held_folder& folder) {
    int known = folder.gives_access_acl.load(std::memory_order_relaxed);
    if (known < 0) {
        const ssize_t size =
            calls.getxattr(descriptor_path(folder.fd).c_str(), DEFAULT_ACL, nullptr, 0);
        known = size > 0 || (size < 0 && errno != ENODATA && errno != ENOTSUP) ? 1 : 0;
        folder.gives_access_acl.store(known, std::memory_order_relaxed);
    }
    return known == 1;
}

// A replaced file's permissions go to the new one whole: owner and group where the system lets
// them be given back, the mode, and the access ACL (or none, where the folder's default ACL gave
// the new file one the replaced file did not have). 0 or the errno value of what failed: a file
// whose permissions cannot be kept is not put in place.
int keep_permissions(new_file& file, const struct stat& own) {
    if (!file.replaces_file) return 0;
    // Best effort: only the owner's own groups, or the superuser, may give it back.
    const bool chowned = file.owner != own.st_uid || file.group != own.st_gid;
    if (chowned) {
        int ignored = calls.fchown(file.fd, file.owner, file.group);
        (void)ignored;
    }
    // The umask may have taken bits the replaced file had; chown clears the set-ID bits. The
    // file is asked what it has: reading the umask would change it for a moment, for every
    // thread.
    if (chowned || (own.st_mode & PERMISSION_BITS) != file.mode) {
        if (calls.fchmod(file.fd, file.mode) != 0) return errno;
    }
    if (!file.access_acl.empty()) {
        if (calls.fsetxattr(file.fd, ACCESS_ACL, file.access_acl.data(), file.access_acl.size(),
                            0) != 0)
            return errno;
    } else if (folder_gives_acl(*file.folder)) {
        if (calls.fremovexattr(file.fd, ACCESS_ACL) != 0 && errno != ENODATA && errno != ENOTSUP)
            return errno;
    }
    return 0;
}

std::atomic<bool> names_at_once{false};

// Files without a name are linked into their folder through /proc; without /proc they are
// given a hidden name from the start.
bool can_link_unnamed_files() {
    static const bool can = access(UNNAMED_FILE_LINKS, X_OK) == 0;
    return can && !names_at_once.load(std::memory_order_relaxed);
}

// The hidden names temporary files have while they are written (where files cannot be made
// without a name), for the way out to remove, each in the folder it was made in, which stays
// open for as long as the name is kept. They are changed only while the ending signals are
// held, so a handler never sees one half made.
struct named_temporary {
    held_folder_ptr kept_open;
    int folder = -1;
    char name[TEMPORARY_NAME_SIZE + 1] = {};
};
constexpr size_t NAMED_TEMPORARY_SLOTS = 1024; // more than every job's open new files
std::atomic<named_temporary*> named_temporaries[NAMED_TEMPORARY_SLOTS];

// Without a free slot (or the memory for it) the name is not kept: a signal would leave it.
void remember_temporary(new_file& file) {
    auto* kept = new (std::nothrow) named_temporary;
    if (!kept) return;
    kept->kept_open = file.folder;
    kept->folder = file.folder->fd;
    file.temporary.copy(kept->name, TEMPORARY_NAME_SIZE);
    for (size_t slot = 0; slot < NAMED_TEMPORARY_SLOTS; ++slot) {
        named_temporary* empty = nullptr;
        if (named_temporaries[slot].compare_exchange_strong(empty, kept)) {
            file.temporary_slot = static_cast<int>(slot);
            return;
        }
    }
    delete kept;
}

void forget_temporary(new_file& file) {
    if (file.temporary_slot < 0) return;
    named_temporary* kept = named_temporaries[file.temporary_slot].exchange(nullptr);
    file.temporary_slot = -1;
    // A handler that is ending the program may be reading it.
    if (!process_ending()) delete kept;
}

// Safe in a signal handler: only unlinkat().
void remove_named_temporaries() {
    for (std::atomic<named_temporary*>& slot : named_temporaries)
        if (const named_temporary* kept = slot.load()) calls.unlinkat(kept->folder, kept->name, 0);
}

void remove_named_temporaries_at_exit() {
    signals_held held;
    remove_named_temporaries();
}

// Straight from the descriptor where the system allows it (the superuser, recent kernels for
// anyone), else through /proc.
int link_unnamed(int fd, int folder, const std::string& name) {
    static std::atomic<bool> from_descriptor = true;
    if (from_descriptor.load(std::memory_order_relaxed)) {
        if (calls.linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
        if (errno != EPERM && errno != ENOENT && errno != EINVAL) return -1;
        from_descriptor = false;
    }
    return calls.linkat(AT_FDCWD, descriptor_path(fd).c_str(), folder, name.c_str(),
                        AT_SYMLINK_FOLLOW);
}

// Gives an unnamed file a fresh hidden name in its folder. 0 or an errno value.
int name_unnamed(new_file& file) {
    for (int attempt = 0; attempt < TEMPORARY_NAME_TRIES; ++attempt) {
        std::string temporary = temporary_name();
        if (link_unnamed(file.fd, file.folder->fd, temporary) == 0) {
            file.temporary = std::move(temporary);
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

// Whether an error of looking at the name means that what stands there may not be replaced (a
// folder, FIFO, socket or device, a file that may not be written), not that the look failed.
bool refuses_name(int error) {
    return error == EISDIR || error == EEXIST || error == EACCES;
}

// Why an object found under the name may not be replaced.
int refusal_of(const struct stat& st) {
    return S_ISDIR(st.st_mode) ? EISDIR : EEXIST;
}

// Gives the temporary file the free name; never replaces what took the name meanwhile. Where
// the file system cannot rename without replacing, a link to the name does it.
int take_free_name(int folder, const std::string& temporary, const std::string& name) {
    if (calls.renameat2(folder, temporary.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (calls.linkat(folder, temporary.c_str(), folder, name.c_str(), 0) != 0) return errno;
    calls.unlinkat(folder, temporary.c_str(), 0);
    return 0;
}

// Puts the finished temporary file in place of the file or link looked at under the name. The
// two are exchanged in one step and what came out of the name is removed only when it is that
// very file or link: anything else (a folder, FIFO, socket or device, another file that took the
// name meanwhile) is exchanged back at once, and the new file is refused. The exchange is as
// atomic as a rename over the name, without the flush some file systems start for a rename that
// replaces a file (ext4 makes that the dearest step of a conversion). Where the file system
// cannot exchange, the name is looked at again and renamed over.
int put_over_taken_name(const new_file& file, const std::string& temporary) {
    const int folder = file.folder->fd;
    const char* name = file.name.c_str();
    if (calls.renameat2(folder, temporary.c_str(), folder, name, RENAME_EXCHANGE) != 0) {
        if (errno == ENOENT) return take_free_name(folder, temporary, file.name); // it went
        if (errno != EINVAL && errno != ENOSYS) return errno;
        struct stat st;
        if (calls.fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? take_free_name(folder, temporary, file.name) : errno;
        if (!is_object(st, file.taken_device, file.taken_inode)) return refusal_of(st);
        return calls.renameat(folder, temporary.c_str(), folder, name) == 0 ? 0 : errno;
    }
    struct stat out;
    if (calls.fstatat(folder, temporary.c_str(), &out, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return 0; // someone else removed what came out
        // What came out cannot be told: it goes back under its name.
        const int error = errno;
        calls.renameat2(folder, temporary.c_str(), folder, name, RENAME_EXCHANGE);
        return error;
    }
    if (is_object(out, file.taken_device, file.taken_inode) &&
        (S_ISREG(out.st_mode) || S_ISLNK(out.st_mode))) {
        if (calls.unlinkat(folder, temporary.c_str(), 0) == 0) return 0;
        const int error = errno;
        calls.renameat2(folder, temporary.c_str(), folder, name, RENAME_EXCHANGE);
        return error;
    }
    // Back under its own name; should the name have gone meanwhile, it takes it again.
    if (calls.renameat2(folder, temporary.c_str(), folder, name, RENAME_EXCHANGE) != 0)
        calls.renameat2(folder, temporary.c_str(), folder, name, RENAME_NOREPLACE);
    return refusal_of(out);
}

// Removes the temporary name when it still holds this file (own: its status; null when it
// could not be had); whatever else was put under it is not this program's to remove.
void remove_own_temporary(const new_file& file, const std::string& temporary,
                          const struct stat* own) {
    struct stat st;
    const int folder = file.folder->fd;
    if (own && (calls.fstatat(folder, temporary.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                !is_object(st, own->st_dev, own->st_ino)))
        return;
    calls.unlinkat(folder, temporary.c_str(), 0);
}

// The stream's writes collect in a buffer of the cookie's own, written out when it is full,
// before a seek away from it and at the close. The stream itself is unbuffered: when the
// system refuses a write, the C library would drop its buffer, while this one keeps the
// pending bytes, so that writing them again puts the same bytes at the same offset.
struct stream_cookie {
    new_file file;
    off64_t offset = 0;  // where the next write goes
    off64_t base = 0;    // the file offset of pending[0]
    size_t length = 0;   // pending bytes; while there are any, base <= offset <= base + length
    bool failed = false; // the file is to be discarded: writes go nowhere
    // The file under the name may be left alone when it holds the new bytes: the temporary file
    // is then made only once they are known to differ, or once they fill the buffer.
    bool may_leave_alone = false;
    bool found_same = false; // and the pending bytes were found to be its bytes
    std::function<void()> on_finished;
    FILE* stream = nullptr;
    std::thread::id opener = std::this_thread::get_id();
    char pending[NEW_FILE_BUFFER]; // left uninitialised: only [0, length) is ever read
};

// Every new-file stream of the process that is open, whichever thread opened it: a stream may
// be written, marked failed, flushed and closed on any thread (one at a time, as any stdio
// stream), and is found here wherever it was opened.
std::mutex open_cookies_lock;
std::vector<stream_cookie*> open_cookies;

int create_temporary(new_file& file);

// Makes the temporary file of a stream that kept its bytes in memory so far. 0, or -1 with
// errno set.
int have_temporary(stream_cookie& cookie) {
    if (cookie.file.fd >= 0) return 0;
    cookie.may_leave_alone = false;
    if (int error = create_temporary(cookie.file)) {
        errno = error;
        return -1;
    }
    return 0;
}

stream_cookie* cookie_of(FILE* stream) {
    std::lock_guard guard(open_cookies_lock);
    for (stream_cookie* cookie : open_cookies)
        if (cookie->stream == stream) return cookie;
    return nullptr;
}

void forget_cookie(stream_cookie* cookie) {
    std::lock_guard guard(open_cookies_lock);
    open_cookies.erase(std::remove(open_cookies.begin(), open_cookies.end(), cookie),
                       open_cookies.end());
}

// Writes all of size bytes at offset; the number written, short when the system refused the
// rest (errno set).
size_t write_at(int fd, const char* bytes, size_t size, off64_t offset) {
    size_t done = 0;
    while (done < size) {
        ssize_t put =
            calls.pwrite(fd, bytes + done, size - done, offset + static_cast<off64_t>(done));
        if (put > 0) {
            done += static_cast<size_t>(put);
        } else if (put < 0 && errno == EINTR) {
            continue;
        } else {
            if (put == 0) errno = EIO;
            break;
        }
    }
    return done;
}

// 0, or -1 with errno set; on failure every pending byte stays pending, even those the system
// took, so that the next try writes them all again from the same offset.
int write_pending(stream_cookie& cookie) {
    if (cookie.length == 0) return 0;
    if (have_temporary(cookie) != 0) return -1;
    if (write_at(cookie.file.fd, cookie.pending, cookie.length, cookie.base) < cookie.length)
        return -1;
    cookie.base += static_cast<off64_t>(cookie.length);
    cookie.length = 0;
    return 0;
}

// A count short of size tells the C library that the write failed (it sets the stream's error
// indicator); the cookie's offset is then past the bytes it was given, and a retry seeks back.
ssize_t cookie_write(void* opaque, const char* bytes, size_t size) {
    auto* cookie = static_cast<stream_cookie*>(opaque);
    cookie->found_same = false;
    if (cookie->failed) {
        cookie->offset += static_cast<off64_t>(size);
        return static_cast<ssize_t>(size);
    }
    size_t done = 0;
    while (done < size) {
        if (cookie->length == 0) cookie->base = cookie->offset;
        const size_t rest = size - done;
        if (cookie->length == 0 && rest >= NEW_FILE_BUFFER) {
            // Too large to gather: straight to the file.
            if (have_temporary(*cookie) != 0) return 0;
            size_t put = write_at(cookie->file.fd, bytes + done, rest, cookie->offset);
            cookie->offset += static_cast<off64_t>(put);
            if (put < rest) return 0;
            break;
        }
        const auto at = static_cast<size_t>(cookie->offset - cookie->base);
        const size_t taken = std::min(rest, NEW_FILE_BUFFER - at);
        std::memcpy(cookie->pending + at, bytes + done, taken);
        done += taken;
        cookie->offset += static_cast<off64_t>(taken);
        cookie->length = std::max(cookie->length, at + taken);
        if (at + taken == NEW_FILE_BUFFER && write_pending(*cookie) != 0) return 0;
    }
    return static_cast<ssize_t>(size);
}

// A seek within the pending bytes only moves the offset: what is written there replaces them,
// so a retried write puts the same bytes over its earlier try. A seek anywhere else writes
// them out first. Position queries (a seek by 0 from the current offset) ask nothing of the
// system.
int cookie_seek(void* opaque, off64_t* position, int whence) {
    auto* cookie = static_cast<stream_cookie*>(opaque);
    auto end = [&](off64_t& size) {
        struct stat st {};
        if (cookie->file.fd >= 0 && calls.fstat(cookie->file.fd, &st) != 0) return false;
        size = std::max<off64_t>(st.st_size, cookie->base + static_cast<off64_t>(cookie->length));
        return true;
    };
    off64_t target = 0;
    if (!cookie_seek_target(cookie->offset, *position, whence, end, target)) return -1;
    const bool within =
        target >= cookie->base && target <= cookie->base + static_cast<off64_t>(cookie->length);
    if (!within && !cookie->failed && write_pending(*cookie) != 0) return -1;
    if (!within) cookie->length = 0;
    if (cookie->length == 0) cookie->base = target;
    cookie->offset = target;
    *position = target;
    return 0;
}

// Whether the file looked at under the name holds exactly size bytes, these.
bool holds_bytes(const new_file& file, const char* bytes, size_t size) {
    if (!file.replaces_file || !file.taken_readable) return false;
    char chunk[COMPARE_CHUNK];
    size_t done = 0;
    for (;;) {
        // One byte more than the new file has: a longer file shows at once.
        const size_t wanted = std::min(sizeof chunk, size + 1 - done);
        const ssize_t got = calls.pread(file.taken_fd, chunk, wanted, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 || done + static_cast<size_t>(got) > size) return false;
        if (std::memcmp(chunk, bytes + done, static_cast<size_t>(got)) != 0) return false;
        done += static_cast<size_t>(got);
        // A short read is the end of the file (its size is checked again before it is kept).
        if (static_cast<size_t>(got) < wanted) return done == size;
    }
}

// Keeps the file looked at under the name in place of a new file of the same bytes, when it is
// still there, a regular file of one link of that size: only its modification time changes, to
// now, as if it had been written again. False, and nothing changed, when it cannot be kept.
bool keep_in_place(const new_file& file, size_t size) {
    struct stat st;
    if (calls.fstatat(file.folder->fd, file.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !is_object(st, file.taken_device, file.taken_inode) || !S_ISREG(st.st_mode) ||
        st.st_nlink != 1 || st.st_size != static_cast<off_t>(size))
        return false;
    const timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
    return calls.futimens(file.taken_fd, times) == 0;
}

// Whether the stream's file is one that may be left alone and whose bytes are the new ones;
// nothing of it has gone out then, so the pending bytes are the whole file.
bool same_as_taken(stream_cookie& cookie) {
    if (!cookie.may_leave_alone || cookie.file.fd >= 0) return false;
    if (!cookie.found_same)
        cookie.found_same = holds_bytes(cookie.file, cookie.pending, cookie.length);
    return cookie.found_same;
}

int cookie_close(void* opaque) {
    std::unique_ptr<stream_cookie> cookie(static_cast<stream_cookie*>(opaque));
    last_name_refused = false;
    forget_cookie(cookie.get());
    if (cookie->failed) {
        new_file_discard(cookie->file);
        return 0;
    }
    if (same_as_taken(*cookie) && keep_in_place(cookie->file, cookie->length)) {
        // The folder is as it was: nothing for on_finished to note.
        release_taken(cookie->file);
        return 0;
    }
    // Closed without a flush first (the guarded close flushes): pending bytes that cannot be
    // written fail the file.
    if (have_temporary(*cookie) != 0 || write_pending(*cookie) != 0) {
        int error = errno;
        new_file_discard(cookie->file);
        errno = error;
        return -1;
    }
    int error = ENOMEM;
    try {
        error = new_file_finish(cookie->file);
    } catch (const std::bad_alloc&) {
        new_file_discard(cookie->file); // nothing may leave this callback of the C library
    }
    if (error) {
        errno = error;
        return -1;
    }
    try {
        if (cookie->on_finished) cookie->on_finished();
    } catch (...) {
        // Only bookkeeping is lost: the file is in place.
    }
    return 0;
}
} // namespace

bool is_new_file_temporary(std::string_view host_name) {
    return host_name.substr(0, NEW_FILE_TEMPORARY_PREFIX.size()) == NEW_FILE_TEMPORARY_PREFIX;
}

namespace {
// Creates the temporary file of a new file whose name has been looked at. 0 or an errno value.
int create_temporary(new_file& file) {
    const int folder = file.folder->fd;
    // Created with the mode it will have, as far as the umask lets it; set-ID bits come only
    // once it is complete. Where the system can, the file has no name at all until it is put
    // in place, so that nothing of it can be left behind.
    if (can_link_unnamed_files()) {
        int fd =
            calls.openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, file.mode & ACCESS_BITS);
        if (fd >= 0) {
            file.fd = fd;
            file.unnamed = true;
            return 0;
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
    }
    for (int attempt = 0; attempt < TEMPORARY_NAME_TRIES; ++attempt) {
        std::string temporary = temporary_name();
        // Created and kept for the way out in one step.
        signals_held held;
        int fd = calls.openat(folder, temporary.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              file.mode & ACCESS_BITS);
        if (fd >= 0) {
            file.fd = fd;
            file.temporary = std::move(temporary);
            remember_temporary(file);
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}
} // namespace

namespace {
// Looks at the name as new_file_begin does, without creating the temporary file. 0 or an errno
// value.
int prepare_new_file(const held_folder_ptr& folder, const std::string& name, new_file& file,
                     bool known_free) {
    file = new_file{};
    if (!folder) return EBADF;
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return EISDIR;
    if (!known_free) {
        if (int error = check_name(folder->fd, name, file)) return error;
    }
    if (!file.replaces_file) file.mode = NEW_FILE_MODE; // the system takes the umask off
    file.folder = folder;
    file.name = name;
    return 0;
}
} // namespace

int new_file_begin(const held_folder_ptr& folder, const std::string& name, new_file& file,
                   bool known_free) {
    int error = prepare_new_file(folder, name, file, known_free);
    if (!error) error = create_temporary(file);
    if (error) release_taken(file);
    return error;
}

int new_file_begin(const std::string& folder, const std::string& name, new_file& file,
                   bool known_free) {
    file = new_file{};
    const held_folder_ptr held = hold_host_folder(folder);
    if (!held) return errno;
    return new_file_begin(held, name, file, known_free);
}

int new_file_begin_path(const std::string& path, new_file& file) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return new_file_begin(std::string(), path, file);
    return new_file_begin(slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1), file);
}

namespace {
// Links an unnamed file under its free name. Should something take the name meanwhile, it is
// looked at as it would have been from the start: the file is then put in its place (it has
// become taken), or refused. 0 when the file has its name, or an errno value.
int link_under_free_name(new_file& file, bool& linked) {
    linked = false;
    for (int attempt = 0; attempt < CHANGING_NAME_TRIES; ++attempt) {
        if (link_unnamed(file.fd, file.folder->fd, file.name) == 0) {
            linked = true;
            return 0;
        }
        if (errno != EEXIST) return errno;
        if (int error = check_name(file.folder->fd, file.name, file)) {
            last_name_refused = refuses_name(error);
            return error;
        }
        if (file.name_taken) return 0;
    }
    return EEXIST;
}
} // namespace

int new_file_finish(new_file& file) {
    last_name_refused = false;
    if (file.fd < 0 || !file.folder) return EBADF;
    const int folder = file.folder->fd;
    // The file's identity, to tell it from whatever else may come under its names.
    struct stat own;
    if (calls.fstat(file.fd, &own) != 0) {
        const int error = errno;
        new_file_discard(file);
        return error;
    }
    int error = 0;
    // A free name takes an unnamed file at once, so that it never has another name; a taken one
    // is exchanged with it below. A file with a hidden name looks at a free name once more, so
    // that a file that took it meanwhile is replaced as it would have been from the start.
    if (file.unnamed && !file.name_taken) {
        bool linked = false;
        error = link_under_free_name(file, linked);
        if (linked) {
            error = calls.close(file.fd) == 0 ? 0 : errno;
            file.fd = -1;
            // The name was free: it is again.
            if (error) remove_own_temporary(file, file.name, &own);
            return error;
        }
    } else if (!file.name_taken) {
        error = check_name(folder, file.name, file);
        last_name_refused = refuses_name(error);
    }
    if (!error) error = keep_permissions(file, own);
    // From here until it is put in place the file has a hidden name, and then what it replaced
    // has one until it is removed: a signal that would end the program waits for the end.
    signals_held held;
    if (!error && file.unnamed) error = name_unnamed(file);
    if (calls.close(file.fd) != 0 && !error) error = errno;
    file.fd = -1;
    if (file.temporary.empty()) {
        release_taken(file);
        return error ? error : EIO;
    }
    if (!error) {
        error = file.name_taken ? put_over_taken_name(file, file.temporary)
                                : take_free_name(folder, file.temporary, file.name);
        if (error == EISDIR || error == EEXIST) last_name_refused = true;
    }
    if (error) remove_own_temporary(file, file.temporary, &own);
    forget_temporary(file);
    release_taken(file);
    return error;
}

bool new_file_name_refused() {
    return last_name_refused;
}

void new_file_discard(new_file& file) {
    release_taken(file);
    if (file.fd < 0) return;
    // A hidden name goes with its file, whatever signal comes between.
    std::optional<signals_held> held;
    if (!file.temporary.empty()) held.emplace();
    struct stat own;
    const bool known = calls.fstat(file.fd, &own) == 0;
    calls.close(file.fd); // an unnamed file goes with it
    file.fd = -1;
    if (!file.temporary.empty()) remove_own_temporary(file, file.temporary, known ? &own : nullptr);
    forget_temporary(file);
}

namespace {
FILE* stream_of(new_file& file, std::function<void()> on_finished, bool may_leave_alone) {
    std::unique_ptr<stream_cookie> cookie;
    try {
        // Not value-initialised: the buffer needs no zeroing.
        cookie.reset(new stream_cookie);
        cookie->on_finished = std::move(on_finished);
        std::lock_guard guard(open_cookies_lock);
        open_cookies.reserve(open_cookies.size() + 1); // so that adding it below cannot fail
    } catch (const std::bad_alloc&) {
        new_file_discard(file);
        return nullptr;
    }
    cookie->file = std::move(file);
    cookie->may_leave_alone = may_leave_alone;
    file = new_file{};
    cookie_io_functions_t io{nullptr, cookie_write, cookie_seek, cookie_close};
    // Unbuffered: the cookie gathers the writes itself.
    FILE* stream = pooled_cookie_stream(cookie.get(), io, true);
    if (!stream) {
        new_file_discard(cookie->file);
        return nullptr;
    }
    cookie->stream = stream;
    std::lock_guard guard(open_cookies_lock);
    open_cookies.push_back(cookie.release()); // room was made above, and only removals came since
    return stream;
}
} // namespace

FILE* new_file_stream(new_file& file, std::function<void()> on_finished) {
    return stream_of(file, std::move(on_finished), false);
}

FILE* new_file_open_stream(const held_folder_ptr& folder, const std::string& name, bool known_free,
                           std::function<void()> on_finished, int& error) {
    new_file file;
    error = prepare_new_file(folder, name, file, known_free);
    // Only a file that could be replaced may be left alone, so the temporary file waits only
    // where it could be made: a folder that may not be written is told at once, as always.
    const bool may_leave_alone = !error && file.replaces_file && file.taken_readable &&
                                 calls.faccessat(folder->fd, ".", W_OK | X_OK, AT_EACCESS) == 0;
    if (!error && !may_leave_alone) error = create_temporary(file);
    if (error) {
        release_taken(file);
        return nullptr;
    }
    FILE* stream = stream_of(file, std::move(on_finished), may_leave_alone);
    if (!stream) error = ENOMEM;
    return stream;
}

int new_file_flush(FILE* stream) {
    stream_cookie* cookie = cookie_of(stream);
    if (!cookie) return std::fflush(stream);
    if (cookie->failed || same_as_taken(*cookie)) return 0; // the close keeps the file there
    return have_temporary(*cookie) == 0 && write_pending(*cookie) == 0 ? 0 : EOF;
}

void mark_new_file_failed(FILE* stream) {
    if (stream_cookie* cookie = cookie_of(stream)) cookie->failed = true;
}

bool new_file_marked_failed(FILE* stream) {
    stream_cookie* cookie = cookie_of(stream);
    return cookie && cookie->failed;
}

void discard_open_new_files() {
    const std::thread::id self = std::this_thread::get_id();
    for (;;) {
        FILE* stream = nullptr;
        {
            std::lock_guard guard(open_cookies_lock);
            for (auto it = open_cookies.rbegin(); it != open_cookies.rend() && !stream; ++it) {
                if ((*it)->opener != self) continue;
                (*it)->failed = true;
                stream = (*it)->stream;
            }
        }
        if (!stream) return;
        close_stream(stream); // its close removes it from the list
    }
}

void remove_new_file_temporaries_on_exit() {
    static const bool installed = [] {
        end_cleanly_on_signals(remove_named_temporaries);
        std::atexit(remove_named_temporaries_at_exit);
        return true;
    }();
    (void)installed;
}

void name_new_file_temporaries_at_once(bool at_once) {
    names_at_once = at_once;
}

void ignore_file_size_signal() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
}
