#pragma once
// nvbatch: the conversions of nvconv for databases named on the command line.
#include <string>
#include <vector>

constexpr int BATCH_OK = 0;
constexpr int BATCH_REPORTED = 1; // a database was missing or a prompt was reported
constexpr int BATCH_USAGE = 2;

struct batch_options {
    bool quiet = false;
    bool help = false;
    bool version = false;
    std::vector<std::string> databases;
    std::string error; // a usage error, when not empty
};

batch_options parse_batch_arguments(int argc, const char* const argv[]);
// The host path of the .DBF file a DATABASE argument names (any letter case, with or without
// the extension); empty when there is none.
std::string find_database_file(const std::string& argument);
struct conversion_context;

// The progress line of one converted database.
std::string progress_line(const conversion_context& context);
int run_batch(int argc, const char* const argv[]);
