// Drives, current directories, resolution of DOS paths and opening files on the host.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>

#include "platform/dos.h"
#include "platform/dos_find.h"
#include "platform/dos_listing.h"
#include "platform/dos_names.h"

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
    if (DIR* dir = opendir(host_dir.c_str())) {
        int fd = dirfd(dir);
        while (dirent* d = readdir(dir)) {
            std::string_view name = d->d_name;
            if (name == "." || name == "..") continue;
            struct stat st;
            // Following links: a dangling link or a loop fails here and is left out.
            if (fstatat(fd, d->d_name, &st, 0) != 0) continue;
            if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
            names.emplace_back(name);
            is_directory.push_back(S_ISDIR(st.st_mode));
        }
        closedir(dir);
    }
    std::vector<std::string> dos = assign_dos_names(names, given);

    dos_listing fresh;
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
    out.name = dos_component(path.components.back());
    out.entry = dos_lookup(*out.listing, out.name);
    return DOS_OK;
}
} // namespace

const dos_listing* dos_read_listing(const std::string& host_dir) {
    struct stat st;
    if (stat(host_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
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
    cache.settled = listing_settled(st.st_mtim, now);
    return &cache.listing;
}

void dos_listing_changed(const std::string& host_dir) {
    auto it = listings.find(host_dir);
    if (it != listings.end()) it->second.settled = false;
}

void dos_listing_created(const std::string& host_dir, const std::string& host_name,
                         const std::string& dos_name) {
    auto it = listings.find(host_dir);
    struct stat st;
    if (it == listings.end() || stat(host_dir.c_str(), &st) != 0) return;
    cached_listing& cache = it->second;
    // The listing was read or confirmed just before the creation, so adding the new name
    // brings it up to date.
    bool same_directory = cache.device == st.st_dev && cache.inode == st.st_ino;
    if (!same_directory || cache.listing.by_dos_name.count(dos_name)) {
        cache.settled = false;
        cache.own_change.reset();
        return;
    }
    cache.listing.by_dos_name.emplace(dos_name, cache.listing.entries.size());
    cache.listing.entries.push_back(
        {host_name, dos_name, false, host_name[0] == '.', fcb_form(dos_name)});
    cache.mtime = st.st_mtim;
    cache.own_change = st.st_mtim;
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

FILE* dos_fopen(std::string_view dos_path, const char* mode, int& dos_error) {
    target t;
    dos_error = resolve(dos_path, t);
    if (dos_error != DOS_OK) return nullptr;
    if (t.name.empty() || (t.entry && t.entry->directory)) {
        dos_error = DOS_ACCESS_DENIED; // a directory cannot be opened as a file
        return nullptr;
    }
    std::string dir = host_path_of(t.directory);
    std::string host = (dir == "/" ? "" : dir) + "/";
    bool creates = mode && (mode[0] == 'w' || mode[0] == 'a');
    if (t.entry) {
        host += t.entry->host_name;
        struct stat st;
        if (stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            dos_error = DOS_ACCESS_DENIED;
            return nullptr;
        }
    } else if (!creates) {
        dos_error = DOS_FILE_NOT_FOUND;
        return nullptr;
    } else if (!keeps_own_name(t.name)) {
        dos_error = DOS_PATH_NOT_FOUND; // not a name DOS could create
        return nullptr;
    } else {
        host += new_host_name(*t.listing, t.name);
    }
    std::string created_name = t.entry ? std::string() : host.substr(host.rfind('/') + 1);
    FILE* stream = std::fopen(host.c_str(), mode);
    if (!stream) {
        dos_error = errno == ENOENT    ? DOS_FILE_NOT_FOUND
                    : errno == ENOTDIR ? DOS_PATH_NOT_FOUND
                                       : DOS_ACCESS_DENIED;
        return nullptr;
    }
    if (!t.entry) dos_listing_created(dir, created_name, t.name);
    // A file opened for writing is written unbuffered: each write reaches the file at once, so
    // a failure shows at the write that caused it. One seek to the start gives the stream a
    // known offset, so that position queries are answered without asking the system.
    if (creates || std::strchr(mode, '+')) std::setvbuf(stream, nullptr, _IONBF, 0);
    if (mode[0] != 'a') std::fseek(stream, 0, SEEK_SET);
    return stream;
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
    std::string lexical = fs::absolute(host_path, ec).lexically_normal().string();
    while (lexical.size() > 1 && lexical.back() == '/') lexical.pop_back();
    if (!ec && host_path_to_dos(lexical, dos_path)) return DOS_OK;
    std::string canonical = fs::weakly_canonical(host_path, ec).string();
    if (!ec && canonical != lexical && host_path_to_dos(canonical, dos_path)) return DOS_OK;
    return DOS_PATH_NOT_FOUND;
}
