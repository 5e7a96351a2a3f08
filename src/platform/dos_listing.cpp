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
#include <shared_mutex>

#include "platform/ascii.h"
#include "platform/dos_changes.h"
#include "platform/dos_names.h"
#include "platform/file_calls.h"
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
    // Once another program was seen changing the folder, the system reports its changes
    // (dos_changes.h) and the listing is read again only when one touches a look-up.
    int watch = -1;
    bool must_read = false; // the listing is known not to match the folder
};

using record_ptr = std::shared_ptr<cached_listing>;

// The records and the holds on folders, under one lock, taken shared to look a record up (every
// step of every thread does) and alone for every change. A record is used through its own
// shared pointer, so that forgetting it never pulls it from under a thread that reads it.
// Never destroyed: holds may be let go by other objects' destructors at exit.
struct listing_cache {
    std::shared_mutex lock;
    std::unordered_map<std::string, record_ptr> records;
    // For each folder held, or above a folder held: how many holds keep it.
    std::unordered_map<std::string, int> holds;
};

listing_cache& cache_state() {
    static listing_cache* cache = new listing_cache;
    return *cache;
}

std::atomic<uint64_t> directory_reads{0};

record_ptr record_of(const std::string& host_dir) {
    listing_cache& cache = cache_state();
    {
        std::shared_lock looking(cache.lock);
        auto it = cache.records.find(host_dir);
        if (it != cache.records.end()) return it->second;
    }
    std::lock_guard guard(cache.lock);
    record_ptr& record = cache.records[host_dir];
    if (!record) record = std::make_shared<cached_listing>();
    return record;
}

record_ptr existing_record(const std::string& host_dir) {
    listing_cache& cache = cache_state();
    std::shared_lock looking(cache.lock);
    auto it = cache.records.find(host_dir);
    return it == cache.records.end() ? nullptr : it->second;
}

// The folder and each folder above it: "/a/b" gives "/a/b", "/a" and "/".
std::vector<std::string> folder_and_parents(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    std::vector<std::string> chain;
    for (;;) {
        chain.push_back(folder);
        const size_t slash = folder.rfind('/');
        if (slash == std::string::npos || folder == "/") break;
        folder.resize(slash == 0 ? 1 : slash);
    }
    return chain;
}

