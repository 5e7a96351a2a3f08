#pragma once
// Output names that stand for a stream rather than a file. penwick writes its new letter straight
// into such a name (a terminal, /dev/null, a named pipe, /dev/stdout), where a file under the name
// would be replaced as every new file is (new_file.h); nothing is ever put in a stream's place.
// The new files that nvconv and nvbatch name themselves do not come here: they refuse streams.
#include <string>

struct output_stream {
    bool is_stream = false; // the name stands for a stream; otherwise it names a file, or nothing
    int fd = -1;            // open for writing, when it is a stream that could be opened
    int error = 0;          // the errno value, when it is a stream that could not be opened
};

// A name stands for a stream when it is, or leads through links to, a character device, a FIFO or
// a socket, or when one of the links it leads through is an entry of the program's own descriptor
// folder (/dev/stdout, /dev/fd/3, /proc/self/fd/1): that descriptor is then written into,
// whatever it is open on (standard output redirected into a file included); one that is closed or
// open for reading only fails with EBADF, and is never taken for a file. A FIFO is opened as
// its writer, so this waits for a reader; a socket is connected to. A block device is no stream:
// it is left to new_file, which refuses it.
output_stream open_output_stream(const std::string& path);
