/*
 * Checks the path helpers in two groups. The plain text functions run on literal strings, mostly
 * from tables whose rows pair an input with its exact output. Directory normalising needs real
 * directories and a current directory on each drive, so its tests run on a fixture that builds a
 * small tree and makes C:\DATA current first. Those tests look at up to three things after a call:
 * the returned code, the path rewritten in place, and the current directory, which has to be back
 * at the database directory.
 */
#include "fileio/paths.h"

#include "../support/temp_tree.h"

namespace {
// A backslash or a dot is added only where the part lacks its own, and a null part counts as an
// empty one. With no directory no backslash is put in front, but a directory alone still ends in
// one: "C:\DATA" gives "C:\DATA\".
TEST(Paths, JoinPath) {
    struct row {
        const char* directory;
        const char* name;
        const char* extension;
        const char* joined;
    };
    const row rows[] = {
        {"C:\\DATA", "CUST", "DBF", "C:\\DATA\\CUST.DBF"},
        {"C:\\DATA\\", "CUST", "DBF", "C:\\DATA\\CUST.DBF"},
        {"C:\\", "CUST", "", "C:\\CUST"},
        {"C:\\DATA", "CUST", ".DBF", "C:\\DATA\\CUST.DBF"},
        {nullptr, "CUST", nullptr, "CUST"},
        {"", "CUST", "DBF", "CUST.DBF"},
        {"C:\\DATA", nullptr, nullptr, "C:\\DATA\\"},
        {nullptr, nullptr, "DBF", ".DBF"},
    };
    for (const row& r : rows) {
        std::string out = "old";
        join_path(out, r.directory, r.name, r.extension);
        EXPECT_EQ(out, r.joined) << r.joined;
    }
    // The directory argument points into the output string itself, so join_path must not overwrite
    // that text before it has used it.
    std::string in_place = "C:\\DATA";
    join_path(in_place, in_place.c_str(), "CUST", "IFA");
    EXPECT_EQ(in_place, "C:\\DATA\\CUST.IFA");
}

// Names are cut to 8 characters and extensions to 3. With several dots the name ends at the first
// and the extension starts after the last, so "A.B.C" gives "A" and "C". A bare final dot gives a
// one-blank extension, which tells "NAME." from "README".
TEST(Paths, SplitPathAndFileName) {
    struct row {
        const char* path;
        const char* drive;
        const char* directory;
        const char* name;
        const char* extension;
    };
    const row rows[] = {
        {"C:\\DATA\\CUST.DBF", "C:", "\\DATA\\", "CUST", "DBF"},
        {"CUST.DBF", "", "", "CUST", "DBF"},
        {"C:CUST", "C:", "", "CUST", ""},
        {"  c:\\data\\  ", "c:", "\\data\\", "", ""},
        {"1:\\X.Y", "", "\\", "X", "Y"},
        {"CUSTOMERS.DBF", "", "", "CUSTOMER", "DBF"},
        {"README", "", "", "README", ""},
        {"NAME.", "", "", "NAME", " "},
        {"A.B.C", "", "", "A", "C"},
        {"A.BCDE", "", "", "A", "BCD"},
        {"\\X\\VERY LONG FILE PART.TEXT", "", "\\X\\", "VERY LON", "TEX"},
    };
    for (const row& r : rows) {
        // Each output starts as "x", so a part that is left unset instead of emptied shows up.
        std::string drive = "x", directory = "x", name = "x", extension = "x";
        split_full_path(r.path, drive, directory, name, extension);
        EXPECT_EQ(drive, r.drive) << r.path;
        EXPECT_EQ(directory, r.directory) << r.path;
        EXPECT_EQ(name, r.name) << r.path;
        EXPECT_EQ(extension, r.extension) << r.path;
    }
    std::string drive = "x", directory = "x", file = "x", name = "x", extension = "x";
    split_path(nullptr, drive, directory, file);
    split_file_name(nullptr, name, extension);
    EXPECT_EQ(drive + directory + file + name + extension, "");
}

TEST(Paths, TextHelpers) {
    // The byte above ASCII must survive upper-casing, and the tab stops the trailing trim, which
    // removes blanks only.
    std::string text = "  ab\x81z \t ";
    upper_case(text);
    EXPECT_EQ(text, "  AB\x81Z \t ");
    trim_trailing_blanks(text);
    EXPECT_EQ(text, "  AB\x81Z \t");
    strip_leading_blanks(text);
    EXPECT_EQ(text, "AB\x81Z \t");
    std::string blanks = "   ";
    trim_trailing_blanks(blanks);
    EXPECT_EQ(blanks, "");
    std::string held = "old";
    EXPECT_TRUE(replace_string(held, ""));
    EXPECT_EQ(held, "");
    EXPECT_TRUE(replace_string(held, "new"));
    EXPECT_EQ(held, "new");
}

class NormaliseDirectory : public ::testing::Test, public temp_tree {
  protected:
    void SetUp() override {
        make_dir("DATA/OLD");
        make_dir("OTHER");
        ASSERT_EQ(change_directory(database_directory), DOS_OK);
    }
    std::string database_directory = "C:\\DATA";
    int normalise(std::string& path) { return normalise_directory(&path, database_directory); }
    static std::string current() {
        std::string out;
        get_directory(0, out);
        return out;
    }
};

// Code 0 means the directory exists and 3 that it does not; the path is rewritten in both cases.
TEST_F(NormaliseDirectory, AbsoluteAndRelativeNames) {
    struct row {
        const char* typed;
        const char* normalised;
        int result;
    };
    const row rows[] = {
        {"c:\\data\\", "C:\\DATA", 0},
        {"  C:\\DATA\\OLD  ", "C:\\DATA\\OLD", 0},
        {"C:\\", "C:\\", 0},
        {"\\other", "C:\\OTHER", 0},
        {"old", "C:\\DATA\\OLD", 0}, // under the current directory of C:
        {"c:old\\", "C:\\DATA\\OLD", 0},
        {"..", "C:\\DATA\\..", 0}, // not collapsed, but valid
        {"C:\\NOWHERE", "C:\\NOWHERE", 3},
        {"a:", "A:\\", 3}, // an unmapped drive counts as its root
        {"d:stuff", "D:\\STUFF", 3},
    };
    for (const row& r : rows) {
        std::string path = r.typed;
        EXPECT_EQ(normalise(path), r.result) << r.typed;
        EXPECT_EQ(path, r.normalised) << r.typed;
        EXPECT_EQ(current(), "C:\\DATA") << r.typed; // back where the database directory is
    }
}

TEST_F(NormaliseDirectory, RelativeNamesUseTheNamedDrivesDirectory) {
    make_dir("other-drive/SUB/DEEP");
    // Drives count from A: as 0, so 3 is D: and the 2 expected below is C:.
    dos_map_drive(3, host("other-drive"));
    ASSERT_EQ(change_directory("D:\\SUB"), DOS_OK);
    // Going back to C: leaves D: at \SUB, which is where "d:deep" is then looked up.
    ASSERT_EQ(change_directory(database_directory), DOS_OK);
    std::string path = "d:deep";
    EXPECT_EQ(normalise(path), 0);
    EXPECT_EQ(path, "D:\\SUB\\DEEP");
    EXPECT_EQ(dos_current_drive(), 2);
    // The drive of the database directory, not the current drive, decides a path without one.
    ASSERT_EQ(change_directory("D:\\SUB"), DOS_OK);
    path = "old";
    EXPECT_EQ(normalise(path), 0);
    EXPECT_EQ(path, "C:\\DATA\\OLD");
    EXPECT_EQ(current(), "C:\\DATA");
}

TEST_F(NormaliseDirectory, TooLongOrNull) {
    EXPECT_EQ(normalise_directory(nullptr, database_directory), 1);
    // 3 + 78 characters make 81, one over the limit; the refused path still comes back trimmed and
    // in upper case.
    std::string path = " c:\\" + std::string(78, 'a') + " ";
    EXPECT_EQ(normalise(path), 1); // 81 characters once trimmed
    EXPECT_EQ(path, "C:\\" + std::string(78, 'A'));
    path = "C:\\" + std::string(77, 'A'); // 80: accepted, then not found
    EXPECT_EQ(normalise(path), 3);

    // Relative under C:\DATA (7 characters and a backslash): the joined result may hold 81.
    path = std::string(73, 'b');
    EXPECT_EQ(normalise(path), 3);
    EXPECT_EQ(path, "C:\\DATA\\" + std::string(73, 'B'));
    // 8 + 74 make 82, one too many, so the typed text comes back in upper case but not joined, its
    // final backslash kept.
    path = std::string(74, 'b') + "\\";
    EXPECT_EQ(normalise(path), 1);
    EXPECT_EQ(path, std::string(74, 'B') + "\\");
    EXPECT_EQ(current(), "C:\\DATA");
}
} // namespace
