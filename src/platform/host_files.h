#pragma once
// What nvbatch and penwick ask of the host beside the DOS drive: which file a path names (so
// that two names of one file are converted once, and no letter is written over itself), when a
// file was last changed (and setting that time), whether standard error is a terminal a progress
// bar may be drawn on, and writing a text whole.
#include <cstdint>
#include <string>
#include <string_view>

struct host_file_identity {
    uint64_t device = 0;
    uint64_t inode = 0;
    friend bool operator==(const host_file_identity&, const host_file_identity&) = default;
    friend auto operator<=>(const host_file_identity&, const host_file_identity&) = default;
};

// The identity of the file a host path names, links followed; 0, or the errno of the failure.
int identify_host_file(const std::string& path, host_file_identity& identity);
// When a file was last changed, in nanoseconds since the epoch.
struct host_file_times {
    bool regular = false; // a regular file
    int64_t modified = 0; // its content
    // Its content or its status: permissions, owner, links, its name. An old file mended
    // (made readable again, put back in place) has a new one even when its content does not.
    int64_t changed = 0;
    int64_t latest() const { return modified > changed ? modified : changed; }
};
// The times of host entry `name` of the folder open as folder_fd (AT_FDCWD: a path), links
// followed unless follow_links is false; false when it names nothing.
bool read_host_file_times(int folder_fd, const std::string& name, host_file_times& times,
                          bool follow_links = true);
// Sets the modification time of a host file, not through a link; false when it cannot.
bool set_host_modification_time(int folder_fd, const std::string& name, int64_t nanoseconds);
// True when standard error is a terminal; columns gets its width (0 when it cannot be told).
bool standard_error_is_terminal(int& columns);
// Writes all of text to a descriptor in one write, which a file takes whole whatever writes
// other processes make to it (a pipe only up to PIPE_BUF bytes); a write cut short by a signal
// or a full pipe goes on with the rest. 0, or the errno value of the failed write.
int write_whole(int fd, std::string_view text);
