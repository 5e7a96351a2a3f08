#include <sys/stat.h>
#include <unistd.h>

#include "../support/temp_tree.h"
#include "../support/unprivileged.h"
#include "platform/dos_find.h"

namespace {
struct DosDrives : ::testing::Test, temp_tree {};

std::string current_directory(int drive = 0) {
    std::string out = "<unset>";
    int result = get_directory(drive, out);
    return result == DOS_OK ? out : "<error " + std::to_string(result) + ">";
}

TEST_F(DosDrives, NamesResolveWithoutRegardToCase) {
    make_dir("data");
    write("data/Cust.dbf", "customers");
    EXPECT_EQ(read_dos("C:\\DATA\\CUST.DBF"), "customers");
    EXPECT_EQ(read_dos("c:\\data\\cust.dbf"), "customers");
    EXPECT_EQ(read_dos("\\Data\\Cust.Dbf"), "customers");
    EXPECT_EQ(read_dos("C:/DATA/CUST.DBF"), "customers");
}

TEST_F(DosDrives, ComponentsAreReadAsDosReadsThem) {
    write("CUST", "no extension");
    write("CUSTOMER.DBF", "long");
    make_dir("DATA");
    EXPECT_EQ(read_dos("C:\\CUST."), "no extension");
    EXPECT_EQ(read_dos("C:\\CUSTOMERS.DBFX"), "long"); // cut to 8.3
    EXPECT_EQ(read_dos("C:\\DATA\\..\\CUST"), "no extension");
    EXPECT_EQ(read_dos("C:\\..\\..\\CUST"), "no extension"); // ".." stays at the root
    EXPECT_EQ(read_dos("C:\\.\\DATA\\.\\..\\CUST"), "no extension");
}

TEST_F(DosDrives, CaseTwinsEachOpenTheirOwnFile) {
    for (bool upper_first : {true, false}) {
        std::filesystem::remove_all(host("twins"));
        make_dir("twins");
        if (upper_first) write("twins/CUST.DBF", "upper");
        write("twins/cust.dbf", "lower");
        if (!upper_first) write("twins/CUST.DBF", "upper");
        dos_reset(root, root);
        EXPECT_EQ(read_dos("C:\\TWINS\\CUST.DBF"), "upper");
        EXPECT_EQ(read_dos("C:\\TWINS\\CUST~1.DBF"), "lower");
    }
}

TEST_F(DosDrives, AliasedNamesOpenAndChangeInto) {
    write("a+b.txt", "plus");
    make_dir("test [x]");
    make_dir("lost+found/inner");
    write("lost+found/inner/x.jpeg", "picture");
    write(".profile", "hidden");
    make_dir(".config");
    EXPECT_EQ(read_dos("C:\\A_B~1.TXT"), "plus");
    EXPECT_EQ(read_dos("C:\\PROFIL~1"), "hidden"); // hidden names still resolve
    EXPECT_EQ(change_directory("C:\\TEST_X~1"), DOS_OK);
    EXPECT_EQ(current_directory(), "C:\\TEST_X~1");
    EXPECT_EQ(change_directory("\\lost_f~1\\INNER"), DOS_OK);
    EXPECT_EQ(current_directory(3), "C:\\LOST_F~1\\INNER");
    EXPECT_EQ(read_dos("X~1.JPE"), "picture"); // relative to the current directory
    EXPECT_EQ(read_dos("..\\INNER\\X~1.JPE"), "picture");
    EXPECT_EQ(change_directory("C:\\CONFIG~1"), DOS_OK);
}

TEST_F(DosDrives, ErrorCodes) {
    make_dir("DATA");
    write("DATA/FILE.DAT", "x");
    int error = 0;
    EXPECT_EQ(dos_fopen("C:\\DATA\\MISSING.DAT", "rb", error), nullptr);
    EXPECT_EQ(error, DOS_FILE_NOT_FOUND);
    EXPECT_EQ(dos_fopen("C:\\NOWHERE\\FILE.DAT", "rb", error), nullptr);
    EXPECT_EQ(error, DOS_PATH_NOT_FOUND);
    EXPECT_EQ(dos_fopen("C:\\NOWHERE\\FILE.DAT", "wb", error), nullptr);
    EXPECT_EQ(error, DOS_PATH_NOT_FOUND);
    EXPECT_EQ(dos_fopen("C:\\DATA\\FILE.DAT\\X", "rb", error), nullptr); // a file as a folder
    EXPECT_EQ(error, DOS_PATH_NOT_FOUND);
    for (const char* mode : {"rb", "wb", "ab"}) {
        EXPECT_EQ(dos_fopen("C:\\DATA", mode, error), nullptr);
        EXPECT_EQ(error, DOS_ACCESS_DENIED) << mode;
        EXPECT_EQ(dos_fopen("C:\\DATA\\..", mode, error), nullptr);
        EXPECT_EQ(error, DOS_ACCESS_DENIED) << mode;
    }
    EXPECT_EQ(dos_fopen("C:\\", "rb", error), nullptr);
    EXPECT_EQ(error, DOS_ACCESS_DENIED);
    EXPECT_EQ(dos_fopen("D:\\FILE.DAT", "rb", error), nullptr);
    EXPECT_EQ(error, DOS_PATH_NOT_FOUND);
    EXPECT_EQ(change_directory("C:\\DATA\\FILE.DAT"), DOS_PATH_NOT_FOUND);
    EXPECT_EQ(change_directory("C:\\NOWHERE"), DOS_PATH_NOT_FOUND);
    EXPECT_EQ(change_directory(""), DOS_PATH_NOT_FOUND);
    EXPECT_EQ(current_directory(), "C:\\");
    EXPECT_EQ(current_directory(1), "<error 15>");
    EXPECT_EQ(current_directory(4), "<error 15>");
    EXPECT_EQ(current_directory(27), "<error 15>");
    EXPECT_EQ(count_drives(), 5);
}

TEST_F(DosDrives, ChangeDirectorySelectsTheNamedDriveEvenWhenItFails) {
    // An unmapped drive cannot be selected: the current drive stays.
    EXPECT_EQ(change_directory("D:\\NOWHERE"), DOS_PATH_NOT_FOUND);
    EXPECT_EQ(dos_current_drive(), 2);

    std::string other = root + "/other-drive";
    make_dir("other-drive/STUFF");
    dos_map_drive(3, other);
    EXPECT_EQ(change_directory("D:\\NOWHERE"), DOS_PATH_NOT_FOUND);
    EXPECT_EQ(dos_current_drive(), 3);
    EXPECT_EQ(current_directory(), "D:\\");
    // Changing the directory of C: from D: leaves D: current but selects C: by its colon.
    make_dir("DATA");
    EXPECT_EQ(change_directory("STUFF"), DOS_OK);
    EXPECT_EQ(current_directory(), "D:\\STUFF");
    EXPECT_EQ(change_directory("C:\\DATA"), DOS_OK);
    EXPECT_EQ(dos_current_drive(), 2);
    EXPECT_EQ(current_directory(4), "D:\\STUFF"); // each drive keeps its own directory
    EXPECT_EQ(current_directory(), "C:\\DATA");
    EXPECT_EQ(change_directory("C:\\.."), DOS_OK);
    EXPECT_EQ(change_directory("C:\\.."), DOS_OK);
    EXPECT_EQ(current_directory(), "C:\\");
}

TEST_F(DosDrives, StartDirectoryOfAnyDepthInDosForm) {
    make_dir("home/al/My Projects/ledger/deeper/and deeper/still");
    EXPECT_EQ(dos_reset(root, host("home/al/My Projects/ledger")), DOS_OK);
    EXPECT_EQ(current_directory(), "C:\\HOME\\AL\\MYPROJ~1\\LEDGER");
    dos_reset(root, host("home/al/My Projects/ledger/deeper/and deeper/still"));
    EXPECT_EQ(current_directory(), "C:\\HOME\\AL\\MYPROJ~1\\LEDGER\\DEEPER\\ANDDEE~1\\STILL");
    dos_reset(root, root);
    EXPECT_EQ(current_directory(), "C:\\");
    // A start directory without a DOS form is reported; C: is still there, at its root.
    EXPECT_EQ(dos_reset(root, host("home/nobody")), DOS_PATH_NOT_FOUND);
    EXPECT_EQ(current_directory(), "C:\\");
}

TEST_F(DosDrives, HostAndDosPathsTranslate) {
    make_dir("My Projects");
    write("My Projects/Cust.dbf", "x");
    std::string out;
    EXPECT_EQ(host_to_dos(host("My Projects/Cust.dbf"), out), DOS_OK);
    EXPECT_EQ(out, "C:\\MYPROJ~1\\CUST.DBF");
    EXPECT_EQ(host_to_dos(root, out), DOS_OK);
    EXPECT_EQ(out, "C:\\");
    EXPECT_EQ(host_to_dos(host("My Projects/missing"), out), DOS_PATH_NOT_FOUND);
    EXPECT_EQ(host_to_dos("/", out), DOS_PATH_NOT_FOUND); // outside the mapped root
    EXPECT_EQ(dos_to_host("C:\\MYPROJ~1\\CUST.DBF", out), DOS_OK);
    EXPECT_EQ(out, host("My Projects/Cust.dbf"));
    EXPECT_EQ(dos_to_host("C:\\MYPROJ~1\\CUST.DRN", out), DOS_OK);
    EXPECT_EQ(out, host("My Projects/CUST.DRN"));
    EXPECT_EQ(dos_to_host("C:\\MYPROJ~1", out), DOS_OK);
    EXPECT_EQ(out, host("My Projects"));
    EXPECT_EQ(dos_to_host("C:\\NOWHERE\\X", out), DOS_PATH_NOT_FOUND);
}

TEST_F(DosDrives, NewFilesTakeTheirDosNameOrTheLowerCaseOfTheirNeighbours) {
    make_dir("upper");
    make_dir("lower");
    make_dir("mixed");
    write("lower/new.dbf", "");
    write("mixed/new.dbf", "");
    write("mixed/NEW.IFA", "");
    write("lower/other.TXT", "");
    EXPECT_EQ(write_dos("C:\\UPPER\\new.dat", "a"), 0);
    EXPECT_EQ(read_host("upper/NEW.DAT"), "a");
    EXPECT_EQ(write_dos("C:\\LOWER\\NEW.DAT", "b"), 0);
    EXPECT_EQ(read_host("lower/new.dat"), "b");
    EXPECT_EQ(write_dos("C:\\LOWER\\OTHER.DAT", "c"), 0);
    EXPECT_EQ(read_host("lower/OTHER.DAT"), "c");
    EXPECT_EQ(write_dos("C:\\MIXED\\NEW.DAT", "d"), 0);
    EXPECT_EQ(read_host("mixed/NEW.DAT"), "d");
    // The new file is seen at once, under its DOS name.
    EXPECT_EQ(read_dos("C:\\LOWER\\NEW.DAT"), "b");
    EXPECT_EQ(write_dos("C:\\UPPER\\A+B.DAT", "e"), DOS_PATH_NOT_FOUND); // not a DOS name
}

// A new name whose base is the alias base of a host base in the folder is created as that host
// base, a dot and the extension, so that it keeps its table's alias from then on: read back
// through its DOS name in this process and after a fresh start. dos_to_host names the same file
// before it exists. Tables with 8.3 names are as they always were.
TEST_F(DosDrives, NewFilesCarryTheirTablesHostBase) {
    struct new_name_case {
        std::vector<const char*> files; // in the folder before
        const char* dos_name;           // created
        const char* host_name;          // the file it makes
    };
    const new_name_case cases[] = {
        {{"Customer List.dbf"}, "CUSTOM~1.DRN", "Customer List.drn"},
        {{"Customer List.DBF", "Customer List.IFA"}, "CUSTOM~1.INA", "Customer List.INA"},
        {{"Customer List.dbf", "Customer List.IFA"}, "CUSTOM~1.DRN", "Customer List.DRN"},
        {{"customers2024.DBF"}, "CUSTOM~1.BNW", "customers2024.BNW"},
        {{"customers2023.dbf", "customers2024.dbf"}, "CUSTOM~2.RLN", "customers2024.rln"},
        {{"my cust.dbf"}, "MYCUST~1.BNW", "my cust.bnw"},
        {{"my cust.dbf", "My Customers.drn"}, "MYCUST~1.BNW", "my cust.bnw"},
        {{"CUSTOMERS.DBF"}, "CUSTOM~1.DRN", "CUSTOMERS.DRN"},
        {{"sales.2024.dbf"}, "SALES2~1.DRN", "sales.2024.drn"},
        // Without a table, the first host base in byte order that has the alias base.
        {{"Customer Notes.txt", "Customer List.txt"}, "CUSTOM~1.DRN", "Customer List.drn"},
        // A host base of 8.3 form would give a name of its own, not the alias: the DOS name.
        {{"cust.dbf", "cust.html"}, "CUST~1.DRN", "CUST~1.DRN"},
        {{"CUSTOM~1.DBF", "Customer List.txt"}, "CUSTOM~1.DRN", "CUSTOM~1.DRN"},
        {{"CUSTOMER.DBF"}, "CUSTOMER.DRN", "CUSTOMER.DRN"},
        {{"cust.dbf"}, "CUST.DRN", "cust.drn"},
        {{"Customer List.dbf"}, "OTHER.DRN", "OTHER.DRN"},
    };
    for (const new_name_case& c : cases) {
        SCOPED_TRACE(c.dos_name + std::string(" -> ") + c.host_name);
        std::filesystem::remove_all(host("d"));
        make_dir("d");
        for (const char* file : c.files) write(std::string("d/") + file, "old");
        dos_reset(root, root);
        const std::string dos_path = std::string("C:\\D\\") + c.dos_name;
        std::string before;
        EXPECT_EQ(dos_to_host(dos_path, before), DOS_OK);
        EXPECT_EQ(before, host(std::string("d/") + c.host_name));
        ASSERT_EQ(write_dos(dos_path, "new"), 0);
        EXPECT_EQ(read_host(std::string("d/") + c.host_name), "new");
        EXPECT_EQ(read_dos(dos_path), "new");
        dos_reset(root, root);
        EXPECT_EQ(read_dos(dos_path), "new");
        for (const char* file : c.files) EXPECT_EQ(read_host(std::string("d/") + file), "old");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(host("d")), {}),
                  static_cast<long>(c.files.size()) + 1);
    }
}

