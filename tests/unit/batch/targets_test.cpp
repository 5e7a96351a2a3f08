// The targets of nvbatch's names, found one after the other as a run goes on, against a plain
// reading that gathers every table first and passes over each file reached before.
#include "batch/targets.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "platform/ascii.h"

namespace {
namespace fs = std::filesystem;

// A scratch folder of its own, removed with everything in it.
struct scratch_folder {
    std::string root;
    scratch_folder() {
        std::string pattern = (fs::temp_directory_path() / "nv-targets-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("no scratch folder");
        root = fs::canonical(pattern).string();
    }
    ~scratch_folder() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    std::string path(const std::string& relative) const { return root + "/" + relative; }
    void file(const std::string& relative) const {
        fs::create_directories(fs::path(path(relative)).parent_path());
        std::ofstream(path(relative)) << relative;
    }
};

bool is_table_name(const std::string& name) {
    return name.size() > 4 && equal_ignoring_ascii_case(name.substr(name.size() - 4), ".dbf");
}

// The plain reading: every name in turn (a folder, or a table named by its path), every table
// gathered, and one reached before by its device and inode left out.
std::vector<database_target> gathered(const target_search& search,
                                      const std::vector<std::string>& names) {
    std::vector<database_target> out;
    std::set<host_file_identity> seen;
    auto add_table = [&](const std::string& shown, const std::string& table) {
        host_file_identity identity;
        if (identify_host_file(table, identity) == 0 && !seen.insert(identity).second) return;
        database_target target;
        target.shown = shown;
        target.table = table;
        out.push_back(target);
    };
    std::function<int(const std::string&, const std::string&, bool)> walk =
        [&](const std::string& shown, const std::string& folder, bool named) {
            std::vector<fs::directory_entry> entries;
            for (const auto& e : fs::directory_iterator(folder)) {
                const std::string name = e.path().filename().string();
                if (name[0] == '.') continue;
                const bool link = e.is_symlink();
                const bool is_folder = !link && e.is_directory();
                if ((!is_folder && is_table_name(name) && e.is_regular_file()) ||
                    (is_folder && search.recursive))
                    entries.push_back(e);
            }
            std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
                return a.path().filename().string() < b.path().filename().string();
            });
            int tables = 0;
            for (const auto& e : entries) {
                const std::string name = e.path().filename().string();
                if (!e.is_symlink() && e.is_directory()) {
                    tables += walk(shown + "/" + name, folder + "/" + name, false);
                } else {
                    add_table(shown + "/" + name, folder + "/" + name);
                    ++tables;
                }
            }
            if (named && !tables) {
                database_target empty;
                empty.kind = target_kind::empty_folder;
                empty.shown = shown;
                out.push_back(empty);
            }
            return tables;
        };
    for (const std::string& name : names) {
        if (fs::is_directory(name))
            walk(name, fs::canonical(name).string(), true);
        else
            add_table(
                name,
                (fs::canonical(fs::path(name).parent_path()) / fs::path(name).filename()).string());
    }
    return out;
}

std::vector<database_target> found(const target_search& search, const target_names& names) {
    std::vector<database_target> out;
    target_source source(search, names);
    for (database_target target; source.next(target);) out.push_back(target);
    return out;
}

std::string described(const std::vector<database_target>& targets) {
    std::string text;
    for (const database_target& t : targets)
        text += std::to_string(static_cast<int>(t.kind)) + " " + t.shown + " " + t.table + "\n";
    return text;
}

