// Drives, current directories, resolution of DOS paths and opening files on the host.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <unordered_set>

#include "platform/dos.h"
#include "platform/dos_find.h"
#include "platform/dos_listing.h"
#include "platform/dos_names.h"
#include "platform/new_file.h"

namespace {
constexpr int DRIVE_C = 2;
// A directory changed this recently may change again within the same timestamp tick, so its
// listing is not trusted from one call to the next: 2 seconds where times have whole seconds
// (or 2-second steps), a few clock ticks where they have nanoseconds.
constexpr time_t LISTING_SETTLE_SECONDS = 2;
constexpr long LISTING_SETTLE_NANOSECONDS = 50'000'000;

struct drive_slot {
    bool mapped = false;
    std::string host_root;            // without a final '/', empty for "/"
    std::vector<std::string> current; // DOS names of the current directory
};

struct cached_listing {
    dos_listing listing;
    dev_t device = 0;
    ino_t inode = 0;
    timespec mtime{};
    bool settled = false;
    // The directory's time right after this process last created a file in it: a listing
    // changed only by ourselves is kept up to date here and need not be read again.
    std::optional<timespec> own_change;
};

drive_slot drives[DOS_DRIVE_SLOTS];
int current_drive = DRIVE_C;
std::unordered_map<std::string, cached_listing> listings;

std::string root_form(const std::string& host_root) {
    std::error_code ec;
    std::string root = std::filesystem::weakly_canonical(host_root, ec).string();
    if (ec || root.empty()) root = host_root;
    while (!root.empty() && root.back() == '/') root.pop_back();
    return root;
}

bool same_time(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool listing_settled(const timespec& mtime, const timespec& now) {
    if (mtime.tv_nsec == 0) return mtime.tv_sec + LISTING_SETTLE_SECONDS < now.tv_sec;
    long long age = (now.tv_sec - mtime.tv_sec) * 1'000'000'000LL + (now.tv_nsec - mtime.tv_nsec);
    return age > LISTING_SETTLE_NANOSECONDS;
}

void read_into(const std::string& host_dir, cached_listing& cache) {
    std::unordered_map<std::string, std::string> given;
    given.reserve(cache.listing.entries.size());
    for (const dos_entry& e : cache.listing.entries) given.emplace(e.host_name, e.dos_name);

    std::vector<std::string> names;
    std::vector<bool> is_directory;
    std::unordered_set<std::string> others;
    bool unreadable = false;
    if (DIR* dir = opendir(host_dir.c_str())) {
        int fd = dirfd(dir);
        while (dirent* d = readdir(dir)) {
            std::string_view name = d->d_name;
            if (name == "." || name == "..") continue;
            // A new file being written: not there yet, and it takes no alias from anyone.
            if (is_new_file_temporary(name)) continue;
            struct stat st;
            // Following links: a dangling link or a loop fails here and is left out.
            if (fstatat(fd, d->d_name, &st, 0) != 0) {
                if (errno != EACCES) {
                    others.emplace(name);
                    continue;
                }
                // Nothing in a directory that may not be searched can be looked at; a link into
                // such a place is a file that cannot be read, not a missing one.
                if (fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    unreadable = true;
                    break;
                }
                st.st_mode = S_IFREG;
            }
            if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
                others.emplace(name);
                continue;
            }
            names.emplace_back(name);
            is_directory.push_back(S_ISDIR(st.st_mode));
        }
        closedir(dir);
    } else {
        unreadable = true;
    }
    if (unreadable) {
        names.clear();
        is_directory.clear();
        others.clear();
    }
    std::vector<std::string> dos = assign_dos_names(names, given);

    dos_listing fresh;
    fresh.unreadable = unreadable;
    fresh.other_names = std::move(others);
    fresh.entries.reserve(names.size());
    fresh.by_dos_name.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        if (dos[i].empty()) continue; // no alias left for it
        bool hidden = names[i][0] == '.';
        fresh.by_dos_name.emplace(dos[i], fresh.entries.size());
        std::string fcb = fcb_form(dos[i]);
        fresh.entries.push_back(
            {std::move(names[i]), std::move(dos[i]), is_directory[i], hidden, std::move(fcb)});
    }
    cache.listing = std::move(fresh);
}

