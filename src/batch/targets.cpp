#include "batch/targets.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/ascii.h"

namespace fs = std::filesystem;

namespace {
constexpr const char* DBF_EXTENSION = ".dbf";
constexpr size_t DBF_EXTENSION_LENGTH = 4;
constexpr const char* NO_WORKING_DIRECTORY = "the working directory cannot be read";
constexpr const char* NOT_A_TABLE = "not a .DBF table";
constexpr size_t LIST_BLOCK = 65536;

bool is_plain_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool has_dbf_extension(const std::string& name) {
    return name.size() > DBF_EXTENSION_LENGTH &&
           equal_ignoring_ascii_case(name.substr(name.size() - DBF_EXTENSION_LENGTH),
                                     DBF_EXTENSION);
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

// A hidden name has no DOS name: a walk passes it over.
bool is_hidden(const std::string& name) {
    return name.empty() || name[0] == '.';
}

int errno_of(const std::error_code& error) {
    return error.category() == std::system_category() || error.category() == std::generic_category()
               ? error.value()
               : EIO;
}
} // namespace

std::string folder_of(const database_target& target) {
    if (target.kind != target_kind::database) return {};
    const size_t slash = target.table.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : target.table.substr(0, slash);
}

name_list::name_list(const std::string& file, bool null_separated)
    : standard_input_(file == "-"), separator_(null_separated ? '\0' : '\n') {
    stream_ = standard_input_ ? stdin : std::fopen(file.c_str(), "rb");
    if (!stream_) {
        error_ = errno ? errno : EIO;
        ended_ = true;
    }
}

name_list::~name_list() {
    if (stream_ && !standard_input_) std::fclose(stream_);
}

// Moves what is left of the block to its start and reads more behind it; false when nothing
// more comes.
bool name_list::fill() {
    block_.erase(block_.begin(), block_.begin() + static_cast<std::ptrdiff_t>(at_));
    size_ -= at_;
    at_ = 0;
    if (ended_) return false;
    block_.resize(size_ + LIST_BLOCK);
    const size_t got = std::fread(block_.data() + size_, 1, LIST_BLOCK, stream_);
    size_ += got;
    block_.resize(size_);
    if (got > 0) return true;
    ended_ = true;
    if (std::ferror(stream_)) error_ = errno ? errno : EIO;
    return false;
}

bool name_list::next(std::string& name) {
    for (;;) {
        size_t scanned = at_;
        const void* end = nullptr;
        while (scanned == size_ ||
               !(end = std::memchr(block_.data() + scanned, separator_, size_ - scanned))) {
            scanned = size_ - at_; // counted from at_, which fill() makes 0
            if (!fill()) {
                // What is left is the last name, without a separator after it.
                if (size_ == 0) return false;
                name.assign(block_.data(), size_);
                at_ = size_;
                return true;
            }
        }
        const char* begin = block_.data() + at_;
        const size_t length = static_cast<size_t>(static_cast<const char*>(end) - begin);
        at_ += length + 1;
        if (length == 0) continue; // an empty name: left out
        name.assign(begin, length);
        return true;
    }
}

target_source::target_source(target_search search, const target_names& names)
    : search_(search), names_(names) {
    if (!names.list_file.empty())
        list_ = std::make_unique<name_list>(names.list_file, names.null_separated);
}

bool target_source::next(database_target& target) {
    std::string name;
    for (;;) {
        if (!ready_.empty()) {
            target = std::move(ready_.front());
            ready_.pop_front();
            return true;
        }
        if (!frames_.empty()) {
            step_walk();
        } else if (next_name_ < names_.names.size()) {
            add(names_.names[next_name_++]);
        } else if (list_ && list_->next(name)) {
            add(name);
        } else if (list_) {
            if (const int error = list_->error()) {
                const std::string& file = names_.list_file;
                add_problem(target_kind::unreadable, file == "-" ? "standard input" : file, error);
            }
            list_.reset();
        } else {
            return false;
        }
    }
}

fs::path target_source::absolute_of(const std::string& name, std::error_code& error) {
    const fs::path path(name);
    if (name.empty() || path.is_absolute()) return fs::absolute(path, error);
    // The working directory stays what it is while the names are found: it is asked once.
    if (!working_directory_known_) {
        working_directory_ = fs::current_path(working_directory_error_);
        working_directory_known_ = true;
    }
    error = working_directory_error_;
    return error ? fs::path() : working_directory_ / path;
}

std::string target_source::made_absolute(const std::string& name) {
    std::error_code error;
    fs::path absolute = absolute_of(name, error);
    return error ? name : absolute.string();
}

void target_source::add(const std::string& name) {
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
            start_walk(folder_shown(made_absolute(name)), folder.string(), true);
        return;
    }
    int missing = 0;
    std::string reason, found;
    std::string table = find_database_file(name, missing, reason, found);
    if (table.empty())
        add_problem(target_kind::missing, made_absolute(name), missing, std::move(reason),
                    std::move(found));
    else
        add_named_table(made_absolute(name), std::move(table));
}

