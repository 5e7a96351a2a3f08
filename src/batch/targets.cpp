#include "batch/targets.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/ascii.h"

namespace fs = std::filesystem;

namespace {
constexpr const char* DBF_EXTENSION = ".dbf";
constexpr size_t DBF_EXTENSION_LENGTH = 4;
constexpr const char* NO_WORKING_DIRECTORY = "the working directory cannot be read";
constexpr const char* NOT_A_TABLE = "not a .DBF table";
constexpr size_t READ_CHUNK = 65536;

bool is_plain_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool has_dbf_extension(const std::string& name) {
    return name.size() > DBF_EXTENSION_LENGTH &&
           equal_ignoring_ascii_case(name.substr(name.size() - DBF_EXTENSION_LENGTH),
                                     DBF_EXTENSION);
}

// The name made absolute as it is given: no link resolved, nothing of it dropped.
std::string made_absolute(const std::string& name) {
    std::error_code error;
    fs::path absolute = fs::absolute(name, error);
    return error ? name : absolute.string();
}

// A folder as shown before the names in it: without the "/" or "/." it may end in.
std::string folder_shown(std::string folder) {
    for (;;) {
        if (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        else if (folder.size() > 2 && folder.ends_with("/."))
            folder.resize(folder.size() - 2);
        else
            return folder;
    }
}

// folder/name, with one slash between them whatever the folder ends in.
std::string joined(const std::string& folder, const std::string& name) {
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

int errno_of(const std::error_code& error) {
    return error.category() == std::system_category() || error.category() == std::generic_category()
               ? error.value()
               : EIO;
}
} // namespace

void target_list::add(const std::string& name) {
    if (!search_.working_directory_read && fs::path(name).is_relative()) {
        add_problem(target_kind::missing, name, 0, NO_WORKING_DIRECTORY);
        return;
    }
    std::error_code error;
    if (!name.empty() && fs::is_directory(name, error)) {
        fs::path folder = fs::canonical(name, error);
        if (error)
            add_problem(target_kind::unreadable, made_absolute(name), errno_of(error));
        else
            (void)add_folder(folder_shown(made_absolute(name)), folder.string(), true);
        return;
    }
    int missing = 0;
    std::string reason, found;
    std::string table = find_database_file(name, missing, reason, found);
    if (table.empty())
        add_problem(target_kind::missing, made_absolute(name), missing, std::move(reason),
                    std::move(found));
    else
        add_table(made_absolute(name), std::move(table));
}

int target_list::add_folder(const std::string& shown, const std::string& folder, bool named) {
    struct entry {
        std::string name;
        bool table;
        bool folder;
    };
    std::vector<entry> entries;
    std::error_code error;
    fs::directory_iterator it(folder, error), end;
    for (; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue; // hidden: no DOS name
        std::error_code unknown;
        const bool link = it->is_symlink(unknown);
        const bool is_folder = !link && it->is_directory(unknown);
        const bool table = !is_folder && has_dbf_extension(name) && it->is_regular_file(unknown);
        if (table || (is_folder && search_.recursive)) entries.push_back({name, table, is_folder});
    }
    if (error) {
        add_problem(target_kind::unreadable, shown, errno_of(error));
        return 0;
    }
    std::sort(entries.begin(), entries.end(),
              [](const entry& a, const entry& b) { return a.name < b.name; });
    int tables = 0;
    for (const entry& e : entries) {
        if (e.table) {
            add_table(joined(shown, e.name), joined(folder, e.name));
            ++tables;
        } else {
            tables += add_folder(joined(shown, e.name), joined(folder, e.name), false);
        }
    }
    if (named && !tables) add_problem(target_kind::empty_folder, shown, 0);
    return tables;
}

void target_list::add_table(std::string shown, std::string table) {
    host_file_identity identity;
    const bool identified = identify_host_file(table, identity) == 0;
    if (identified && !tables_seen_.insert(identity).second) return;
    database_target target;
    target.identified = identified;
    target.identity = identity;
    target.shown = std::move(shown);
    target.table = std::move(table);
    targets.push_back(std::move(target));
}

void target_list::add_problem(target_kind kind, std::string shown, int error, std::string reason,
                              std::string found) {
    database_target target;
    target.kind = kind;
    target.shown = std::move(shown);
    target.error = error;
    target.reason = std::move(reason);
    target.found = std::move(found);
    targets.push_back(std::move(target));
}

std::string target_list::find_database_file(const std::string& name, int& error,
                                            std::string& reason, std::string& found) {
    error = ENOENT;
    std::error_code failed;
    fs::path named = fs::absolute(name, failed);
    const std::string leaf = named.filename().string();
    if (failed || leaf.empty() || leaf == "." || leaf == "..") return "";
    // The folder as the system resolves it: ".." after a link goes where the link leads.
    fs::path folder = fs::canonical(named.parent_path(), failed);
    if (failed) {
        error = errno_of(failed);
        return "";
    }
    const fs::path given = folder / leaf;
    const bool has_extension = has_dbf_extension(leaf);
    if (has_extension && is_plain_file(given)) return given.string();
    // A name with the extension that stands for a folder: said so, unless a table turns up.
    std::string folder_named;
    auto note_folder = [&](const std::string& entry) {
        std::error_code unknown;
        if (folder_named.empty() && fs::is_directory(folder / entry, unknown))
            folder_named = (named.parent_path() / entry).string();
    };
    // The usual spellings first, so that naming many databases reads no directory at all.
    for (const char* extension : {".DBF", ".dbf"}) {
        fs::path candidate = folder / (leaf + extension);
        if (is_plain_file(candidate)) return candidate.string();
        note_folder(leaf + extension);
    }
    // Then the name in any letter case, with or without its extension. Of case twins the one
    // that sorts first (the upper-case one) wins, as it keeps its own DOS name.
    auto [place, is_new] = folders_read_.try_emplace(folder.string());
    if (is_new) {
        std::error_code unreadable;
        fs::directory_iterator it(folder, unreadable), end;
        for (; !unreadable && it != end; it.increment(unreadable))
            place->second.push_back(it->path().filename().string());
        std::sort(place->second.begin(), place->second.end());
    }
    for (const std::string& candidate : place->second) {
        const bool matches = equal_ignoring_ascii_case(candidate, leaf + DBF_EXTENSION) ||
                             (has_extension && equal_ignoring_ascii_case(candidate, leaf));
        if (matches && is_plain_file(folder / candidate)) return (folder / candidate).string();
        if (matches) note_folder(candidate);
    }
    // No table: what stands under the name, if anything, is said.
    std::error_code unknown;
    if (!folder_named.empty()) {
        error = EISDIR;
        found = folder_named;
    } else if (fs::exists(given, unknown)) {
        reason = NOT_A_TABLE;
        found = named.string();
    }
    return "";
}

int read_name_list(const std::string& file, bool null_separated, std::vector<std::string>& names) {
    const bool standard_input = file == "-";
    FILE* stream = standard_input ? stdin : std::fopen(file.c_str(), "rb");
    if (!stream) return errno;
    std::string text;
    char chunk[READ_CHUNK];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, stream)) > 0) text.append(chunk, got);
    const int error = std::ferror(stream) ? (errno ? errno : EIO) : 0;
    if (!standard_input) std::fclose(stream);
    const char separator = null_separated ? '\0' : '\n';
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos) end = text.size();
        if (end > start) names.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return error;
}

int unlisted_folder_error(const std::string& table) {
    for (fs::path folder = fs::path(table).parent_path();; folder = folder.parent_path()) {
        std::error_code error;
        fs::directory_iterator it(folder, error);
        if (error) return errno_of(error);
        if (folder == folder.root_path() || folder.empty()) return ENOENT;
    }
}
