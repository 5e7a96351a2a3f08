#pragma once
// What nvbatch asks of the host beside the DOS drive: which file a path names (so that two
// names of one file are converted once), when a file was last changed, and whether standard
// error is a terminal a progress bar may be drawn on.
#include <cstdint>
#include <string>

struct host_file_identity {
    uint64_t device = 0;
    uint64_t inode = 0;
    friend bool operator==(const host_file_identity&, const host_file_identity&) = default;
    friend auto operator<=>(const host_file_identity&, const host_file_identity&) = default;
};

// The identity of the file a host path names, links followed; 0, or the errno of the failure.
int identify_host_file(const std::string& path, host_file_identity& identity);
// The modification time of a host path in nanoseconds, links followed; false when it has none.
bool host_modification_time(const std::string& path, int64_t& nanoseconds);
// True when standard error is a terminal; columns gets its width (0 when it cannot be told).
bool standard_error_is_terminal(int& columns);
