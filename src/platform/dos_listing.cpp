// Reading host directories under DOS names, and the cache of listings every look-up goes
// through.
#include "platform/dos_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <optional>

#include "platform/ascii.h"
#include "platform/dos_names.h"
#include "platform/new_file.h"

namespace {
// A directory changed this recently may change again within the same timestamp tick, so its
// listing is not trusted from one call to the next: 2 seconds where times have whole seconds
// (or 2-second steps), a few clock ticks where they have nanoseconds.
constexpr time_t LISTING_SETTLE_SECONDS = 2;
constexpr long LISTING_SETTLE_NANOSECONDS = 50'000'000;

// A listing and the number of snapshots of it that callers hold. Only a listing nobody holds is
// changed in place; otherwise a change goes to a copy.
struct listing_slot {
    dos_listing listing;
    std::atomic<int> holders{0};
};

struct cached_listing {
    std::mutex lock; // held while the directory is read and while any member changes
    std::shared_ptr<listing_slot> slot;
    dev_t device = 0;
    ino_t inode = 0;
    timespec mtime{};
    bool settled = false;
    // The directory's time right after this process last created a file in it: a listing
    // changed only by ourselves is kept up to date here and need not be read again.
    std::optional<timespec> own_change;
};

// The map is guarded by its own lock; a record, once made, stays until the cache is forgotten.
std::mutex cache_lock;
std::unordered_map<std::string, std::unique_ptr<cached_listing>> listings;

cached_listing& record_of(const std::string& host_dir) {
    std::lock_guard guard(cache_lock);
    std::unique_ptr<cached_listing>& record = listings[host_dir];
    if (!record) record = std::make_unique<cached_listing>();
    return *record;
}

cached_listing* existing_record(const std::string& host_dir) {
    std::lock_guard guard(cache_lock);
    auto it = listings.find(host_dir);
    return it == listings.end() ? nullptr : it->second.get();
}

// Precondition: the record holding the slot is locked.
dos_listing_ptr hand_out(const std::shared_ptr<listing_slot>& slot) {
    slot->holders.fetch_add(1, std::memory_order_relaxed);
    return dos_listing_ptr(&slot->listing, [slot](const dos_listing*) {
        slot->holders.fetch_sub(1, std::memory_order_release);
    });
}

// The record's listing, ready to be changed: the listing itself while nobody holds it,
// otherwise a copy that takes its place. Precondition: the record is locked.
dos_listing& writable(cached_listing& cache) {
    if (cache.slot->holders.load(std::memory_order_acquire) != 0) {
        auto copy = std::make_shared<listing_slot>();
        copy->listing = cache.slot->listing;
        cache.slot = std::move(copy);
    }
    return cache.slot->listing;
}

bool has_upper_case(std::string_view text) {
    for (char c : text)
        if (c >= 'A' && c <= 'Z') return true;
    return false;
}

std::string fcb_base(const std::string& fcb) {
    return fcb.substr(0, DOS_NAME_BASE_MAX);
}

std::string_view dos_base_of(std::string_view dos_name) {
    return dos_name.substr(0, dos_name.find('.'));
}

// Files reached through aliases: their host base may own their alias base, and its extensions
// decide the case of the new files created under it.
void note_aliased_file(dos_listing& listing, const dos_entry& entry) {
    const std::string_view host = entry.host_name;
    const std::string_view base = host_base(host);
    dos_listing::extension_case& extensions = listing.aliased_extensions[std::string(base)];
    if (base.size() < host.size()) {
        extensions.any = true;
        extensions.upper = extensions.upper || has_upper_case(host.substr(base.size() + 1));
    }
    auto [owner, added] =
        listing.alias_bases.try_emplace(std::string(dos_base_of(entry.dos_name)), base);
    if (!added && base < owner->second) owner->second = base;
}

void add_entry(dos_listing& listing, dos_entry entry) {
    const size_t index = listing.entries.size();
    listing.by_dos_name.emplace(entry.dos_name, index);
    listing.by_host_name.emplace(entry.host_name, index);
    listing.by_fcb_base[fcb_base(entry.fcb)].push_back(index);
    if (!entry.directory) {
        std::string_view host = entry.host_name;
        bool& upper = listing.file_bases[dos_upper(host.substr(0, host.find('.')))];
        upper = upper || has_upper_case(host);
        if (dos_is_alias(entry)) note_aliased_file(listing, entry);
    }
    listing.entries.push_back(std::move(entry));
}

// What the directory read says an entry is; links and unknown types are looked at.
enum class entry_kind { file, directory, other, out_of_reach };

entry_kind kind_of(int dir_fd, const char* name, unsigned char type, bool& looked) {
    if (type == DT_REG) return entry_kind::file;
    if (type == DT_DIR) return entry_kind::directory;
    if (type != DT_LNK && type != DT_UNKNOWN) return entry_kind::other;
    struct stat st;
    // Following links: a dangling link or a loop fails here and is left out.
    if (fstatat(dir_fd, name, &st, 0) == 0) {
        looked = true;
        if (S_ISREG(st.st_mode)) return entry_kind::file;
        return S_ISDIR(st.st_mode) ? entry_kind::directory : entry_kind::other;
    }
    if (errno != EACCES) return entry_kind::other;
    // Nothing in a directory that may not be searched can be looked at; a link into such a
    // place is a file that cannot be read, not a missing one.
    if (fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return entry_kind::out_of_reach;
    looked = true;
    return entry_kind::file;
}

// Opens the directory for reading its names: through its held descriptor when it has one.
DIR* open_directory(const std::string& host_dir, int dir_fd) {
    if (dir_fd < 0) return opendir(host_dir.c_str());
    const int fd = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    DIR* dir = fdopendir(fd);
    if (!dir) close(fd);
    return dir;
}

// Reads the directory; `earlier` is its listing of before, whose DOS names stay with their host
// names.
dos_listing read_directory(const std::string& host_dir, const dos_listing* earlier, int dir_fd) {
    std::unordered_map<std::string, std::string> given;
    if (earlier) {
        given.reserve(earlier->entries.size());
        for (const dos_entry& e : earlier->entries) given.emplace(e.host_name, e.dos_name);
    }
    std::vector<std::string> names;
    std::vector<bool> is_directory;
    std::unordered_set<std::string> others;
    bool unreadable = false;
    if (DIR* dir = open_directory(host_dir, dir_fd)) {
        const int fd = dirfd(dir);
        bool looked = false; // an entry was looked at, so the directory may be searched
        std::string first;
        while (dirent* d = readdir(dir)) {
            std::string_view name = d->d_name;
            if (name == "." || name == "..") continue;
            // A new file being written: not there yet, and it takes no alias from anyone.
            if (is_new_file_temporary(name)) continue;
            if (first.empty()) first = name;
            entry_kind kind = kind_of(fd, d->d_name, d->d_type, looked);
            if (kind == entry_kind::out_of_reach) {
                unreadable = true;
                break;
            }
            if (kind == entry_kind::other) {
                others.emplace(name);
                continue;
            }
            names.emplace_back(name);
            is_directory.push_back(kind == entry_kind::directory);
        }
        // The types came with the names; whether the entries may be looked at at all did not.
        struct stat st;
        if (!unreadable && !looked && !first.empty() &&
            fstatat(fd, first.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == EACCES)
            unreadable = true;
        closedir(dir);
    } else {
        unreadable = true;
    }
    dos_listing fresh;
    fresh.unreadable = unreadable;
    if (unreadable) return fresh;
    std::vector<std::string> dos = assign_dos_names(names, given);
    fresh.other_names = std::move(others);
    fresh.entries.reserve(names.size());
    fresh.by_dos_name.reserve(names.size());
    fresh.by_host_name.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        if (dos[i].empty()) continue; // no alias left for it
        bool hidden = names[i][0] == '.';
        std::string fcb = fcb_form(dos[i]);
        add_entry(fresh, {std::move(names[i]), std::move(dos[i]), is_directory[i], hidden,
                          std::move(fcb)});
    }
    return fresh;
}

bool same_time(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool listing_settled(const timespec& mtime, const timespec& now) {
    if (mtime.tv_nsec == 0) return mtime.tv_sec + LISTING_SETTLE_SECONDS < now.tv_sec;
    long long age = (now.tv_sec - mtime.tv_sec) * 1'000'000'000LL + (now.tv_nsec - mtime.tv_nsec);
    return age > LISTING_SETTLE_NANOSECONDS;
}

dos_listing_ptr out_of_reach() {
    static const dos_listing_ptr listing = [] {
        auto unreadable = std::make_shared<dos_listing>();
        unreadable->unreadable = true;
        return unreadable;
    }();
    return listing;
}

// The record of host_dir when its listing is still of the same directory, after this process
// changed that directory; null (the listing to be read again) when there is none or the
// directory was replaced. On success the record is locked through `guard`.
cached_listing* after_own_change(const std::string& host_dir, int dir_fd, struct stat& st,
                                 std::unique_lock<std::mutex>& guard) {
    cached_listing* cache = existing_record(host_dir);
    if (!cache || (dir_fd >= 0 ? fstat(dir_fd, &st) : stat(host_dir.c_str(), &st)) != 0)
        return nullptr;
    guard = std::unique_lock(cache->lock);
    if (!cache->slot) return nullptr;
    if (cache->device == st.st_dev && cache->inode == st.st_ino) return cache;
    cache->settled = false;
    cache->own_change.reset();
    return nullptr;
}

void note_own_change(cached_listing& cache, const struct stat& st) {
    cache.mtime = st.st_mtim;
    cache.own_change = st.st_mtim;
    cache.settled = false; // the time is fresh: only our own change is known to lie within it
}
} // namespace

dos_listing_ptr dos_read_listing(const std::string& host_dir, const struct stat* known,
                                 int dir_fd) {
    struct stat st;
    if (known) {
        st = *known;
    } else if ((dir_fd >= 0 ? fstat(dir_fd, &st) : stat(host_dir.c_str(), &st)) != 0) {
        // A directory on the way that may not be searched hides this one: out of reach.
        return errno == EACCES ? out_of_reach() : nullptr;
    }
    if (!S_ISDIR(st.st_mode)) return nullptr;
    cached_listing& cache = record_of(host_dir);
    std::lock_guard guard(cache.lock);
    const bool unchanged = cache.slot && cache.device == st.st_dev && cache.inode == st.st_ino &&
                           same_time(cache.mtime, st.st_mtim);
    if (unchanged &&
        (cache.settled || (cache.own_change && same_time(*cache.own_change, st.st_mtim))))
        return hand_out(cache.slot);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    auto fresh = std::make_shared<listing_slot>();
    fresh->listing = read_directory(host_dir, cache.slot ? &cache.slot->listing : nullptr, dir_fd);
    cache.slot = std::move(fresh);
    cache.device = st.st_dev;
    cache.inode = st.st_ino;
    cache.mtime = st.st_mtim;
    cache.own_change.reset();
    // Permissions change no time of the directory: an unreadable one is tried again each time.
    cache.settled = !cache.slot->listing.unreadable && listing_settled(st.st_mtim, now);
    return hand_out(cache.slot);
}

dos_listing_ptr dos_cached_listing(const std::string& host_dir) {
    cached_listing* cache = existing_record(host_dir);
    if (!cache) return nullptr;
    std::lock_guard guard(cache->lock);
    return cache->slot ? hand_out(cache->slot) : nullptr;
}

void dos_listing_created(const std::string& host_dir, const std::string& host_name,
                         const std::string& dos_name, int dir_fd) {
    struct stat st;
    std::unique_lock<std::mutex> guard;
    cached_listing* cache = after_own_change(host_dir, dir_fd, st, guard);
    if (!cache) return;
    // The listing was read or confirmed just before the file was begun, so adding the new name
    // brings it up to date.
    if (cache->slot->listing.by_dos_name.count(dos_name)) {
        cache->settled = false;
        cache->own_change.reset();
        return;
    }
    add_entry(writable(*cache),
              {host_name, dos_name, false, host_name[0] == '.', fcb_form(dos_name)});
    note_own_change(*cache, st);
}

void dos_listing_replaced(const std::string& host_dir, int dir_fd) {
    struct stat st;
    std::unique_lock<std::mutex> guard;
    if (cached_listing* cache = after_own_change(host_dir, dir_fd, st, guard))
        note_own_change(*cache, st);
}

void dos_forget_listings() {
    std::lock_guard guard(cache_lock);
    listings.clear();
}

const dos_entry* dos_lookup(const dos_listing& listing, std::string_view dos_name) {
    auto it = listing.by_dos_name.find(std::string(dos_name));
    return it == listing.by_dos_name.end() ? nullptr : &listing.entries[it->second];
}

const dos_entry* dos_lookup_host(const dos_listing& listing, const std::string& host_name) {
    auto it = listing.by_host_name.find(host_name);
    return it == listing.by_host_name.end() ? nullptr : &listing.entries[it->second];
}

bool dos_is_alias(const dos_entry& entry) {
    const std::string& host = entry.host_name;
    const std::string& dos = entry.dos_name;
    if (host.size() != dos.size()) return true;
    for (size_t i = 0; i < host.size(); ++i)
        if (ascii_upper(host[i]) != dos[i]) return true;
    return false;
}

const dos_entry* dos_table_of(const dos_listing& listing, std::string_view dos_base) {
    std::string table(dos_base);
    table.append(".").append(DOS_TABLE_EXTENSION);
    const dos_entry* found = dos_lookup(listing, table);
    return found && !found->directory ? found : nullptr;
}

std::string dos_new_host_name(const dos_listing& listing, const std::string& dos_name) {
    const size_t dot = dos_name.find('.');
    const std::string_view dos_base = dos_base_of(dos_name);
    auto owner = listing.alias_bases.find(std::string(dos_base));
    if (owner != listing.alias_bases.end()) {
        const dos_entry* table = dos_table_of(listing, dos_base);
        std::string name = table ? std::string(host_base(table->host_name)) : owner->second;
        if (dot != std::string::npos) {
            auto extensions = listing.aliased_extensions.find(name);
            const bool lower = extensions != listing.aliased_extensions.end() &&
                               extensions->second.any && !extensions->second.upper;
            const std::string ext = dos_name.substr(dot + 1);
            name.append(1, '.').append(lower ? dos_lower(ext) : ext);
        }
        // An own-named table ("CUSTOM~1.DBF" as it stands) gives a name that is its own DOS
        // name: such a table's files are created under their DOS names, as any other.
        if (!keeps_own_name(name)) return name;
    }
    auto it = listing.file_bases.find(std::string(dos_base));
    if (it == listing.file_bases.end() || it->second) return dos_name;
    return dos_lower(dos_name);
}
