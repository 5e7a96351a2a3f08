// Listings of crowded folders as the programs use them: the picker's listing of a folder of
// 100,000 files (against `ls -l` of the same folder, timed in the same run), the companion
// searches and new files of databases in one folder of 1,000 or 10,000 databases with 8.3 or
// long names (the time per database should not grow with the folder), and the resolution of a
// deep path.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "picker/listing.h"
#include "platform/dos_drives.h"
#include "platform/dos_find.h"

namespace {
constexpr int PICKER_FILES = 100000;
constexpr int COMPANIONS_PER_DATABASE = 8; // the .DBF and seven old companion files
constexpr int PICKER_FOLDERS = 20;
constexpr int LS_RUNS = 5;
const char* const COMPANION_EXTENSIONS[COMPANIONS_PER_DATABASE] = {"DBF", "DRF", "IFA", "IFB",
                                                                   "LBA", "RPA", "BRW", "RUL"};

std::string make_temporary_folder() {
    std::string root = (std::filesystem::temp_directory_path() / "nvbench-XXXXXX").string();
    return mkdtemp(root.data()) ? root : std::string();
}

void touch(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
}

// Database names: 8.3 ones, and long ones that all share one alias basis (CUSTOM~1 ...).
constexpr const char* SHORT_NAMES = "DB%05d";
constexpr const char* LONG_NAMES = "Customer List %05d";

std::string database_name(const char* format, int d) {
    char name[32];
    std::snprintf(name, sizeof name, format, d);
    return name;
}

// `databases` databases with their companions in `folder`, named DB00000.DBF ... (or after
// `format`).
void fill_databases(const std::string& folder, int databases, const char* format = SHORT_NAMES) {
    std::filesystem::create_directories(folder);
    for (int d = 0; d < databases; ++d)
        for (const char* ext : COMPANION_EXTENSIONS)
            touch(folder + "/" + database_name(format, d) + "." + ext);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The best of a few runs of `ls -l` over the folder, in seconds.
double ls_long_seconds(const std::string& folder) {
    const std::string command = "ls -l '" + folder + "' >/dev/null 2>&1";
    double best = 1e9;
    for (int i = 0; i < LS_RUNS; ++i) {
        auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) return 0;
        best = std::min(best, seconds_since(start));
    }
    return best;
}

// The picker's listing of a folder of 100,000 files (12,500 databases with their companions,
// and some folders), from the request to the built listing: directories, then the *.DBF files
// with their dates. Nothing of the folder is cached before each request.
void picker_listing_of_100000_files(benchmark::State& state) {
    const std::string root = make_temporary_folder();
    if (root.empty()) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const std::string folder = root + "/BIG";
    fill_databases(folder, PICKER_FILES / COMPANIONS_PER_DATABASE);
    for (int i = 0; i < PICKER_FOLDERS; ++i)
        std::filesystem::create_directory(folder + "/FOLDER" + std::to_string(i));
    listing_state listing;
    double fastest = 1e9;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        dos_reset(root, root);
        listing.drive_count = -1;
        listing.directory_count = -1;
        int total = build_listing(listing, "C:\\BIG", "*.DBF");
        fastest = std::min(fastest, seconds_since(start));
        if (total != LISTING_CAPACITY) state.SkipWithError("entries missing");
    }
    const double ls = ls_long_seconds(folder);
    state.counters["ls_l_ms"] = ls * 1000;
    state.counters["best_ms"] = fastest * 1000;
    state.counters["best_per_ls_l"] = ls > 0 ? fastest / ls : 0;
    dos_start();
    std::filesystem::remove_all(root);
}
BENCHMARK(picker_listing_of_100000_files)->Unit(benchmark::kMillisecond)->Iterations(5);

// What nvbatch asks of the drive for each database of a folder holding range(0) databases,
// each database once (the folder's listing read included): the database's host path in DOS
// form, the companion searches, the old files opened and the new ones written. The time per
// database should stay the same from 1,000 to 10,000, with 8.3 names and with long ones, whose
// new files take the table's host name.
void convert_databases_in_one_folder(benchmark::State& state, const char* format) {
    const int databases = static_cast<int>(state.range(0));
    const std::string root = make_temporary_folder();
    if (root.empty()) {
        state.SkipWithError("no temporary directory");
        return;
    }
    fill_databases(root + "/ONE", databases, format);
    dos_reset(root, root);
    const char* const searches[] = {"IF?", "LB?", "RP?"};
    const char* const new_files[] = {"DRN", "INA", "INB", "LNA", "RNA", "BNW", "RLN"};
    int d = 0;
    for (auto _ : state) {
        std::string dos;
        if (host_to_dos(root + "/ONE/" + database_name(format, d) + ".DBF", dos) != DOS_OK) {
            state.SkipWithError("database not found");
            break;
        }
        std::string path = dos.substr(0, dos.size() - 4);
        std::string name, ext;
        uint16_t date = 0;
        for (const char* search : searches)
            for (int r = find_first(path + "." + search, 0, name, ext, date); r == DOS_OK;
                 r = find_next(name, ext, date)) {
            }
        int error = 0;
        for (const char* old : {"DRF", "BRW", "RUL"})
            if (FILE* f = dos_fopen(path + "." + old, "rb", error)) std::fclose(f);
        for (const char* made : new_files)
            if (FILE* f = dos_fopen(path + "." + made, "wb", error)) std::fclose(f);
        d = (d + 1) % databases;
    }
    state.SetItemsProcessed(state.iterations());
    dos_start();
    std::filesystem::remove_all(root);
}

void databases_in_one_folder(benchmark::State& state) {
    convert_databases_in_one_folder(state, SHORT_NAMES);
}
BENCHMARK(databases_in_one_folder)->Arg(1000)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(databases_in_one_folder)->Arg(10000)->Iterations(10000)->Unit(benchmark::kMicrosecond);

void long_named_databases_in_one_folder(benchmark::State& state) {
    convert_databases_in_one_folder(state, LONG_NAMES);
}
BENCHMARK(long_named_databases_in_one_folder)
    ->Arg(1000)
    ->Iterations(1000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(long_named_databases_in_one_folder)
    ->Arg(10000)
    ->Iterations(10000)
    ->Unit(benchmark::kMicrosecond);

// Opening a file eight folders down, again and again, as each step of a conversion does.
void deep_path_resolution(benchmark::State& state) {
    const std::string root = make_temporary_folder();
    if (root.empty()) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const std::string deep = "/A/B/C/D/E/F/G/H";
    std::filesystem::create_directories(root + deep);
    touch(root + deep + "/CUST.DBF");
    dos_reset(root, root);
    int error = 0;
    for (auto _ : state) {
        FILE* f = dos_fopen("C:\\A\\B\\C\\D\\E\\F\\G\\H\\CUST.DBF", "rb", error);
        if (!f) {
            state.SkipWithError("not opened");
            break;
        }
        std::fclose(f);
    }
    dos_start();
    std::filesystem::remove_all(root);
}
BENCHMARK(deep_path_resolution)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
