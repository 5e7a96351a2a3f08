// Databases converted on several threads at once give the same new files, byte for byte, and
// the same results as when they are converted one after the other.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "../support/temp_tree.h"
#include "platform/console.h"
#include "platform/dos_listing.h"
#include "run/conversion_run.h"

namespace {
namespace fs = std::filesystem;

constexpr int THREADS = 8;
// Each database is converted this many times in each run, in folders of its own, so that
// conversions of different databases overlap the more.
constexpr int COPIES = 3;
constexpr const char* COMPANIONS[] = {"DRF", "IFA", "LBA", "RPA", "BRW", "RUL"};

// One database of the set: the old files of its folder, each a source file and its name there.
struct database {
    std::string folder;
    std::string base;
    std::vector<std::pair<fs::path, std::string>> files;
};

fs::path fixtures() {
    return NV_FIXTURES;
}

// The sample, the convert tests' database and report, and every table of the field-list tests
// with the database's companion files, so that the same files meet other field lists. Every
// database has a base name of its own, which several of its new files carry.
std::vector<database> varied_databases() {
    std::vector<database> set;
    database sample{"SAMPLE", "SAMPLE", {}};
    for (const auto& entry : fs::directory_iterator(fixtures() / "../../examples"))
        if (entry.path().stem() == "CUSTOMER")
            sample.files.emplace_back(entry.path(), "SAMPLE" + entry.path().extension().string());
    set.push_back(sample);

    const fs::path cust = fixtures() / "database";
    const auto with_companions = [&](const std::string& name, const fs::path& table) {
        database d{name, name, {{table, name + ".DBF"}}};
        for (const char* extension : COMPANIONS)
            d.files.emplace_back(cust / ("CUST." + std::string(extension)),
                                 name + "." + std::string(extension));
        return d;
    };
    set.push_back(with_companions("DATABASE", cust / "CUST.DBF"));
    set.push_back(
        {"REPORT",
         "REPORT",
         {{cust / "CUST.DBF", "REPORT.DBF"}, {fixtures() / "report/CUST.RPA", "REPORT.RPA"}}});

    std::vector<fs::path> tables;
    for (const auto& entry : fs::directory_iterator(fixtures() / "dbf"))
        if (entry.path().extension() == ".dbf") tables.push_back(entry.path());
    std::sort(tables.begin(), tables.end());
    int n = 0;
    for (const fs::path& table : tables)
        set.push_back(with_companions("TABLE" + std::to_string(++n), table));
    return set;
}

std::map<std::string, std::string> files_below(const fs::path& top) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files[fs::relative(entry.path(), top).string()] =
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

// What a run found, without the paths that differ between the two trees.
std::string summary(const conversion_context& context) {
    std::string text;
    for (const file_report& file : context.files)
        text += std::to_string(static_cast<int>(file.kind)) + (file.letter ? file.letter : '-') +
                " " + std::string(result_name(file.result)) + " " + std::to_string(file.bytes) +
                "\n";
    text += std::to_string(context.notices.size()) + " notices\n";
    return text;
}

std::string convert(const std::string& database_path) {
    batch_console prompts; // each run answers its own prompts
    conversion_observer quiet;
    conversion_context context(database_path, &prompts);
    convert_database(context, quiet);
    return summary(context) + std::to_string(prompts.prompts) + " prompts\n";
}

TEST(ParallelRuns, WriteWhatRunsOneAfterTheOtherWrite) {
    temp_tree tree;
    const std::vector<database> set = varied_databases();
    ASSERT_GE(set.size(), 10u);
    for (const char* run : {"ONEBYONE", "AT_ONCE"}) {
        for (int copy = 0; copy < COPIES; ++copy) {
            for (const database& d : set) {
                const std::string folder =
                    std::string(run) + "/COPY" + std::to_string(copy) + "/" + d.folder;
                fs::create_directories(tree.host(folder));
                for (const auto& [source, name] : d.files)
                    fs::copy_file(source, tree.host(folder + "/" + name));
            }
        }
    }
    // Old folders, as a migration finds them.
    const timespec long_ago[2] = {{946684800, 0}, {946684800, 0}};
    for (const auto& entry : fs::recursive_directory_iterator(tree.root))
        if (entry.is_directory()) utimensat(AT_FDCWD, entry.path().c_str(), long_ago, 0);
    utimensat(AT_FDCWD, tree.root.c_str(), long_ago, 0);
    // The drive layer's listings are shared by all threads. Unless NV_PARALLEL_COLD is set (as
    // make tsan sets it), each folder is listed once before the threads start, so that they
    // only read the listings of the folders they share.
    if (!std::getenv("NV_PARALLEL_COLD")) {
        (void)dos_read_listing(tree.root);
        for (const auto& entry : fs::recursive_directory_iterator(tree.root))
            if (entry.is_directory()) (void)dos_read_listing(entry.path().string());
    }

    // Conversion i is copy i / set.size() of database i % set.size().
    const size_t conversions = set.size() * COPIES;
    const auto path = [&](const char* run, size_t i) {
        const database& d = set[i % set.size()];
        return "C:\\" + std::string(run) + "\\COPY" + std::to_string(i / set.size()) + "\\" +
               d.folder + "\\" + d.base;
    };
    std::vector<std::string> one_by_one(conversions), at_once(conversions);
    for (size_t i = 0; i < conversions; ++i) one_by_one[i] = convert(path("ONEBYONE", i));

    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&] {
            for (size_t i; (i = next.fetch_add(1)) < conversions;)
                at_once[i] = convert(path("AT_ONCE", i));
        });
    for (std::thread& thread : threads) thread.join();

    for (size_t i = 0; i < conversions; ++i) EXPECT_EQ(at_once[i], one_by_one[i]) << path("", i);
    const auto expected = files_below(tree.host("ONEBYONE"));
    const auto written = files_below(tree.host("AT_ONCE"));
    EXPECT_GT(expected.size(), conversions * 3);
    ASSERT_EQ(written.size(), expected.size());
    for (const auto& [name, bytes] : expected) {
        auto it = written.find(name);
        ASSERT_NE(it, written.end()) << name;
        EXPECT_TRUE(it->second == bytes) << name << " differs";
    }
}
} // namespace
