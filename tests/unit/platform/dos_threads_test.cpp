// The drive used from several threads at once, as conversions of different databases use it:
// each resolves its database, searches for its companions, reads old files and writes new ones
// (twice: the second time over the first), in folders of its own and in one they share. What
// every database sees, and the files left behind, must equal a run of the same work one
// database after the other.
#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

#include "../support/temp_tree.h"
#include "platform/dos_find.h"
#include "platform/dos_listing.h"
#include "platform/dos_names.h"

namespace {
namespace fs = std::filesystem;
struct DosThreads : ::testing::Test, temp_tree {};

constexpr int THREADS = 8;
constexpr int SHARED_DATABASES = 16;

// Host files of the tree, relative to its root. Own names, lower-case ones, aliases of long
// names and case twins, in folders with own names, lower-case names and aliases.
std::vector<std::string> tree_files() {
    std::vector<std::string> files;
    for (const char* folder : {"one", "TWO", "Long Folder Name/deeper"}) {
        for (const char* name :
             {"cust.dbf", "cust.ifa", "cust.ifb", "ORDERS.DBF", "ORDERS.IFA", "ORDERS.LBA",
              "Big Customer List.dbf", "Big Customer List.ifa", "Big Customers.dbf",
              "Big Customers.RPA", "ITEMS.DBF", "items.dbf"})
            files.push_back(std::string(folder) + "/" + name);
    }
    for (int i = 0; i < SHARED_DATABASES; ++i) {
        std::string base =
            "shared/" + (i % 2 ? "DB" + std::to_string(i) : "db " + std::to_string(i));
        for (const char* ext : {".dbf", ".ifa", ".lba", ".rpa", ".brw"})
            files.push_back(base + ext);
    }
    return files;
}

std::vector<std::string> tree_databases() {
    std::vector<std::string> databases;
    for (const std::string& file : tree_files())
        if (file.size() > 4 && dos_upper(file.substr(file.size() - 4)) == ".DBF")
            databases.push_back(file);
    return databases;
}

// Every name a search gives.
std::string found_by(const std::string& pattern) {
    std::string out;
    std::string name, ext;
    uint16_t date = 0;
    for (int r = find_first(pattern, 0, name, ext, date); r == DOS_OK;
         r = find_next(name, ext, date))
        out += name + "." + ext + " ";
    return out;
}

std::string found_by_search(const std::string& pattern) {
    dos_search search;
    dos_found found;
    std::string out;
    for (int r = dos_find_first(pattern, DOS_ATTR_DIRECTORY, search, found); r == DOS_OK;
         r = dos_find_next(search, found))
        out += found.name + " ";
    return out;
}

// What one database's conversion asks of the drive, as text.
std::vector<std::string> convert(const std::string& root, const std::string& database) {
    std::vector<std::string> seen;
    std::string dos;
    seen.push_back(std::to_string(host_to_dos(root + "/" + database, dos)) + " " + dos);
    const std::string path = dos.substr(0, dos.size() - 4);
    for (int pass = 0; pass < 2; ++pass) {
        seen.push_back(found_by(path + ".IF?") + "| " + found_by(path + ".*"));
        seen.push_back(temp_tree::read_dos(path + ".DBF"));
        seen.push_back(temp_tree::read_dos(path + ".LBA"));
        for (const char* made : {".DRN", ".INA", ".LNA"}) {
            int result = temp_tree::write_dos(path + made, database + made + std::to_string(pass));
            std::string host;
            int found = dos_to_host(path + made, host);
            seen.push_back(std::to_string(result) + " " + std::to_string(found) + " " +
                           host.substr(std::min(host.size(), root.size())));
        }
        seen.push_back(found_by_search(path + ".*"));
        seen.push_back(temp_tree::read_dos(path + ".INA"));
    }
    return seen;
}

// Every file under the folder with its bytes.
std::map<std::string, std::string> files_under(const std::string& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        files[e.path().string().substr(root.size())] =
            std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

std::string make_tree(const temp_tree& tree, const std::string& name) {
    tree.make_dir(name);
    for (const std::string& file : tree_files()) {
        fs::create_directories(fs::path(tree.host(name + "/" + file)).parent_path());
        tree.write(name + "/" + file, file);
    }
    return tree.host(name);
}

TEST_F(DosThreads, ConversionsOnSeveralThreadsSeeWhatOneAfterTheOtherSee) {
    const std::vector<std::string> databases = tree_databases();
    using transcript = std::map<std::string, std::vector<std::string>>;

    const std::string one_by_one = make_tree(*this, "sequential");
    dos_reset(one_by_one, one_by_one);
    transcript expected;
    for (const std::string& database : databases)
        expected[database] = convert(one_by_one, database);

    const std::string at_once = make_tree(*this, "parallel");
    dos_reset(at_once, at_once);
    std::vector<std::vector<std::string>> seen(databases.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&] {
            for (size_t i; (i = next.fetch_add(1)) < databases.size();)
                seen[i] = convert(at_once, databases[i]);
        });
    for (std::thread& thread : threads) thread.join();

    transcript got;
    for (size_t i = 0; i < databases.size(); ++i) got[databases[i]] = seen[i];
    EXPECT_EQ(got, expected);
    EXPECT_EQ(files_under(at_once), files_under(one_by_one));
    // The work did what it should: aliases resolved, new files beside their tables.
    EXPECT_EQ(expected["Long Folder Name/deeper/Big Customers.dbf"][0],
              "0 C:\\LONGFO~1\\DEEPER\\BIGCUS~2.DBF");
    EXPECT_EQ(expected["one/cust.dbf"][4], "0 0 /one/cust.drn");
}

// A listing a caller holds stays as it was while files are created beside it, on any thread.
TEST_F(DosThreads, AHeldListingNeverChanges) {
    make_dir("d");
    write("d/CUST.DBF", "table");
    dos_listing_ptr held = dos_read_listing(host("d"));
    ASSERT_NE(held, nullptr);
    std::thread([] { EXPECT_EQ(write_dos("C:\\D\\CUST.DRN", "new"), 0); }).join();
    ASSERT_EQ(held->entries.size(), 1u);
    EXPECT_EQ(dos_lookup(*held, "CUST.DRN"), nullptr);
    dos_listing_ptr now = dos_read_listing(host("d"));
    ASSERT_NE(now, nullptr);
    EXPECT_NE(dos_lookup(*now, "CUST.DRN"), nullptr);
    EXPECT_EQ(dos_lookup(*held, "CUST.DBF")->host_name, "CUST.DBF");
}
} // namespace
