#pragma once
// DOS drives, directories and files on the host. Drive C: is the host root "/" (tests may map
// it to another host folder); other drive letters are not mapped. Paths are DOS paths:
// "C:\DATA\CUST.DBF", relative names and ".." resolved against the current directory of a drive.
// Results are DOS error codes: 0 success, 2 file not found, 3 path not found, 5 access denied,
// 15 invalid drive, 18 no more files.
//
// Threads: the mapped drives, the current drive and the current directories are process state
// that only the main thread changes (dos_reset, dos_start, dos_map_drive, dos_select_drive,
// change_directory), while no other thread uses the drive. Everything else (resolving and
// walking paths, opening and creating files) may run on several threads at once, for example
// conversions of different databases.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/held_folder.h"
#include "platform/host_files.h"

constexpr int DOS_OK = 0;
constexpr int DOS_FILE_NOT_FOUND = 2;
constexpr int DOS_PATH_NOT_FOUND = 3;
constexpr int DOS_ACCESS_DENIED = 5;
constexpr int DOS_INVALID_DRIVE = 15;
constexpr int DOS_NO_MORE_FILES = 18;

constexpr int DOS_DRIVE_SLOTS = 26;
constexpr int DOS_REPORTED_DRIVES = 5;

// Maps drive C: to host_root (normally "/"), makes C: current and sets its current directory
// to the DOS form of host_cwd, which must lie under host_root. Forgets every cached listing.
// 3 when host_cwd has no DOS form (missing, or a folder on its path cannot be read): the
// current directory of C: is then its root.
int dos_reset(const std::string& host_root, const std::string& host_cwd);
// dos_reset("/", working directory of the process); 3 also when the process has no working
// directory (it was deleted).
int dos_start();
// Maps another drive (0 for A:) to a host folder, its current directory at its root.
void dos_map_drive(int drive, const std::string& host_root);

// Current drive, 0 for A:, 2 for C:.
int dos_current_drive();
// Selects a drive (0 for A:); an unmapped drive leaves the current drive as it was.
void dos_select_drive(int drive);

// Drive 0 is the current drive, 1 A:, 2 B:, 3 C: ... The result is "C:\" followed by the
// directory without a leading backslash ("C:\", "C:\DATA\OLD"); 15 for an unmapped drive.
int get_directory(int drive, std::string& out);
// Selects the drive named before a colon (even when the change then fails), then changes
// that drive's current directory.
int change_directory(std::string_view path);
int count_drives();

// Opens a stdio stream on a DOS path: "rb" reads an existing file (a FIFO or device counts as
// not there, 2); "wb" writes a new file through the safe writer of new_file.h, put in place
// when the stream is closed. A name that matches no entry is created under the host base whose
// alias base it has ("Customer List.drn" for CUSTOM~1.DRN beside "Customer List.dbf"), so that
// a table's files keep one alias, or else under its DOS name; a name that matches an alias
// replaces that host file only when it belongs to the database table of the alias (the host
// file of BASE~N.DBF has the same host base), otherwise 5. A folder on the way that cannot be
// read gives 5, never 2 or 3. Other modes give 5. On failure returns null, sets dos_error and
// leaves the host's reason in errno (EISDIR for a folder in the file's place, EEXIST for an
// alias of an unrelated file, EINVAL for a name DOS could not create).
FILE* dos_fopen(std::string_view dos_path, const char* mode, int& dos_error);

// While held, a host folder (an absolute path, held as the system resolves it: links, "." and
// ".." taken as they lead) and each folder above it keep their DOS names: their listings stay
// cached, so a name once given stays with its host name whatever other programs change there. Once
// the last hold of a folder is let go, it is forgotten with the walks through it, so that memory
// does not grow with the folders a run has passed; read again, it is named afresh from what it
// holds then, as a new process would name it. A conversion holds its database's folder from before
// its first look-up until its last, and one after another in a folder may share one hold.
class dos_listing_hold {
  public:
    dos_listing_hold() = default;
    explicit dos_listing_hold(std::string host_folder) noexcept;
    ~dos_listing_hold();
    dos_listing_hold(dos_listing_hold&& other) noexcept;
    dos_listing_hold& operator=(dos_listing_hold&& other) noexcept;
    dos_listing_hold(const dos_listing_hold&) = delete;
    dos_listing_hold& operator=(const dos_listing_hold&) = delete;
    // The folder as given.
    const std::string& folder() const { return folder_; }
    bool held() const { return held_; }

