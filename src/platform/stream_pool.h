#pragma once
// stdio streams over cookie functions (fopencookie), kept per thread and used again for the next
// file once closed with close_stream. The C library links every stream it makes into one list
// of all streams, under one lock for the whole process, when it opens it and again when it
// closes it: conversions on many threads at once would wait on each other there for every file.
// A stream taken from the pool is already in that list and stays in it.
#include <cerrno>
#include <cstdio>

// A stream for reading ("rb", buffered) or writing ("wb", unbuffered) through io on cookie,
// as fopencookie would make it; null with errno set when none can be made.
FILE* pooled_cookie_stream(void* cookie, const cookie_io_functions_t& io, bool writes);
// Closes a stream as fclose does (what is pending written out, then the cookie's close; EOF with
// errno set when either failed); a pooled stream of this thread goes back to its pool, any other
// stream is closed by fclose.
int close_stream(FILE* stream);

// The offset a cookie's seek asks for: `offset` from the start, from `current` or from the
// file's end, which `end(size)` gives (false when it cannot be had) and is asked only for
// SEEK_END. False with errno set for another whence or an offset before the start.
template <class End>
bool cookie_seek_target(off64_t current, off64_t offset, int whence, End&& end, off64_t& target) {
    off64_t from = 0;
    if (whence == SEEK_CUR) {
        from = current;
    } else if (whence == SEEK_END) {
        if (!end(from)) return false;
    } else if (whence != SEEK_SET) {
        errno = EINVAL;
        return false;
    }
    if (offset < -from) {
        errno = EINVAL;
        return false;
    }
    target = from + offset;
    return true;
}