// A table's new files keep its host base whatever tables join the folder: customers2024 is
// converted, then customers2023 (which sorts first) is added and converted, in a fresh process
// or in the same one. Each table's DOS base names its own new files only, and the first
// table's new files are never touched again.
TEST_F(DosDrives, ATablesNewFilesStayWithItWhenAnotherTableArrives) {
    const char* const old_kinds[] = {"DBF", "DRF", "IFA"};
    const char* const new_kinds[] = {"DRN", "INA"};
    auto dos_base_of = [&](const std::string& table) {
        std::string dos;
        EXPECT_EQ(host_to_dos(host("d/" + table + ".DBF"), dos), DOS_OK);
        return dos.substr(0, dos.size() - 4);
    };
    auto convert = [&](const std::string& table) {
        const std::string base = dos_base_of(table);
        for (const char* kind : new_kinds)
            EXPECT_EQ(write_dos(base + "." + kind, "new of " + table), 0);
    };
    for (bool fresh_process : {true, false}) {
        SCOPED_TRACE(fresh_process ? "a fresh process" : "the same process");
        std::filesystem::remove_all(host("d"));
        make_dir("d");
        dos_reset(root, root);
        for (const char* kind : old_kinds) write(std::string("d/customers2024.") + kind, "old");
        EXPECT_EQ(dos_base_of("customers2024"), "C:\\D\\CUSTOM~1");
        convert("customers2024");
        if (fresh_process) dos_reset(root, root);
        for (const char* kind : old_kinds) write(std::string("d/customers2023.") + kind, "old");
        EXPECT_EQ(dos_base_of("customers2024"),
                  fresh_process ? "C:\\D\\CUSTOM~2" : "C:\\D\\CUSTOM~1");
        convert("customers2023");
        for (const std::string table : {"customers2023", "customers2024"}) {
            for (const char* kind : new_kinds) {
                EXPECT_EQ(read_host("d/" + table + "." + kind), "new of " + table);
                // What the picker looks for, and what --skip-converted compares.
                EXPECT_EQ(read_dos(dos_base_of(table) + "." + kind), "new of " + table);
            }
            for (const char* kind : old_kinds)
                EXPECT_EQ(read_host("d/" + table + "." + kind), "old");
        }
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(host("d")), {}), 10);
    }
}

