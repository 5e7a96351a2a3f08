#include "picker/database_picker.h"

#include "picker_fixture.h"
#include "screen/keys.h"

namespace {
constexpr const char* TITLE = "K e l d r a  ->  N o r v a l e";
constexpr const char* PROMPT = "Select database to convert: ";

struct Picker : picker_folder {
    std::string name, extension, directory;
    pick_result pick(const std::string& start = "C:\\DATA") {
        directory = start;
        return pick_database("*.DBF", TITLE, PROMPT, name, extension, directory,
                             database_directory);
    }
    void SetUp() override {
        picker_folder::SetUp();
        make_file("DATA/CUST.DBF");
        make_file("DATA/ORDERS.DBF");
        make_file("DATA/X-Y.DBF");
        make_file("DATA/-X.DBF");
        make_file("DATA/NOTES.TXT");
        make_dir("DATA/OLD");
        make_file("DATA/OLD/ARCHIVE.DBF");
    }
};

TEST_F(Picker, PageStartsAtTheFirstDatabase) {
    keys.type({KEY_ENTER});
    ASSERT_EQ(pick(), pick_result::chosen);
    // Files sort by name: -X, CUST, ORDERS, X-Y.
    EXPECT_EQ(name, "-X");
    EXPECT_EQ(extension, "DBF");
    EXPECT_EQ(directory, "C:\\DATA");
    EXPECT_EQ(database_directory, "C:\\DATA");
}

TEST_F(Picker, ScreenShowsListingAndHints) {
    keys.type({KEY_ESC});
    EXPECT_EQ(pick(), pick_result::escape);
    EXPECT_EQ(row_text(1).find("K e l d r a"), 25u); // a 30-character title from column 26
    EXPECT_EQ(row_text(3), "Select the database that has files to convert");
    EXPECT_EQ(row_text(5), "Name         Type    Date");
    EXPECT_EQ(row_text(6), "-X           DBF     03-15-1988");
    EXPECT_EQ(row_text(7), "CUST         DBF     03-15-1988");
    EXPECT_EQ(row_text(24),
              "Only the forms, reports, labels, browse table and rules are converted");
    // The page starts at the first file, so the drives and directories lie above it.
    EXPECT_EQ(row_text(25),
              "EnterSelect database   F9Exit to DOS" + std::string(31, ' ') + "PgUpPrev Page");
}

TEST_F(Picker, ListKeysEndThePicker) {
    keys.type({KEY_F9});
    EXPECT_EQ(pick(), pick_result::exit);
    keys.type({KEY_ABORT});
    EXPECT_EQ(pick(), pick_result::exit);
}

TEST_F(Picker, IntoASubdirectoryAndBackThroughParent) {
    // Up from the first file reaches the directories: "<Parent>" then OLD.
    keys.type({KEY_UP, KEY_ENTER});
    keys.type({KEY_ENTER}); // ARCHIVE.DBF in OLD
    ASSERT_EQ(pick(), pick_result::chosen);
    EXPECT_EQ(name, "ARCHIVE");
    EXPECT_EQ(directory, "C:\\DATA\\OLD");

    keys.type({KEY_UP, KEY_ENTER});   // <Parent> from OLD
    keys.type({KEY_DOWN, KEY_ENTER}); // CUST in DATA
    ASSERT_EQ(pick("C:\\DATA\\OLD"), pick_result::chosen);
    EXPECT_EQ(name, "CUST");
    EXPECT_EQ(directory, "C:\\DATA");
}

TEST_F(Picker, TypedNamesChooseByThePatternExtension) {
    struct {
        const char* typed;
        const char* name;
    } cases[] = {{"cust", "CUST"},
                 {"CUST.XYZ", "CUST"},
                 {"x-y", "X-Y"},
                 {"\\DATA\\ORDERS", "ORDERS"},
                 {"c:\\data\\old\\archive", "ARCHIVE"}};
    for (auto c : cases) {
        keys.keys.clear();
        keys.type_text(c.typed);
        keys.type({KEY_ENTER});
        ASSERT_EQ(pick(), pick_result::chosen) << c.typed;
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(extension, "DBF");
    }
    EXPECT_EQ(directory, "C:\\DATA\\OLD");
}

TEST_F(Picker, TypedNameNotFoundOrIllegalWarnsAndReopensTheNameLine) {
    keys.type_text("NOPE");
    keys.type({KEY_ENTER});
    keys.type({KEY_ENTER});        // Continue in the warning
    keys.type({KEY_ESC, KEY_ESC}); // name line, then the list
    EXPECT_EQ(pick(), pick_result::escape);

    keys.type_text("-X");
    keys.type({KEY_ENTER});
    keys.type({KEY_ENTER});
    keys.type({KEY_ABORT});
    EXPECT_EQ(pick(), pick_result::exit);
}

TEST_F(Picker, FilterWithAnotherExtensionWarnsThenListsEveryMatch) {
    keys.type_text("*.*");
    keys.type({KEY_ENTER});
    keys.type({KEY_ENTER}); // Continue in the two-line warning
    keys.type({KEY_ESC});
    EXPECT_EQ(pick(), pick_result::escape);
    bool notes_listed = false;
    for (int row = 6; row <= 21; ++row)
        if (row_text(row).starts_with("NOTES        TXT")) notes_listed = true;
    EXPECT_TRUE(notes_listed);
}

TEST_F(Picker, EmptyNameLineBeepsAndF9OnItBeeps) {
    // Seven lines up to the first drive, then one more opens the name line.
    for (int i = 0; i < 8; ++i) keys.type({KEY_UP});
    keys.type({KEY_ENTER, KEY_F9, KEY_ESC, KEY_ESC});
    EXPECT_EQ(pick(), pick_result::escape);
    EXPECT_EQ(keys.tones.size(), 2u);
}

TEST_F(Picker, ADirectoryThatDoesNotExistFallsBackToTheListedOne) {
    keys.type_text("\\NOWHERE\\CUST");
    keys.type({KEY_ENTER});
    keys.type({KEY_ENTER});
    keys.type({KEY_ESC, KEY_ENTER});
    // The typed place had no CUST.DBF; the list still chooses from the listed directory.
    ASSERT_EQ(pick(), pick_result::chosen);
    EXPECT_EQ(directory, "C:\\DATA");
}
} // namespace

