#pragma once
// Host directories seen under DOS names, shared by the drive and the find modules.
//
// Listings are cached per host directory and handed out as snapshots: a listing a caller holds
// never changes and stays valid for as long as it is held, whatever other threads read or
// create meanwhile. The cache may be used from several threads at once.
#include <sys/stat.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/dos_changes.h"

// Every new file is a companion of the database table of its DOS base name: BASE.DBF.
constexpr const char* DOS_TABLE_EXTENSION = "DBF";

struct dos_entry {
    std::string host_name;
    std::string dos_name; // "CUST.DBF", "DATA", "MYDOCU~1.TXT"
    bool directory = false;
    bool hidden = false; // the host name starts with a dot: found by path, never listed
    std::string fcb;     // the DOS name as the 11 bytes that wildcards are matched against
};

// A directory's entries and the indexes of the look-ups the programs make.
struct dos_listing {
    std::vector<dos_entry> entries; // in readdir order, then the files this process created
    std::unordered_map<std::string, size_t> by_dos_name;
    std::unordered_map<std::string, size_t> by_host_name;
    // Entries by the 8-byte base field of their DOS name ("CUST    "): a search with a fixed
    // base ("CUST.IF?") looks at these only.
    std::unordered_map<std::string, std::vector<size_t>> by_fcb_base;
    // For each upper-cased host base name (before the first dot) of a plain file: whether one of
    // those files has an upper-case letter in its name. New 8.3 names take their case from these.
    std::unordered_map<std::string, bool> file_bases;
    // For each alias base ("CUSTOM~1") of plain files, the first of their host bases in byte
    // order ("Customer List"), under which new files of that alias base are created when no
    // table of it says otherwise.
    std::unordered_map<std::string, std::string> alias_bases;
    // For each host base of plain files reached through aliases: whether one of its files has
    // an upper-case letter in its extension, and whether any has an extension at all.
    struct extension_case {
        bool any = false;
        bool upper = false;
    };
    std::unordered_map<std::string, extension_case> aliased_extensions;
    // The directory exists but may not be read or searched: it lists nothing, and what lies in
    // it is not missing but out of reach.
    bool unreadable = false;
    // Host names that are there but are no file or directory (FIFOs, sockets, devices,
    // dangling links): a new file's name must not be taken for free when it is one of them.
    std::unordered_set<std::string> other_names;
};

using dos_listing_ptr = std::shared_ptr<const dos_listing>;

// The listing of a host directory: regular files and directories (links followed), each with
// its DOS name; the hidden temporary files of new files are left out. Cached; read again when
// the directory has changed, or, once another program was seen changing it, when a change the
// system reported may touch what the caller looks for (`interest`). Null when the directory
// does not exist. `known`: the directory's stat, when the caller has just made it. `dir_fd`: a
// descriptor of the directory, held open, through which it is looked at, read and watched
// instead of through its path.
dos_listing_ptr dos_read_listing(const std::string& host_dir, const struct stat* known = nullptr,
                                 int dir_fd = -1,
                                 const dos_interest& interest = dos_interest::anything());
// The listing this process last read of host_dir, however old, or null. Its DOS names still hold
// for every entry still there: a name once given stays with its host name.
dos_listing_ptr dos_cached_listing(const std::string& host_dir);
// This process created host_name (DOS name dos_name) in host_dir (held as dir_fd, or -1): the
// cached listing takes it in without reading the directory again.
void dos_listing_created(const std::string& host_dir, const std::string& host_name,
                         const std::string& dos_name, int dir_fd = -1);
// This process replaced host_name of host_dir (held as dir_fd, or -1) by a new file of the same
// name: the cached listing stays valid.
void dos_listing_replaced(const std::string& host_dir, const std::string& host_name,
                          int dir_fd = -1);
// Forgets every cached listing. Only while no other thread uses the drive.
void dos_forget_listings();
// Holds host_dir and the folders above it: their listings stay cached, and so the DOS names
// given in them stay with their host names, for as long as any hold keeps them.
void dos_hold_listings(const std::string& host_dir);
// Lets go of a hold of dos_hold_listings. Each of those folders that no hold keeps any more is
// forgotten (its listing dropped, read afresh when next used) and appended to `forgotten`.
// Folders never held stay cached, as before.
void dos_release_listings(const std::string& host_dir, std::vector<std::string>& forgotten);
// How many folders have a cached listing, and how many times a directory was read so far.
size_t dos_cached_listing_count();
uint64_t dos_directory_reads();

const dos_entry* dos_lookup(const dos_listing& listing, std::string_view dos_name);
const dos_entry* dos_lookup_host(const dos_listing& listing, const std::string& host_name);
// Whether an entry's DOS name is an alias rather than its own host name in upper case.
bool dos_is_alias(const dos_entry& entry);
// The database table of the DOS base name `dos_base` ("CUSTOM~1"): the file DOS_BASE.DBF, or
// null.
const dos_entry* dos_table_of(const dos_listing& listing, std::string_view dos_base);
// The host name under which a new DOS name that matches no entry is created. When its base is
// the alias base of a host base of the folder (the table's, or else the first in byte order),
// that host base, a dot and the extension ("Customer List.drn" for CUSTOM~1.DRN: the extension
// in lower case when that base's files have lower-case extensions only), so that the new file
// joins its table's N. Otherwise the DOS name itself, or its lower case when every other file of
// the directory with that base name is in lower case.
std::string dos_new_host_name(const dos_listing& listing, const std::string& dos_name);
