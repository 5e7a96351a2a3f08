// Listings kept while folders are held and forgotten after, and folders another program keeps
// changing: their listings are read again only when a change may touch a look-up.
#include <fcntl.h>
#include <unistd.h>

#include "../support/temp_tree.h"
#include "platform/dos_find.h"
#include "platform/dos_listing.h"
#include "platform/dos_names.h"

namespace {
namespace fs = std::filesystem;
struct DosListingHolds : ::testing::Test, temp_tree {};

std::string dos_name_of(const std::string& host_path) {
    std::string dos;
    return host_to_dos(host_path, dos) == DOS_OK ? dos : "<none>";
}

// While held, a folder's names stay with their host names, whatever arrives; let go, it is
// forgotten with the walks through it, and named afresh as a new process would name it: the
// DOS path of each file and the file a DOS path opens agree, before and after.
TEST_F(DosListingHolds, AFolderKeepsItsNamesWhileHeldAndIsNamedAfreshAfter) {
    write("CUSTOMER.DBF", "root table"); // a folder that is never held stays as it was
    make_dir("p/My Documents");
    write("p/My Documents/A.DBF", "documents");
    write("p/My Documents/cust.dbf", "lower");
    {
        dos_listing_hold hold(host("p/My Documents"));
        EXPECT_EQ(read_dos("C:\\P\\MYDOCU~1\\A.DBF"), "documents");
        EXPECT_EQ(read_dos("C:\\P\\MYDOCU~1\\CUST.DBF"), "lower");
        // Names that sort first arrive: a folder of the same basis, an upper-case twin.
        make_dir("p/My Documenta");
        write("p/My Documenta/A.DBF", "documenta");
        write("p/My Documents/CUST.DBF", "upper");
        EXPECT_EQ(read_dos("C:\\P\\MYDOCU~1\\A.DBF"), "documents");
        EXPECT_EQ(read_dos("C:\\P\\MYDOCU~2\\A.DBF"), "documenta");
        EXPECT_EQ(read_dos("C:\\P\\MYDOCU~1\\CUST.DBF"), "lower");
        EXPECT_EQ(read_dos("C:\\P\\MYDOCU~1\\CUST~1.DBF"), "upper");
        EXPECT_EQ(dos_name_of(host("p/My Documents/CUST.DBF")), "C:\\P\\MYDOCU~1\\CUST~1.DBF");
        EXPECT_NE(dos_cached_listing(host("p")), nullptr);
    }
    EXPECT_EQ(dos_cached_listing(host("p/My Documents")), nullptr);
    EXPECT_EQ(dos_cached_listing(host("p")), nullptr);
    EXPECT_EQ(read_dos("C:\\P\\MYDOCU~1\\A.DBF"), "documenta");
    EXPECT_EQ(read_dos("C:\\P\\MYDOCU~2\\A.DBF"), "documents");
    EXPECT_EQ(read_dos("C:\\P\\MYDOCU~2\\CUST.DBF"), "upper");
    EXPECT_EQ(read_dos("C:\\P\\MYDOCU~2\\CUST~1.DBF"), "lower");
    EXPECT_EQ(dos_name_of(host("p/My Documents/cust.dbf")), "C:\\P\\MYDOCU~2\\CUST~1.DBF");
    EXPECT_EQ(dos_name_of(host("p/My Documenta/A.DBF")), "C:\\P\\MYDOCU~1\\A.DBF");
    EXPECT_EQ(read_dos("C:\\CUSTOMER.DBF"), "root table");
}

// Read afresh, a folder may number its aliases anew, but a table's files keep one number and
// its new files its host name: the table that had CUSTOM~1 while held has CUSTOM~2 after a
// table sorting first arrived, for its old and new files alike.
TEST_F(DosListingHolds, ATablesFilesKeepOneNumberWhenTheFolderIsReadAfresh) {
    write("Customer List.dbf", "list");
    write("Customer List.ifa", "list form");
    {
        dos_listing_hold hold(root);
        EXPECT_EQ(write_dos("C:\\CUSTOM~1.DRN", "list directory"), 0);
        write("Customer Lisa.dbf", "lisa");
        write("Customer Lisa.ifa", "lisa form");
        EXPECT_EQ(write_dos("C:\\CUSTOM~1.INA", "list new form"), 0);
        EXPECT_EQ(write_dos("C:\\CUSTOM~2.INA", "lisa new form"), 0);
        EXPECT_EQ(read_dos("C:\\CUSTOM~2.IFA"), "lisa form");
    }
    EXPECT_EQ(read_host("Customer List.drn"), "list directory");
    EXPECT_EQ(read_host("Customer List.ina"), "list new form");
    EXPECT_EQ(read_host("Customer Lisa.ina"), "lisa new form");
    // Named afresh: Lisa first.
    for (const char* ext : {"DBF", "IFA", "INA"})
        EXPECT_EQ(read_dos(std::string("C:\\CUSTOM~1.") + ext),
                  read_host(std::string("Customer Lisa.") + dos_lower(ext)))
            << ext;
    for (const char* ext : {"DBF", "IFA", "INA", "DRN"})
        EXPECT_EQ(read_dos(std::string("C:\\CUSTOM~2.") + ext),
                  read_host(std::string("Customer List.") + dos_lower(ext)))
            << ext;
    EXPECT_EQ(write_dos("C:\\CUSTOM~2.BNW", "list browse"), 0);
    EXPECT_EQ(write_dos("C:\\CUSTOM~1.BNW", "lisa browse"), 0);
    EXPECT_EQ(read_host("Customer List.bnw"), "list browse");
    EXPECT_EQ(read_host("Customer Lisa.bnw"), "lisa browse");
}

// A folder above held folders stays while any of them is held; a hold moved to a folder beside
// keeps what the two share.
TEST_F(DosListingHolds, FoldersAboveStayWhileAnyFolderBelowIsHeld) {
    make_dir("shared/one");
    make_dir("shared/two");
    make_dir("shared/three");
    write("shared/one/A.DBF", "one");
    write("shared/two/A.DBF", "two");
    write("shared/three/A.DBF", "three");
    dos_listing_hold one(host("shared/one"));
    dos_listing_hold two(host("shared/two"));
    EXPECT_EQ(read_dos("C:\\SHARED\\ONE\\A.DBF"), "one");
    EXPECT_EQ(read_dos("C:\\SHARED\\TWO\\A.DBF"), "two");
    one = dos_listing_hold();
    EXPECT_EQ(dos_cached_listing(host("shared/one")), nullptr);
    ASSERT_NE(dos_cached_listing(host("shared")), nullptr);
    const uint64_t reads = dos_directory_reads();
    two = dos_listing_hold(host("shared/three"));
    EXPECT_EQ(read_dos("C:\\SHARED\\THREE\\A.DBF"), "three");
    EXPECT_EQ(dos_cached_listing(host("shared/two")), nullptr);
    EXPECT_NE(dos_cached_listing(host("shared")), nullptr);
    EXPECT_EQ(dos_directory_reads(), reads + 1); // shared/three alone
}

// Folders converted one after the other leave no listing behind: the cache holds what is in
// use, however many folders a run passes.
TEST_F(DosListingHolds, ListingsDoNotGrowWithTheFoldersPassed) {
    constexpr int FOLDERS = 200;
    for (int f = 0; f < FOLDERS; ++f) {
        const std::string folder = "tree/f" + std::to_string(f);
        make_dir(folder);
        write(folder + "/cust.dbf", std::to_string(f));
    }
    const size_t before = dos_cached_listing_count();
    for (int f = 0; f < FOLDERS; ++f) {
        dos_listing_hold hold(host("tree/f" + std::to_string(f)));
        const std::string dos = dos_name_of(host("tree/f" + std::to_string(f) + "/cust.dbf"));
        EXPECT_EQ(read_dos(dos), std::to_string(f));
        EXPECT_LE(dos_cached_listing_count(), before + 3) << f; // tree, the folder, and the root
    }
    EXPECT_LE(dos_cached_listing_count(), before);
}

// A folder named as a list of names may give it (through ".", ".." or a link to a folder above)
// is held where it leads, and leaves nothing behind either.
TEST_F(DosListingHolds, AFolderNamedThroughDotsOrALinkIsLetGoWhereItLeads) {
    make_dir("tree/f1");
    write("tree/f1/cust.dbf", "one");
    fs::create_directory_symlink(host("tree"), host("link"));
    const size_t before = dos_cached_listing_count();
    for (const std::string& named : {host("tree/./f1"), host("tree/f1/../f1"), host("link/f1")}) {
        {
            dos_listing_hold hold(named);
            EXPECT_EQ(hold.folder(), named);
            EXPECT_EQ(read_dos("C:\\TREE\\F1\\CUST.DBF"), "one") << named;
            EXPECT_NE(dos_cached_listing(host("tree/f1")), nullptr) << named;
        }
        EXPECT_EQ(dos_cached_listing(host("tree/f1")), nullptr) << named;
        EXPECT_LE(dos_cached_listing_count(), before) << named;
    }
}

void touch(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
}

struct DosBusyFolders : DosListingHolds {
    // Makes the drive see the folder change under it once, so that from then on it takes the
    // system's reports of the folder's changes.
    void watch_root() {
        if (!dos_changes_reported(root)) GTEST_SKIP() << "the system does not report changes here";
        EXPECT_EQ(read_dos("C:\\CUST.DBF"), "table");
        touch(host("another program's file.tmp"));
        EXPECT_EQ(read_dos("C:\\CUST.DBF"), "table");
    }
    // The file names of a search, joined by blanks.
    static std::string found(const std::string& pattern) {
        dos_search search;
        dos_found file;
        std::string names;
        for (int r = dos_find_first(pattern, 0, search, file); r == DOS_OK;
             r = dos_find_next(search, file))
            names += (names.empty() ? "" : " ") + file.name;
        return names;
    }
};

// Changes to names no look-up can meet cost no reading; a name that may carry the base looked
// for is seen at once, whether it came, went or became something else.
TEST_F(DosBusyFolders, AFolderIsReadAgainOnlyForChangesThatTouchTheLookUp) {
    write("CUST.DBF", "table");
    write("cust.ifa", "form");
    watch_root();
    if (HasFatalFailure() || IsSkipped()) return;
    const uint64_t reads = dos_directory_reads();
    for (int n = 0; n < 50; ++n) {
        const std::string other = host("another program's file " + std::to_string(n) + ".tmp");
        touch(other);
        EXPECT_EQ(read_dos("C:\\CUST.DBF"), "table");
        EXPECT_EQ(found("C:\\CUST.IF?"), "CUST.IFA");
        fs::remove(other);
        EXPECT_EQ(read_dos("C:\\CUST.IFB"), "<error 2>");
    }
    EXPECT_EQ(dos_directory_reads(), reads);
    write("Cust.Ifb", "second form");
    EXPECT_EQ(found("C:\\CUST.IF?"), "CUST.IFA CUST.IFB");
    EXPECT_EQ(read_dos("C:\\CUST.IFB"), "second form");
    fs::remove(host("Cust.Ifb"));
    EXPECT_EQ(read_dos("C:\\CUST.IFB"), "<error 2>");
    // The same name, now a folder, and now a FIFO.
    fs::create_directory(host("Cust.Ifb"));
    EXPECT_EQ(found("C:\\CUST.IF?"), "CUST.IFA");
    EXPECT_EQ(read_dos("C:\\CUST.IFB"), "<error 5>");
    fs::remove(host("Cust.Ifb"));
    ASSERT_EQ(mkfifo(host("Cust.Ifb").c_str(), 0600), 0);
    EXPECT_EQ(read_dos("C:\\CUST.IFB"), "<error 2>");
    // A long name that takes an alias of the base looked for; a search of all names.
    write("Custard List.dbf", "custard");
    EXPECT_EQ(read_dos("C:\\CUSTAR~1.DBF"), "custard");
    touch(host("ANOTHER.TMP"));
    EXPECT_NE(found("C:\\*.TMP").find("ANOTHER.TMP"), std::string::npos);
}

// This program's own new files are known as they are made: they cost no reading either.
TEST_F(DosBusyFolders, OwnNewFilesCostNoReading) {
    write("CUST.DBF", "table");
    watch_root();
    if (HasFatalFailure() || IsSkipped()) return;
    const uint64_t reads = dos_directory_reads();
    for (const char* name : {"C:\\CUST.DRN", "C:\\CUST.DRN", "C:\\CUST.INA"}) {
        touch(host("another program's file.tmp"));
        int error = 0;
        FILE* f = dos_fopen(name, "wb", error);
        ASSERT_NE(f, nullptr) << name;
        std::fputs(name, f);
        ASSERT_EQ(std::fclose(f), 0);
        EXPECT_EQ(read_dos(name), name);
        fs::remove(host("another program's file.tmp"));
    }
    EXPECT_EQ(found("C:\\CUST.*"), "CUST.DBF CUST.DRN CUST.INA");
    EXPECT_EQ(dos_directory_reads(), reads);
}

// A folder held by its descriptor is watched as it is held: a link put in place of its path
// before the watch begins sends neither the watch nor the look-ups to the other folder.
TEST_F(DosBusyFolders, AHeldFolderIsWatchedWhereverItsPathLeads) {
    if (!dos_changes_reported(root)) GTEST_SKIP() << "the system does not report changes here";
    make_dir("d");
    make_dir("other");
    write("d/CUST.DBF", "table");
    write("other/CUST.DBF", "other table");
    const dos_folder_hold held("C:\\D\\CUST");
    ASSERT_EQ(held.result(), DOS_OK);
    EXPECT_EQ(read_dos("C:\\D\\CUST.DBF"), "table");
    fs::rename(host("d"), host("d.real"));
    fs::create_directory_symlink(host("other"), host("d"));
    touch(host("d.real/another program's file.tmp")); // the watch begins at the next look-up
    EXPECT_EQ(read_dos("C:\\D\\CUST.DBF"), "table");
    write("d.real/CUST.IFA", "form");
    EXPECT_EQ(read_dos("C:\\D\\CUST.IFA"), "form");
    write("other/CUST.IFB", "other form");
    EXPECT_EQ(read_dos("C:\\D\\CUST.IFB"), "<error 2>");
}
} // namespace
