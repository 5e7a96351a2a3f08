// Drives, current directories, resolution of DOS paths and opening files on the host.
//
// The drives, the current drive and the current directories are process state that only the
// main thread changes (dos_reset, dos_start, dos_map_drive, dos_select_drive, change_directory),
// and only while no other thread uses the drive. Resolving, finding, opening and creating may
// run on several threads at once: what they share (listings, walks) is locked.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <new>
#include <utility>

#include "platform/ascii.h"
#include "platform/dos_drives.h"
#include "platform/dos_find.h"
#include "platform/dos_listing.h"
#include "platform/dos_names.h"
#include "platform/file_calls.h"
#include "platform/new_file.h"
#include "platform/old_file_stream.h"

namespace {
constexpr int DRIVE_C = 2;

struct drive_slot {
    bool mapped = false;
    std::string host_root;            // without a final '/', empty for "/"
    std::vector<std::string> current; // DOS names of the current directory
};

drive_slot drives[DOS_DRIVE_SLOTS];
int current_drive = DRIVE_C;

// Walks already made: a drive letter and the DOS names of a directory from the drive's root
// ("C\TMP\DATA"), and the host names behind them. A walk holds for as long as its host
// directory is there: a DOS name once given stays with its host name, so only the last folder
// is looked at again, and a change in a folder above it costs nothing.
std::mutex walks_lock;
std::unordered_map<std::string, std::vector<std::string>> walks;

// The folders this thread holds (dos_folder_hold), the latest last.
thread_local std::vector<dos_directory> held_directories;

const dos_directory* held_directory(int drive, const std::vector<std::string>& dos_names) {
    for (auto it = held_directories.rbegin(); it != held_directories.rend(); ++it)
        if (it->drive == drive && it->dos_names == dos_names) return &*it;
    return nullptr;
}

std::string root_form(const std::string& host_root) {
    std::error_code ec;
    std::string root = std::filesystem::weakly_canonical(host_root, ec).string();
    if (ec || root.empty()) root = host_root;
    while (!root.empty() && root.back() == '/') root.pop_back();
    return root;
}

void forget_walks() {
    std::lock_guard guard(walks_lock);
    walks.clear();
}

void set_root(int drive, const std::string& host_root) {
    drives[drive].mapped = true;
    drives[drive].host_root = root_form(host_root);
    drives[drive].current.clear();
    forget_walks();
}

bool mapped(int drive) {
    return drive >= 0 && drive < DOS_DRIVE_SLOTS && drives[drive].mapped;
}

std::string join_dos(int drive, const std::vector<std::string>& names) {
    std::string out(1, static_cast<char>('A' + drive));
    out += ":\\";
    for (size_t i = 0; i < names.size(); ++i) {
        if (i) out += '\\';
        out += names[i];
    }
    return out;
}

std::string drive_root(int drive) {
    const std::string& root = drives[drive].host_root;
    return root.empty() ? "/" : root;
}

std::string in_folder(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string walk_key(int drive, const std::vector<std::string>& dos_names, size_t count) {
    std::string key(1, static_cast<char>('A' + drive));
    for (size_t i = 0; i < count; ++i) key.append(1, '\\').append(dos_names[i]);
    return key;
}

// Forgets the walks to `folder` and to every folder below it: they were named through listings
// that are forgotten now.
void forget_walks_into(const std::string& folder) {
    std::lock_guard guard(walks_lock);
    try {
        const std::string below = folder == "/" ? "/" : folder + "/";
        std::erase_if(walks, [&](const auto& walk) {
            const int drive = walk.first[0] - 'A';
            if (drive < 0 || drive >= DOS_DRIVE_SLOTS) return true;
            std::string path = drives[drive].host_root;
            for (const std::string& name : walk.second) path.append(1, '/').append(name);
            return path == folder || path.starts_with(below);
        });
    } catch (const std::bad_alloc&) {
        walks.clear(); // no walk may outlive the listings it was named through
    }
}

void remember_walk(int drive, const std::vector<std::string>& dos_names,
                   const std::vector<std::string>& host_names) {
    std::string key = walk_key(drive, dos_names, dos_names.size());
    std::lock_guard guard(walks_lock);
    walks.insert_or_assign(std::move(key), host_names);
}

bool is_dot_name(const std::string& component) {
    return component == "." || component == "..";
}

// A host entry as a listing would see it (links followed).
enum class host_kind { file, directory, absent, out_of_reach };

host_kind look_at(const std::string& path, struct stat& st) {
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return host_kind::directory;
        return S_ISREG(st.st_mode) ? host_kind::file : host_kind::absent; // a FIFO lists as none
    }
    if (errno != EACCES) return host_kind::absent;
    // A link into a place that may not be searched is a file that cannot be read.
    struct stat link;
    return lstat(path.c_str(), &link) == 0 ? host_kind::file : host_kind::out_of_reach;
}

// Whether a folder's names may be read (as the listing would find when reading it).
int folder_readable(const std::string& folder) {
    if (faccessat(AT_FDCWD, folder.c_str(), R_OK, AT_EACCESS) == 0) return DOS_OK;
    return errno == EACCES ? DOS_ACCESS_DENIED : DOS_PATH_NOT_FOUND;
}

// A host name that is its own DOS name: valid 8.3 and already in upper case. Among its case
// twins it keeps that name, unless this process gave the name to another of them before.
bool is_own_upper_name(const std::string& name) {
    return keeps_own_name(name) && dos_upper(name) == name;
}

// One step of a walk: the host name of the directory named `name` (DOS form) in host folder
// `folder`. 0, 3 when there is no such directory, 5 when the folder cannot be read. The
// folder's listing is read only when a stat cannot tell: for an alias, or a name whose own
// upper-case host name is not there (a case twin in lower case may hold it). On success with
// `known` set, `st` is the directory's stat.
int step_into(const std::string& folder, const std::string& name, std::string& host,
              struct stat& st, bool& known) {
    known = false;
    auto found_as = [&](host_kind kind, const std::string& host_name) {
        if (kind == host_kind::directory) {
            host = host_name;
            known = true;
            return DOS_OK;
        }
        return kind == host_kind::file ? DOS_PATH_NOT_FOUND : DOS_ACCESS_DENIED;
    };
    dos_listing_ptr cached = dos_cached_listing(folder);
    if (cached && !cached->unreadable) {
        // The name given before still belongs to its host name while that is there.
        const dos_entry* entry = dos_lookup(*cached, name);
        const std::string& candidate = entry ? entry->host_name : name;
        if (entry || is_own_upper_name(name)) {
            host_kind kind = look_at(in_folder(folder, candidate), st);
            if (kind != host_kind::absent) return found_as(kind, candidate);
        }
    } else if (!cached && is_own_upper_name(name)) {
        if (int error = folder_readable(folder)) return error;
        host_kind kind = look_at(in_folder(folder, name), st);
        if (kind != host_kind::absent) return found_as(kind, name);
    }
    dos_listing_ptr listing = dos_read_listing(folder, nullptr, -1, dos_interest::base_of(name));
    if (listing && listing->unreadable) return DOS_ACCESS_DENIED;
    const dos_entry* entry = listing ? dos_lookup(*listing, name) : nullptr;
    if (!entry || !entry->directory) return DOS_PATH_NOT_FOUND;
    host = entry->host_name;
    return DOS_OK;
}

// The directory of DOS names `names` (each in DOS form, no "." or "..") on a mapped drive.
int walk_names(int drive, const std::vector<std::string>& names, dos_directory& out) {
    out.drive = drive;
    out.dos_names = names;
    out.host_names.clear();
    out.status_known = false;
    if (names.empty()) return DOS_OK;
    {
        std::lock_guard guard(walks_lock);
        auto it = walks.find(walk_key(drive, names, names.size()));
        if (it != walks.end()) out.host_names = it->second;
    }
    if (!out.host_names.empty()) {
        if (stat(host_path_of(out).c_str(), &out.status) == 0 && S_ISDIR(out.status.st_mode)) {
            out.status_known = true;
            return DOS_OK;
        }
        out.host_names.clear();
    }
    std::string folder = drive_root(drive);
    std::vector<std::string> dos_names;
    for (const std::string& name : names) {
        std::string host;
        if (int error = step_into(folder, name, host, out.status, out.status_known)) return error;
        out.host_names.push_back(host);
        dos_names.push_back(name);
        folder = in_folder(folder, host);
        remember_walk(drive, dos_names, out.host_names);
    }
    return DOS_OK;
}

struct target {
    dos_directory directory; // the directory holding the last component, or the directory itself
    std::string name; // the last component in DOS form; empty when the path names a directory
    const dos_entry* entry = nullptr;
    dos_listing_ptr listing; // holds `entry`
};

// as_listed: the folder's listing as last read, when there is one, without looking at the folder
// again (for names in messages: the DOS name of an entry stays with its host name).
int resolve(std::string_view dos_path_text, target& out, bool as_listed = false) {
    dos_path path = parse_dos_path(dos_path_text);
    bool names_directory = path.components.empty() || is_dot_name(path.components.back());
    size_t walk = names_directory ? path.components.size() : path.components.size() - 1;
    int result = dos_walk(path, walk, out.directory);
    if (result != DOS_OK || names_directory) return result;
    const dos_directory& at = out.directory;
    out.name = dos_component(path.components.back());
    if (as_listed) out.listing = dos_cached_listing(host_path_of(at));
    if (!out.listing)
        out.listing =
            dos_read_listing(host_path_of(at), at.status_known ? &at.status : nullptr,
                             at.folder ? at.folder->fd : -1, dos_interest::base_of(out.name));
    if (!out.listing) return DOS_PATH_NOT_FOUND;
    if (out.listing->unreadable) return DOS_ACCESS_DENIED;
    out.entry = dos_lookup(*out.listing, out.name);
    return DOS_OK;
}
} // namespace

