#pragma once
// What nvbatch is to convert: the databases named on the command line or in a list, and those
// found in the folders named, in that order, each table once.
#include <map>
#include <set>
#include <string>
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

struct target_search {
    bool recursive = false;
    bool working_directory_read = true; // false: relative names cannot be resolved
};

// Gathers the targets of names one after the other: a folder stands for the .DBF files in it
// (and, recursive, in every folder below, links to folders not followed), sorted by name; any
// other name is a database named with or without its extension, in any letter case. A table
// reached a second time (by its device and inode) is not added again.
class target_list {
  public:
    explicit target_list(target_search search) : search_(search) {}
    void add(const std::string& name);
    std::vector<database_target> targets;

  private:
    // The tables found in the folder (and below), also those added before; a folder named
    // (not one found below another) that holds none is reported.
    int add_folder(const std::string& shown, const std::string& folder, bool named);
    void add_table(std::string shown, std::string table);
    void add_problem(target_kind kind, std::string shown, int error, std::string reason = {},
                     std::string found = {});
    // The host path of the .DBF file a name gives. When there is none it is empty, with error
    // or reason set, and found naming what stands there instead (the path as given, or the
    // name with its extension, made absolute), if anything does.
    std::string find_database_file(const std::string& name, int& error, std::string& reason,
                                   std::string& found);

    target_search search_;
    std::set<host_file_identity> tables_seen_;
    std::map<std::string, std::vector<std::string>> folders_read_; // sorted names
};

// The names of a --files-from list: lines (or, null_separated, NUL-terminated names), empty
// ones left out. "-" reads standard input. 0, or the errno of the failed read.
int read_name_list(const std::string& file, bool null_separated, std::vector<std::string>& names);

// Why a table that is there has no DOS name: the reason a folder on its path cannot be listed
// (EACCES ...), or ENOENT when every one can.
int unlisted_folder_error(const std::string& table);
