/*
 * Answers wildcard searches over the DOS names of a host directory. A search begins by resolving
 * the pattern's directory, reading its listing and copying the matching names, sorted, into a
 * dos_search; each later step takes the next name and looks at the host entry afresh for its type
 * and date. Callers may own their dos_search, or use find_first and find_next, which share one
 * search and one directories-only flag per thread, so find_next continues what find_first began on
 * the same thread.
 */
#include "platform/dos_find.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/dos_drives.h"
#include "platform/dos_listing.h"
#include "platform/dos_names.h"

namespace {
constexpr int DOS_YEAR_FIRST = 1980;
constexpr int DOS_YEAR_LAST = 2107;
constexpr int FIND_DIRECTORIES_KIND = 1;

// Packs year since 1980, month and day into bits 9-15, 5-8 and 0-4: 2024-03-15 gives 44 * 512 + 3
// * 32 + 15 = 22639. The year must lie in 1980..2107, or it does not fit its seven bits.
uint16_t date_word(int year, int month, int day) {
    return static_cast<uint16_t>(((year - DOS_YEAR_FIRST) << 9) | (month << 5) | day);
}

} // namespace

uint16_t dos_date_word(time_t when) {
    tm local{};
    // A time that cannot be converted gets the earliest date, as one before 1980 does.
    if (!localtime_r(&when, &local)) return date_word(DOS_YEAR_FIRST, 1, 1);
    int year = local.tm_year + 1900;
    if (year < DOS_YEAR_FIRST) return date_word(DOS_YEAR_FIRST, 1, 1);
    if (year > DOS_YEAR_LAST) return date_word(DOS_YEAR_LAST, 12, 31);
    return date_word(year, local.tm_mon + 1, local.tm_mday);
}

namespace {
// Fills the search with the names that match; directories_only leaves out plain files, which
// such a search would skip anyway. 0 or 3 (the directory is missing).
int begin_search(std::string_view pattern, uint8_t attributes, bool directories_only,
                 dos_search& search) {
    dos_path path = parse_dos_path(pattern);
    // A pattern that is empty or ends in a separator or colon names only a directory, so all its
    // components are walked. "C:\DATA\*.DBF" walks DATA alone and matches on the last component.
    bool has_name = !pattern.empty() && pattern.back() != '\\' && pattern.back() != '/' &&
                    pattern.back() != ':';
    std::string wanted = fcb_form(has_name ? std::string_view(path.components.back()) : "");
    dos_directory directory;
    if (dos_walk(path, path.components.size() - (has_name ? 1 : 0), directory) != DOS_OK)
        return DOS_PATH_NOT_FOUND;
    std::string host_dir = host_path_of(directory);
    // A fixed base ("CUST.IF?") names one group of entries; other patterns look at all.
    const std::string base = wanted.substr(0, DOS_NAME_BASE_MAX);
    const bool fixed_base = base.find('?') == std::string::npos;
    // The stat made by the walk is reused when there is one, and -1 makes the reading go by path
    // instead of a held descriptor.
    dos_listing_ptr listing =
        dos_read_listing(host_dir, directory.status_known ? &directory.status : nullptr,
                         directory.folder ? directory.folder->fd : -1,
                         fixed_base ? dos_interest::base_of(base) : dos_interest::anything());
    if (!listing) return DOS_PATH_NOT_FOUND;

    const bool with_directories = attributes & DOS_ATTR_DIRECTORY;
    std::vector<dos_search::match> matches;
    std::vector<dos_search::match> dot_entries;
    // The parent of "/data" comes out empty here and is given as "/". Both entries carry no host
    // name, so dos_find_next looks at them by path even in a held folder.
    if (with_directories && !directory.dos_names.empty()) {
        // A subdirectory holds "." and ".."; a drive root does not.
        std::string parent = host_dir.substr(0, host_dir.rfind('/'));
        if (fcb_matches(wanted, fcb_form("."))) dot_entries.push_back({".", host_dir, {}});
        if (fcb_matches(wanted, fcb_form("..")))
            dot_entries.push_back({"..", parent.empty() ? "/" : parent, {}});
    }
    const std::string prefix = host_dir == "/" ? "/" : host_dir + "/";
    auto consider = [&](const dos_entry& entry) {
        // Directories need with_directories; plain files are dropped only for a directories-only
        // search.
        if (entry.hidden || (entry.directory ? !with_directories : directories_only)) return;
        if (fcb_matches(wanted, entry.fcb))
            matches.push_back({entry.dos_name, prefix + entry.host_name, entry.host_name});
    };
    if (fixed_base) {
        auto group = listing->by_fcb_base.find(base);
        if (group != listing->by_fcb_base.end())
            for (size_t i : group->second) consider(listing->entries[i]);
    } else {
        for (const dos_entry& entry : listing->entries) consider(entry);
    }
    // Sorting comes before the dot entries are inserted, which keeps them in front whatever the
    // other names are.
    std::sort(
        matches.begin(), matches.end(),
        [](const dos_search::match& a, const dos_search::match& b) { return a.name < b.name; });
    matches.insert(matches.begin(), std::make_move_iterator(dot_entries.begin()),
                   std::make_move_iterator(dot_entries.end()));

    // The search is changed only from here on, so a failed start leaves its previous matches and
    // position in place.
    search.matches = std::move(matches);
    search.folder = std::move(directory.folder);
    search.with_directories = with_directories;
    search.next = 0;
    return DOS_OK;
}

// The current search of find_first and find_next, and whether it wants directories only: one
// per thread.
thread_local dos_search current_search;
thread_local bool directories_only = false;
} // namespace