void set_root(int drive, const std::string& host_root) {
    drives[drive].mapped = true;
    drives[drive].host_root = root_form(host_root);
    drives[drive].current.clear();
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

// The host name under which a new DOS name is created: the DOS name itself, or its lower
// case when every other file of the directory with that base name is in lower case.
std::string new_host_name(const dos_listing& listing, const std::string& dos_name) {
    std::string base = dos_name.substr(0, dos_name.find('.'));
    bool any = false;
    for (const dos_entry& e : listing.entries) {
        if (e.directory) continue;
        if (dos_upper(std::string_view(e.host_name).substr(0, e.host_name.find('.'))) != base)
            continue;
        any = true;
        for (char c : e.host_name)
            if (c >= 'A' && c <= 'Z') return dos_name;
    }
    if (!any) return dos_name;
    std::string lower = dos_name;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

bool is_dot_name(const std::string& component) {
    return component == "." || component == "..";
}

struct target {
    dos_directory directory; // the directory holding the last component, or the directory itself
    std::string name; // the last component in DOS form; empty when the path names a directory
    const dos_entry* entry = nullptr;
    const dos_listing* listing = nullptr;
};

int resolve(std::string_view dos_path_text, target& out) {
    dos_path path = parse_dos_path(dos_path_text);
    bool names_directory = path.components.empty() || is_dot_name(path.components.back());
    size_t walk = names_directory ? path.components.size() : path.components.size() - 1;
    int result = dos_walk(path, walk, out.directory);
    if (result != DOS_OK || names_directory) return result;
    out.listing = dos_read_listing(host_path_of(out.directory));
    if (!out.listing) return DOS_PATH_NOT_FOUND;
    if (out.listing->unreadable) return DOS_ACCESS_DENIED;
    out.name = dos_component(path.components.back());
    out.entry = dos_lookup(*out.listing, out.name);
    return DOS_OK;
}
} // namespace

const dos_listing* dos_read_listing(const std::string& host_dir) {
    struct stat st;
    if (stat(host_dir.c_str(), &st) != 0) {
        // A directory on the way that may not be searched hides this one: out of reach.
        static const dos_listing out_of_reach = [] {
            dos_listing listing;
            listing.unreadable = true;
            return listing;
        }();
        return errno == EACCES ? &out_of_reach : nullptr;
    }
    if (!S_ISDIR(st.st_mode)) return nullptr;
    cached_listing& cache = listings[host_dir];
    const bool unchanged =
        cache.device == st.st_dev && cache.inode == st.st_ino && same_time(cache.mtime, st.st_mtim);
    if (unchanged &&
        (cache.settled || (cache.own_change && same_time(*cache.own_change, st.st_mtim))))
        return &cache.listing;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    read_into(host_dir, cache);
    cache.device = st.st_dev;
    cache.inode = st.st_ino;
    cache.mtime = st.st_mtim;
    cache.own_change.reset();
    // Permissions change no time of the directory: an unreadable one is tried again each time.
    cache.settled = !cache.listing.unreadable && listing_settled(st.st_mtim, now);
    return &cache.listing;
}

void dos_listing_changed(const std::string& host_dir) {
    auto it = listings.find(host_dir);
    if (it != listings.end()) it->second.settled = false;
}

namespace {
// The cached listing of host_dir, still for the same directory, after this process changed it;
// null (the listing to be read again) when it is not there or the directory was replaced.
cached_listing* listing_after_own_change(const std::string& host_dir, struct stat& st) {
    auto it = listings.find(host_dir);
    if (it == listings.end() || stat(host_dir.c_str(), &st) != 0) return nullptr;
    cached_listing& cache = it->second;
    if (cache.device == st.st_dev && cache.inode == st.st_ino) return &cache;
    cache.settled = false;
    cache.own_change.reset();
    return nullptr;
}

void note_own_change(cached_listing& cache, const struct stat& st) {
    cache.mtime = st.st_mtim;
    cache.own_change = st.st_mtim;
    cache.settled = false; // the time is fresh: only our own change is known to lie within it
}
} // namespace

void dos_listing_created(const std::string& host_dir, const std::string& host_name,
                         const std::string& dos_name) {
    struct stat st;
    cached_listing* cache = listing_after_own_change(host_dir, st);
    if (!cache) return;
    // The listing was read or confirmed just before the file was begun, so adding the new name
    // brings it up to date.
    if (cache->listing.by_dos_name.count(dos_name)) {
        cache->settled = false;
        cache->own_change.reset();
        return;
    }
    cache->listing.by_dos_name.emplace(dos_name, cache->listing.entries.size());
    cache->listing.entries.push_back(
        {host_name, dos_name, false, host_name[0] == '.', fcb_form(dos_name)});
    note_own_change(*cache, st);
}

void dos_listing_replaced(const std::string& host_dir) {
    struct stat st;
    if (cached_listing* cache = listing_after_own_change(host_dir, st)) note_own_change(*cache, st);
}

const dos_entry* dos_lookup(const dos_listing& listing, std::string_view dos_name) {
    auto it = listing.by_dos_name.find(std::string(dos_name));
    return it == listing.by_dos_name.end() ? nullptr : &listing.entries[it->second];
}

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
    dos_directory at;
    at.drive = path.drive;
    std::vector<std::string> steps;
    if (!path.absolute) steps = drives[path.drive].current;
    steps.insert(steps.end(), path.components.begin(), path.components.begin() + count);
    for (const std::string& step : steps) {
        std::string name = dos_component(step);
        if (name == ".") continue;
        if (name == "..") {
            if (!at.dos_names.empty()) {
                at.dos_names.pop_back();
                at.host_names.pop_back();
            }
            continue;
        }
        const dos_listing* listing = dos_read_listing(host_path_of(at));
        if (listing && listing->unreadable) return DOS_ACCESS_DENIED;
        const dos_entry* entry = listing ? dos_lookup(*listing, name) : nullptr;
        if (!entry || !entry->directory) return DOS_PATH_NOT_FOUND;
        at.dos_names.push_back(entry->dos_name);
        at.host_names.push_back(entry->host_name);
    }
    out = std::move(at);
    return DOS_OK;
}

