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
#include "platform/dos.h"
#include "platform/dos_find.h"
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

// One conversion of a run: a database of the set, copied into `folder` (relative to the run's
// folder) under the host base name `base`.
struct placed {
    const database* source;
    std::string folder;
    std::string base;
};

// The database's table as the drive names it, without its extension ("C:\\RUN\\F\\CUSTOM~1").
std::string dos_base_of(const std::string& host_table) {
    std::string dos;
    if (host_to_dos(host_table, dos) != DOS_OK) return "unreachable " + host_table;
    return dos.substr(0, dos.rfind('.'));
}

// Every DOS name a search of the folder gives, with the host name behind it.
std::string dos_names_in(const std::string& dos_folder) {
    dos_search search;
    dos_found found;
    std::string names;
    for (int r = dos_find_first(dos_folder + "\\*.*", 0, search, found); r == DOS_OK;
         r = dos_find_next(search, found)) {
        const std::string& host = search.matches[search.next - 1].host_path;
        names += found.name + " " + host.substr(host.rfind('/') + 1) + "\n";
    }
    return names;
}

// Converts the databases one after the other in ONEBYONE, then on THREADS threads at once in
// AT_ONCE: what each conversion found, the files left behind and the DOS names of every folder
// must be the same.
void expect_runs_alike(const std::vector<placed>& conversions) {
    temp_tree tree;
    std::vector<std::string> folders;
    for (const char* run : {"ONEBYONE", "AT_ONCE"}) {
        for (const placed& p : conversions) {
            const std::string folder = std::string(run) + "/" + p.folder;
            fs::create_directories(tree.host(folder));
            for (const auto& [source, name] : p.source->files)
                fs::copy_file(
                    source, tree.host(folder + "/" + p.base + name.substr(p.source->base.size())));
        }
    }
    for (const placed& p : conversions)
        if (std::find(folders.begin(), folders.end(), p.folder) == folders.end())
            folders.push_back(p.folder);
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

    const auto convert_in = [&](const char* run, size_t i) {
        const placed& p = conversions[i];
        const std::string table =
            tree.host(std::string(run) + "/" + p.folder + "/" + p.base +
                      p.source->files[0].second.substr(p.source->base.size()));
        return convert(dos_base_of(table));
    };
    std::vector<std::string> one_by_one(conversions.size()), at_once(conversions.size());
    for (size_t i = 0; i < conversions.size(); ++i) one_by_one[i] = convert_in("ONEBYONE", i);

    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&] {
            for (size_t i; (i = next.fetch_add(1)) < conversions.size();)
                at_once[i] = convert_in("AT_ONCE", i);
        });
    for (std::thread& thread : threads) thread.join();

    for (size_t i = 0; i < conversions.size(); ++i)
        EXPECT_EQ(at_once[i], one_by_one[i]) << conversions[i].folder << "/" << conversions[i].base;
    const auto expected = files_below(tree.host("ONEBYONE"));
    const auto written = files_below(tree.host("AT_ONCE"));
    EXPECT_GT(expected.size(), conversions.size() * 3);
    ASSERT_EQ(written.size(), expected.size());
    for (const auto& [name, bytes] : expected) {
        auto it = written.find(name);
        ASSERT_NE(it, written.end()) << name;
        EXPECT_TRUE(it->second == bytes) << name << " differs";
    }
    // The listings this process kept up to date hold what a fresh read of the folders finds.
    const auto names_of = [&](const char* run) {
        std::vector<std::string> names;
        for (std::string folder : folders) {
            std::replace(folder.begin(), folder.end(), '/', '\\');
            names.push_back(dos_names_in("C:\\" + std::string(run) + "\\" + folder));
        }
        return names;
    };
    const std::vector<std::string> names = names_of("ONEBYONE");
    EXPECT_EQ(names_of("AT_ONCE"), names);
    dos_forget_listings();
    EXPECT_EQ(names_of("AT_ONCE"), names);
    EXPECT_EQ(names_of("ONEBYONE"), names);
    EXPECT_NE(names.front().find(".DRN"), std::string::npos) << names.front();
}

// Each database, copy by copy, in a folder of its own.
TEST(ParallelRuns, WriteWhatRunsOneAfterTheOtherWrite) {
    const std::vector<database> set = varied_databases();
    ASSERT_GE(set.size(), 10u);
    std::vector<placed> conversions;
    for (int copy = 0; copy < COPIES; ++copy)
        for (const database& d : set)
            conversions.push_back({&d, "COPY" + std::to_string(copy) + "/" + d.folder, d.base});
    expect_runs_alike(conversions);
}

// Every database, copy by copy, in one folder that all threads share: under own names, names in
// lower case and long names that have aliases.
TEST(ParallelRuns, ShareOneFolderAsRunsOneAfterTheOther) {
    const std::vector<database> set = varied_databases();
    std::vector<placed> conversions;
    for (int copy = 0; copy < COPIES * 2; ++copy) {
        for (const database& d : set) {
            const std::string n = std::to_string(conversions.size());
            const std::string base = conversions.size() % 3 == 0   ? "DB" + n
                                     : conversions.size() % 3 == 1 ? "db" + n
                                                                   : "customer table " + n;
            conversions.push_back({&d, "SHARED", base});
        }
    }
    expect_runs_alike(conversions);
}
} // namespace
