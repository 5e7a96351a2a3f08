/*
 * Runs old labels through the label converter and compares the new file as one string; a few cases
 * call the prepare, read, write and release steps directly. An old label gathers its entry count,
 * line count, margin and label text in the one settings line below the title, so many cases vary
 * just that line. The new file spreads those numbers out: the entry count stands before the
 * entries, the line count after them, and the margin after the range. When a read breaks off, the
 * calculated fields and entries are dropped but the title and settings stay.
 */
#include "convert/label.h"

#include <gtest/gtest.h>

#include <cstring>

#include "../support/file_size_limit.h"
#include "layout_conversion.h"
#include "platform/alloc_fault.h"

namespace {
// Stands between the label text and the margin line in each expected label.
const std::string RANGE = lines({"1,49,1,0,1,49,0,0,1", ""});

const layout_kind LABEL_KIND{init_label,    read_label_file, write_label_file,
                             release_label, "CUST.LBA",      "CUST.LNA"};

// Ties the shared conversion steps to the label functions and file names.
class LabelConversion : public layout_conversion {
  protected:
    LabelConversion() : layout_conversion(LABEL_KIND) {}
};

// The settings 3,35,6,1,4,2,5,12 mean 3 entries and 6 label lines; 5 becomes the first number of
// the margin line and 12 the label text, while 35, 1, 4 and 2 are carried over. A label entry has
// six numbers where a form entry has nine, and here too blanks may separate them.
const std::string SMALL_LABEL_HEAD = lines(
    {"Mailing label", "3,35,6,1,4,2,5,12", "1", "FULL", "30,67,0", "TRIM(NAME)", "0", "unused",
     "1,1,1,1,30,0", "Nm", "NAME", "2,1,4,2,20,1", "Full", "FULL", "3 5 2 3 15 0", "City", "CITY"});
// Must stay below the head it is built from, since strings at namespace scope are initialised in
// the order of their definitions. The six lines added match the 6 in the settings.
const std::string SMALL_LABEL =
    SMALL_LABEL_HEAD + lines({"!!Date", "%Dear", "!", "#!page1", "", "$"});
} // namespace

// Full has field number 4, one past the three table fields, so it gets list 255, index 0 and the
// type 67 and width 30 of the calculated field. City's fourth number, 3, comes out as 4. The word
// page1 becomes p1, padded to its old length.
TEST_F(LabelConversion, SmallLabelIsWrittenByteForByte) {
    file_result result = file_result::aborted;
    std::string out = convert(SMALL_LABEL, result);
    EXPECT_EQ(result, file_result::written);
    EXPECT_EQ(out, lines({"NV,1,1,0",
                          "Mailing label",
                          "1",
                          "FULL",
                          "TRIM(NAME)",
                          "3",
                          "1,0,1,1,0,0,67,20,30,30,1,1,0",
                          "Nm",
                          "",
                          "",
                          "CUST",
                          "NAME",
                          "1,0,2,1,255,0,67,30,20,20,1,2,1",
                          "Full",
                          "",
                          "",
                          "CALC",
                          "FULL",
                          "1,0,3,5,0,1,67,15,15,15,1,4,0",
                          "City",
                          "",
                          "",
                          "CUST",
                          "CITY",
                          "35,6,1,4,2,0",
                          "12"}) +
                       RANGE +
                       lines({"5,0,0,0,1,66", "!!D   ", "%Dear", "!", "#!p1   ", "!", "$"}));
}

TEST_F(LabelConversion, MissingOldFileGivesTheDefaults) {
    // Whatever an earlier conversion left in the margins, a label carries its own.
    for (int16_t& n : context.layout.margin.numbers) n = 9;
    file_result result = file_result::aborted;
    // The five empty label lines expected below agree with the 5 in the default settings line.
    std::string out = convert(nullptr, result);
    EXPECT_EQ(result, file_result::old_file_missing);
    EXPECT_EQ(out, lines({"NV,1,1,0", "", "0", "0", "32,5,1,5,1,0", ""}) + RANGE +
                       lines({"0,0,0,0,1,66"}) + repeated("!", 5));
}

// The number is kept in 16 bits, so 70000 comes out as 70000 - 65536 = 4464, and a negative one
// keeps its sign. Zero gives an empty text, and so does a line of only seven numbers, because a
// number that is not there reads as 0.
TEST_F(LabelConversion, LabelTextComesFromTheEighthNumber) {
    struct {
        const char* settings;
        const char* text;
    } cases[] = {{"0,30,1,1,1,1,0,0", ""},
                 {"0,30,1,1,1,1,0,-7", "-7"},
                 {"0,30,1,1,1,1,0,70000", "4464"},
                 {"0,30,1,1,1,1,0", ""}};
    for (const auto& c : cases) {
        file_result result = file_result::aborted;
        std::string out = convert(lines({"", c.settings, "0", "!x"}), result);
        EXPECT_EQ(result, file_result::written);
        EXPECT_EQ(out, lines({"NV,1,1,0", "", "0", "0", "30,1,1,1,1,0", c.text}) + RANGE +
                           lines({"0,0,0,0,1,66", "!x"}))
            << c.settings;
    }
}

