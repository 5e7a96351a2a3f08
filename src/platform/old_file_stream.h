#pragma once
// A stdio stream that reads an old file open as a descriptor, at an offset of its own: the
// stream asks the system for nothing but the reads themselves (no mode query, no size query
// for its buffer, no seek to learn where it stands), and position queries are answered from
// that offset. Reading, seeking, telling and the end-of-file and error indicators behave as on
// any stream opened "rb".
#include <cstdio>

// Takes the descriptor over (the stream's close closes it: close_stream of stream_pool.h, or
// fclose); null with errno set, and the descriptor closed, when no stream can be made.
FILE* old_file_stream(int fd);