// Tables reached by several ways, named in every order of two and three names: links to tables
// before and after their own name, into folders walked before and after, hard links, folders
// named twice and within each other, a hidden folder, a link to a folder, an empty folder.
TEST(Targets, EachTableOnceInTheOrderItIsFirstReached) {
    scratch_folder tree;
    for (const char* file :
         {"top/A.DBF", "top/sub/Z.DBF", "top/sub/Y.DBF", "top/sub/deeper/D.DBF",
          "top/.hidden/H.DBF", "other/H.DBF", "other/O.DBF", "top/notes.txt", "top/zz.DBF"})
        tree.file(file);
    fs::create_directories(tree.path("top/empty"));
    fs::create_directories(tree.path("empty"));
    fs::create_symlink("sub/Z.DBF", tree.path("top/B.DBF"));      // forward, below
    fs::create_symlink("sub/Y.DBF", tree.path("top/mid.dbf"));    // forward, below
    fs::create_symlink("A.DBF", tree.path("top/zlink.dbf"));      // backward, beside
    fs::create_symlink("zz.DBF", tree.path("top/AB.DBF"));        // forward, beside
    fs::create_symlink("../zz.DBF", tree.path("top/sub/up.dbf")); // forward, above
    fs::create_symlink("../top/sub/deeper/D.DBF", tree.path("other/Q.DBF"));
    fs::create_symlink("../other", tree.path("top/linkdir"));
    fs::create_hard_link(tree.path("other/H.DBF"), tree.path("top/C.DBF"));
    fs::create_hard_link(tree.path("other/O.DBF"), tree.path("top/sub/P.DBF"));

    const std::vector<std::string> names = {
        "top",
        "top/sub",
        "other",
        "empty",
        "top/A.DBF",
        "top/B.DBF",
        "top/C.DBF",
        "other/Q.DBF",
        "top/sub/Z.DBF",
        "top/zlink.dbf",
        "top/sub/deeper/D.DBF",
        "top/AB.DBF",
        "top/zz.DBF",
    };
    std::vector<std::vector<std::string>> runs;
    for (const std::string& a : names)
        for (const std::string& b : names) {
            runs.push_back({a, b});
            for (const char* c : {"top", "other", "top/sub"}) runs.push_back({a, b, c});
        }
    for (bool recursive : {false, true}) {
        target_search search;
        search.recursive = recursive;
        for (const std::vector<std::string>& run : runs) {
            target_names given;
            for (const std::string& name : run) given.names.push_back(tree.path(name));
            std::string shown_run;
            for (const std::string& name : run) shown_run += name + " ";
            EXPECT_EQ(described(found(search, given)), described(gathered(search, given.names)))
                << (recursive ? "-r " : "") << shown_run;
        }
    }
}

// A list is read a block at a time: names across blocks, empty entries left out, the last
// name without a separator, names holding line feeds where names end at NUL.
TEST(Targets, ListsAreReadNameByName) {
    scratch_folder folder;
    std::vector<std::string> names;
    for (int i = 0; i < 20000; ++i) names.push_back("folder " + std::to_string(i) + "/DB.DBF");
    names.push_back(std::string(70000, 'x')); // longer than a block
    for (char separator : {'\n', '\0'}) {
        std::string text;
        for (const std::string& name : names) text += name + separator + separator;
        text += "last";
        if (separator == '\0') text += std::string("\nwith a line feed") + '\0';
        std::ofstream(folder.path("list"), std::ios::binary) << text;
        name_list list(folder.path("list"), separator == '\0');
        std::vector<std::string> read;
        for (std::string name; list.next(name);) read.push_back(name);
        std::vector<std::string> wanted = names;
        wanted.push_back(separator == '\0' ? "last\nwith a line feed" : "last");
        EXPECT_EQ(read, wanted);
        EXPECT_EQ(list.error(), 0);
    }
    name_list missing(folder.path("no such list"), false);
    std::string name;
    EXPECT_FALSE(missing.next(name));
    EXPECT_EQ(missing.error(), ENOENT);
}

// The total of a progress bar is the count of the targets; a list on standard input cannot be
// read twice, so its total is not known.
TEST(Targets, CountedAsTheyAreFound) {
    scratch_folder tree;
    for (const char* file : {"a/ONE.DBF", "a/TWO.DBF", "a/b/THREE.DBF"}) tree.file(file);
    std::ofstream(tree.path("list")) << tree.path("a/ONE.DBF") << "\n"
                                     << tree.path("missing") << "\n";
    target_names names;
    names.names = {tree.path("a")};
    names.list_file = tree.path("list");
    target_search search;
    search.recursive = true;
    EXPECT_EQ(count_targets(search, names), 4); // the three, and the missing name
    EXPECT_EQ(static_cast<long>(found(search, names).size()), 4);
    names.list_file = "-";
    EXPECT_EQ(count_targets(search, names), -1);
}
} // namespace