dos_path parse_dos_path(std::string_view text) {
    dos_path path;
    path.drive = current_drive;
    if (text.size() >= 2 && text[1] == ':') {
        char letter = dos_upper(text.substr(0, 1))[0];
        path.drive = (letter >= 'A' && letter <= 'Z') ? letter - 'A' : -1;
        text.remove_prefix(2);
    }
    path.absolute = !text.empty() && (text[0] == '\\' || text[0] == '/');
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("\\/", start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) path.components.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return path;
}

std::string dos_component(std::string_view component) {
    if (component == "." || component == "..") return std::string(component);
    std::string upper = dos_upper(component);
    size_t dot = upper.find('.');
    std::string base = upper.substr(0, dot).substr(0, DOS_NAME_BASE_MAX);
    std::string ext = dot == std::string::npos ? "" : upper.substr(dot + 1, DOS_NAME_EXT_MAX);
    return ext.empty() ? base : base + "." + ext;
}

int dos_walk(const dos_path& path, size_t count, dos_directory& out) {
    if (!mapped(path.drive)) return DOS_PATH_NOT_FOUND;
    std::vector<std::string> names;
    if (!path.absolute) names = drives[path.drive].current;
    // Names are gathered and walked at once; a folder that ".." leaves must be there first.
    bool walked = names.empty();
    bool went_up = false;
    dos_directory at;
    for (size_t i = 0; i < count; ++i) {
        std::string name = dos_component(path.components[i]);
        if (name == ".") continue;
        if (name == "..") {
            went_up = true;
            if (names.empty()) continue;
            if (!walked) {
                if (int error = walk_names(path.drive, names, at)) return error;
                walked = true;
            }
            names.pop_back();
            continue;
        }
        names.push_back(std::move(name));
        walked = false;
    }
    // A held folder is not walked to again: its descriptor stands for it.
    if (!went_up && !held_directories.empty()) {
        if (const dos_directory* held = held_directory(path.drive, names)) {
            out = *held;
            return DOS_OK;
        }
    }
    if (int error = walk_names(path.drive, names, at)) return error;
    out = std::move(at);
    return DOS_OK;
}

