/*
 * Serves a stdio stream's reads with pread from a heap cookie, which old_file_stream hands to the
 * stream pool and cookie_close frees when the stream is closed.
 */
#include "platform/old_file_stream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/file_calls.h"
#include "platform/stream_pool.h"

namespace {
file_calls& calls = host_file_calls;

struct old_file_cookie {
    int fd = -1;
    off64_t offset = 0; // where the next read begins
};

ssize_t cookie_read(void* opaque, char* buffer, size_t size) {
    auto* cookie = static_cast<old_file_cookie*>(opaque);
    for (;;) {
        const ssize_t got = calls.pread(cookie->fd, buffer, size, cookie->offset);
        if (got < 0 && errno == EINTR) continue;
        // Only bytes received move the offset: at 4096, a read giving 100 leaves 4196, while end
        // of file or an error leaves 4096.
        if (got > 0) cookie->offset += got;
        return got;
    }
}

int cookie_seek(void* opaque, off64_t* position, int whence) {
    auto* cookie = static_cast<old_file_cookie*>(opaque);
    // Calls fstat only when run, so the size is current at that moment.
    auto end = [&](off64_t& size) {
        struct stat st;
        if (calls.fstat(cookie->fd, &st) != 0) return false;
        size = st.st_size;
        return true;
    };
    if (!cookie_seek_target(cookie->offset, *position, whence, end, cookie->offset)) return -1;
    *position = cookie->offset;
    return 0;
}

int cookie_close(void* opaque) {
    auto* cookie = static_cast<old_file_cookie*>(opaque);
    const int result = calls.close(cookie->fd);
    // Freed even when close fails, so the cookie must not be used afterwards.
    delete cookie;
    return result;
}
} // namespace

FILE* old_file_stream(int fd) {
    auto* cookie = new (std::nothrow) old_file_cookie{fd, 0};
    if (!cookie) {
        calls.close(fd);
        errno = ENOMEM;
        return nullptr;
    }
    const cookie_io_functions_t io{cookie_read, nullptr, cookie_seek, cookie_close};
    FILE* stream = pooled_cookie_stream(cookie, io, false);
    if (!stream) {
        // On null the pool keeps no hold on the cookie; errno is saved because close may overwrite
        // it.
        const int error = errno;
        calls.close(fd);
        delete cookie;
        errno = error;
    }
    return stream;
}
