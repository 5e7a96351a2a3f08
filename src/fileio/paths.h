#pragma once
// DOS paths, names and in-place text helpers.
#include <string>
#include <string_view>

constexpr int DIRECTORY_PATH_MAX = 80;  // longest path normalise_directory accepts
constexpr int NORMALISED_PATH_MAX = 81; // longest result it builds
constexpr int DOS_BASE_NAME_MAX = 8;
constexpr int DOS_EXTENSION_MAX = 3;

// directory, a backslash unless it ends in one, the name, a dot unless the extension starts with
// one, and the extension. A null directory, name or extension is passed as nullptr.
void join_path(std::string& out, const char* directory, const char* name, const char* extension);
// 0 when the directory exists (path rewritten to its normalised form), 1 for a null or too long
// path, otherwise the DOS error of changing to it. database_directory is where the database
// picker opens: a path without a drive takes its drive, and the current drive and directory are
// those of database_directory afterwards.
int normalise_directory(std::string* path, std::string_view database_directory);
void split_path(const char* path, std::string& drive, std::string& directory, std::string& file);
void split_file_name(const char* file, std::string& name, std::string& extension);
void split_full_path(const char* path, std::string& drive, std::string& directory,
                     std::string& name, std::string& extension);
// The base name of a database path: the text after its last backslash or colon, up to its
// first dot (C:\DATA\CUST gives CUST).
std::string base_name(std::string_view path);
void upper_case(std::string& text);
void trim_trailing_blanks(std::string& text);
void strip_leading_blanks(std::string& text);
// Replaces target by a copy of text (an empty text leaves it empty). Returns false when the
// copy could not be allocated; target is then empty too.
bool replace_string(std::string& target, std::string_view text);