std::string host_path_of(const dos_directory& directory) {
    std::string path = mapped(directory.drive) ? drives[directory.drive].host_root : "";
    for (const std::string& name : directory.host_names) {
        path += '/';
        path += name;
    }
    return path.empty() ? "/" : path;
}

int dos_reset(const std::string& host_root, const std::string& host_cwd) {
    dos_forget_listings();
    for (drive_slot& d : drives) d = drive_slot{};
    set_root(DRIVE_C, host_root);
    current_drive = DRIVE_C;
    std::string cwd;
    if (host_to_dos(host_cwd, cwd) != DOS_OK) return DOS_PATH_NOT_FOUND;
    dos_path path = parse_dos_path(cwd);
    dos_directory at;
    if (dos_walk(path, path.components.size(), at) != DOS_OK) return DOS_PATH_NOT_FOUND;
    drives[DRIVE_C].current = at.dos_names;
    return DOS_OK;
}

int dos_start() {
    std::error_code ec;
    std::string cwd = std::filesystem::current_path(ec).string();
    // A working directory deleted under the process has no path: C: is still mapped, at its
    // root, and the caller decides what to tell the user.
    if (ec) {
        dos_reset("/", "/");
        return DOS_PATH_NOT_FOUND;
    }
    return dos_reset("/", cwd);
}

