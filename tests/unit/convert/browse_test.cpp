/*
 * Checks the conversion of an old browse layout into the text of the new browse table. Each test
 * sets up a field list in a conversion_context, puts an old file on the temporary drive, and lets
 * read_browse_file fill the context before write_browse_table prints it. The reader and the writer
 * meet only in that context, so the tests plant earlier layout values there and release the table
 * after each conversion. The expected text is spelled out line by line, because line order and CR
 * LF endings are part of the format.
 */
#include "convert/browse.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "convert/conversion_context.h"
#include "convert/layout_state.h"
#include "convert_test_support.h"
#include "platform/alloc_fault.h"

namespace {
// One column takes six lines in the new table: its numbers, the letter N, two empty lines, the
// owner and the field name. The deletion flag has SYSTEM as its owner; columns carry CUST, the
// last part of the context's path.
std::string entry(const std::string& numbers, const std::string& owner, const std::string& name) {
    return lines({numbers, "N", "", "", owner, name});
}

const std::string DELETION_FLAG = entry("1,0,1,1,250,3,76,1,1,1,0,0,0", "SYSTEM", "DELETED");
// The form defaults: every browse table carries them.
const std::string RANGE_AND_MARGINS = lines({"1,49,1,0,1,49,0,0,1", "", "0,0,0,0,1,66"});

class BrowseTable : public ::testing::Test {
  protected:
    temp_tree folder;
    conversion_context context{"C:\\CUST"};

    // Column lines number the fields from 1 while the list counts from 0, so field 1 in a test is
    // NAME at index 0.
    void SetUp() override {
        set_field(context.fields, 0, "NAME", 'C', 20);
        set_field(context.fields, 1, "AMOUNT", 'N', 9);
        set_field(context.fields, 2, "CITY", 'C', 15);
        context.fields.count = 3;
        // What an earlier layout conversion may have left behind.
        context.layout.title = "Earlier title";
        // These values differ from the ones in RANGE_AND_MARGINS, so any that survive a read show
        // up in the compared text.
        context.layout.range = {{9, 9, 9, 9, 9, 9, 9, 9, 9}, "earlier"};
        context.layout.margin = {{8, 8, 8, 8, 8, 8}};
    }
    void TearDown() override {
        release_browse_table(context);
        // Turns the allocation fault off again; otherwise a test that armed it would make
        // allocations fail in the next one.
        fail_allocation_after(-1);
    }

    // Converts C:\CUST.BRW (absent when old is null) and gives back C:\CUST.BNW.
    std::string convert(const std::string* old, file_result expected_read = file_result::written) {
        if (old) folder.write("CUST.BRW", *old);
        EXPECT_EQ(read_browse_file(context, temp_tree::dos("CUST.BRW")), expected_read);
        // The table is written even when reading failed: a missing file or a lack of memory must
        // still leave a complete new table.
        EXPECT_EQ(write_browse_table(context, temp_tree::dos("CUST.BNW")), file_result::written);
        release_browse_table(context);
        if (old) {
            EXPECT_EQ(folder.read_host("CUST.BRW"), *old);
        }
        return folder.read_host("CUST.BNW");
    }
};
} // namespace

TEST_F(BrowseTable, ColumnsBecomeFieldEntriesAfterTheDeletionFlag) {
    const std::string old = lines(
        {"Customers", "5", "5,1,20,20", "25, 2 ,256,300", "3,9,10,10", "40,0,10,10", "7,1,10,10"});
    // Three of the five columns remain, since fields 9 and 0 do not exist, and the flag makes the
    // count 4. In the AMOUNT entry 25 is the column, 1 the field index, 78 the code of 'N' and 9
    // the listed width. The last two numbers of the old line keep their low byte: 256 becomes 0
    // and 300 becomes 44.
    EXPECT_EQ(convert(&old), lines({"NV,4,3,0", "Customers", "0", "4"}) + DELETION_FLAG +
                                 entry("1,0,1,5,0,0,67,20,20,20,0,0,0", "CUST", "NAME") +
                                 entry("1,0,1,25,0,1,78,9,0,44,0,2,2", "CUST", "AMOUNT") +
                                 entry("1,0,1,7,0,0,67,20,10,10,0,0,0", "CUST", "NAME") +
                                 lines({"0,0,0,0"}) + RANGE_AND_MARGINS);
}

TEST_F(BrowseTable, ColumnCountZeroGivesTheDeletionFlagAlone) {
    const std::string old = lines({"", "0"});
    EXPECT_EQ(convert(&old), lines({"NV,4,3,0", "", "0", "1"}) + DELETION_FLAG +
                                 lines({"0,0,0,0"}) + RANGE_AND_MARGINS);
}

