#include "platform/stream_pool.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {
struct stream_pool;

// The cookie the C library is given: it passes every call on to the file the stream is used
// for now. Between two files it is parked: reads give nothing, writes and seeks go nowhere.
struct relay {
    void* target = nullptr;
    cookie_io_functions_t io{};
    FILE* stream = nullptr;
    bool writes = false;
    bool in_use = false;
    std::weak_ptr<stream_pool> owner; // gone once its thread has ended
};

// A thread's streams. Only its own thread takes them and gives them back; the lock is for a
// stream closed on another thread (by fclose, or by close_stream, which closes a stream of
// another thread's pool by fclose), which takes it out of the pool.
struct stream_pool {
    std::mutex lock;
    std::vector<relay*> relays;
};

ssize_t relay_read(void* opaque, char* buffer, size_t size) {
    auto* r = static_cast<relay*>(opaque);
    if (!r->target || !r->io.read) return 0;
    return r->io.read(r->target, buffer, size);
}

ssize_t relay_write(void* opaque, const char* bytes, size_t size) {
    auto* r = static_cast<relay*>(opaque);
    if (!r->target) return static_cast<ssize_t>(size);
    if (!r->io.write) return 0;
    return r->io.write(r->target, bytes, size);
}

int relay_seek(void* opaque, off64_t* position, int whence) {
    auto* r = static_cast<relay*>(opaque);
    if (!r->target) {
        *position = 0;
        return 0;
    }
    if (!r->io.seek) {
        errno = ESPIPE;
        return -1;
    }
    return r->io.seek(r->target, position, whence);
}

// The stream itself goes (fclose, or its thread's end): its file is closed if it has one.
int relay_close(void* opaque) {
    auto* r = static_cast<relay*>(opaque);
    int result = 0;
    if (r->target && r->io.close) result = r->io.close(r->target);
    if (const std::shared_ptr<stream_pool> pool = r->owner.lock()) {
        std::lock_guard guard(pool->lock);
        pool->relays.erase(std::remove(pool->relays.begin(), pool->relays.end(), r),
                           pool->relays.end());
    }
    delete r;
    return result;
}

// The pool of this thread; at the thread's end its idle streams are closed, and those in use
// on other threads leave it when they are closed.
struct pool_of_thread {
    std::shared_ptr<stream_pool> streams = std::make_shared<stream_pool>();
    ~pool_of_thread() {
        std::vector<relay*> idle;
        {
            std::lock_guard guard(streams->lock);
            for (relay* r : streams->relays)
                if (!r->in_use) idle.push_back(r);
        }
        for (relay* r : idle) std::fclose(r->stream); // each takes itself out
    }
};
thread_local pool_of_thread this_thread_pool;
} // namespace

FILE* pooled_cookie_stream(void* cookie, const cookie_io_functions_t& io, bool writes) {
    {
        std::lock_guard guard(this_thread_pool.streams->lock);
        for (relay* r : this_thread_pool.streams->relays) {
            if (r->in_use || r->writes != writes) continue;
            r->target = cookie;
            r->io = io;
            r->in_use = true;
            return r->stream;
        }
    }
    auto* r = new (std::nothrow) relay;
    if (!r) {
        errno = ENOMEM;
        return nullptr;
    }
    try {
        std::lock_guard guard(this_thread_pool.streams->lock);
        this_thread_pool.streams->relays.reserve(this_thread_pool.streams->relays.size() + 1);
    } catch (const std::bad_alloc&) {
        delete r;
        errno = ENOMEM;
        return nullptr;
    }
    const cookie_io_functions_t relayed{relay_read, relay_write, relay_seek, relay_close};
    FILE* stream = fopencookie(r, writes ? "wb" : "rb", relayed);
    if (!stream) {
        delete r;
        return nullptr;
    }
    // A new file's writes are gathered by its own cookie.
    if (writes) std::setvbuf(stream, nullptr, _IONBF, 0);
    r->stream = stream;
    r->writes = writes;
    r->target = cookie;
    r->io = io;
    r->in_use = true;
    r->owner = this_thread_pool.streams;
    std::lock_guard guard(this_thread_pool.streams->lock);
    this_thread_pool.streams->relays.push_back(r); // room was made above
    return stream;
}

int close_stream(FILE* stream) {
    relay* r = nullptr;
    {
        std::lock_guard guard(this_thread_pool.streams->lock);
        for (relay* candidate : this_thread_pool.streams->relays)
            if (candidate->stream == stream && candidate->in_use) r = candidate;
    }
    if (!r) return std::fclose(stream);
    int result = 0;
    int error = 0;
    if (r->writes && std::fflush(stream) != 0) {
        result = EOF;
        error = errno;
    }
    if (r->io.close && r->io.close(r->target) != 0 && result == 0) {
        result = EOF;
        error = errno;
    }
    // Parked, then emptied of what the C library read ahead or keeps about the file.
    r->target = nullptr;
    std::fseek(stream, 0, SEEK_SET);
    std::clearerr(stream);
    r->in_use = false;
    if (result != 0) errno = error;
    return result;
}