void dos_map_drive(int drive, const std::string& host_root) {
    if (drive >= 0 && drive < DOS_DRIVE_SLOTS) set_root(drive, host_root);
}

int dos_current_drive() {
    return current_drive;
}

void dos_select_drive(int drive) {
    if (mapped(drive)) current_drive = drive;
}

int get_directory(int drive, std::string& out) {
    int index = drive == 0 ? current_drive : drive - 1;
    if (!mapped(index)) return DOS_INVALID_DRIVE;
    out = join_dos(index, drives[index].current);
    return DOS_OK;
}

int change_directory(std::string_view path) {
    if (path.size() >= 2 && path[1] == ':') {
        char letter = dos_upper(path.substr(0, 1))[0];
        if (letter >= 'A' && letter <= 'Z') dos_select_drive(letter - 'A');
    }
    if (path.empty()) return DOS_PATH_NOT_FOUND;
    dos_path parsed = parse_dos_path(path);
    dos_directory at;
    if (dos_walk(parsed, parsed.components.size(), at) != DOS_OK) return DOS_PATH_NOT_FOUND;
    drives[at.drive].current = at.dos_names;
    return DOS_OK;
}

int count_drives() {
    return DOS_REPORTED_DRIVES;
}

namespace {
int dos_error_of(int error) {
    if (error == ENOENT) return DOS_FILE_NOT_FOUND;
    if (error == ENOTDIR) return DOS_PATH_NOT_FOUND;
    return DOS_ACCESS_DENIED;
}

// Through an alias a new file replaces only a file of its table's own host base (in any letter
// case): "my cust.drn" for "my cust.dbf", never an unrelated "My Customers.drn" that shares the
// alias MYCUST~1. The table is BASE.DBF of the new DOS name's base; without one nothing is
// replaced.
bool belongs_to_table(const dos_listing& listing, std::string_view dos_name,
                      const dos_entry& entry) {
    const dos_entry* table = dos_table_of(listing, dos_name.substr(0, dos_name.find('.')));
    return table &&
           equal_ignoring_ascii_case(host_base(table->host_name), host_base(entry.host_name));
}

// The folder descriptor and the name a step on an entry of a resolved directory goes through:
// the held folder and the host name, or the whole host path.
struct entry_place {
    int folder = AT_FDCWD;
    std::string name;
};

entry_place place_of(const dos_directory& directory, const std::string& host_name) {
    if (directory.folder) return {directory.folder->fd, host_name};
    const std::string dir = host_path_of(directory);
    return {AT_FDCWD, in_folder(dir, host_name)};
}

// Old files are read only; a FIFO or device is never waited on, and counts as not there, as it
// does in listings.
FILE* open_old_file(const entry_place& place, int& dos_error) {
    const file_calls& calls = host_file_calls;
    int fd = calls.openat(place.folder, place.name.c_str(),
                          O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0) {
        dos_error = dos_error_of(errno);
        return nullptr;
    }
    struct stat st;
    const bool known = calls.fstat(fd, &st) == 0;
    if (!known || !S_ISREG(st.st_mode)) {
        const int error = !known ? errno : S_ISDIR(st.st_mode) ? EISDIR : ENOENT;
        dos_error = known && !S_ISDIR(st.st_mode) ? DOS_FILE_NOT_FOUND : DOS_ACCESS_DENIED;
        calls.close(fd);
        errno = error;
        return nullptr;
    }
    FILE* stream = old_file_stream(fd);
    if (!stream) dos_error = DOS_ACCESS_DENIED;
    return stream;
}

FILE* create_new_file(const target& t, const std::string& dir, int& dos_error) {
    held_folder_ptr folder = t.directory.folder;
    if (!folder) folder = hold_host_folder(dir);
    if (!folder) {
        dos_error = dos_error_of(errno);
        return nullptr;
    }
    std::string host_name;
    const dos_entry* replaced = t.entry;
    if (!replaced) {
        if (!keeps_own_name(t.name)) {
            dos_error = DOS_PATH_NOT_FOUND; // not a name DOS could create
            errno = EINVAL;
            return nullptr;
        }
        host_name = dos_new_host_name(*t.listing, t.name);
        // The table's host base may hold that name already under another alias (its own was
        // taken by another name earlier in this process): the file is replaced in place.
        replaced = dos_lookup_host(*t.listing, host_name);
    }
    if (replaced) {
        if (replaced->directory) {
            dos_error = DOS_ACCESS_DENIED;
            errno = EISDIR;
            return nullptr;
        }
        if (dos_is_alias(*replaced) && !belongs_to_table(*t.listing, t.name, *replaced)) {
            dos_error = DOS_ACCESS_DENIED;
            errno = EEXIST; // an unrelated file has the name
            return nullptr;
        }
        host_name = replaced->host_name;
    }
    // The listing is brought up to date through the folder's descriptor only where the listing
    // was read through it.
    const int listed_through = t.directory.folder ? folder->fd : -1;
    std::function<void()> on_finished;
    if (replaced)
        on_finished = [dir, folder, listed_through, host_name] {
            dos_listing_replaced(dir, host_name, listed_through);
        };
    else
        on_finished = [dir, folder, listed_through, host_name, dos_name = t.name] {
            dos_listing_created(dir, host_name, dos_name, listed_through);
        };
    // A name the listing does not hold at all is free: nothing to look at before creating it.
    const bool free_name = !replaced && !t.listing->other_names.count(host_name);
    int error = 0;
    FILE* stream =
        new_file_open_stream(folder, host_name, free_name, std::move(on_finished), error);
    if (!stream) {
        dos_error = dos_error_of(error);
        errno = error;
    }
    return stream;
}
} // namespace

