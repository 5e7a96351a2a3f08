#include "picker/database_picker.h"

#include "picker_fixture.h"
#include "screen/keys.h"

namespace {
constexpr const char* TITLE = "K e l d r a  ->  N o r v a l e";
constexpr const char* PROMPT = "Select database to convert: ";

struct Picker : picker_folder {
    std::string name, extension, directory;
    int16_t pick(const std::string& start = "C:\\DATA") {
        directory = start;
        return pick_database("*.DBF", TITLE, PROMPT, name, extension, directory);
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
    ASSERT_EQ(pick(), PICK_CHOSEN);
    // Files sort by name: -X, CUST, ORDERS, X-Y.
    EXPECT_EQ(name, "-X");
    EXPECT_EQ(extension, "DBF");
    EXPECT_EQ(directory, "C:\\DATA");
    EXPECT_EQ(database_directory, "C:\\DATA");
}

TEST_F(Picker, ScreenShowsListingAndHints) {
    keys.type({KEY_ESC});
    EXPECT_EQ(pick(), PICK_ESCAPE);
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
    EXPECT_EQ(pick(), PICK_EXIT);
    keys.type({KEY_ABORT});
    EXPECT_EQ(pick(), PICK_EXIT);
}

TEST_F(Picker, IntoASubdirectoryAndBackThroughParent) {
    // Up from the first file reaches the directories: "<Parent>" then OLD.
    keys.type({KEY_UP, KEY_ENTER});
    keys.type({KEY_ENTER}); // ARCHIVE.DBF in OLD
    ASSERT_EQ(pick(), PICK_CHOSEN);
    EXPECT_EQ(name, "ARCHIVE");
    EXPECT_EQ(directory, "C:\\DATA\\OLD");

    keys.type({KEY_UP, KEY_ENTER});   // <Parent> from OLD
    keys.type({KEY_DOWN, KEY_ENTER}); // CUST in DATA
    ASSERT_EQ(pick("C:\\DATA\\OLD"), PICK_CHOSEN);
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
        ASSERT_EQ(pick(), PICK_CHOSEN) << c.typed;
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
    EXPECT_EQ(pick(), PICK_ESCAPE);

    keys.type_text("-X");
    keys.type({KEY_ENTER});
    keys.type({KEY_ENTER});
    keys.type({KEY_ABORT});
    EXPECT_EQ(pick(), PICK_EXIT);
}

TEST_F(Picker, FilterWithAnotherExtensionWarnsThenListsEveryMatch) {
    keys.type_text("*.*");
    keys.type({KEY_ENTER});
    keys.type({KEY_ENTER}); // Continue in the two-line warning
    keys.type({KEY_ESC});
    EXPECT_EQ(pick(), PICK_ESCAPE);
    bool notes_listed = false;
    for (int row = 6; row <= 21; ++row)
        if (row_text(row).starts_with("NOTES        TXT")) notes_listed = true;
    EXPECT_TRUE(notes_listed);
}

TEST_F(Picker, EmptyNameLineBeepsAndF9OnItBeeps) {
    // Seven lines up to the first drive, then one more opens the name line.
    for (int i = 0; i < 8; ++i) keys.type({KEY_UP});
    keys.type({KEY_ENTER, KEY_F9, KEY_ESC, KEY_ESC});
    EXPECT_EQ(pick(), PICK_ESCAPE);
    EXPECT_EQ(keys.tones.size(), 2u);
}

TEST_F(Picker, ADirectoryThatDoesNotExistFallsBackToTheListedOne) {
    keys.type_text("\\NOWHERE\\CUST");
    keys.type({KEY_ENTER});
    keys.type({KEY_ENTER});
    keys.type({KEY_ESC, KEY_ENTER});
    // The typed place had no CUST.DBF; the list still chooses from the listed directory.
    ASSERT_EQ(pick(), PICK_CHOSEN);
    EXPECT_EQ(directory, "C:\\DATA");
}
} // namespace

namespace {
TEST_F(Picker, FilterWithAPatternExtensionNeedsNoWarning) {
    keys.type_text("C*.DBF");
    keys.type({KEY_ENTER, KEY_ENTER});
    // No warning box took the second Enter: it chose the only database the filter lists.
    ASSERT_EQ(pick(), PICK_CHOSEN);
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
    EXPECT_EQ(pick(), PICK_ESCAPE);
    EXPECT_EQ(row_text(6), "DATA         Dir");
    EXPECT_EQ(row_text(7), "");
}
} // namespace
