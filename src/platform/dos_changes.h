#pragma once
// Folders that other programs change while this one uses them: the system reports each name
// changed in a watched folder (inotify), so that its listing is read again only when a change
// may touch what is looked for, instead of at every look-up while the folder keeps changing.
// May be used from several threads at once.
#include <cstdint>
#include <string>
#include <string_view>

// What a look-up in a folder is after: the names of one DOS base (a table and its companion
// files, or a search with a fixed base such as "CUST.IF?"), one host name, or anything.
struct dos_interest {
    enum class kind : uint8_t { anything, dos_base, host_name };
    kind what = kind::anything;
    std::string text; // the DOS base ("CUSTOM~1") or the host name

    static dos_interest anything() { return {}; }
    // The base of a DOS name or an FCB base field ("CUST.DBF", "CUST    ").
    static dos_interest base_of(std::string_view dos_name);
    static dos_interest host(std::string host_name) {
        return {kind::host_name, std::move(host_name)};
    }
};

// Whether the system reports every change of the folder's file system: local disks and memory,
// not a network file system (changes made on other machines pass unseen).
bool dos_changes_reported(const std::string& folder);
// Starts reporting the changes of a host folder: the watch, or -1 when the system cannot (no
// watches left, a folder it may not read) or the folder is watched already under another path.
// Changes are gathered from the moment it returns.
int dos_changes_watch(const std::string& folder);
void dos_changes_unwatch(int watch);
// Forgets the changes gathered so far: the folder is about to be read again.
void dos_changes_clear(int watch);
// Forgets the changes of one name gathered so far: they were this program's own, and its
// listing already shows them.
void dos_changes_forget(int watch, const std::string& host_name);
// Whether a change gathered since the last clear may touch the look-up: a name created,
// removed or renamed that may have a DOS name of the base wanted (or is the host name wanted,
// or any name at all). True also when the system lost count of the changes, when too many have
// gathered to keep, or when the folder itself changed (its permissions, its place).
bool dos_changes_touch(int watch, const dos_interest& interest);