void target_source::start_walk(std::string shown, std::string folder, bool named) {
    walk_frame frame;
    frame.identity_known = identify_host_file(folder, frame.identity) == 0;
    if (frame.identity_known) {
        // Walked before (named twice, or found again below another): its tables were reached.
        auto walked = walked_.find(frame.identity);
        if (walked != walked_.end()) {
            walk_finished(shown, named, walked->second.tables);
            return;
        }
    }
    std::error_code error;
    fs::directory_iterator it(folder, error), end;
    for (; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        if (is_hidden(name)) continue;
        std::error_code unknown;
        const bool link = it->is_symlink(unknown);
        const bool is_folder = !link && it->is_directory(unknown);
        const bool table = !is_folder && has_dbf_extension(name) && it->is_regular_file(unknown);
        if (table || (is_folder && search_.recursive))
            frame.entries.push_back({std::move(name), table, link});
    }
    if (error) { // said so, and no table found there
        add_problem(target_kind::unreadable, std::move(shown), errno_of(error));
        return;
    }
    std::sort(frame.entries.begin(), frame.entries.end(),
              [](const walk_entry& a, const walk_entry& b) { return a.name < b.name; });
    if (frame.identity_known) walked_[frame.identity] = {};
    frame.shown = std::move(shown);
    frame.folder = std::move(folder);
    frame.named = named;
    frames_.push_back(std::move(frame));
}

void target_source::step_walk() {
    walk_frame& frame = frames_.back();
    if (frame.next == frame.entries.size()) {
        const std::string shown = std::move(frame.shown);
        const bool named = frame.named;
        const int tables = frame.tables;
        if (frame.identity_known) walked_[frame.identity] = {tables, true};
        frames_.pop_back();
        walk_finished(shown, named, tables);
        return;
    }
    const walk_entry& entry = frame.entries[frame.next++];
    std::string shown = joined(frame.shown, entry.name);
    std::string path = joined(frame.folder, entry.name);
    if (entry.table) {
        ++frame.tables;
        add_walked_table(std::move(shown), std::move(path), entry.link);
    } else {
        start_walk(std::move(shown), std::move(path), false); // frame may move
    }
}

void target_source::walk_finished(const std::string& shown, bool named, int tables) {
    if (named) {
        if (!tables) add_problem(target_kind::empty_folder, shown, 0);
    } else if (!frames_.empty()) {
        frames_.back().tables += tables;
    }
}

void target_source::add_walked_table(std::string shown, std::string table, bool link) {
    struct stat st;
    if (stat(table.c_str(), &st) != 0) {
        add_target(std::move(shown), std::move(table), nullptr);
        return;
    }
    const host_file_identity identity{st.st_dev, st.st_ino};
    if (seen_.count(identity)) return;
    // The only name of its file, in a folder walked for the first time: reached for the first
    // time, and known from now on by its folder.
    if (!link && st.st_nlink == 1) {
        add_target(std::move(shown), std::move(table), &identity);
        return;
    }
    if (link && st.st_nlink == 1 && reached_in_walk(table)) return;
    seen_.insert(identity);
    add_target(std::move(shown), std::move(table), &identity);
}

void target_source::add_named_table(std::string shown, std::string table) {
    struct stat st;
    if (stat(table.c_str(), &st) != 0) {
        add_target(std::move(shown), std::move(table), nullptr);
        return;
    }
    const host_file_identity identity{st.st_dev, st.st_ino};
    if (seen_.count(identity) || (st.st_nlink == 1 && reached_in_walk(table))) return;
    seen_.insert(identity);
    add_target(std::move(shown), std::move(table), &identity);
}

