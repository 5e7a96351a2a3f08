#include "platform/dos_find.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/dos.h"
#include "platform/dos_listing.h"
#include "platform/dos_names.h"

namespace {
constexpr int DOS_YEAR_FIRST = 1980;
constexpr int DOS_YEAR_LAST = 2107;
constexpr int FIND_DIRECTORIES_KIND = 1;

void fill_field(std::string& out, std::string_view part, size_t width) {
    size_t used = 0;
    for (char c : part) {
        if (used == width) break;
        if (c == '*') {
            out.append(width - used, '?');
            used = width;
            break;
        }
        out += c;
        ++used;
    }
    out.append(width - used, ' ');
}

uint16_t date_word(int year, int month, int day) {
    return static_cast<uint16_t>(((year - DOS_YEAR_FIRST) << 9) | (month << 5) | day);
}

// The current search of find_first and find_next, and whether it wants directories only.
dos_search current_search;
bool directories_only = false;
} // namespace

std::string fcb_form(std::string_view name) {
    std::string upper = dos_upper(name);
    std::string out;
    if (upper == "." || upper == "..") {
        fill_field(out, upper, 8);
        fill_field(out, "", 3);
        return out;
    }
    size_t dot = upper.find('.');
    fill_field(out, std::string_view(upper).substr(0, dot), 8);
    fill_field(
        out,
        dot == std::string::npos ? std::string_view() : std::string_view(upper).substr(dot + 1), 3);
    return out;
}

bool fcb_matches(std::string_view pattern_fcb, std::string_view name_fcb) {
    if (pattern_fcb.size() != DOS_FCB_NAME_SIZE || name_fcb.size() != DOS_FCB_NAME_SIZE)
        return false;
    for (size_t i = 0; i < DOS_FCB_NAME_SIZE; ++i)
        if (pattern_fcb[i] != '?' && pattern_fcb[i] != name_fcb[i]) return false;
    return true;
}

uint16_t dos_date_word(time_t when) {
    tm local{};
    if (!localtime_r(&when, &local)) return date_word(DOS_YEAR_FIRST, 1, 1);
    int year = local.tm_year + 1900;
    if (year < DOS_YEAR_FIRST) return date_word(DOS_YEAR_FIRST, 1, 1);
    if (year > DOS_YEAR_LAST) return date_word(DOS_YEAR_LAST, 12, 31);
    return date_word(year, local.tm_mon + 1, local.tm_mday);
}

int dos_find_first(std::string_view pattern, uint8_t attributes, dos_search& search,
                   dos_found& found) {
    dos_path path = parse_dos_path(pattern);
    bool has_name = !pattern.empty() && pattern.back() != '\\' && pattern.back() != '/' &&
                    pattern.back() != ':';
    std::string wanted = fcb_form(has_name ? std::string_view(path.components.back()) : "");
    dos_directory directory;
    if (dos_walk(path, path.components.size() - (has_name ? 1 : 0), directory) != DOS_OK)
        return DOS_PATH_NOT_FOUND;
    std::string host_dir = host_path_of(directory);
    const dos_listing* listing = dos_read_listing(host_dir);
    if (!listing) return DOS_PATH_NOT_FOUND;

    const bool with_directories = attributes & DOS_ATTR_DIRECTORY;
    std::vector<dos_found> matches;
    std::vector<dos_found> dot_entries;
    struct stat st;
    if (with_directories && !directory.dos_names.empty()) {
        // A subdirectory holds "." and ".."; a drive root does not.
        std::string parent = host_dir.substr(0, host_dir.rfind('/'));
        const std::pair<const char*, std::string> dots[] = {{".", host_dir},
                                                            {"..", parent.empty() ? "/" : parent}};
        for (const auto& [name, host] : dots)
            if (fcb_matches(wanted, fcb_form(name)) && stat(host.c_str(), &st) == 0)
                dot_entries.push_back({name, DOS_ATTR_DIRECTORY, dos_date_word(st.st_mtime)});
    }
    std::string prefix = host_dir == "/" ? "/" : host_dir + "/";
    for (const dos_entry& entry : listing->entries) {
        if (entry.hidden || (entry.directory && !with_directories)) continue;
        if (!fcb_matches(wanted, entry.fcb)) continue;
        // Types and times are read afresh: a file rewritten in place keeps its directory's time.
        if (stat((prefix + entry.host_name).c_str(), &st) != 0) continue;
        bool is_directory = S_ISDIR(st.st_mode);
        if (!is_directory && !S_ISREG(st.st_mode)) continue;
        if (is_directory && !with_directories) continue;
        matches.push_back({entry.dos_name, is_directory ? DOS_ATTR_DIRECTORY : uint8_t{0},
                           dos_date_word(st.st_mtime)});
    }
    std::sort(matches.begin(), matches.end(),
              [](const dos_found& a, const dos_found& b) { return a.name < b.name; });
    matches.insert(matches.begin(), dot_entries.begin(), dot_entries.end());

    search.matches = std::move(matches);
    search.next = 0;
    return dos_find_next(search, found);
}

int dos_find_next(dos_search& search, dos_found& found) {
    if (search.next >= search.matches.size()) return DOS_NO_MORE_FILES;
    found = search.matches[search.next++];
    return DOS_OK;
}

namespace {
// Skips plain files for a directories-only search, then splits the name into its two parts.
int deliver(int result, dos_found found, std::string& name, std::string& ext, uint16_t& date) {
    while (result == DOS_OK && directories_only && !(found.attribute & DOS_ATTR_DIRECTORY))
        result = dos_find_next(current_search, found);
    if (result != DOS_OK) return result;
    if (found.name[0] == '.') {
        name = found.name.substr(0, DOS_NAME_BASE_MAX);
        ext.clear();
    } else {
        size_t dot = found.name.find('.');
        name = found.name.substr(0, dot);
        ext = dot == std::string::npos ? std::string() : found.name.substr(dot + 1);
    }
    date = found.date;
    return DOS_OK;
}
} // namespace

int find_first(std::string_view pattern, int kind, std::string& name, std::string& ext,
               uint16_t& date) {
    directories_only = kind == FIND_DIRECTORIES_KIND;
    dos_found found;
    int result =
        dos_find_first(pattern, directories_only ? DOS_ATTR_DIRECTORY : 0, current_search, found);
    return deliver(result, found, name, ext, date);
}

int find_next(std::string& name, std::string& ext, uint16_t& date) {
    dos_found found;
    int result = dos_find_next(current_search, found);
    return deliver(result, found, name, ext, date);
}
