#pragma once
// find first and find next over DOS names. Each search holds its own snapshot, so several
// may be in progress at once, on any threads; find_first and find_next keep one current search
// per thread.
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/held_folder.h"

constexpr uint8_t DOS_ATTR_DIRECTORY = 0x10;

struct dos_found {
    std::string name; // "CUST.DBF", "DATA", "." or ".."
    uint8_t attribute = 0;
    uint16_t date = 0;
};

// The names that matched when the search began; each one's type and date are read as it is
// given, so a search over many names looks only at those it gives.
struct dos_search {
    struct match {
        std::string name;      // as dos_found::name
        std::string host_path; // the host entry behind it
        std::string host_name; // its name in the held folder; empty for "." and ".."
    };
    std::vector<match> matches; // sorted by name, "." and ".." first
    held_folder_ptr folder;     // the folder searched, when this thread holds it
    bool with_directories = false;
    size_t next = 0;
};

// DOS function 4Eh: attributes 0 finds plain files, DOS_ATTR_DIRECTORY adds directories;
// hidden names are never found. 0 with the first match, 3 for a missing directory, 18 when
// nothing matches.
int dos_find_first(std::string_view pattern, uint8_t attributes, dos_search& search,
                   dos_found& found);
// DOS function 4Fh: 0 with the next match, 18 after the last one (and every time after).
int dos_find_next(dos_search& search, dos_found& found);

// The DOS date word of a host time in local time, clamped to 1980-01-01 .. 2107-12-31.
uint16_t dos_date_word(time_t when);

// find first and find next. kind 1: directories only (searched with attribute 0x10, plain
// files skipped); any other kind: plain files only. name gets the base name ("." and ".." for
// those entries), ext the extension, date the DOS date word of the modification time.
int find_first(std::string_view pattern, int kind, std::string& name, std::string& ext,
               uint16_t& date);
int find_next(std::string& name, std::string& ext, uint16_t& date);