void stop_watching(const record_ptr& record) {
    std::lock_guard guard(record->lock);
    dos_changes_unwatch(record->watch);
    record->watch = -1;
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
        for (;;) {
            errno = 0;
            const dirent* d = host_file_calls.readdir(dir);
            if (!d) {
                // A listing that breaks off is no listing: what it left out is not missing.
                if (errno != 0) unreadable = true;
                break;
            }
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
// changed that directory; false (the listing to be read again) when there is none or the
// directory was replaced. On success the record is locked through `guard`, which the caller
// declares after `record`.
bool after_own_change(const std::string& host_dir, int dir_fd, struct stat& st, record_ptr& record,
                      std::unique_lock<std::mutex>& guard) {
    record = existing_record(host_dir);
    if (!record || (dir_fd >= 0 ? fstat(dir_fd, &st) : stat(host_dir.c_str(), &st)) != 0)
        return false;
    guard = std::unique_lock(record->lock);
    if (!record->slot) return false;
    if (record->device == st.st_dev && record->inode == st.st_ino) return true;
    record->settled = false;
    record->own_change.reset();
    return false;
}

// This process created or replaced host_name and the listing shows it.
void note_own_change(cached_listing& cache, const struct stat& st, const std::string& host_name) {
    cache.mtime = st.st_mtim;
    cache.own_change = st.st_mtim;
    cache.settled = false; // the time is fresh: only our own change is known to lie within it
    if (cache.watch >= 0) dos_changes_forget(cache.watch, host_name);
}

// The listing is to be read again at the next look-up. Precondition: the record is locked.
void forget_listing(cached_listing& cache) {
    cache.settled = false;
    cache.own_change.reset();
    cache.must_read = true;
}

// Whether the record's listing of the same directory answers the look-up as a fresh reading
// would. Precondition: the record is locked and holds a listing.
bool still_current(const cached_listing& cache, const struct stat& st,
                   const dos_interest& interest) {
    if (cache.must_read) return false;
    if (cache.watch >= 0) {
        // Every change since the reading was reported: only those the look-up may meet count.
        return !dos_changes_touch(cache.watch, interest);
    }
    if (!same_time(cache.mtime, st.st_mtim)) return false;
    return cache.settled || (cache.own_change && same_time(*cache.own_change, st.st_mtim));
}

} // namespace

dos_listing_ptr dos_read_listing(const std::string& host_dir, const struct stat* known, int dir_fd,
                                 const dos_interest& interest) {
    struct stat st;
    if (known) {
        st = *known;
    } else if ((dir_fd >= 0 ? fstat(dir_fd, &st) : stat(host_dir.c_str(), &st)) != 0) {
        // A directory on the way that may not be searched hides this one: out of reach.
        return errno == EACCES ? out_of_reach() : nullptr;
    }
    if (!S_ISDIR(st.st_mode)) return nullptr;
    record_ptr record = record_of(host_dir);
    cached_listing& cache = *record;
    std::lock_guard guard(cache.lock);
    const bool same_directory = cache.slot && cache.device == st.st_dev && cache.inode == st.st_ino;
    if (same_directory && still_current(cache, st, interest)) return hand_out(cache.slot);
    if (!same_directory) {
        dos_changes_unwatch(cache.watch);
        cache.watch = -1;
    } else if (cache.watch < 0 && !cache.slot->listing.unreadable) {
        // A folder read before changed under us: another program is at work in it (or was a
        // moment ago). From now on the system reports what changes, and a look-up reads the
        // folder again only when a change may touch it. A held folder is watched through its
        // descriptor, wherever its path leads meanwhile.
        const std::string watched = dir_fd >= 0 ? descriptor_path(dir_fd) : host_dir;
        if (dos_changes_reported(watched)) cache.watch = dos_changes_watch(watched);
    }
    if (cache.watch >= 0) dos_changes_clear(cache.watch); // the reading takes in all before it
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    auto fresh = std::make_shared<listing_slot>();
    fresh->listing = read_directory(host_dir, cache.slot ? &cache.slot->listing : nullptr, dir_fd);
    directory_reads.fetch_add(1, std::memory_order_relaxed);
    cache.slot = std::move(fresh);
    cache.device = st.st_dev;
    cache.inode = st.st_ino;
    cache.mtime = st.st_mtim;
    cache.own_change.reset();
    cache.must_read = false;
    // Permissions change no time of the directory: an unreadable one is tried again each time.
    cache.settled = !cache.slot->listing.unreadable && listing_settled(st.st_mtim, now);
    if (cache.slot->listing.unreadable) {
        dos_changes_unwatch(cache.watch);
        cache.watch = -1;
    }
    return hand_out(cache.slot);
}

dos_listing_ptr dos_cached_listing(const std::string& host_dir) {
    record_ptr record = existing_record(host_dir);
    if (!record) return nullptr;
    std::lock_guard guard(record->lock);
    return record->slot ? hand_out(record->slot) : nullptr;
}

void dos_listing_created(const std::string& host_dir, const std::string& host_name,
                         const std::string& dos_name, int dir_fd) {
    struct stat st;
    record_ptr record;
    std::unique_lock<std::mutex> guard;
    if (!after_own_change(host_dir, dir_fd, st, record, guard)) return;
    // The listing was read or confirmed just before the file was begun, so adding the new name
    // brings it up to date.
    if (record->slot->listing.by_dos_name.count(dos_name)) {
        forget_listing(*record);
        return;
    }
    add_entry(writable(*record),
              {host_name, dos_name, false, host_name[0] == '.', fcb_form(dos_name)});
    note_own_change(*record, st, host_name);
}

void dos_listing_replaced(const std::string& host_dir, const std::string& host_name, int dir_fd) {
    struct stat st;
    record_ptr record;
    std::unique_lock<std::mutex> guard;
    if (after_own_change(host_dir, dir_fd, st, record, guard))
        note_own_change(*record, st, host_name);
}

void dos_forget_listings() {
    std::vector<record_ptr> records;
    {
        listing_cache& cache = cache_state();
        std::lock_guard guard(cache.lock);
        for (auto& [folder, record] : cache.records) records.push_back(std::move(record));
        cache.records.clear();
    }
    for (const record_ptr& record : records) stop_watching(record);
}

void dos_hold_listings(const std::string& host_dir) {
    const std::vector<std::string> chain = folder_and_parents(host_dir);
    listing_cache& cache = cache_state();
    std::lock_guard guard(cache.lock);
    for (size_t held = 0; held < chain.size(); ++held) {
        try {
            ++cache.holds[chain[held]];
        } catch (...) {
            for (size_t i = 0; i < held; ++i) --cache.holds[chain[i]]; // no longer held at all
            throw;
        }
    }
}

void dos_release_listings(const std::string& host_dir, std::vector<std::string>& forgotten) {
    std::vector<std::string> chain = folder_and_parents(host_dir);
    std::vector<record_ptr> records;
    records.reserve(chain.size());
    forgotten.reserve(forgotten.size() + chain.size()); // nothing below allocates
    {
        listing_cache& cache = cache_state();
        std::lock_guard guard(cache.lock);
        for (std::string& folder : chain) {
            auto held = cache.holds.find(folder);
            if (held == cache.holds.end() || --held->second > 0) continue;
            cache.holds.erase(held);
            auto record = cache.records.find(folder);
            if (record != cache.records.end()) {
                records.push_back(std::move(record->second));
                cache.records.erase(record);
            }
            forgotten.push_back(std::move(folder));
        }
    }
    for (const record_ptr& record : records) stop_watching(record);
}

size_t dos_cached_listing_count() {
    listing_cache& cache = cache_state();
    std::lock_guard guard(cache.lock);
    return cache.records.size();
}

uint64_t dos_directory_reads() {
    return directory_reads.load(std::memory_order_relaxed);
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
