#pragma once
// nvbatch's command line.
#include <string>
#include <vector>

constexpr int MAX_JOBS = 256; // more threads than this only wait on the disk

struct batch_options {
    bool quiet = false;
    bool help = false;
    bool version = false;
    bool recursive = false;
    bool null_separated = false; // --files-from lists end in NUL, not in a line end
    bool dry_run = false;
    bool json = false;
    bool skip_converted = false;
    bool strict = false;    // warnings make the exit status 1
    int jobs = 0;           // 0: one per online processor
    std::string files_from; // "-": standard input
    std::vector<std::string> databases;
    std::string error; // a usage error, when not empty
};

batch_options parse_batch_arguments(int argc, const char* const argv[]);

// The synopsis, and the text of --help.
extern const char* const BATCH_USAGE_LINE;
void print_batch_help();