// A folder converted when new files took their alias as their name holds CUSTOM~1.DRN as a file
// of its own. It is the new file of whichever table has the alias CUSTOM~1: a conversion of that
// table replaces it; a table whose alias has moved writes under its own host base and leaves it.
TEST_F(DosDrives, NewFilesNamedAfterAnAliasByAnEarlierVersion) {
    make_dir("d");
    write("d/customers2024.DBF", "old");
    write("d/CUSTOM~1.DRN", "earlier version");
    write("d/CUSTOM~1.INA", "earlier version");
    dos_reset(root, root);
    EXPECT_EQ(write_dos("C:\\D\\CUSTOM~1.DRN", "new"), 0);
    EXPECT_EQ(read_host("d/CUSTOM~1.DRN"), "new");
    EXPECT_EQ(write_dos("C:\\D\\CUSTOM~1.BNW", "new"), 0); // one the earlier version did not write
    EXPECT_EQ(read_host("d/customers2024.BNW"), "new");
    EXPECT_FALSE(exists("d/customers2024.DRN"));

    write("d/customers2023.DBF", "old");
    dos_reset(root, root);
    std::string dos;
    EXPECT_EQ(host_to_dos(host("d/customers2024.DBF"), dos), DOS_OK);
    EXPECT_EQ(dos, "C:\\D\\CUSTOM~2.DBF");
    EXPECT_EQ(host_to_dos(host("d/customers2024.BNW"), dos), DOS_OK);
    EXPECT_EQ(dos, "C:\\D\\CUSTOM~2.BNW");
    EXPECT_EQ(write_dos("C:\\D\\CUSTOM~2.DRN", "newer"), 0);
    EXPECT_EQ(read_host("d/customers2024.DRN"), "newer");
    EXPECT_EQ(read_host("d/CUSTOM~1.DRN"), "new");
    EXPECT_EQ(read_host("d/CUSTOM~1.INA"), "earlier version");
    EXPECT_EQ(read_host("d/customers2024.DBF"), "old");
}

