// The changes of watched folders, gathered from the system's reports and kept per folder,
// indexed by the DOS bases each changed name may have.
#include "platform/dos_changes.h"

#include <sys/inotify.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include "platform/dos_names.h"
#include "platform/new_file.h"

namespace {
// More changed names than this and the folder is simply read again.
constexpr size_t CHANGED_NAMES_KEPT = 1024;
constexpr uint32_t WATCHED_EVENTS = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                    IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr size_t EVENT_BUFFER = 64 * 1024;

struct folder_changes {
    bool everything = false;                        // count was lost, or the folder itself changed
    std::unordered_set<std::string> names;          // each name changed
    std::unordered_multiset<std::string> own_bases; // own_base_key of each
    std::multimap<std::string, std::string> by_alias_basis; // alias basis -> name

    void clear() {
        everything = false;
        names.clear();
        own_bases.clear();
        by_alias_basis.clear();
    }

    void lose_count() {
        clear();
        everything = true;
    }

    void note(const std::string& name) {
        if (everything || names.count(name)) return;
        if (names.size() == CHANGED_NAMES_KEPT) {
            lose_count();
            return;
        }
        try {
            own_bases.insert(own_base_key(name));
            by_alias_basis.emplace(alias_basis(name).base, name);
            names.insert(name);
        } catch (const std::bad_alloc&) {
            lose_count(); // what is kept must be all there is
        }
    }

    void forget(const std::string& name) {
        if (!names.erase(name)) return;
        // A name is in both indexes whenever it is in `names`.
        own_bases.erase(own_bases.find(own_base_key(name)));
        auto [first, last] = by_alias_basis.equal_range(alias_basis(name).base);
        for (auto it = first; it != last; ++it)
            if (it->second == name) {
                by_alias_basis.erase(it);
                break;
            }
    }
};

struct watcher {
    std::mutex lock;
    int fd = -1;
    bool started = false;
    std::unordered_map<int, folder_changes> folders; // by watch
};

// Never destroyed: watches may be given up by other objects' destructors at exit.
watcher& the_watcher() {
    static watcher* w = new watcher;
    return *w;
}

void lose_count_everywhere(watcher& w) {
    for (auto& [watch, changes] : w.folders) changes.lose_count();
}

// One report: what it says of a name, or of the folder itself.
void take_in(watcher& w, const inotify_event& event) {
    if (event.mask & IN_Q_OVERFLOW) {
        lose_count_everywhere(w);
        return;
    }
    auto folder = w.folders.find(event.wd);
    if (folder == w.folders.end()) return;
    folder_changes& changes = folder->second;
    // The folder itself: its permissions, its place, its end.
    if (event.len == 0 || (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF))) {
        changes.lose_count();
        return;
    }
    const std::string name(event.name, strnlen(event.name, event.len));
    if (is_new_file_temporary(name)) return; // listings leave these out
    if (event.mask & (IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM)) changes.note(name);
}

// Takes in every report waiting. Precondition: the watcher is locked.
void gather(watcher& w) {
    if (w.fd < 0) return;
    alignas(inotify_event) char buffer[EVENT_BUFFER];
    for (;;) {
        const ssize_t got = read(w.fd, buffer, sizeof buffer);
        if (got <= 0) {
            if (got < 0 && errno == EINTR) continue;
            return; // EAGAIN: nothing more
        }
        try {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                take_in(w, *event);
            }
        } catch (const std::bad_alloc&) {
            lose_count_everywhere(w); // reports were lost: every folder is read again
        }
    }
}

} // namespace

bool dos_changes_reported(const std::string& folder) {
    // File systems whose changes all pass through this machine.
    constexpr unsigned long LOCAL_FILE_SYSTEMS[] = {
        0xEF53,     // ext2, ext3, ext4
        0x58465342, // xfs
        0x9123683E, // btrfs
        0x01021994, // tmpfs
        0xF2F52010, // f2fs
        0x2FC12FC1, // zfs
        0x794C7630, // overlay
    };
    struct statfs fs;
    if (statfs(folder.c_str(), &fs) != 0) return false;
    for (unsigned long type : LOCAL_FILE_SYSTEMS)
        if (static_cast<unsigned long>(fs.f_type) == type) return true;
    return false;
}

dos_interest dos_interest::base_of(std::string_view dos_name) {
    std::string_view base = dos_name.substr(0, dos_name.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    return {kind::dos_base, std::string(base)};
}

int dos_changes_watch(const std::string& folder) {
    watcher& w = the_watcher();
    std::lock_guard guard(w.lock);
    if (!w.started) {
        w.started = true;
        w.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    }
    if (w.fd < 0) return -1;
    const int watch = inotify_add_watch(w.fd, folder.c_str(), WATCHED_EVENTS);
    if (watch < 0) return -1;
    // The same folder under another path shares the system's watch; that path keeps it.
    if (!w.folders.try_emplace(watch).second) return -1;
    return watch;
}

void dos_changes_unwatch(int watch) {
    if (watch < 0) return;
    watcher& w = the_watcher();
    std::lock_guard guard(w.lock);
    if (w.folders.erase(watch)) inotify_rm_watch(w.fd, watch);
}

void dos_changes_clear(int watch) {
    watcher& w = the_watcher();
    std::lock_guard guard(w.lock);
    gather(w);
    auto folder = w.folders.find(watch);
    if (folder != w.folders.end()) folder->second.clear();
}

void dos_changes_forget(int watch, const std::string& host_name) {
    watcher& w = the_watcher();
    std::lock_guard guard(w.lock);
    gather(w);
    auto folder = w.folders.find(watch);
    if (folder != w.folders.end()) folder->second.forget(host_name);
}

bool dos_changes_touch(int watch, const dos_interest& interest) {
    watcher& w = the_watcher();
    std::lock_guard guard(w.lock);
    gather(w);
    auto folder = w.folders.find(watch);
    if (folder == w.folders.end()) return true;
    const folder_changes& changes = folder->second;
    if (changes.everything) return true;
    switch (interest.what) {
    case dos_interest::kind::anything:
        return !changes.names.empty();
    case dos_interest::kind::host_name:
        return changes.names.count(interest.text) > 0;
    case dos_interest::kind::dos_base:
        break;
    }
    const std::string& base = interest.text;
    if (changes.own_bases.count(base)) return true;
    std::string_view prefix;
    size_t kept = 0;
    if (!split_alias_base(base, prefix, kept)) return false;
    // An alias of the base keeps the prefix of its basis: only names whose basis begins with it
    // may take one.
    for (auto it = changes.by_alias_basis.lower_bound(std::string(prefix));
         it != changes.by_alias_basis.end() && it->first.starts_with(prefix); ++it)
        if (may_have_dos_base(it->second, base)) return true;
    return false;
}