bool target_source::reached_in_walk(const std::string& path) const {
    std::error_code error;
    const fs::path real = fs::canonical(path, error);
    if (error) return false;
    const std::string name = real.filename().string();
    if (is_hidden(name) || !has_dbf_extension(name)) return false;
    host_file_identity folder;
    if (identify_host_file(real.parent_path().string(), folder) != 0) return false;
    auto walked = walked_.find(folder);
    if (walked == walked_.end()) return false;
    if (walked->second.done) return true;
    // Its folder is being walked: the names before the one at hand have been reached.
    for (const walk_frame& frame : frames_) {
        if (!frame.identity_known || frame.identity != folder) continue;
        auto place = std::lower_bound(
            frame.entries.begin(), frame.entries.end(), name,
            [](const walk_entry& entry, const std::string& wanted) { return entry.name < wanted; });
        return place != frame.entries.end() && place->name == name && place->table &&
               !place->link && static_cast<size_t>(place - frame.entries.begin()) < frame.next;
    }
    return false;
}

void target_source::add_target(std::string shown, std::string table,
                               const host_file_identity* identity) {
    database_target target;
    if (identity) {
        target.identified = true;
        target.identity = *identity;
    }
    target.shown = std::move(shown);
    target.table = std::move(table);
    ready_.push_back(std::move(target));
}

void target_source::add_problem(target_kind kind, std::string shown, int error, std::string reason,
                                std::string found) {
    database_target target;
    target.kind = kind;
    target.shown = std::move(shown);
    target.error = error;
    target.reason = std::move(reason);
    target.found = std::move(found);
    ready_.push_back(std::move(target));
}

std::string target_source::find_database_file(const std::string& name, int& error,
                                              std::string& reason, std::string& found) {
    error = ENOENT;
    std::error_code failed;
    fs::path named = absolute_of(name, failed);
    const std::string leaf = named.filename().string();
    if (failed || leaf.empty() || leaf == "." || leaf == "..") return "";
    const bool has_extension = has_dbf_extension(leaf);
    // A table under one of the usual spellings in the folder as it was resolved for the name
    // before, given in the same folder, is taken from there (the conversion checks that its
    // table is still the file found here); anything else resolves the folder again.
    const std::string named_folder = named.parent_path().string();
    if (named_folder == folder_named_last_) {
        if (has_extension && is_plain_file(folder_resolved_last_ / leaf))
            return (folder_resolved_last_ / leaf).string();
        for (const char* extension : {".DBF", ".dbf"})
            if (is_plain_file(folder_resolved_last_ / (leaf + extension)))
                return (folder_resolved_last_ / (leaf + extension)).string();
    }
    // The folder as the system resolves it: ".." after a link goes where the link leads.
    const fs::path folder = fs::canonical(named.parent_path(), failed);
    if (failed) {
        error = errno_of(failed);
        return "";
    }
    folder_named_last_ = named_folder;
    folder_resolved_last_ = folder;
    const fs::path given = folder / leaf;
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
    // Names of one folder usually come together: the folder read last is kept.
    if (folder_read_ != folder.string()) {
        folder_read_ = folder.string();
        folder_names_.clear();
        std::error_code unreadable;
        fs::directory_iterator it(folder, unreadable), end;
        for (; !unreadable && it != end; it.increment(unreadable))
            folder_names_.push_back(it->path().filename().string());
        std::sort(folder_names_.begin(), folder_names_.end());
    }
    for (const std::string& candidate : folder_names_) {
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

long count_targets(target_search search, const target_names& names) {
    if (!names.list_file.empty()) {
        struct stat st;
        if (names.list_file == "-" ||
            (stat(names.list_file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)))
            return -1;
    }
    target_source source(search, names);
    database_target target;
    long count = 0;
    while (source.next(target)) ++count;
    return count;
}

int unlisted_folder_error(const std::string& table) {
    for (fs::path folder = fs::path(table).parent_path();; folder = folder.parent_path()) {
        std::error_code error;
        fs::directory_iterator it(folder, error);
        if (error) return errno_of(error);
        if (folder == folder.root_path() || folder.empty()) return ENOENT;
    }
}