TEST_F(DosDrives, CreatingAnExistingNameRewritesThatHostFile) {
    write("cust.dbf", "old content");
    write("my cust.dbf", "table");
    write("My Cust.drn", "its directory file");
    EXPECT_EQ(write_dos("C:\\CUST.DBF", "new"), 0);
    EXPECT_EQ(read_host("cust.dbf"), "new");
    // Through an alias, the long-named file of the table of that alias.
    EXPECT_EQ(write_dos("C:\\MYCUST~1.DRN", "through alias"), 0);
    EXPECT_EQ(read_host("My Cust.drn"), "through alias");
    size_t count = 0;
    for (auto& e : std::filesystem::directory_iterator(root)) count += e.is_regular_file();
    EXPECT_EQ(count, 3u); // no case twin, no file named after the alias
}

// An alias is no licence to overwrite: through it a new file replaces only a host file whose
// base name is that of the table sharing the alias (in any letter case).
TEST_F(DosDrives, AnAliasReplacesOnlyTheFileOfItsOwnTable) {
    struct alias_case {
        const char* table; // host name of the table, or empty for none
        const char* file;  // the long-named file the new name resolves to
        bool replaced;
    };
    const alias_case cases[] = {
        {"my cust.dbf", "My Customers.drn", false}, // both MYCUST~1, unrelated
        {"", "My Customers.drn", false},            // no table at all
        {"my cust.dbf", "MY CUST.drn", true},       // the table's own, another letter case
        {"my cust.dbf", "my cust.drn", true},
    };
    for (const alias_case& c : cases) {
        SCOPED_TRACE(c.file);
        std::filesystem::remove_all(host("d"));
        make_dir("d");
        if (*c.table) write(std::string("d/") + c.table, "table");
        write(std::string("d/") + c.file, "user's file");
        dos_reset(root, root);
        EXPECT_EQ(write_dos("C:\\D\\MYCUST~1.DRN", "new"), c.replaced ? 0 : DOS_ACCESS_DENIED);
        EXPECT_EQ(read_host(std::string("d/") + c.file), c.replaced ? "new" : "user's file");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(host("d")), {}),
                  *c.table ? 2 : 1);
    }
}

