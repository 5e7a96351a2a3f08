#pragma once
// What nvbatch is to convert: the databases named on the command line or in a list, and those
// found in the folders named, in that order, each table once. They are found one after the
// other as the run goes on, so that a run keeps only what it needs to go on (the folders being
// walked, the part of a list being read) and to know a table reached a second time (the folders
// walked, and the tables named or reached through a link).
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "platform/host_files.h"

enum class target_kind : uint8_t {
    database,     // a table to convert
    missing,      // a name that leads to no table
    unreadable,   // a folder or list that could not be read
    empty_folder, // a folder named that holds no database
};

struct database_target {
    target_kind kind = target_kind::database;
    std::string shown; // the host path as given or found, made absolute
    std::string table; // database: the host path of its .DBF
    // database: which file the table was when it was found, when that could be told
    bool identified = false;
    host_file_identity identity;
    int error = 0;      // missing, unreadable: the system's reason (errno)
    std::string reason; // or a reason in words, when there is no errno
    // missing: the host path of what stands under the name and is no table (a folder, a file
    // of another kind), as shown; empty when nothing does.
    std::string found;
};

// The folder of a database target's table ("/data" for "/data/CUST.DBF"); empty for a target
// that is no database.
std::string folder_of(const database_target& target);

struct target_search {
    bool recursive = false;
    bool working_directory_read = true; // false: relative names cannot be resolved
};

// Where the targets come from: names, then the names of a list (--files-from).
struct target_names {
    std::vector<std::string> names;
    std::string list_file; // empty: no list; "-": standard input
    bool null_separated = false;
};

// The names of a list, read a block at a time: lines, or (null_separated) NUL-terminated
// names; empty ones left out. "-" reads standard input.
class name_list {
  public:
    name_list(const std::string& file, bool null_separated);
    ~name_list();
    name_list(const name_list&) = delete;
    name_list& operator=(const name_list&) = delete;
    // The next name, or false at the end of the list (or where it could not be read further).
    bool next(std::string& name);
    // 0, or the errno of the failed open or read.
    int error() const { return error_; }

  private:
    bool fill();
    FILE* stream_ = nullptr;
    bool standard_input_ = false;
    char separator_ = '\n';
    std::vector<char> block_;
    size_t at_ = 0;
    size_t size_ = 0;
    bool ended_ = false;
    int error_ = 0;
};

// The targets of the names one after the other: a folder stands for the .DBF files in it
// (and, recursive, in every folder below, links to folders not followed), sorted by name; any
// other name is a database named with or without its extension, in any letter case. A table
// reached a second time (by its device and inode) is passed over. When the list cannot be read
// (or stops being readable), a target for that comes after the names read from it.
class target_source {
  public:
    target_source(target_search search, const target_names& names);
    // The next target, or false when there are no more.
    bool next(database_target& target);

  private:
    struct walk_entry {
        std::string name;
        bool table = false;
        bool link = false; // a link to a table (links to folders are never walked)
    };
    // A folder being walked: its entries sorted by name, and how far the walk has come.
    struct walk_frame {
        std::string shown;
        std::string folder;
        host_file_identity identity;
        bool identity_known = false;
        bool named = false;
        std::vector<walk_entry> entries;
        size_t next = 0;
        int tables = 0; // found in it (and below) so far, also those reached before
    };
    struct folder_walked {
        int tables = 0;
        bool done = false;
    };

    void add(const std::string& name);
    void start_walk(std::string shown, std::string folder, bool named);
    void step_walk();
    // The walk of a folder (named, or found below another) that found `tables` is over.
    void walk_finished(const std::string& shown, bool named, int tables);
    void add_walked_table(std::string shown, std::string table, bool link);
    void add_named_table(std::string shown, std::string table);
    // Whether the walk of a folder already reached the file that `path` leads to, under its
    // one name (a file with a single link is found there only).
    bool reached_in_walk(const std::string& path) const;
    void add_problem(target_kind kind, std::string shown, int error, std::string reason = {},
                     std::string found = {});
    // identity: which file the table is, when it could be told (null when not).
    void add_target(std::string shown, std::string table, const host_file_identity* identity);
    // The host path of the .DBF file a name gives. When there is none it is empty, with error
    // or reason set, and found naming what stands there instead (the path as given, or the
    // name with its extension, made absolute), if anything does.
    std::string find_database_file(const std::string& name, int& error, std::string& reason,
                                   std::string& found);
    // The name made absolute as it is given (no link resolved, nothing of it dropped), as
    // std::filesystem::absolute makes it; made_absolute gives the name itself on failure.
    std::filesystem::path absolute_of(const std::string& name, std::error_code& error);
    std::string made_absolute(const std::string& name);

    target_search search_;
    const target_names& names_;
    size_t next_name_ = 0;
    std::unique_ptr<name_list> list_;
    std::deque<database_target> ready_;
    std::vector<walk_frame> frames_;
    // Folders walked, by identity: a file with one link found in one of them is known by that.
    std::map<host_file_identity, folder_walked> walked_;
    // Tables reached otherwise: named, through a link, or files with several links.
    std::set<host_file_identity> seen_;
    // The sorted names of the folder last read to find a name in any letter case.
    std::string folder_read_;
    std::vector<std::string> folder_names_;
    bool working_directory_known_ = false;
    std::filesystem::path working_directory_;
    std::error_code working_directory_error_;
    // The folder of the last name given whose folder was resolved, as named and as resolved.
    std::string folder_named_last_;
    std::filesystem::path folder_resolved_last_;
};

// How many targets the names give, found as a run would find them but none kept (the total of
// a progress bar); -1 when the list is one that cannot be read twice (standard input, a pipe).
long count_targets(target_search search, const target_names& names);

// Why a table that is there has no DOS name: the reason a folder on its path cannot be listed
// (EACCES ...), or ENOENT when every one can.
int unlisted_folder_error(const std::string& table);
