#pragma once
// The bytes a stdio stream has read ahead from its file and not handed out yet, so that long
// runs can be scanned in the stream's own blocks instead of a character at a time.
#include <cstddef>
#include <cstdio>
#include <string_view>

// Empty when nothing is read ahead (the next character read fills the buffer again).
std::string_view stream_read_ahead(FILE* stream);
// Hands out the first count bytes of what stream_read_ahead gave, as reading them would.
void stream_skip_read_ahead(FILE* stream, size_t count);
