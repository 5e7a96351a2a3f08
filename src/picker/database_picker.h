#pragma once
// The database picker: the screen on which the user finds and chooses a database, by the list
// or by typing a name, a path or a filter on the name line.
#include <cstdint>
#include <string>
#include <string_view>

constexpr int16_t PICK_CHOSEN = 0;
constexpr int16_t PICK_ESCAPE = 1; // Esc in the list, or no memory for the listing
constexpr int16_t PICK_EXIT = 3;   // F9 in the list, or the abort key
constexpr int NAME_LINE_MAX = 60;

// directory: in, the directory to open (empty: database_directory); out, the chosen directory
// (drive and directory without a trailing backslash, except at a root). On PICK_CHOSEN, name and
// extension hold the chosen file's base name and extension, and database_directory the directory.
int16_t pick_database(std::string_view file_patterns, std::string_view title,
                      std::string_view prompt, std::string& name, std::string& extension,
                      std::string& directory);
