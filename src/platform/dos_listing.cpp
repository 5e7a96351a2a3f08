// Reading host directories under DOS names, and the cache of listings every look-up goes
// through.
#include "platform/dos_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <mutex>
#include <optional>
#include <shared_mutex>

#include "platform/dos_find.h"
#include "platform/dos_names.h"
#include "platform/new_file.h"

namespace {
// A directory changed this recently may change again within the same timestamp tick, so its
// listing is not trusted from one call to the next: 2 seconds where times have whole seconds
// (or 2-second steps), a few clock ticks where they have nanoseconds.
constexpr time_t LISTING_SETTLE_SECONDS = 2;
constexpr long LISTING_SETTLE_NANOSECONDS = 50'000'000;

// A part of created files is gathered into the part before it once it has grown to this
// fraction of it, so that parts double in size from the newest to the oldest: a listing has
// few of them, and each entry is copied only a few times over all the creations.
constexpr size_t PART_GATHER_DIVISOR = 2;

// What the cache knows of a directory.
struct listing_state {
    dos_listing_ptr listing;
    dev_t device = 0;
    ino_t inode = 0;
    timespec mtime{};
    bool settled = false;
    // The directory's time right after this process last created a file in it: a listing
    // changed only by ourselves is kept up to date here and need not be read again.
    std::optional<timespec> own_change;
    // This process is changing the directory: its time may already show a change that the
    // listing takes in only once it is done. Until then the listing is that of right before it.
    bool changing = false;
};

struct cached_listing {
    // Held while the directory is read, while this process changes it, and while the state
    // changes: whoever holds it sees the directory and its state agree.
    std::mutex lock;
    // Guards only the copying of the state, so that a look-up that finds the listing up to date
    // never waits for a change of the directory in progress.
    std::mutex state_lock;
    listing_state state;
};

// A copy of the state, on any thread, whether it holds `lock` or not.
listing_state state_of(cached_listing& cache) {
    std::lock_guard guard(cache.state_lock);
    return cache.state;
}

// Precondition: `lock` is held.
void publish(cached_listing& cache, listing_state state) {
    std::lock_guard guard(cache.state_lock);
    cache.state = std::move(state);
}

// The map is guarded by its own lock; a record, once made, stays until the cache is forgotten.
std::shared_mutex cache_lock;
std::unordered_map<std::string, std::unique_ptr<cached_listing>> listings;

cached_listing* existing_record(const std::string& host_dir) {
    std::shared_lock guard(cache_lock);
    auto it = listings.find(host_dir);
    return it == listings.end() ? nullptr : it->second.get();
}

cached_listing& record_of(const std::string& host_dir) {
    if (cached_listing* record = existing_record(host_dir)) return *record;
    std::lock_guard guard(cache_lock);
    std::unique_ptr<cached_listing>& record = listings[host_dir];
    if (!record) record = std::make_unique<cached_listing>();
    return *record;
}

bool has_upper_case(std::string_view text) {
    for (char c : text)
        if (c >= 'A' && c <= 'Z') return true;
    return false;
}

std::string fcb_base(const std::string& fcb) {
    return fcb.substr(0, DOS_NAME_BASE_MAX);
}

void add_entry(dos_listing_part& listing, dos_entry entry) {
    const size_t index = listing.entries.size();
    listing.by_dos_name.emplace(entry.dos_name, index);
    listing.by_host_name.emplace(entry.host_name, index);
    listing.by_fcb_base[fcb_base(entry.fcb)].push_back(index);
    if (!entry.directory) {
        std::string_view host = entry.host_name;
        bool& upper = listing.file_bases[dos_upper(host.substr(0, host.find('.')))];
        upper = upper || has_upper_case(host);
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

// Reads the directory; `earlier` is its listing of before, whose DOS names stay with their host
// names.
dos_listing read_directory(const std::string& host_dir, const dos_listing* earlier) {
    std::unordered_map<std::string, std::string> given;
    if (earlier) {
        given.reserve(dos_entry_count(*earlier));
        dos_for_each_entry(*earlier,
                           [&](const dos_entry& e) { given.emplace(e.host_name, e.dos_name); });
    }
    std::vector<std::string> names;
    std::vector<bool> is_directory;
    std::unordered_set<std::string> others;
    bool unreadable = false;
    if (DIR* dir = opendir(host_dir.c_str())) {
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
    if (!others.empty())
        fresh.other_names =
            std::make_shared<const std::unordered_set<std::string>>(std::move(others));
    auto part = std::make_shared<dos_listing_part>();
    part->entries.reserve(names.size());
    part->by_dos_name.reserve(names.size());
    part->by_host_name.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        if (dos[i].empty()) continue; // no alias left for it
        bool hidden = names[i][0] == '.';
        std::string fcb = fcb_form(dos[i]);
        add_entry(*part, {std::move(names[i]), std::move(dos[i]), is_directory[i], hidden,
                          std::move(fcb)});
    }
    fresh.parts.push_back(std::move(part));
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

// The listing with one more entry. Every part but the newest few is shared with `listing`;
// the new entry's part is gathered into those before it while it is as large as they are.
dos_listing_ptr with_entry(const dos_listing& listing, dos_entry entry) {
    auto grown = std::make_shared<dos_listing>(listing);
    auto part = std::make_shared<dos_listing_part>();
    add_entry(*part, std::move(entry));
    while (!grown->parts.empty() &&
           part->entries.size() * PART_GATHER_DIVISOR >= grown->parts.back()->entries.size()) {
        auto gathered = std::make_shared<dos_listing_part>();
        const dos_listing_part& before = *grown->parts.back();
        gathered->entries.reserve(before.entries.size() + part->entries.size());
        gathered->by_dos_name.reserve(before.entries.size() + part->entries.size());
        gathered->by_host_name.reserve(before.entries.size() + part->entries.size());
        for (const dos_listing_part* from :
             {&before, static_cast<const dos_listing_part*>(part.get())})
            for (const dos_entry& e : from->entries) add_entry(*gathered, e);
        grown->parts.pop_back();
        part = std::move(gathered);
    }
    grown->parts.push_back(std::move(part));
    return grown;
}

// The listing holds what the directory held when it had this time: read then, or brought up
// to date by this process since.
bool up_to_date(const listing_state& state, const struct stat& st) {
    return state.listing && state.device == st.st_dev && state.inode == st.st_ino &&
           same_time(state.mtime, st.st_mtim);
}

// Neither a time that is too fresh nor our own change hides a change by someone else within
// the same timestamp tick.
bool trusted(const listing_state& state, const struct stat& st) {
    return up_to_date(state, st) &&
           (state.settled || (state.own_change && same_time(*state.own_change, st.st_mtim)));
}

void distrust(listing_state& state) {
    state.settled = false;
    state.own_change.reset();
}

// The state once this process's change of the directory is taken in; `current`: the listing
// was up to date right before the change.
void take_in_own_change(listing_state& state, const std::string& host_dir,
                        const std::string& host_name, const std::string& dos_name, bool current) {
    struct stat st;
    if (!state.listing || stat(host_dir.c_str(), &st) != 0) return;
    if (state.device != st.st_dev || state.inode != st.st_ino) return distrust(state);
    if (!dos_name.empty()) {
        if (dos_lookup(*state.listing, dos_name)) return distrust(state);
        // Even when the directory must be read again, the new file keeps the name given here.
        state.listing = with_entry(
            *state.listing, {host_name, dos_name, false, host_name[0] == '.', fcb_form(dos_name)});
    }
    if (!current) return; // someone else changed it too: it is read again
    state.mtime = st.st_mtim;
    state.own_change = st.st_mtim;
    state.settled = false; // the time is fresh: only our own change is known to lie within it
}
} // namespace

dos_listing_ptr dos_read_listing(const std::string& host_dir, const struct stat* known) {
    struct stat st;
    if (known) {
        st = *known;
    } else if (stat(host_dir.c_str(), &st) != 0) {
        // A directory on the way that may not be searched hides this one: out of reach.
        return errno == EACCES ? out_of_reach() : nullptr;
    }
    if (!S_ISDIR(st.st_mode)) return nullptr;
    cached_listing& cache = record_of(host_dir);
    {
        listing_state state = state_of(cache);
        if (trusted(state, st) || state.changing) return state.listing;
    }
    // Another thread of ours may be changing the directory, or may have changed it and taken
    // the change in after the stat above: once it is done, the directory as it is then tells.
    std::lock_guard guard(cache.lock);
    listing_state state = cache.state;
    if (state.listing && stat(host_dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
        trusted(state, st))
        return state.listing;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    state.listing =
        std::make_shared<const dos_listing>(read_directory(host_dir, state.listing.get()));
    state.device = st.st_dev;
    state.inode = st.st_ino;
    state.mtime = st.st_mtim;
    state.own_change.reset();
    // Permissions change no time of the directory: an unreadable one is tried again each time.
    state.settled = !state.listing->unreadable && listing_settled(st.st_mtim, now);
    dos_listing_ptr listing = state.listing;
    publish(cache, std::move(state));
    return listing;
}

dos_listing_ptr dos_cached_listing(const std::string& host_dir) {
    cached_listing* cache = existing_record(host_dir);
    return cache ? state_of(*cache).listing : nullptr;
}

int dos_listing_change(const std::string& host_dir, const std::string& host_name,
                       const std::string& dos_name, const std::function<int()>& change) {
    cached_listing* cache = existing_record(host_dir);
    if (!cache) return change();
    std::lock_guard guard(cache->lock);
    listing_state state = cache->state;
    struct stat st;
    const bool current = state.listing && stat(host_dir.c_str(), &st) == 0 && up_to_date(state, st);
    if (current) {
        state.changing = true;
        publish(*cache, state);
        state.changing = false;
    }
    int error = 0;
    try {
        error = change();
    } catch (...) {
        publish(*cache, std::move(state));
        throw;
    }
    // A change half made shows in the directory's time: it is read again.
    try {
        if (!error) take_in_own_change(state, host_dir, host_name, dos_name, current);
    } catch (...) {
        distrust(state); // only bookkeeping is lost: the directory is read again
    }
    publish(*cache, std::move(state));
    return error;
}

void dos_forget_listings() {
    std::unique_lock guard(cache_lock);
    listings.clear();
}

const dos_entry* dos_lookup(const dos_listing& listing, std::string_view dos_name) {
    const std::string key(dos_name);
    for (const auto& part : listing.parts) {
        auto it = part->by_dos_name.find(key);
        if (it != part->by_dos_name.end()) return &part->entries[it->second];
    }
    return nullptr;
}

const dos_entry* dos_lookup_host(const dos_listing& listing, const std::string& host_name) {
    for (const auto& part : listing.parts) {
        auto it = part->by_host_name.find(host_name);
        if (it != part->by_host_name.end()) return &part->entries[it->second];
    }
    return nullptr;
}

std::string dos_new_host_name(const dos_listing& listing, const std::string& dos_name) {
    const std::string base = dos_name.substr(0, dos_name.find('.'));
    bool found = false;
    for (const auto& part : listing.parts) {
        auto it = part->file_bases.find(base);
        if (it == part->file_bases.end()) continue;
        if (it->second) return dos_name;
        found = true;
    }
    if (!found) return dos_name;
    std::string lower = dos_name;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

bool dos_is_other_name(const dos_listing& listing, const std::string& host_name) {
    return listing.other_names && listing.other_names->count(host_name);
}

size_t dos_entry_count(const dos_listing& listing) {
    size_t count = 0;
    for (const auto& part : listing.parts) count += part->entries.size();
    return count;
}
