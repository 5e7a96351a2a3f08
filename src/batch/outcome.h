#pragma once
// What became of one target of nvbatch, in host terms: the files written and what failed, by
// host path and the system's reason, and the warnings of the old files. Made on the thread
// that converted it; the messages, progress line and JSON line are written from it.
#include <cstdint>
#include <string>
#include <vector>

#include "batch/targets.h"
#include "convert/conversion_context.h"

enum class database_status : uint8_t {
    converted,    // every file went through (warnings aside)
    problems,     // a file failed, or the table could not be read
    not_found,    // the name leads to no table
    skipped,      // --skip-converted: converted already
    unreadable,   // a folder or list that could not be read
    empty_folder, // a folder named that holds no database
};

struct batch_error {
    std::string path;      // host path of the file
    std::string operation; // "open", "read", "create", "write", "seek", "close", "convert", "find"
    std::string reason;    // strerror of the system's reason, or words
};

struct batch_warning {
    std::string path; // host path of the old file
    std::string text;
};

struct batch_file {
    file_kind kind = file_kind::directory;
    char letter = 0;
    std::string old_path; // host paths
    std::string new_path;
    file_result result = file_result::written;
    int64_t bytes = 0;
};

struct database_outcome {
    database_status status = database_status::converted;
    std::string shown;    // the host path as given or found, made absolute
    std::string dos_path; // the database's DOS path (C:\DATA\CUST); empty when there is none
    bool dry_run = false;
    std::vector<batch_file> files; // one per new file, in the order converted
    int rules_kept = 0;
    std::vector<batch_error> errors;
    std::vector<batch_warning> warnings;
};

struct conversion_settings {
    bool dry_run = false;
    bool skip_converted = false;
};

// Converts one target (or, for a target that is no database, says why) with its prompts on a
// console of its own. May run on several threads at once for different targets.
database_outcome convert_target(const database_target& target, const conversion_settings& settings);

// The errors and warnings of a conversion, by host path: one error per failing operation of a
// file (repeats of the same one given once), one warning per notice.
std::vector<batch_error> errors_of(const std::vector<file_report>& files);
std::vector<batch_warning> warnings_of(const notice_list& notices);
std::string warning_text(const notice& n);
