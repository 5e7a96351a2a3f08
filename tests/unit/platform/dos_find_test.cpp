/*
 * Tests searches on an emulated DOS drive against real host files that each case writes into its
 * fixture's tree. Most cases pass a pattern to find_all, which drives find_first and find_next to
 * the end and returns the entries for comparison with an exact, ordered list. Others call the
 * matcher, the date conversion or the search-object calls directly. Several cases depend on the
 * order of their steps, because a listing read earlier decides which aliases exist and whether the
 * folder is read again.
 */
#include <sys/stat.h>

#include <cstdlib>

#include "../support/temp_tree.h"
#include "platform/dos_find.h"
#include "platform/dos_names.h"

namespace {
// The test framework builds a new fixture object for each case, so each one starts with a newly
// constructed temp_tree.
struct DosFind : ::testing::Test, temp_tree {};

constexpr int FIND_DIRS = 1;
constexpr int FIND_PLAIN = 0;

// Every entry a search gives, as "NAME|EXT", or the error that ended it at once.
std::vector<std::string> find_all(const std::string& pattern, int kind) {
    std::vector<std::string> out;
    std::string name, ext;
    uint16_t date = 0;
    int result = find_first(pattern, kind, name, ext, date);
    // A failed first call becomes a one-element list such as "<error 18>", so callers can compare
    // failures and results alike.
    if (result != DOS_OK) return {"<error " + std::to_string(result) + ">"};
    while (result == DOS_OK) {
        out.push_back(name + "|" + ext);
        result = find_next(name, ext, date);
    }
    // A search that breaks off with another code fails here, even if the entries collected so far
    // look right.
    EXPECT_EQ(result, DOS_NO_MORE_FILES);
    return out;
}

using list = std::vector<std::string>;

// Switches the process to UTC for its lifetime and then restores TZ. The environment is shared by
// the whole process, so a leftover change would reach later tests.
class utc_zone {
  public:
    utc_zone() {
        const char* old = std::getenv("TZ");
        // The text is copied before setenv, which may overwrite or invalidate the pointer getenv
        // returned.
        if (old) saved_ = old;
        had_ = old != nullptr;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    ~utc_zone() {
        // An unset TZ and an empty one mean different things, so the flag decides between
        // restoring and removing it.
        if (had_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    std::string saved_;
    bool had_ = false;
};

TEST_F(DosFind, KindsAndDotEntries) {
    make_dir("DATA/OLD");
    make_dir("DATA/NEW.DIR");
    write("DATA/CUSTOMER.DBF", "");
    write("DATA/README", "");
    write("DATA/.hidden", "");
    make_dir("DATA/.git");
    write("ROOT.TXT", "");
    // Directories only: files matching the pattern are skipped; "." and ".." come first.
    EXPECT_EQ(find_all("C:\\DATA\\*.*", FIND_DIRS), (list{".|", "..|", "NEW|DIR", "OLD|"}));
    EXPECT_EQ(find_all("C:\\DATA\\*.*", FIND_PLAIN), (list{"CUSTOMER|DBF", "README|"}));
    // A pattern without a dot leaves the extension blank, so README matches and CUSTOMER.DBF does
    // not.
    EXPECT_EQ(find_all("C:\\DATA\\*", FIND_PLAIN), (list{"README|"}));
    EXPECT_EQ(find_all("C:\\DATA\\*", FIND_DIRS), (list{".|", "..|", "OLD|"}));
    EXPECT_EQ(find_all("C:\\DATA\\*.DBF", FIND_PLAIN), (list{"CUSTOMER|DBF"}));
    EXPECT_EQ(find_all("c:\\data\\cust*.d?f", FIND_PLAIN), (list{"CUSTOMER|DBF"}));
    // The dot entries have a blank extension too, so they fail "*.DBF" and nothing is left to
    // return.
    EXPECT_EQ(find_all("C:\\DATA\\*.DBF", FIND_DIRS), (list{"<error 18>"}));
    // No "." or ".." at a drive root.
    EXPECT_EQ(find_all("C:\\*.*", FIND_DIRS), (list{"DATA|"}));
    EXPECT_EQ(find_all("C:\\*.*", FIND_PLAIN), (list{"ROOT|TXT"}));
    // Relative to the current directory.
    ASSERT_EQ(change_directory("C:\\DATA\\OLD"), DOS_OK);
    EXPECT_EQ(find_all("..\\*.DBF", FIND_PLAIN), (list{"CUSTOMER|DBF"}));
    EXPECT_EQ(find_all("*.*", FIND_DIRS), (list{".|", "..|"}));
}

TEST_F(DosFind, WildcardsMatchOnTheElevenByteFields) {
    struct row {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const row rows[] = {
        {"*.*", "CUST.DBF", true},
        {"*.*", "README", true},
        {"*", "README", true},
        {"*", "CUST.DBF", false},
        {"*.", "README", true},
        {"CU*.DBF", "CUST.DBF", true},
        {"C*T.DBF", "CAT.DBF", true},
        {"C*T.DBF", "CX.DBF", true},
        {"????.DBF", "CUS.DBF", true},
        {"????.DBF", "CUSTO.DBF", false},
        {"*.D*", "A.DBF", true},
        {"*.D*", "A", false},
        {"cust.dbf", "CUST.DBF", true},
        {"CUSTOMERS.DBF", "CUSTOMER.DBF", true},
        {"*.*", ".", true},
        {"*", "..", true},
        {"*.DBF", "..", false},
    };
    for (const row& r : rows)
        EXPECT_EQ(fcb_matches(fcb_form(r.pattern), fcb_form(r.name)), r.matches)
            << r.pattern << " " << r.name;
}

TEST_F(DosFind, ErrorsAndTheEndOfASearch) {
    write("CUSTOMER.DBF", "");
    // Marker values that show whether a failed call wrote to its outputs.
    std::string name = "keep", ext = "keep";
    uint16_t date = 7;
    EXPECT_EQ(find_first("C:\\NOWHERE\\*.*", FIND_PLAIN, name, ext, date), DOS_PATH_NOT_FOUND);
    EXPECT_EQ(find_first("C:\\CUSTOMER.DBF\\*.*", FIND_PLAIN, name, ext, date), DOS_PATH_NOT_FOUND);
    EXPECT_EQ(find_first("D:\\*.*", FIND_PLAIN, name, ext, date), DOS_PATH_NOT_FOUND);
    EXPECT_EQ(find_first("C:\\*.TXT", FIND_PLAIN, name, ext, date), DOS_NO_MORE_FILES);
    EXPECT_EQ(name + ext, "keepkeep"); // outputs untouched on an error
    EXPECT_EQ(date, 7);
    EXPECT_EQ(find_first("C:\\*.DBF", FIND_PLAIN, name, ext, date), DOS_OK);
    EXPECT_EQ(name, "CUSTOMER");
    EXPECT_EQ(ext, "DBF");
    // Asking again after the end repeats the same code and leaves the last name in place.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(find_next(name, ext, date), DOS_NO_MORE_FILES);
    EXPECT_EQ(name, "CUSTOMER");
}

TEST_F(DosFind, HiddenAndAliasedNamesInTheListing) {
    write(".profile", "");
    write("My Document.txt", "");
    // The two UTF-8 bytes of the accented letter each become an underscore, so this name and the
    // next share the basis CAF__ and need different numbers.
    write("caf\xC3\xA9.txt", "");
    write("caf\xC3\xA8.txt", "");
    write("\xFF\xFE.txt", "");
    // A link whose target does not exist is left out of the listing, as .profile is.
    ASSERT_EQ(symlink("nowhere", host("DANGLING").c_str()), 0);
    EXPECT_EQ(find_all("*.*", FIND_PLAIN),
              (list{"CAF__~1|TXT", "CAF__~2|TXT", "MYDOCU~1|TXT", "__~1|TXT"}));
}

TEST_F(DosFind, HostChangesAreSeenAndAliasesStay) {
    write("My Documents.txt", "plural");
    // This search must come before the second file is written: it fixes ~1 to the plural name,
    // which a first reading of both files would number second.
    EXPECT_EQ(find_all("*.TXT", FIND_PLAIN), (list{"MYDOCU~1|TXT"}));
    write("My Document.txt", "singular"); // sorts before the first one
    EXPECT_EQ(find_all("*.TXT", FIND_PLAIN), (list{"MYDOCU~1|TXT", "MYDOCU~2|TXT"}));
    EXPECT_EQ(read_dos("C:\\MYDOCU~1.TXT"), "plural");
    EXPECT_EQ(read_dos("C:\\MYDOCU~2.TXT"), "singular");
    std::filesystem::remove(host("My Documents.txt"));
    // The freed number is not handed on; the remaining file keeps ~2.
    EXPECT_EQ(find_all("*.TXT", FIND_PLAIN), (list{"MYDOCU~2|TXT"}));
}

TEST_F(DosFind, SettledListingsAreReadAgainWhenTheDirectoryChanges) {
    make_dir("DATA");
    write("DATA/A.DBF", "");
    set_mtime("DATA", 946684800); // long settled: the cached listing is trusted
    EXPECT_EQ(find_all("C:\\DATA\\*.DBF", FIND_PLAIN), (list{"A|DBF"}));
    write("DATA/B.DBF", ""); // changes the directory's time
    EXPECT_EQ(find_all("C:\\DATA\\*.DBF", FIND_PLAIN), (list{"A|DBF", "B|DBF"}));

    // Same time, other directory (a folder replaced by another): its inode tells them apart.
    set_mtime("DATA", 946684800);
    EXPECT_EQ(find_all("C:\\DATA\\*.DBF", FIND_PLAIN), (list{"A|DBF", "B|DBF"}));
    // Renaming keeps the old folder alive, so the new DATA cannot be given the same inode number.
    std::filesystem::rename(host("DATA"), host("GONE"));
    make_dir("DATA");
    write("DATA/C.DBF", "");
    // Set after the write, which itself changes the folder's time; now only the inode differs from
    // the cached listing.
    set_mtime("DATA", 946684800);
    EXPECT_EQ(find_all("C:\\DATA\\*.DBF", FIND_PLAIN), (list{"C|DBF"}));
}

TEST_F(DosFind, SeveralSearchesAtOnce) {
    make_dir("ONE");
    make_dir("TWO");
    for (const char* f : {"ONE/A.DAT", "ONE/B.DAT", "TWO/X.DAT", "TWO/Y.DAT"}) write(f, "");
    // Each search object keeps its own position, so the calls can alternate; found is just the
    // output and is overwritten by each call.
    dos_search one, two;
    dos_found found;
    ASSERT_EQ(dos_find_first("C:\\ONE\\*.DAT", 0, one, found), DOS_OK);
    EXPECT_EQ(found.name, "A.DAT");
    ASSERT_EQ(dos_find_first("C:\\TWO\\*.DAT", 0, two, found), DOS_OK);
    EXPECT_EQ(found.name, "X.DAT");
    ASSERT_EQ(dos_find_next(one, found), DOS_OK);
    EXPECT_EQ(found.name, "B.DAT");
    ASSERT_EQ(dos_find_next(two, found), DOS_OK);
    EXPECT_EQ(found.name, "Y.DAT");
    EXPECT_EQ(dos_find_next(one, found), DOS_NO_MORE_FILES);
    EXPECT_EQ(dos_find_next(two, found), DOS_NO_MORE_FILES);
}

TEST_F(DosFind, DateWordsInLocalTimeClamped) {
    // The first row is exactly midnight UTC, so a zone west of Greenwich would give the day
    // before.
    utc_zone utc;
    struct row {
        // The later rows exceed 32 bits, so time_t must be 64 bits wide here.
        time_t when;
        uint16_t date;
    };
    // A date word holds years since 1980 in the top seven bits, then four bits of month and five
    // of day. 2001-02-03 gives 21, 2 and 3, or 10819. The year field ends at 127, which is 2107.
    const row rows[] = {
        {981158400, (21 << 9) | (2 << 5) | 3},     // 2001-02-03 00:00 UTC
        {981244799, (21 << 9) | (2 << 5) | 3},     // 2001-02-03 23:59:59
        {315532800, (0 << 9) | (1 << 5) | 1},      // 1980-01-01
        {86400 * 200, (0 << 9) | (1 << 5) | 1},    // 1970: clamped
        {7258118400, (127 << 9) | (12 << 5) | 31}, // 2200-01-01: clamped
        {4354819199, (127 << 9) | (12 << 5) | 31}, // 2107-12-31 23:59:59
    };
    for (const row& r : rows) {
        write("F.DAT", "");
        // Must follow the write, which would set the time to now.
        set_mtime("F.DAT", r.when);
        std::string name, ext;
        uint16_t date = 0;
        ASSERT_EQ(find_first("C:\\F.DAT", FIND_PLAIN, name, ext, date), DOS_OK);
        EXPECT_EQ(date, r.date) << r.when;
    }
    EXPECT_EQ(dos_date_word(981158400), (21 << 9) | (2 << 5) | 3);
}

TEST_F(DosFind, ADirectoryOfManyFiles) {
    make_dir("BIG");
    std::vector<std::string> expected;
    for (int i = 0; i < 350; ++i) {
        char name[16];
        // Files are created from F0349 down to F0000 while the expected list counts up, so
        // creation order cannot pass for sorted order.
        std::snprintf(name, sizeof name, "F%04d.DBF", 349 - i);
        write(std::string("BIG/") + name, "");
        std::snprintf(name, sizeof name, "F%04d|DBF", i);
        expected.push_back(name);
    }
    write("BIG/long name for the last one.dbf", "");
    expected.push_back("LONGNA~1|DBF");
    EXPECT_EQ(find_all("C:\\BIG\\*.DBF", FIND_PLAIN), expected);
    EXPECT_EQ(read_dos("C:\\BIG\\F0123.DBF"), "");
}
} // namespace

namespace {
TEST_F(DosFind, FilesCreatedThroughTheDriveAreListedAtOnceAndHostChangesStillSeen) {
    make_dir("DATA");
    write("DATA/CUST.DBF", "");
    // Reads the folder once, so the files made next have to appear in a listing that is already
    // known.
    EXPECT_EQ(find_all("C:\\DATA\\*.*", FIND_PLAIN), (list{"CUST|DBF"}));
    for (const char* made : {"C:\\DATA\\CUST.DRN", "C:\\DATA\\CUST.INA", "C:\\DATA\\CUST.INB"})
        EXPECT_EQ(write_dos(made, "new"), 0);
    EXPECT_EQ(find_all("C:\\DATA\\*.*", FIND_PLAIN),
              (list{"CUST|DBF", "CUST|DRN", "CUST|INA", "CUST|INB"}));
    // A file another program adds later changes the directory's time again and is seen.
    timespec pause{0, 100'000'000};
    nanosleep(&pause, nullptr);
    write("DATA/ORDERS.DBF", "");
    EXPECT_EQ(find_all("C:\\DATA\\*.DBF", FIND_PLAIN), (list{"CUST|DBF", "ORDERS|DBF"}));
}
} // namespace

namespace {
// A search with a fixed base ("CUST.IF?") goes to the names of that base only; it must find
// exactly what a search over every name, filtered by the pattern, finds, new files included.
TEST_F(DosFind, SearchesWithAFixedBaseFindWhatEveryNameWouldMatch) {
    // The names include case twins, longer names with the same start, a long name needing an alias
    // and a hidden file.
    for (const char* name : {"CUST.DBF", "CUST.IFA", "CUST.IFB", "cust.lba", "Cust Long.ifa",
                             "CUSTOMER.IFA", "CUST", "CUSTX.IFA", "cust.ifa", ".cust.ifc"})
        write(name, "");
    make_dir("CUST.DIR");
    const char* const patterns[] = {"CUST.IF?",      "CUST.*",   "CUST",     "CUST.",    "cust.ifa",
                                    "CUSTOMERS.IFA", "CUST~1.*", "CUSTL*.*", "CUS?.IF?", "C*.IF?"};
    auto check = [&] {
        for (int kind : {FIND_PLAIN, FIND_DIRS}) {
            // The full search is the reference; each pattern's expected list is filtered from it,
            // in the same order.
            list every = find_all("*.*", kind);
            for (const char* pattern : patterns) {
                list expected;
                for (const std::string& found : every) {
                    std::string name = found.substr(0, found.find('|'));
                    std::string ext = found.substr(found.find('|') + 1);
                    // The dot is added back only when there is an extension, to rebuild the name
                    // for the matcher.
                    if (fcb_matches(fcb_form(pattern),
                                    fcb_form(ext.empty() ? name : name + "." + ext)))
                        expected.push_back(found);
                }
                if (expected.empty()) expected.push_back("<error 18>");
                EXPECT_EQ(find_all(pattern, kind), expected) << pattern << " kind " << kind;
            }
        }
    };
    check();
    EXPECT_EQ(find_all("CUST.IF?", FIND_PLAIN), (list{"CUST|IFA", "CUST|IFB"}));
    for (const char* made : {"C:\\CUST.INA", "C:\\CUST.IFC", "C:\\CUSTL~1.IFB"})
        EXPECT_EQ(write_dos(made, "new"), 0) << made;
    // Repeats the comparison now that the first round has read the folder and new files, one under
    // an alias base, were added.
    check();
    // An exact list as well, since check only compares searches with each other; CUST.INA stays
    // out because its extension does not start with IF.
    EXPECT_EQ(find_all("CUST.IF?", FIND_PLAIN), (list{"CUST|IFA", "CUST|IFB", "CUST|IFC"}));
}
} // namespace
