#include "platform/new_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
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
#include <vector>

#include "platform/ending_signals.h"

namespace {
// Another process that takes the name first only costs a fresh one, a few times at most.
constexpr int TEMPORARY_NAME_TRIES = 32;
constexpr mode_t NEW_FILE_MODE = 0666; // less the umask, as for any file a program creates
constexpr mode_t ACCESS_BITS = 0777;
constexpr mode_t PERMISSION_BITS = 07777;
constexpr int TEMPORARY_DIGITS = 12;
constexpr const char* UNNAMED_FILE_LINKS = "/proc/self/fd";

std::string in_folder(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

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

// What stands under the name decides how it may be replaced.
int check_name(const std::string& path, new_file& file) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    file.name_taken = true;
    if (S_ISLNK(st.st_mode)) return 0; // the link itself is replaced
    if (!S_ISREG(st.st_mode)) return EEXIST;
    // A file its owner made read-only stays as it is, as it would have when written in place.
    // The system is asked only when the answer is not plain from the mode.
    const uid_t user = geteuid();
    const bool own_writable = st.st_uid == user && (st.st_mode & S_IWUSR);
    if (user != 0 && !own_writable && faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        return errno;
    file.replaces_file = true;
    file.mode = st.st_mode & PERMISSION_BITS;
    file.owner = st.st_uid;
    file.group = st.st_gid;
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
// without a name), for the way out to remove. Each slot holds a full path of the C heap; they
// are changed only while the ending signals are held, so a handler never sees one half made.
constexpr size_t NAMED_TEMPORARY_SLOTS = 1024; // more than every job's open new files
std::atomic<char*> named_temporaries[NAMED_TEMPORARY_SLOTS];

// Without a free slot (or the memory for the path) the name is not kept: a signal would leave it.
void remember_temporary(new_file& file) {
    char* path = strdup(in_folder(file.folder, file.temporary).c_str());
    if (!path) return;
    for (size_t slot = 0; slot < NAMED_TEMPORARY_SLOTS; ++slot) {
        char* empty = nullptr;
        if (named_temporaries[slot].compare_exchange_strong(empty, path)) {
            file.temporary_slot = static_cast<int>(slot);
            return;
        }
    }
    free(path);
}

void forget_temporary(new_file& file) {
    if (file.temporary_slot < 0) return;
    char* path = named_temporaries[file.temporary_slot].exchange(nullptr);
    file.temporary_slot = -1;
    // A handler that is ending the program may be reading it.
    if (!process_ending()) free(path);
}

// Safe in a signal handler: only unlink().
void remove_named_temporaries() {
    for (std::atomic<char*>& slot : named_temporaries)
        if (const char* path = slot.load()) unlink(path);
}

void remove_named_temporaries_at_exit() {
    signals_held held;
    remove_named_temporaries();
}

// Straight from the descriptor where the system allows it (the superuser, recent kernels for
// anyone), else through /proc.
int link_unnamed(int fd, const std::string& name) {
    static std::atomic<bool> from_descriptor = true;
    if (from_descriptor.load(std::memory_order_relaxed)) {
        if (linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
        if (errno != EPERM && errno != ENOENT && errno != EINVAL) return -1;
        from_descriptor = false;
    }
    const std::string link = std::string(UNNAMED_FILE_LINKS) + "/" + std::to_string(fd);
    return linkat(AT_FDCWD, link.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
}

// Gives an unnamed file a fresh hidden name in its folder. 0 or an errno value.
int name_unnamed(new_file& file) {
    for (int attempt = 0; attempt < TEMPORARY_NAME_TRIES; ++attempt) {
        std::string temporary = temporary_name();
        if (link_unnamed(file.fd, in_folder(file.folder, temporary)) == 0) {
            file.temporary = std::move(temporary);
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

// Renames the finished temporary file over the name. A name that is taken is exchanged with the
// temporary file in one step and what it held is then removed: as atomic as a rename over it,
// without the flush some file systems start for a rename that replaces a file (ext4 makes that
// the dearest step of a conversion). Where exchanging is not known, a plain rename does it.
int put_in_place(const std::string& temporary, const std::string& name, bool taken) {
    if (taken) {
        if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, name.c_str(), RENAME_EXCHANGE) == 0) {
            if (unlink(temporary.c_str()) == 0) return 0;
            // What took the name meanwhile and cannot be removed (a folder) goes back to it;
            // the new file is dropped.
            int error = errno;
            renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, name.c_str(), RENAME_EXCHANGE);
            return error;
        }
        if (errno != EINVAL && errno != ENOSYS && errno != ENOENT) return errno;
    }
    return rename(temporary.c_str(), name.c_str()) == 0 ? 0 : errno;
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
    std::function<void()> on_finished;
    FILE* stream = nullptr;
    char pending[NEW_FILE_BUFFER]; // left uninitialised: only [0, length) is ever read
};

// Per thread: each thread closes the new files it opened, and discards only its own.
thread_local std::vector<stream_cookie*> open_cookies;

stream_cookie* cookie_of(FILE* stream) {
    for (stream_cookie* cookie : open_cookies)
        if (cookie->stream == stream) return cookie;
    return nullptr;
}

// Writes all of size bytes at offset; the number written, short when the system refused the
// rest (errno set).
size_t write_at(int fd, const char* bytes, size_t size, off64_t offset) {
    size_t done = 0;
    while (done < size) {
        ssize_t put = pwrite(fd, bytes + done, size - done, offset + static_cast<off64_t>(done));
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
    off64_t from = 0;
    if (whence == SEEK_CUR) {
        from = cookie->offset;
    } else if (whence == SEEK_END) {
        struct stat st;
        if (fstat(cookie->file.fd, &st) != 0) return -1;
        from = std::max<off64_t>(st.st_size, cookie->base + static_cast<off64_t>(cookie->length));
    } else if (whence != SEEK_SET) {
        errno = EINVAL;
        return -1;
    }
    if (*position < -from) {
        errno = EINVAL;
        return -1;
    }
    const off64_t target = from + *position;
    const bool within =
        target >= cookie->base && target <= cookie->base + static_cast<off64_t>(cookie->length);
    if (!within && !cookie->failed && write_pending(*cookie) != 0) return -1;
    if (!within) cookie->length = 0;
    if (cookie->length == 0) cookie->base = target;
    cookie->offset = target;
    *position = target;
    return 0;
}

int cookie_close(void* opaque) {
    std::unique_ptr<stream_cookie> cookie(static_cast<stream_cookie*>(opaque));
    open_cookies.erase(std::remove(open_cookies.begin(), open_cookies.end(), cookie.get()),
                       open_cookies.end());
    if (cookie->failed) {
        new_file_discard(cookie->file);
        return 0;
    }
    // Closed without a flush first (the guarded close flushes): pending bytes that cannot be
    // written fail the file.
    if (write_pending(*cookie) != 0) {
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

int new_file_begin(const std::string& folder, const std::string& name, new_file& file,
                   bool known_free) {
    file = new_file{};
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return EISDIR;
    if (!known_free) {
        if (int error = check_name(in_folder(folder, name), file)) return error;
    }
    if (!file.replaces_file) file.mode = NEW_FILE_MODE; // the system takes the umask off
    file.folder = folder;
    file.name = name;
    // Created with the mode it will have, as far as the umask lets it; set-ID bits come only
    // once it is complete. Where the system can, the file has no name at all until it is put
    // in place, so that nothing of it can be left behind.
    if (can_link_unnamed_files()) {
        int fd = open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC,
                      file.mode & ACCESS_BITS);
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
        int fd =
            open(in_folder(folder, temporary).c_str(),
                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, file.mode & ACCESS_BITS);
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

int new_file_begin_path(const std::string& path, new_file& file) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return new_file_begin("", path, file);
    return new_file_begin(slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1), file);
}

int new_file_finish(new_file& file) {
    if (file.fd < 0) return EBADF;
    int error = 0;
    if (file.replaces_file) {
        // Best effort: only the owner's own groups, or the superuser, may give it back.
        if (file.owner != geteuid() || file.group != getegid()) {
            int ignored = fchown(file.fd, file.owner, file.group);
            (void)ignored;
        }
    }
    // The umask may have taken bits the replaced file had; chown clears the set-ID bits. The
    // file is asked what it has: reading the umask would change it for a moment, for every
    // thread.
    if (file.replaces_file) {
        struct stat st;
        if (fstat(file.fd, &st) != 0 || (st.st_mode & PERMISSION_BITS) != file.mode) {
            if (fchmod(file.fd, file.mode) != 0) error = errno;
        }
    }
    const std::string name = in_folder(file.folder, file.name);
    // A free name takes an unnamed file at once, so that it never has another name; a taken one
    // is exchanged with it below.
    if (!error && file.unnamed && !file.name_taken) {
        if (link_unnamed(file.fd, name) == 0) {
            if (close(file.fd) == 0) {
                file.fd = -1;
                return 0;
            }
            error = errno;
            unlink(name.c_str()); // the name was free: it is again
            file.fd = -1;
            return error;
        }
        // Something took the name meanwhile: it is replaced only if it could have been
        // replaced from the start.
        if (errno != EEXIST) error = errno;
        if (!error) {
            new_file taker;
            error = check_name(name, taker);
        }
    }
    // From here until it is put in place the file has a hidden name, and then what it replaced
    // has one until it is removed: a signal that would end the program waits for the end.
    signals_held held;
    if (!error && file.unnamed) error = name_unnamed(file);
    const std::string temporary =
        file.temporary.empty() ? std::string() : in_folder(file.folder, file.temporary);
    if (close(file.fd) != 0 && !error) error = errno;
    file.fd = -1;
    if (temporary.empty()) return error ? error : EIO;
    if (!error) error = put_in_place(temporary, name, file.name_taken || file.unnamed);
    if (error) unlink(temporary.c_str());
    forget_temporary(file);
    return error;
}

void new_file_discard(new_file& file) {
    if (file.fd < 0) return;
    // A hidden name goes with its file, whatever signal comes between.
    std::optional<signals_held> held;
    if (!file.temporary.empty()) held.emplace();
    close(file.fd); // an unnamed file goes with it
    file.fd = -1;
    if (!file.temporary.empty()) unlink(in_folder(file.folder, file.temporary).c_str());
    forget_temporary(file);
}

FILE* new_file_stream(new_file& file, std::function<void()> on_finished) {
    std::unique_ptr<stream_cookie> cookie;
    try {
        // Not value-initialised: the buffer needs no zeroing.
        cookie.reset(new stream_cookie);
        cookie->on_finished = std::move(on_finished);
        open_cookies.reserve(open_cookies.size() + 1); // so that adding it below cannot fail
    } catch (const std::bad_alloc&) {
        new_file_discard(file);
        return nullptr;
    }
    cookie->file = std::move(file);
    file = new_file{};
    cookie_io_functions_t io{nullptr, cookie_write, cookie_seek, cookie_close};
    FILE* stream = fopencookie(cookie.get(), "wb", io);
    if (!stream) {
        new_file_discard(cookie->file);
        return nullptr;
    }
    std::setvbuf(stream, nullptr, _IONBF, 0);
    cookie->stream = stream;
    open_cookies.push_back(cookie.release()); // room was made above
    return stream;
}

int new_file_flush(FILE* stream) {
    stream_cookie* cookie = cookie_of(stream);
    if (!cookie) return std::fflush(stream);
    if (cookie->failed) return 0;
    return write_pending(*cookie) == 0 ? 0 : EOF;
}

void mark_new_file_failed(FILE* stream) {
    if (stream_cookie* cookie = cookie_of(stream)) cookie->failed = true;
}

bool new_file_marked_failed(FILE* stream) {
    stream_cookie* cookie = cookie_of(stream);
    return cookie && cookie->failed;
}

void discard_open_new_files() {
    while (!open_cookies.empty()) {
        stream_cookie* cookie = open_cookies.back();
        cookie->failed = true;
        std::fclose(cookie->stream); // its close removes it from the list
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
