// Naming and listing a large directory: 10,000 files beside 2,000 long names that share one
// alias basis (REPORT~9, REPOR~10, REPO~100 ...).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/dos_drives.h"
#include "platform/dos_find.h"
#include "platform/dos_names.h"

namespace {
std::vector<std::string> crowded_names() {
    std::vector<std::string> names;
    char name[32];
    for (int i = 0; i < 10000; ++i) {
        std::snprintf(name, sizeof name, "F%05d.DAT", i);
        names.push_back(name);
    }
    for (int i = 0; i < 2000; ++i) {
        std::snprintf(name, sizeof name, "report long name %04d", i);
        names.push_back(name);
    }
    return names;
}

void assign_crowded_directory(benchmark::State& state) {
    std::vector<std::string> names = crowded_names();
    for (auto _ : state) benchmark::DoNotOptimize(assign_dos_names(names));
}
BENCHMARK(assign_crowded_directory)->Unit(benchmark::kMillisecond);

// Reading the directory from the host and finding every entry, as the picker does.
void list_crowded_directory(benchmark::State& state) {
    std::string root = (std::filesystem::temp_directory_path() / "nvbench-XXXXXX").string();
    if (!mkdtemp(root.data())) {
        state.SkipWithError("no temporary directory");
        return;
    }
    for (const std::string& name : crowded_names())
        std::ofstream(std::filesystem::path(root) / name) << "";
    for (auto _ : state) {
        dos_reset(root, root); // forgets the cached listing
        std::string name, ext;
        uint16_t date;
        int found = 0;
        for (int r = find_first("C:\\*.*", 0, name, ext, date); r == 0;
             r = find_next(name, ext, date))
            ++found;
        if (found != 12000) state.SkipWithError("entries missing");
    }
    dos_start();
    std::filesystem::remove_all(root);
}
BENCHMARK(list_crowded_directory)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