FILE* dos_fopen(std::string_view dos_path, const char* mode, int& dos_error) {
    const bool reads = mode && mode[0] == 'r' && !std::strchr(mode, '+');
    const bool creates = mode && mode[0] == 'w' && !std::strchr(mode, '+');
    target t;
    dos_error = resolve(dos_path, t);
    if (dos_error != DOS_OK) {
        errno = dos_error == DOS_ACCESS_DENIED ? EACCES : ENOENT;
        return nullptr;
    }
    if (t.name.empty() || (t.entry && t.entry->directory) || (!reads && !creates)) {
        dos_error = DOS_ACCESS_DENIED; // a directory cannot be opened as a file
        errno = reads || creates ? EISDIR : EINVAL;
        return nullptr;
    }
    std::string dir = host_path_of(t.directory);
    if (creates) return create_new_file(t, dir, dos_error);
    if (!t.entry) {
        dos_error = DOS_FILE_NOT_FOUND;
        errno = ENOENT;
        return nullptr;
    }
    return open_old_file(place_of(t.directory, t.entry->host_name), dos_error);
}

// Listings are kept under the path each step walks to, without links: a folder named through a
// link, "." or ".." is held where it leads (as it is now; one that does not exist as given).
// Without the memory to hold it, the folder is not held: its listings stay until the end.
dos_listing_hold::dos_listing_hold(std::string host_folder) noexcept
    : folder_(std::move(host_folder)) {
    try {
        std::error_code error;
        resolved_ = std::filesystem::weakly_canonical(folder_, error).string();
        if (error || resolved_.empty()) resolved_ = folder_;
        dos_hold_listings(resolved_);
        held_ = true;
    } catch (const std::bad_alloc&) {
    }
}