  private:
    void release() noexcept;
    std::string folder_;
    std::string resolved_; // the folder the listings are kept under
    bool held_ = false;
};

// The host path of a DOS path (existing entries through their DOS names or aliases, a missing
// last component under the name dos_fopen would create it as). Returns a DOS error code.
// as_listed: from the folder's listing as last read, when there is one, without looking at the
// folder again (enough for naming a file in a message).
int dos_to_host(std::string_view dos_path, std::string& host_path, bool as_listed = false);
// The DOS path of an existing host path under the mapped root, each component by its DOS name.
// Returns a DOS error code (3 when the path lies outside the root or does not exist).
int host_to_dos(const std::string& host_path, std::string& dos_path);

// Paths walked to the host directories behind them, for the find and drive modules.

// A DOS path taken apart: drive (0 for A:, -1 when the letter is not one), absolute or relative
// to the drive's current directory, and its components between backslashes.
struct dos_path {
    int drive = -1;
    bool absolute = false;
    std::vector<std::string> components;
};
dos_path parse_dos_path(std::string_view path);
// A component as DOS reads it: upper case, a final dot dropped, base and extension cut to 8.3.
std::string dos_component(std::string_view component);

// A directory reached on a drive: its DOS names from the root and the host names behind them.
struct dos_directory {
    int drive = -1;
    std::vector<std::string> dos_names;
    std::vector<std::string> host_names;
    // The directory's stat when the walk made one on its way (not for a drive's root).
    bool status_known = false;
    struct stat status {};
    // The directory held open, when this thread holds it (dos_folder_hold): every step in it
    // goes through this descriptor.
    held_folder_ptr folder;
};
// Walks the first `count` components of a path ("." stays, ".." goes up and stays at the
// root, every other component must name a directory). 0, or 3 when a component is missing or
// not a directory or the drive is not mapped, 5 when a directory on the way cannot be read.
int dos_walk(const dos_path& path, size_t count, dos_directory& out);
std::string host_path_of(const dos_directory& directory);

// The times of the file a DOS path names (links followed unless follow_links is false), read in
// its held folder when this thread holds it; false when it names nothing.
bool dos_file_times(std::string_view dos_path, host_file_times& times, bool follow_links = true);
// Which file a DOS path names (links followed), looked at in its held folder when this thread
// holds it; false when it names nothing.
bool dos_identify_file(std::string_view dos_path, host_file_identity& identity);
// Sets the modification time of the file a DOS path names, not through a link; false when it
// cannot.
bool dos_set_modification_time(std::string_view dos_path, int64_t nanoseconds);

// While a hold lives, every step this thread takes in the folder of a DOS path (opening and
// creating its files, replacing and removing names, listing it, reading and setting times) goes
// through one descriptor of that folder, opened when the hold began: a folder renamed, or a link
// put in place of its path, cannot send a file elsewhere afterwards. The folder is resolved as
// every DOS path is, and opened as the system resolves host paths. Holds nest; a hold of a
// folder this thread holds already changes nothing. Only the thread that made a hold uses it.
class dos_folder_hold {
  public:
    // Holds the folder of the last component of dos_path (C:\DATA for C:\DATA\CUST).
    explicit dos_folder_hold(std::string_view dos_path);
    ~dos_folder_hold();
    dos_folder_hold(const dos_folder_hold&) = delete;
    dos_folder_hold& operator=(const dos_folder_hold&) = delete;
    // DOS_OK when the folder is held; otherwise the DOS error of resolving or opening it, and the
    // steps go by path, as without a hold.
    int result() const { return result_; }

  private:
    int result_ = DOS_OK;
    bool pushed_ = false;
};
