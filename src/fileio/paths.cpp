/*
 * Builds, normalises and takes apart backslash-separated path text, mostly by editing strings in
 * place. Directory normalisation is the exception: it asks the drives for their current directory
 * and tests its result by changing to it, so it moves the current directory and then sets it
 * again. Full paths are split in two passes, first into drive, directory and file, then the file
 * into name and extension. Blanks here are spaces; tabs stay.
 */
#include "fileio/paths.h"

#include <cstring>

#include "platform/alloc_fault.h"
#include "platform/ascii.h"
#include "platform/dos_drives.h"

// Assembled in a local string, so directory or name may point into out itself. An empty directory
// gets no backslash, which keeps a bare name relative.
void join_path(std::string& out, const char* directory, const char* name, const char* extension) {
    std::string result = directory ? directory : "";
    if (!result.empty() && result.back() != '\\') result += '\\';
    if (name) result += name;
    if (extension && *extension) {
        if (*extension != '.') result += '.';
        result += extension;
    }
    out = result;
}

// The path is trimmed and upper-cased before the first length test, and rewritten before the
// directory is tried, so a caller finds it changed after those failures too.
int normalise_directory(std::string* path, std::string_view database_directory) {
    if (!path) return 1;
    trim_trailing_blanks(*path);
    strip_leading_blanks(*path);
    upper_case(*path);
    if (path->size() > DIRECTORY_PATH_MAX) return 1;

    char drive;
    std::string rest;
    if (path->size() >= 2 && (*path)[1] == ':') {
        drive = (*path)[0];
        rest = path->substr(2);
    } else {
        drive = database_directory.empty() ? static_cast<char>('A' + dos_current_drive())
                                           : database_directory[0];
        drive = ascii_upper(drive);
        rest = *path;
    }
    std::string result{drive, ':'};
    if (rest.empty() || rest[0] != '\\') {
        // Relative: under the drive's current directory (its root when the drive is unknown).
        std::string current;
        // Drives count from 1 here but from 0 in dos_current_drive, and the subtraction needs the
        // upper-case letter. With C:\DATA current, C:SUB becomes C:\DATA\SUB.
        if (get_directory(drive - 'A' + 1, current) == 0 && current.size() > 2)
            result += current.substr(2);
        else
            result += '\\';
        if (result.back() != '\\') result += '\\';
    }
    result += rest;
    // The result is built in a buffer of NORMALISED_PATH_MAX characters: longer is too long.
    if (result.size() > NORMALISED_PATH_MAX) return 1;
    if (result.size() > 3 && result.back() == '\\') result.pop_back();
    *path = result;

    int outcome = change_directory(result);
    change_directory(database_directory);
    return outcome;
}

void split_path(const char* path, std::string& drive, std::string& directory, std::string& file) {
    drive.clear();
    directory.clear();
    file.clear();
    if (!path) return;
    std::string copy = path;
    strip_leading_blanks(copy);
    trim_trailing_blanks(copy);
    std::string_view rest = copy;
    if (rest.size() >= 2 && rest[1] == ':') {
        if (is_ascii_letter(rest[0])) drive = std::string(rest.substr(0, 2));
        rest.remove_prefix(2);
    }
    size_t slash = rest.rfind('\\');
    if (slash == std::string_view::npos) {
        file = std::string(rest);
    } else {
        file = std::string(rest.substr(slash + 1));
        directory = std::string(rest.substr(0, slash + 1));
    }
}

void split_file_name(const char* file, std::string& name, std::string& extension) {
    name.clear();
    extension.clear();
    if (!file) return;
    std::string_view input = file;
    size_t end = input.find_last_not_of(' ');
    if (end == std::string_view::npos) return;
    input = input.substr(0, end + 1);
    bool in_extension = false;
    size_t extension_count = 0;
    for (char c : input) {
        if (c == '.') {
            in_extension = true;
            // The blank marks that a dot was seen and is overwritten by the first extension
            // character: CUST. gives one blank, CUST an empty extension. A later dot starts again,
            // so A.B.C gives A and C.
            extension.assign(1, ' ');
            extension_count = 0;
        } else if (!in_extension) {
            if (name.size() < DOS_BASE_NAME_MAX) name += c;
        } else if (extension_count < DOS_EXTENSION_MAX) {
            if (extension_count < extension.size())
                extension[extension_count] = c;
            else
                extension += c;
            ++extension_count;
        }
    }
}

void split_full_path(const char* path, std::string& drive, std::string& directory,
                     std::string& name, std::string& extension) {
    std::string file;
    split_path(path, drive, directory, file);
    split_file_name(file.c_str(), name, extension);
}

std::string base_name(std::string_view path) {
    size_t cut = path.find_last_of("\\:");
    std::string_view last = cut == std::string_view::npos ? path : path.substr(cut + 1);
    return std::string(last.substr(0, last.find('.')));
}

void upper_case(std::string& text) {
    for (char& c : text) c = ascii_upper(c);
}

void trim_trailing_blanks(std::string& text) {
    // With nothing but blanks the search finds no position, and the whole text is erased.
    size_t end = text.find_last_not_of(' ');
    text.erase(end == std::string::npos ? 0 : end + 1);
}

void strip_leading_blanks(std::string& text) {
    size_t start = text.find_first_not_of(' ');
    text.erase(0, start == std::string::npos ? text.size() : start);
}

// Clearing comes first, so text must not view target's own characters.
bool replace_string(std::string& target, std::string_view text) {
    target.clear();
    if (text.empty()) return true;
    if (allocation_fails()) return false;
    target.assign(text);
    return true;
}
