#pragma once
// The database picker: the screen on which the user finds and chooses a database, by the list
// or by typing a name, a path or a filter on the name line.
#include <cstdint>
#include <string>
#include <string_view>

enum class pick_result : uint8_t {
    chosen, // a database was chosen
    escape, // Esc in the list, or no memory for the listing
    exit,   // F9 in the list, or the abort key
};
constexpr int NAME_LINE_MAX = 60;

// directory: in, the directory to open (empty: database_directory); out, the chosen directory
// (drive and directory without a trailing backslash, except at a root). database_directory: the
// directory made current again after a typed one is looked at (normalise_directory). When a
// database is chosen, name and extension hold its base name and extension, and
// database_directory becomes the directory it is in.
pick_result pick_database(std::string_view file_patterns, std::string_view title,
                          std::string_view prompt, std::string& name, std::string& extension,
                          std::string& directory, std::string& database_directory);