int dos_find_first(std::string_view pattern, uint8_t attributes, dos_search& search,
                   dos_found& found) {
    if (int error = begin_search(pattern, attributes, false, search)) return error;
    return dos_find_next(search, found);
}

int dos_find_next(dos_search& search, dos_found& found) {
    // The position moves on before the entry is checked, so a skipped name is not tried again, and
    // at the end every further call gives 18.
    while (search.next < search.matches.size()) {
        const dos_search::match& match = search.matches[search.next++];
        // Types and times are read afresh: a file rewritten in place keeps its directory's time.
        struct stat st;
        const bool in_held = search.folder && !match.host_name.empty();
        // Links are followed, so type and date are those of the target. An entry deleted since the
        // search began fails here and is passed over.
        if ((in_held ? fstatat(search.folder->fd, match.host_name.c_str(), &st, 0)
                     : stat(match.host_path.c_str(), &st)) != 0)
            continue;
        bool is_directory = S_ISDIR(st.st_mode);
        if (!is_directory && !S_ISREG(st.st_mode)) continue;
        // The type may have changed since the listing was read, so it is tested again.
        if (is_directory && !search.with_directories) continue;
        found = {match.name, is_directory ? DOS_ATTR_DIRECTORY : uint8_t{0},
                 dos_date_word(st.st_mtime)};
        return DOS_OK;
    }
    return DOS_NO_MORE_FILES;
}

namespace {
// Skips plain files for a directories-only search, then splits the name into its two parts.
int deliver(int result, dos_found found, std::string& name, std::string& ext, uint16_t& date) {
    // A name listed as a directory may be a plain file by now, and dos_find_next would still give
    // it.
    while (result == DOS_OK && directories_only && !(found.attribute & DOS_ATTR_DIRECTORY))
        result = dos_find_next(current_search, found);
    if (result != DOS_OK) return result;
    // Splitting "." or ".." at the first dot would leave an empty name, so they are kept whole.
    // "CUST.DBF" gives "CUST" and "DBF"; "DATA" gives an empty extension.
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
    // Set before the search begins because deliver reads it, now and in each later find_next.
    directories_only = kind == FIND_DIRECTORIES_KIND;
    dos_found found;
    int result = begin_search(pattern, directories_only ? DOS_ATTR_DIRECTORY : 0, directories_only,
                              current_search);
    if (result == DOS_OK) result = dos_find_next(current_search, found);
    return deliver(result, found, name, ext, date);
}

int find_next(std::string& name, std::string& ext, uint16_t& date) {
    dos_found found;
    // Before any find_first on this thread the search is empty, so the result is 18 and the
    // outputs stay untouched.
    int result = dos_find_next(current_search, found);
    return deliver(result, found, name, ext, date);
}
