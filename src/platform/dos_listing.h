#pragma once
// Host directories seen under DOS names, shared by the drive and the find modules.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct dos_entry {
    std::string host_name;
    std::string dos_name; // "CUST.DBF", "DATA", "MYDOCU~1.TXT"
    bool directory = false;
    bool hidden = false; // the host name starts with a dot: found by path, never listed
    std::string fcb;     // the DOS name as the 11 bytes that wildcards are matched against
};

struct dos_listing {
    std::vector<dos_entry> entries; // in readdir order
    std::unordered_map<std::string, size_t> by_dos_name;
    // The directory exists but may not be read or searched: it lists nothing, and what lies in
    // it is not missing but out of reach.
    bool unreadable = false;
};

// The listing of a host directory: regular files and directories (links followed), each with
// its DOS name; the hidden temporary files of new files are left out. Cached; read again when
// the directory has changed. Null when the directory does not exist.
const dos_listing* dos_read_listing(const std::string& host_dir);
// Makes the next dos_read_listing of this directory read it again (after creating a file).
void dos_listing_changed(const std::string& host_dir);
// This process created host_name (DOS name dos_name) in host_dir: the cached listing takes it in
// without reading the directory again.
void dos_listing_created(const std::string& host_dir, const std::string& host_name,
                         const std::string& dos_name);
// This process replaced a file of host_dir by a new one of the same name: the cached listing
// stays valid.
void dos_listing_replaced(const std::string& host_dir);
const dos_entry* dos_lookup(const dos_listing& listing, std::string_view dos_name);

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
};
// Walks the first `count` components of a path ("." stays, ".." goes up and stays at the
// root, every other component must name a directory). 0, or 3 when a component is missing or
// not a directory or the drive is not mapped, 5 when a directory on the way cannot be read.
int dos_walk(const dos_path& path, size_t count, dos_directory& out);
std::string host_path_of(const dos_directory& directory);