namespace {
TEST_F(Picker, FilterWithAPatternExtensionNeedsNoWarning) {
    keys.type_text("C*.DBF");
    keys.type({KEY_ENTER, KEY_ENTER});
    // No warning box took the second Enter: it chose the only database the filter lists.
    ASSERT_EQ(pick(), pick_result::chosen);
    EXPECT_EQ(name, "CUST");
    EXPECT_TRUE(keys.tones.empty());
}

TEST_F(Picker, AnotherDriveListsWhatItHolds) {
    // Drive B: is not mapped: its listing holds only the drives, the bar on A:; two lines down
    // C: leads back to its current directory, the root, where DATA is the first directory.
    keys.type_text("b:");
    keys.type({KEY_ENTER});
    keys.type({KEY_DOWN, KEY_DOWN, KEY_ENTER});
    keys.type({KEY_ESC});
    EXPECT_EQ(pick(), pick_result::escape);
    EXPECT_EQ(row_text(6), "DATA         Dir");
    EXPECT_EQ(row_text(7), "");
}
} // namespace

namespace {
constexpr const char* CUSTOMER_LINE = "CUSTOMER     DBF     03-15-1988";
constexpr const char* MARK = "  -- Norvale version exists";

struct TypedPlaces : picker_folder {
    std::string name, extension, directory;
    void SetUp() override {
        picker_folder::SetUp();
        make_relative_tree();
    }
    // Opens the name line empty ("\" opens it, Backspace takes the "\" away), as "." does not.
    void type_on_name_line(const char* text) {
        keys.type({'\\', KEY_BACKSPACE});
        keys.type_text(text);
    }
};

TEST_F(TypedPlaces, ARelativeDirectoryIsTakenFromTheCurrentDirectoryOfItsDrive) {
    const std::string l4 = "C:\\REL\\L1\\L2\\L3\\L4";
    struct {
        std::string start;
        const char* typed;
        std::vector<int> then; // keys in the listing of the typed place
        const char* listed;    // where the first database of the listing is chosen
        bool marked;
    } cases[] = {
        {l4, "..\\", {}, "C:\\REL\\L1\\L2\\L3", true},
        // Two lines up from the first database: <Parent> of L3.
        {l4, "..\\", {KEY_UP, KEY_UP, KEY_ENTER}, "C:\\REL\\L1\\L2", false},
        {l4, "..\\..\\l3\\", {}, "C:\\REL\\L1\\L2\\L3", true},
        {l4, ".\\", {}, "C:\\REL\\L1\\L2\\L3\\L4", false},
        {l4, "c:..\\*", {}, "C:\\REL\\L1\\L2\\L3", true},
        {"C:\\REL", "l1\\", {}, "C:\\REL\\L1", false},
        {"C:\\REL", "\\rel\\l1\\..\\l1\\l2\\l3\\", {}, "C:\\REL\\L1\\L2\\L3", true},
        // Another drive: under its own current directory, D:\SUB.
        {l4, "d:x\\", {}, "D:\\SUB\\X", true},
        {l4, "d:x\\..\\x\\", {}, "D:\\SUB\\X", true},
    };
    for (const auto& c : cases) {
        keys.keys.clear();
        type_on_name_line(c.typed);
        keys.type({KEY_ENTER});
        for (int key : c.then) keys.type({key});
        keys.type({KEY_ENTER});
        start_in(c.start);
        directory = c.start;
        ASSERT_EQ(
            pick_database("*.DBF", TITLE, PROMPT, name, extension, directory, database_directory),
            pick_result::chosen)
            << c.typed;
        EXPECT_EQ(directory, c.listed) << c.typed;
        EXPECT_EQ(name, "CUSTOMER") << c.typed;
        EXPECT_EQ(row_text(6), std::string(CUSTOMER_LINE) + (c.marked ? MARK : "")) << c.typed;
    }
}

// 400 databases: the listing holds the drives, <Parent> and the first 294 files, -X first.
struct ManyDatabases : picker_folder {
    std::string name, extension, directory;
    void SetUp() override {
        picker_folder::SetUp();
        make_file("MANY/-X.DBF");
        for (int i = 1; i <= 400; ++i) {
            char file[16];
            std::snprintf(file, sizeof file, "MANY/DB%03d.DBF", i);
            make_file(file);
        }
        make_file("MANY/DB048.DRN");
    }
};

TEST_F(ManyDatabases, AFailedNameLeavesTheListingItsPageAndItsBar) {
    struct {
        const char* typed;
        int then; // 0: none
        std::string top_line;
        const char* chosen;
    } cases[] = {
        {"zz", 0, "DB032        DBF     03-15-1988", "DB035"},
        {"zz", KEY_PGDN, std::string("DB048        DBF     03-15-1988") + MARK, "DB048"},
        {"zz", KEY_PGUP, "DB016        DBF     03-15-1988", "DB016"},
        {"c:\\nowhere\\zz", KEY_PGDN, std::string("DB048        DBF     03-15-1988") + MARK,
         "DB048"},
        {"c:\\nowhere\\zz", 0, "DB032        DBF     03-15-1988", "DB035"},
        // Another drive: asking whether its directory exists changes the current directory.
        {"b:\\zz", KEY_PGDN, std::string("DB048        DBF     03-15-1988") + MARK, "DB048"},
        {"-x", KEY_PGDN, std::string("DB048        DBF     03-15-1988") + MARK, "DB048"},
    };
    for (const auto& c : cases) {
        keys.keys.clear();
        // Two pages down, the bar three lines down, on DB035.
        keys.type({KEY_PGDN, KEY_PGDN, KEY_DOWN, KEY_DOWN, KEY_DOWN, '\\', KEY_BACKSPACE});
        keys.type_text(c.typed);
        keys.type({KEY_ENTER, KEY_ENTER, KEY_ESC}); // the name, Continue, back to the list
        if (c.then) keys.type({c.then});
        keys.type({KEY_ENTER});
        // Opened at MANY as if reached through the list from the root.
        database_directory = "C:\\";
        directory = "C:\\MANY";
        ASSERT_EQ(
            pick_database("*.DBF", TITLE, PROMPT, name, extension, directory, database_directory),
            pick_result::chosen)
            << c.typed;
        EXPECT_EQ(row_text(6), c.top_line) << c.typed;
        EXPECT_EQ(name, c.chosen) << c.typed;
        EXPECT_EQ(directory, "C:\\MANY") << c.typed;
        EXPECT_FALSE(keys.ran_out) << c.typed;
    }
}
} // namespace