dos_listing_hold::~dos_listing_hold() {
    release();
}

dos_listing_hold::dos_listing_hold(dos_listing_hold&& other) noexcept
    : folder_(std::move(other.folder_)), resolved_(std::move(other.resolved_)),
      held_(std::exchange(other.held_, false)) {}

dos_listing_hold& dos_listing_hold::operator=(dos_listing_hold&& other) noexcept {
    if (this != &other) {
        release();
        folder_ = std::move(other.folder_);
        resolved_ = std::move(other.resolved_);
        held_ = std::exchange(other.held_, false);
    }
    return *this;
}

void dos_listing_hold::release() noexcept {
    if (!held_) return;
    held_ = false;
    std::vector<std::string> forgotten;
    try {
        dos_release_listings(resolved_, forgotten);
    } catch (const std::bad_alloc&) {
        return; // without the memory to let go, the folders stay held: nothing is forgotten
    }
    // They form one line from the folder up; the last is the highest.
    if (!forgotten.empty()) forget_walks_into(forgotten.back());
}

int dos_to_host(std::string_view dos_path, std::string& host_path, bool as_listed) {
    target t;
    int result = resolve(dos_path, t, as_listed);
    if (result != DOS_OK) return result;
    std::string dir = host_path_of(t.directory);
    if (t.name.empty()) {
        host_path = dir;
        return DOS_OK;
    }
    host_path = (dir == "/" ? "" : dir) + "/" +
                (t.entry ? t.entry->host_name : dos_new_host_name(*t.listing, t.name));
    return DOS_OK;
}

namespace {
// The place of the entry a DOS path names, or of the name it would be created under; false when
// its folder cannot be resolved or it names a folder.
bool place_of_file(std::string_view dos_path, entry_place& place) {
    target t;
    if (resolve(dos_path, t) != DOS_OK || t.name.empty()) return false;
    place =
        place_of(t.directory, t.entry ? t.entry->host_name : dos_new_host_name(*t.listing, t.name));
    return true;
}
} // namespace

bool dos_file_times(std::string_view dos_path, host_file_times& times, bool follow_links) {
    entry_place place;
    return place_of_file(dos_path, place) &&
           read_host_file_times(place.folder, place.name, times, follow_links);
}

bool dos_identify_file(std::string_view dos_path, host_file_identity& identity) {
    entry_place place;
    struct stat st;
    if (!place_of_file(dos_path, place) || fstatat(place.folder, place.name.c_str(), &st, 0) != 0)
        return false;
    identity.device = st.st_dev;
    identity.inode = st.st_ino;
    return true;
}

bool dos_set_modification_time(std::string_view dos_path, int64_t nanoseconds) {
    entry_place place;
    return place_of_file(dos_path, place) &&
           set_host_modification_time(place.folder, place.name, nanoseconds);
}

dos_folder_hold::dos_folder_hold(std::string_view path_in_folder) {
    const dos_path path = parse_dos_path(path_in_folder);
    if (path.components.empty()) {
        result_ = DOS_PATH_NOT_FOUND;
        return;
    }
    dos_directory at;
    result_ = dos_walk(path, path.components.size() - 1, at);
    if (result_ != DOS_OK || at.folder) return; // held already
    at.folder = hold_host_folder(host_path_of(at));
    if (!at.folder) {
        result_ = errno == EACCES ? DOS_ACCESS_DENIED : DOS_PATH_NOT_FOUND;
        return;
    }
    // From now on the directory is looked at through its descriptor.
    at.status_known = false;
    held_directories.push_back(std::move(at));
    pushed_ = true;
}

dos_folder_hold::~dos_folder_hold() {
    if (pushed_) held_directories.pop_back();
}