TEST_F(LabelConversion, NumberTwelveOfThreeIsStoredAsFour) {
    std::string old = lines({"", "7,30,0,1,1,1,0,0", "0"});
    std::string expected = lines({"NV,1,1,0", "", "0", "7"});
    // Only the low byte counts, and a 3 is then stored as 4: 259 and 515 are both 3 in the low
    // byte and end as 4, while 256 ends as 0. Testing for 3 before cutting to a byte would let 259
    // through as 3.
    const int fourth[] = {1, 2, 3, 4, 259, 515, 256};
    const int stored[] = {1, 2, 4, 4, 4, 4, 0};
    for (int i = 0; i < 7; ++i) {
        old += lines(
            {"1,2," + std::to_string(i + 1) + "," + std::to_string(fourth[i]) + ",20,1", "", "F"});
    }
    for (int i = 0; i < 7; ++i) {
        // Field numbers 4 to 7 lie past the field list and this label has no calculated fields.
        bool database = i < 3;
        // Field numbers 1 to 3 give list 0 with index 0 to 2; 4 to 7 give list 255 with index 0 to
        // 3, and type and width 0 since there is nothing to look up. Types and widths of table
        // fields come from the context, so the test follows the field list it holds.
        std::string numbers = "1,0,1,2," + std::string(database ? "0," : "255,") +
                              std::to_string(database ? i : i - 3) + "," +
                              (database ? std::to_string(context.fields.types[i]) + "," +
                                              std::to_string(context.fields.widths[i])
                                        : std::string("0,0")) +
                              ",20,20,1," + std::to_string(stored[i]) + ",1";
        expected += lines({numbers, "", "", "", database ? "CUST" : "CALC", "F"});
    }
    file_result result = file_result::aborted;
    std::string out = convert(old, result);
    EXPECT_EQ(result, file_result::written);
    EXPECT_EQ(out, expected + lines({"30,0,1,1,1,0", ""}) + RANGE + lines({"0,0,0,0,1,66"}));
}

// Entries stop at 128 and label lines at 22, and both counts are written as kept. Entries 128 and
// 129 must still be read, or their lines would be taken for the first label lines.
TEST_F(LabelConversion, TallLabelAndManyEntriesKeepWhatFits) {
    std::string old = lines({"Tall", "130,40,30,1,1,1,0,0", "0"});
    std::string expected = lines({"NV,1,1,0", "Tall", "0", "128"});
    for (int i = 0; i < 130; ++i) {
        std::string text = "E" + std::to_string(i);
        old += lines({"1,1,2,1,9,0", text, "CITY"});
        if (i < 128)
            expected += lines({"1,0,1,1,0,1,67,15,9,9,1,1,0", text, "", "", "CUST", "CITY"});
    }
    std::string label_lines;
    for (int i = 0; i < 30; ++i) {
        std::string line = "!line" + std::to_string(i);
        old += line + "\r\n";
        if (i < 22) label_lines += line + "\r\n";
    }
    file_result result = file_result::aborted;
    std::string out = convert(old, result);
    EXPECT_EQ(result, file_result::written);
    EXPECT_EQ(out, expected + lines({"40,22,1,1,1,0", ""}) + RANGE + lines({"0,0,0,0,1,66"}) +
                       label_lines);
}

// With -3 entries and -2 label lines nothing more is read, so the last line of the old text must
// not show up in the new file.
TEST_F(LabelConversion, NegativeCountsMeanNoItemsAndAreWrittenAsRead) {
    file_result result = file_result::aborted;
    std::string out = convert(lines({"", "-3,30,-2,1,1,1,0,0", "0", "!never read"}), result);
    EXPECT_EQ(result, file_result::written);
    EXPECT_EQ(out, lines({"NV,1,1,0", "", "0", "-3", "30,-2,1,1,1,0", ""}) + RANGE +
                       lines({"0,0,0,0,1,66"}));
}

