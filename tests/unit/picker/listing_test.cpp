/*
 * These tests build a picker listing from files in a temporary drive C: and check its order, its
 * text and how it is drawn. The fixture's build fills the shared listing, with drives first, then
 * the parent entry, directories and files. Formatting, paging and scrolling are checked against
 * entry indexes or screen rows.
 */
#include "picker/listing.h"

#include "picker_fixture.h"
#include "platform/dos_drives.h"
#include "screen/screen_state.h"

namespace {
struct Listing : picker_folder {
    listing_state listing;
    int build(const std::string& directory, const std::string& patterns = "*.DBF") {
        change_directory(directory);
        return build_listing(listing, directory, patterns);
    }
};

TEST_F(Listing, FormatsFilesDrivesAndDirectories) {
    make_file("DATA/CUST.DBF", 1988, 3, 15);
    // Does not match *.DBF, so it adds no entry of its own, but it gives CUST the note at the end
    // of its row.
    make_file("DATA/CUST.DRN");
    make_file("DATA/ORDERS.DBF", 2001, 12, 2);
    make_dir("DATA/OLD.BAK");
    int total = build("C:\\DATA");
    // 5 drives, "..", OLD.BAK, two files.
    ASSERT_EQ(total, 9);
    EXPECT_EQ(format_entry(listing, 2), "C            Drive              ");
    EXPECT_EQ(format_entry(listing, 5), "<Parent>     Dir                ");
    EXPECT_EQ(format_entry(listing, 6), "OLD.BAK      Dir                ");
    EXPECT_EQ(format_entry(listing, 7),
              "CUST         DBF     03-15-1988  -- Norvale version exists");
    EXPECT_EQ(format_entry(listing, 8), "ORDERS       DBF     12-02-2001 ");
}

TEST_F(Listing, RootHasNoParentAndGroupsSortByPattern) {
    make_file("ZED.DBF");
    make_file("ABC.DBF");
    make_file("MID.DAT");
    make_file("AAA.DAT");
    make_dir("WORK");
    make_dir("ARCHIVE");
    int total = build("C:\\", "*.DBF, *.DAT");
    ASSERT_EQ(total, 5 + 2 + 4);
    EXPECT_EQ(listing.directory_count, 2);
    // Files follow the order of the patterns first and names second, so ZED.DBF precedes AAA.DAT.
    const char* expected[] = {"ARCHIVE", "WORK", "ABC", "ZED", "AAA", "MID"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(listing.entries[5 + i].name, expected[i]) << i;
}

TEST_F(Listing, TableHoldsAtMostThreeHundredEntries) {
    for (int i = 0; i < 320; ++i) make_file("BIG/F" + std::to_string(i) + ".DBF");
    EXPECT_EQ(build("C:\\BIG"), LISTING_CAPACITY);
    // Five drives and the parent entry take their slots first, so the files that do not fit are
    // dropped.
    EXPECT_EQ(listing.file_count, LISTING_CAPACITY - 5 - 1);
}

TEST_F(Listing, PageHints) {
    struct {
        int total, top;
        const char* row;
    } cases[] = {{20, 0, "Next Page"}, {40, 16, "Prev Page"}, {20, 16, "Prev Page"}, {10, 0, ""}};
    for (auto c : cases) {
        reset_video();
        show_page_hints(c.total, c.top, LISTING_PAGE_SIZE);
        std::string row = row_text(25);
        if (c.total == 40) {
            EXPECT_EQ(row.substr(52), "PgUpPrev Page  PgDnNext Page");
        } else if (*c.row) {
            // Hints end at column 80. With total 20, top 0 gives 20 > 16, so PgDn shows; top 16
            // gives 20 < 32, so only PgUp does.
            EXPECT_EQ(row.substr(67), std::string(c.total > c.top + 16 ? "PgDn" : "PgUp") + c.row);
        } else {
            EXPECT_EQ(row, "");
        }
    }
}

TEST_F(Listing, DirectoryAndFilePaths) {
    EXPECT_EQ(make_directory_path("C:", "\\"), "C:\\");
    // The trailing backslash is dropped except at the root, where it is the whole path.
    EXPECT_EQ(make_directory_path("C:", "\\DATA\\"), "C:\\DATA");
    EXPECT_EQ(make_file_path("C:", "\\", "CUST", "DBF"), "C:\\CUST.DBF");
    EXPECT_EQ(make_file_path("C:", "\\DATA\\", "CUST", "DBF"), "C:\\DATA\\CUST.DBF");
}

TEST_F(Listing, ScrollingDrawsOneNewLine) {
    for (int i = 0; i < 30; ++i)
        make_file("S/F" + std::string(1, char('A' + i % 26)) + std::to_string(i) + ".DBF");
    int total = build("C:\\S");
    draw_listing_page(listing, total, 0);
    EXPECT_EQ(row_text(5), "Name         Type    Date");
    // The page shows 16 entries in rows 6 to 21. With top 1, entry 1 (drive B) moves to row 6 and
    // entry 16 is drawn in row 21.
    scroll_listing(listing, +1, 1);
    EXPECT_EQ(row_text(6), "B            Drive");
    EXPECT_EQ(row_text(21).substr(0, 12), format_entry(listing, 16).substr(0, 12));
    scroll_listing(listing, -1, 0);
    EXPECT_EQ(row_text(6), "A            Drive");
}
} // namespace