namespace {
// The DOS name of host entry `name` of host folder `folder`, or false when it has none. The
// folders of a canonical path are directories; the last entry is looked at (`last`), and
// `directory` tells what it is. As in a walk, the folder's listing is read only when the name
// is not its own upper-case DOS name, or when this process gave that name to a case twin that
// is still there.
bool dos_name_in(const std::string& folder, const std::string& name, bool last,
                 std::string& dos_name, bool& directory) {
    struct stat st;
    directory = true;
    if (last) {
        host_kind kind = look_at(in_folder(folder, name), st);
        if (kind != host_kind::file && kind != host_kind::directory) return false;
        directory = kind == host_kind::directory;
    }
    dos_listing_ptr cached = dos_cached_listing(folder);
    if (cached && !cached->unreadable) {
        // A name given before stays with its host name while that is there.
        if (const dos_entry* entry = dos_lookup_host(*cached, name)) {
            dos_name = entry->dos_name;
            return true;
        }
        if (is_own_upper_name(name)) {
            const dos_entry* holder = dos_lookup(*cached, name);
            if (!holder || look_at(in_folder(folder, holder->host_name), st) == host_kind::absent) {
                dos_name = name;
                return true;
            }
        }
    } else if (!cached && is_own_upper_name(name)) {
        if (folder_readable(folder) != DOS_OK) return false;
        dos_name = name;
        return true;
    }
    dos_listing_ptr listing = dos_read_listing(folder, nullptr, -1, dos_interest::host(name));
    const dos_entry* entry = listing ? dos_lookup_host(*listing, name) : nullptr;
    if (!entry || (!last && !entry->directory)) return false;
    dos_name = entry->dos_name;
    directory = entry->directory;
    return true;
}

// The DOS path of an absolute, normalised host path, or false when it is not under a drive.
bool host_path_to_dos(const std::string& host, std::string& dos_path) {
    int best = -1;
    for (int d = 0; d < DOS_DRIVE_SLOTS; ++d) {
        const std::string& root = drives[d].host_root;
        if (!drives[d].mapped) continue;
        bool under =
            host == root || (host.size() > root.size() && host.compare(0, root.size(), root) == 0 &&
                             host[root.size()] == '/');
        if (under && (best < 0 || root.size() > drives[best].host_root.size())) best = d;
    }
    if (best < 0) return false;
    std::string_view rest = std::string_view(host).substr(drives[best].host_root.size());
    std::vector<std::string> names;
    size_t start = 0;
    while (start < rest.size()) {
        size_t end = rest.find('/', start);
        if (end == std::string_view::npos) end = rest.size();
        if (end > start) names.emplace_back(rest.substr(start, end - start));
        start = end + 1;
    }
    std::vector<std::string> dos_names;
    std::vector<std::string> host_names;
    std::string folder = drive_root(best);
    for (size_t i = 0; i < names.size(); ++i) {
        std::string dos_name;
        bool directory = true;
        if (!dos_name_in(folder, names[i], i + 1 == names.size(), dos_name, directory))
            return false;
        dos_names.push_back(std::move(dos_name));
        host_names.push_back(names[i]);
        folder = in_folder(folder, names[i]);
        // The walk back from these DOS names is known now.
        if (directory) remember_walk(best, dos_names, host_names);
    }
    dos_path = join_dos(best, dos_names);
    return true;
}
} // namespace

int host_to_dos(const std::string& host_path, std::string& dos_path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::string absolute = fs::absolute(host_path, ec).string();
    if (ec) return DOS_PATH_NOT_FOUND;
    while (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
    // The folders as the system resolves them (".." after a link leads where the link leads);
    // the last component stays as named, since a file's companions lie beside its name.
    fs::path given(absolute);
    std::string leaf = given.filename().string();
    fs::path real = leaf.empty() || leaf == "." || leaf == ".."
                        ? fs::canonical(given, ec)
                        : fs::canonical(given.parent_path(), ec) / leaf;
    if (ec) return DOS_PATH_NOT_FOUND;
    std::string resolved = real.string();
    while (resolved.size() > 1 && resolved.back() == '/') resolved.pop_back();
    return host_path_to_dos(resolved, dos_path) ? DOS_OK : DOS_PATH_NOT_FOUND;
}
