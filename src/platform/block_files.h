#pragma once
// Files read and written through descriptors a large block at a time, as penwick moves its
// letters: no stdio buffer between the program's blocks and the file.
#include <cstddef>

#include "platform/host_files.h"

// Opens a file to read. A FIFO is opened without waiting for a writer (one that has none reads
// as empty), and reading it then waits for its data; a terminal never becomes the controlling
// one. -1 when it cannot be opened or is a folder; identity: the file opened.
int open_file_to_read(const char* path, host_file_identity& identity);
// What an open descriptor is on; character_device tells a terminal or other device. False when
// that cannot be told.
bool identify_descriptor(int fd, host_file_identity& identity, bool& character_device);
// Reads up to count bytes, again when a signal interrupts the read: the number read, 0 at the
// end of the file, -1 when the read fails.
long read_block(int fd, char* buffer, size_t count);
// Writes the bytes whole, going on after a short write or an interruption; false when a write
// fails.
bool write_block(int fd, const char* data, size_t count);
// False when closing reports a failure.
bool close_descriptor(int fd);