TEST_F(LabelConversion, FailedReadsReleaseTheStatesAndWriteEmptyLines) {
    // Read allocations in order: title, label text, calculated field, its expression, entries.
    const std::string released_tail =
        lines({"35,6,1,4,2,0", "12"}) + RANGE + lines({"5,0,0,0,1,66"}) + repeated("!", 6);
    struct {
        const char* what;
        const std::string* old;
        // Successful allocations before the failure, with -1 for no failure. For reading, 2 covers
        // the title and label text, and 5 also the calculated field, its expression and the first
        // entry. For preparing, 0 hits the page buffer.
        int init_failures_after, read_failures_after;
        file_result result;
    } cases[] = {
        {"calculated field", &SMALL_LABEL, -1, 2, file_result::out_of_memory},
        {"second entry", &SMALL_LABEL, -1, 5, file_result::out_of_memory},
        {"page buffer", &SMALL_LABEL, 0, -1, file_result::out_of_memory},
    };
    for (const auto& c : cases) {
        file_result result = file_result::aborted;
        std::string out = convert(c.old, result, c.init_failures_after, c.read_failures_after);
        EXPECT_EQ(result, c.result) << c.what;
        // One text fits all three cases: even the first entry, read without trouble, is dropped
        // when the second fails, and both counts go back to 0. The title, label text and margin
        // stay, and the line count of 6 still decides how many empty lines are written.
        EXPECT_EQ(out, lines({"NV,1,1,0", "Mailing label", "0", "0"}) + released_tail) << c.what;
    }
}

// A negative calculated-field count is the old file's fault: the read ends there as a failed
// one does (the states released, the label lines empty), and the file is written, with a
// notice.
TEST_F(LabelConversion, NegativeCalculatedFieldCountEndsTheReadWithANotice) {
    for (int16_t count : {-1, -3, -32768}) {
        // Notices pile up in the shared context, and each round must find just its own.
        context.notices.clear();
        // The six lines carry an x so that reading them by mistake would show. The new file has
        // six lines of ! alone.
        const std::string old =
            lines({"Mailing label", "0,35,6,1,4,2,5,12", std::to_string(count)}) +
            repeated("!x", 6);
        file_result result = file_result::aborted;
        std::string out = convert(old, result);
        EXPECT_EQ(result, file_result::written) << count;
        EXPECT_EQ(out, lines({"NV,1,1,0", "Mailing label", "0", "0", "35,6,1,4,2,0", "12"}) +
                           RANGE + lines({"5,0,0,0,1,66"}) + repeated("!", 6))
            << count;
        ASSERT_EQ(context.notices.size(), 1u) << count;
        EXPECT_EQ(context.notices[0].kind, notice_kind::negative_calculated_count);
        EXPECT_EQ(context.notices[0].path, "C:\\CUST.LBA");
        EXPECT_EQ(context.notices[0].announced, count);
    }
}

TEST_F(LabelConversion, LongLabelLinesNeverOverrunTheirSlot) {
    // A slot takes 81 characters, blanks included. The first line asks for 126 - 33 = 93 blanks
    // and the second for 255 - 33 = 222, so both slots are all blanks and the text is lost. The
    // third has 85 letters and is cut to 81; as the last line, its remainder reaches no other
    // slot.
    std::string old = lines({"", "0,30,3,1,1,1,0,0", "0", "~" + std::string(82, 'b'), "\xFFz",
                             "!" + std::string(85, 'c')});
    folder.write("CUST.LBA", old);
    init_label(context);
    EXPECT_EQ(read_label_file(context, "C:\\CUST.LBA"), file_result::written);
    // The buffer can be absent after a failed preparation, so it is checked before it is
    // dereferenced.
    ASSERT_TRUE(context.layout.page_buffer);
    const page_lines& slots = *context.layout.page_buffer;
    EXPECT_EQ(slots[0], std::string(81, ' '));
    EXPECT_EQ(slots[1], std::string(81, ' '));
    EXPECT_EQ(slots[2], std::string(81, 'c'));
    release_label(context);
}

// Only the writer runs between preparing and releasing, so the result is its own and not that of a
// read.
TEST_F(LabelConversion, UncreatableFileGivesUpAfterThePrompt) {
    init_label(context);
    EXPECT_EQ(write_label_file(context, "C:\\NODIR\\CUST.LNA"), file_result::given_up);
    release_label(context);
}

TEST_F(LabelConversion, AFailingWriteStopsTheFile) {
    folder.write("CUST.LNA", "earlier labels");
    init_label(context);
    {
        // Lets the file be created but not grow. The limit is gone by the time the earlier labels
        // are read back, and they must be unchanged.
        file_size_limit limit(0);
        EXPECT_EQ(write_label_file(context, "C:\\CUST.LNA"), file_result::write_failed);
    }
    release_label(context);
    EXPECT_EQ(folder.read_host("CUST.LNA"), "earlier labels");
}