std::string host_path_of(const dos_directory& directory) {
    std::string path = mapped(directory.drive) ? drives[directory.drive].host_root : "";
    for (const std::string& name : directory.host_names) path += "/" + name;
    return path.empty() ? "/" : path;
}

int dos_reset(const std::string& host_root, const std::string& host_cwd) {
    listings.clear();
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
constexpr const char* DATABASE_TABLE_EXTENSION = "DBF";

int dos_error_of(int error) {
    if (error == ENOENT) return DOS_FILE_NOT_FOUND;
    if (error == ENOTDIR) return DOS_PATH_NOT_FOUND;
    return DOS_ACCESS_DENIED;
}

// The part of a host name before its last dot (a leading dot starts no extension).
std::string_view host_base(std::string_view host_name) {
    size_t dot = host_name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? host_name : host_name.substr(0, dot);
}

// An entry is reached through an alias when its DOS name is not its own host name.
bool reached_through_alias(const dos_entry& entry) {
    return dos_upper(entry.host_name) != entry.dos_name;
}

// Every new file is a companion of the database table with the same DOS base name. Through an
// alias, a new file may replace only a host file of that table's own host base name (in any
// letter case): "my cust.drn" for "my cust.dbf", never an unrelated "My Customers.drn" that
// happens to share the alias.
bool belongs_to_table(const dos_listing& listing, const dos_entry& entry) {
    std::string dos_name = entry.dos_name;
    std::string table = dos_name.substr(0, dos_name.find('.')) + "." + DATABASE_TABLE_EXTENSION;
    const dos_entry* found = dos_lookup(listing, table);
    return found && !found->directory &&
           dos_upper(host_base(found->host_name)) == dos_upper(host_base(entry.host_name));
}

// Old files are read only; a FIFO or device is never waited on, and counts as not there, as it
// does in listings.
FILE* open_old_file(const std::string& host, int& dos_error) {
    int fd = open(host.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        dos_error = dos_error_of(errno);
        return nullptr;
    }
    struct stat st;
    const bool known = fstat(fd, &st) == 0;
    if (!known || !S_ISREG(st.st_mode)) {
        const int error = !known ? errno : S_ISDIR(st.st_mode) ? EISDIR : ENOENT;
        dos_error = known && !S_ISDIR(st.st_mode) ? DOS_FILE_NOT_FOUND : DOS_ACCESS_DENIED;
        close(fd);
        errno = error;
        return nullptr;
    }
    FILE* stream = fdopen(fd, "rb");
    if (!stream) {
        const int error = errno;
        dos_error = DOS_ACCESS_DENIED;
        close(fd);
        errno = error;
        return nullptr;
    }
    // One seek to the start gives the stream a known offset, so that position queries are
    // answered without asking the system.
    std::fseek(stream, 0, SEEK_SET);
    return stream;
}

FILE* create_new_file(const target& t, const std::string& dir, int& dos_error) {
    std::string host_name;
    if (t.entry) {
        if (reached_through_alias(*t.entry) && !belongs_to_table(*t.listing, *t.entry)) {
            dos_error = DOS_ACCESS_DENIED;
            errno = EEXIST; // an unrelated file has the name
            return nullptr;
        }
        host_name = t.entry->host_name;
    } else if (!keeps_own_name(t.name)) {
        dos_error = DOS_PATH_NOT_FOUND; // not a name DOS could create
        errno = EINVAL;
        return nullptr;
    } else {
        host_name = new_host_name(*t.listing, t.name);
    }
    std::function<void()> on_finished;
    if (t.entry)
        on_finished = [dir] { dos_listing_replaced(dir); };
    else
        on_finished = [dir, host_name, dos_name = t.name] {
            dos_listing_created(dir, host_name, dos_name);
        };
    // A name the listing does not hold at all is free: nothing to look at before creating it.
    const bool free_name = !t.entry && !t.listing->other_names.count(host_name);
    new_file file;
    if (int error = new_file_begin(dir, host_name, file, free_name)) {
        dos_error = dos_error_of(error);
        errno = error;
        return nullptr;
    }
    FILE* stream = new_file_stream(file, std::move(on_finished));
    if (!stream) {
        dos_error = DOS_ACCESS_DENIED;
        errno = ENOMEM;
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
    return open_old_file((dir == "/" ? "" : dir) + "/" + t.entry->host_name, dos_error);
}

int dos_to_host(std::string_view dos_path, std::string& host_path) {
    target t;
    int result = resolve(dos_path, t);
    if (result != DOS_OK) return result;
    std::string dir = host_path_of(t.directory);
    if (t.name.empty()) {
        host_path = dir;
        return DOS_OK;
    }
    host_path = (dir == "/" ? "" : dir) + "/" +
                (t.entry ? t.entry->host_name : new_host_name(*t.listing, t.name));
    return DOS_OK;
}

namespace {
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
    dos_directory at;
    at.drive = best;
    std::string_view rest = std::string_view(host).substr(drives[best].host_root.size());
    std::vector<std::string> names;
    size_t start = 0;
    while (start < rest.size()) {
        size_t end = rest.find('/', start);
        if (end == std::string_view::npos) end = rest.size();
        if (end > start) names.emplace_back(rest.substr(start, end - start));
        start = end + 1;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        const dos_listing* listing = dos_read_listing(host_path_of(at));
        if (!listing) return false;
        const dos_entry* found = nullptr;
        for (const dos_entry& e : listing->entries)
            if (e.host_name == names[i]) found = &e;
        if (!found || (i + 1 < names.size() && !found->directory)) return false;
        at.dos_names.push_back(found->dos_name);
        at.host_names.push_back(found->host_name);
    }
    dos_path = join_dos(best, at.dos_names);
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