TEST_F(BrowseTable, MissingFileGivesAnEmptyTableWithoutTitle) {
    // The count is 0 here, not 1: without an old file even the deletion flag is left out, and the
    // earlier title is gone too.
    EXPECT_EQ(convert(nullptr, file_result::old_file_missing),
              lines({"NV,4,3,0", "", "0", "0", "0,0,0,0"}) + RANGE_AND_MARGINS);
}

TEST_F(BrowseTable, RejectedAndShortColumnLines) {
    // Field numbers 0, negative, past the list and past 16 bits (65537 is 1) are dropped; a
    // missing token counts as 0.
    const std::string old =
        lines({"T", "6", "1,0,1,1", "1,-1,1,1", "1,4,1,1", "2", "3,3", "4,65537,5,6"});
    // The line "2" has no field number, so it counts as field 0 and goes. "4,65537,5,6" wraps to
    // field 1 and stays as NAME. With CITY and the flag that makes three entries.
    EXPECT_EQ(convert(&old), lines({"NV,4,3,0", "T", "0", "3"}) + DELETION_FLAG +
                                 entry("1,0,1,3,0,2,67,15,0,0,0,0,0", "CUST", "CITY") +
                                 entry("1,0,1,4,0,0,67,20,5,6,0,0,0", "CUST", "NAME") +
                                 lines({"0,0,0,0"}) + RANGE_AND_MARGINS);
}

TEST_F(BrowseTable, TypeAndWidthComeFromTheFieldListAndNegativeColumnsStay) {
    const std::string old = lines({"", "1", "-3,3,1,1"});
    folder.write("CUST.BRW", old);
    ASSERT_EQ(read_browse_file(context, temp_tree::dos("CUST.BRW")), file_result::written);
    set_field(context.fields, 2, "CITY", 'D', 8); // changed between reading and writing
    ASSERT_EQ(write_browse_table(context, temp_tree::dos("CUST.BNW")), file_result::written);
    // 68 and 8 are the new type 'D' and width, so both are looked up when the table is written;
    // reading must not fix them.
    EXPECT_NE(folder.read_host("CUST.BNW").find("1,0,1,-3,0,2,68,8,1,1,0,0,0\r\n"),
              std::string::npos);
}

TEST_F(BrowseTable, MoreColumnsThanTheTableHoldsKeepsTheFirst) {
    std::string old = lines({"", "130"});
    // The table holds 128 entries and the deletion flag takes one, so 127 columns fit: those
    // numbered 0 to 126. The first 20 characters of the output are exactly the lines up to the
    // count.
    for (int i = 0; i < 130; ++i) old += lines({std::to_string(i) + ",1,1,1"});
    std::string out = convert(&old);
    EXPECT_EQ(out.substr(0, 20), lines({"NV,4,3,0", "", "0", "128"}));
    EXPECT_NE(out.find("1,0,1,126,0,0"), std::string::npos);
    EXPECT_EQ(out.find("1,0,1,127,0,0"), std::string::npos);
}

TEST_F(BrowseTable, NegativeColumnCountReadsNoColumns) {
    const std::string old = lines({"", "-3", "1,1,1,1"});
    // The count written is the old count plus one for the flag, so -3 gives -2, although neither a
    // column nor the flag follows it.
    EXPECT_EQ(convert(&old), lines({"NV,4,3,0", "", "0", "-2", "0,0,0,0"}) + RANGE_AND_MARGINS);
}

TEST_F(BrowseTable, OutOfMemoryKeepsTheEntriesBuilt) {
    // The title, the deletion flag and one column are allocated; the second column is not.
    const std::string old = lines({"T", "3", "1,1,1,1", "2,1,1,1", "3,1,1,1"});
    fail_allocation_after(3);
    EXPECT_EQ(convert(&old, file_result::out_of_memory),
              lines({"NV,4,3,0", "T", "0", "2"}) + DELETION_FLAG +
                  entry("1,0,1,1,0,0,67,20,1,1,0,0,0", "CUST", "NAME") + lines({"0,0,0,0"}) +
                  RANGE_AND_MARGINS);
    fail_allocation_after(1); // the title only
    EXPECT_EQ(convert(&old, file_result::out_of_memory),
              lines({"NV,4,3,0", "T", "0", "0", "0,0,0,0"}) + RANGE_AND_MARGINS);
}

TEST_F(BrowseTable, TableThatCannotBeCreatedIsReported) {
    // A directory that already has the new file's name makes opening it for writing fail.
    std::filesystem::create_directory(folder.host("CUST.BNW"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(write_browse_table(context, temp_tree::dos("CUST.BNW")), file_result::given_up);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Opening browse table"),
              std::string::npos);
}