TEST_F(DosDrives, LinksAreFollowedAndBrokenOnesLeftOut) {
    make_dir("DATA");
    write("DATA/CUST.DBF", "via link");
    ASSERT_EQ(symlink("DATA", host("LINKDIR").c_str()), 0);
    ASSERT_EQ(symlink("DATA/CUST.DBF", host("LINK.DBF").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", host("DANGLING").c_str()), 0);
    ASSERT_EQ(symlink("LOOPB", host("LOOPA").c_str()), 0);
    ASSERT_EQ(symlink("LOOPA", host("LOOPB").c_str()), 0);
    ASSERT_EQ(symlink(".", host("SELF").c_str()), 0);
    ASSERT_EQ(mkfifo(host("PIPE").c_str(), 0600), 0);
    EXPECT_EQ(read_dos("C:\\LINKDIR\\CUST.DBF"), "via link");
    EXPECT_EQ(read_dos("C:\\LINK.DBF"), "via link");
    EXPECT_EQ(read_dos("C:\\SELF\\SELF\\SELF\\DATA\\CUST.DBF"), "via link");
    EXPECT_EQ(read_dos("C:\\DANGLING"), "<error 2>");
    EXPECT_EQ(read_dos("C:\\PIPE"), "<error 2>");
    EXPECT_EQ(change_directory("C:\\LOOPA"), DOS_PATH_NOT_FOUND);
    EXPECT_EQ(read_dos("C:\\LOOPA\\X"), "<error 3>");
}
} // namespace

namespace {
// A new name held by a FIFO, socket or folder is refused at once (the FIFO would block an open
// for ever); an old name that is a FIFO is not there, as in listings.
TEST_F(DosDrives, NamesThatAreNotFilesAreRefusedWithoutWaiting) {
    make_dir("DATA");
    ASSERT_EQ(mkfifo(host("DATA/CUST.DRN").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(host("DATA/CUST.DRF").c_str(), 0600), 0);
    make_dir("DATA/CUST.BNW");
    EXPECT_EQ(write_dos("C:\\DATA\\CUST.DRN", "x"), DOS_ACCESS_DENIED);
    EXPECT_EQ(write_dos("C:\\DATA\\CUST.BNW", "x"), DOS_ACCESS_DENIED);
    EXPECT_EQ(read_dos("C:\\DATA\\CUST.DRF"), "<error 2>");
    size_t entries = 0;
    for (auto& e : std::filesystem::directory_iterator(host("DATA")))
        entries += !e.is_regular_file();
    EXPECT_EQ(entries, 3u); // nothing else was made
}

// Only a name that does not exist, or a folder on its way that does not, is missing (2, 3); one
// that exists but cannot be read, or lies behind a folder that cannot be read, is 5.
TEST_F(DosDrives, WhatCannotBeReadIsNotMissing) {
    if (!unprivileged::possible()) GTEST_SKIP() << "no unprivileged user here";
    make_dir("open/locked/inner");
    make_dir("open/listless/SUB");
    make_dir("open/unsearch");
    write("open/SECRET.DBF", "x");
    write("open/locked/CUST.DBF", "x");
    write("open/listless/CUST.DBF", "x");
    write("open/listless/SUB/CUST.DBF", "x");
    write("open/unsearch/CUST.DBF", "x");
    chmod(root.c_str(), 0755);
    chmod(host("open").c_str(), 0755);
    chmod(host("open/SECRET.DBF").c_str(), 0);
    chmod(host("open/locked").c_str(), 0);
    chmod(host("open/listless").c_str(), 0311); // searchable, not listable
    chmod(host("open/unsearch").c_str(), 0644); // listable, not searchable
    unprivileged guard;
    dos_reset(root, root);
    int error = 0;
    const std::pair<const char*, int> cases[] = {
        {"C:\\OPEN\\MISSING.DBF", DOS_FILE_NOT_FOUND},
        {"C:\\NOWHERE\\CUST.DBF", DOS_PATH_NOT_FOUND},
        {"C:\\OPEN\\SECRET.DBF", DOS_ACCESS_DENIED},
        {"C:\\OPEN\\LOCKED\\CUST.DBF", DOS_ACCESS_DENIED},
        {"C:\\OPEN\\LOCKED\\INNER\\CUST.DBF", DOS_ACCESS_DENIED},
        {"C:\\OPEN\\LISTLESS\\CUST.DBF", DOS_ACCESS_DENIED},
        {"C:\\OPEN\\LISTLESS\\SUB\\CUST.DBF", DOS_ACCESS_DENIED},
        {"C:\\OPEN\\UNSEARCH\\CUST.DBF", DOS_ACCESS_DENIED},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(dos_fopen(path, "rb", error), nullptr) << path;
        EXPECT_EQ(error, expected) << path;
    }
}

// ".." after a link goes where the link leads, as the system resolves it.
TEST_F(DosDrives, HostPathsResolveAsTheSystemDoes) {
    make_dir("a/real/deep");
    make_dir("other");
    write("a/real/CUST.DBF", "here");
    write("a/CUST.DBF", "not here");
    ASSERT_EQ(symlink("real/deep", host("a/link").c_str()), 0);
    std::string out;
    EXPECT_EQ(host_to_dos(host("a/link/../CUST.DBF"), out), DOS_OK);
    EXPECT_EQ(out, "C:\\A\\REAL\\CUST.DBF");
    EXPECT_EQ(host_to_dos(host("a/link/.."), out), DOS_OK);
    EXPECT_EQ(out, "C:\\A\\REAL");
}
} // namespace

namespace {
// A DOS name once given stays with its host name: a case twin that comes later takes an alias,
// however the name is reached (a walk, a host path). A fresh start gives the upper-case twin
// the name, as a listing of both would.
TEST_F(DosDrives, ANameGivenStaysWithItsHostNameWhenACaseTwinComes) {
    make_dir("data");
    write("data/CUST.DBF", "lower folder");
    EXPECT_EQ(read_dos("C:\\DATA\\CUST.DBF"), "lower folder");
    make_dir("DATA");
    write("DATA/CUST.DBF", "upper folder");
    std::string out;
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(read_dos("C:\\DATA\\CUST.DBF"), "lower folder");
        EXPECT_EQ(read_dos("C:\\DATA~1\\CUST.DBF"), "upper folder");
        EXPECT_EQ(host_to_dos(host("DATA/CUST.DBF"), out), DOS_OK);
        EXPECT_EQ(out, "C:\\DATA~1\\CUST.DBF");
        EXPECT_EQ(host_to_dos(host("data/CUST.DBF"), out), DOS_OK);
        EXPECT_EQ(out, "C:\\DATA\\CUST.DBF");
    }
    // Start afresh, reaching the folders first by DOS name, then by host path.
    for (bool by_host_path : {false, true}) {
        dos_reset(root, root);
        if (by_host_path) {
            EXPECT_EQ(host_to_dos(host("DATA/CUST.DBF"), out), DOS_OK);
            EXPECT_EQ(out, "C:\\DATA\\CUST.DBF");
        }
        EXPECT_EQ(read_dos("C:\\DATA\\CUST.DBF"), "upper folder");
        EXPECT_EQ(read_dos("C:\\DATA~1\\CUST.DBF"), "lower folder");
        EXPECT_EQ(host_to_dos(host("data/CUST.DBF"), out), DOS_OK);
        EXPECT_EQ(out, "C:\\DATA~1\\CUST.DBF");
    }
}

// A path once walked leads to where its folders are now: a folder replaced on the host under
// the same name is entered, one that is gone is missing, and the folder moved away keeps being
// reached under its own new name.
TEST_F(DosDrives, FoldersChangedOnTheWayAreSeen) {
    make_dir("Long Name/sub");
    write("Long Name/sub/A.DBF", "first");
    EXPECT_EQ(read_dos("C:\\LONGNA~1\\SUB\\A.DBF"), "first");
    std::filesystem::rename(host("Long Name"), host("Old Name"));
    make_dir("Long Name/sub");
    write("Long Name/sub/A.DBF", "second");
    EXPECT_EQ(read_dos("C:\\LONGNA~1\\SUB\\A.DBF"), "second");
    EXPECT_EQ(read_dos("C:\\OLDNAM~1\\SUB\\A.DBF"), "first");
    std::filesystem::remove_all(host("Long Name"));
    EXPECT_EQ(read_dos("C:\\LONGNA~1\\SUB\\A.DBF"), "<error 3>");
    EXPECT_EQ(change_directory("C:\\LONGNA~1\\SUB"), DOS_PATH_NOT_FOUND);
    std::filesystem::remove_all(host("Old Name/sub"));
    EXPECT_EQ(read_dos("C:\\OLDNAM~1\\SUB\\..\\SUB\\A.DBF"), "<error 3>");
    write("Old Name/A.DBF", "moved");
    EXPECT_EQ(read_dos("C:\\OLDNAM~1\\A.DBF"), "moved");
}

// While a database's folder is held, every step of it goes to that folder: renaming the folder
// and putting a link to another one in its place change nothing of where files are read,
// created, listed and timed. Once the hold ends, the path leads where it leads.
TEST_F(DosDrives, AHeldFolderIsTheOneEveryStepGoesTo) {
    make_dir("team");
    write("team/CUST.DBF", "table");
    write("team/CUST.DRF", "old");
    make_dir("victim");
    write("victim/CUST.DRF", "the victim's");
    write("victim/CUST.DRN", "the victim's own");
    {
        const dos_folder_hold hold("C:\\TEAM\\CUST");
        ASSERT_EQ(hold.result(), DOS_OK);
        std::filesystem::rename(host("team"), host("team.real"));
        std::filesystem::create_directory_symlink("victim", host("team"));
        EXPECT_EQ(read_dos("C:\\TEAM\\CUST.DRF"), "old");
        EXPECT_EQ(write_dos("C:\\TEAM\\CUST.DRN", "new"), 0);
        std::string name, extension;
        uint16_t date = 0;
        ASSERT_EQ(find_first("C:\\TEAM\\CUST.DBF", 0, name, extension, date), DOS_OK);
        host_file_times times;
        ASSERT_TRUE(dos_file_times("C:\\TEAM\\CUST.DRN", times, false));
        EXPECT_TRUE(times.regular);
        EXPECT_TRUE(dos_set_modification_time("C:\\TEAM\\CUST.DRN", 0));
        // A nested hold of the same folder is the same hold.
        const dos_folder_hold again("C:\\TEAM\\OTHER");
        EXPECT_EQ(again.result(), DOS_OK);
        EXPECT_EQ(read_dos("C:\\TEAM\\CUST.DRF"), "old");
    }
    EXPECT_EQ(read_host("team.real/CUST.DRN"), "new");
    struct stat st {};
    ASSERT_EQ(stat(host("team.real/CUST.DRN").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 0);
    EXPECT_EQ(read_host("victim/CUST.DRN"), "the victim's own");
    EXPECT_EQ(read_host("victim/CUST.DRF"), "the victim's");
    EXPECT_EQ(read_dos("C:\\TEAM\\CUST.DRF"), "the victim's");
}
} // namespace
