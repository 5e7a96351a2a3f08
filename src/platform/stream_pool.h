#pragma once
// stdio streams over cookie functions (fopencookie), kept per thread and used again for the next
// file once closed with close_stream. The C library links every stream it makes into one list
// of all streams, under one lock for the whole process, when it opens it and again when it
// closes it: conversions on many threads at once would wait on each other there for every file.
// A stream taken from the pool is already in that list and stays in it.
#include <cstdio>

// A stream for reading ("rb", buffered) or writing ("wb", unbuffered) through io on cookie,
// as fopencookie would make it; null with errno set when none can be made.
FILE* pooled_cookie_stream(void* cookie, const cookie_io_functions_t& io, bool writes);
// Closes a stream as fclose does (what is pending written out, then the cookie's close; EOF with
// errno set when either failed); a pooled stream of this thread goes back to its pool, any other
// stream is closed by fclose.
int close_stream(FILE* stream);
