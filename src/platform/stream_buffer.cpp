#include "platform/stream_buffer.h"

#include <stdio_ext.h>

// glibc keeps the read-ahead bytes between _IO_read_ptr and _IO_read_end of the FILE it
// declares in its headers; other C libraries give nothing here, and their streams are read a
// character at a time.
std::string_view stream_read_ahead(FILE* stream) {
#if defined(__GLIBC__)
    if (stream->_IO_read_ptr < stream->_IO_read_end)
        return {stream->_IO_read_ptr,
                static_cast<size_t>(stream->_IO_read_end - stream->_IO_read_ptr)};
#else
    (void)stream;
#endif
    return {};
}

void stream_skip_read_ahead(FILE* stream, size_t count) {
#if defined(__GLIBC__)
    stream->_IO_read_ptr += count;
#else
    (void)stream;
    (void)count;
#endif
}

size_t stream_pending_output(FILE* stream) {
    return __fpending(stream);
}
