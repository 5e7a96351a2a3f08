/*
 * Converts old report files and checks the new file that comes out, either byte for byte or
 * through its parsed sections. Most tests build an old_report, change the lines they are about and
 * pass it to the fixture's convert(), which runs init, read, write and release in that order in a
 * new temporary folder. The conversion context lives as long as the test, so a state left behind
 * by one conversion would show up in the next. Lines that stand late in the file, such as the
 * parameters, also serve as a check that the reader has consumed the right number of lines before
 * them.
 */
#include "convert/report.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "convert/conversion_context.h"
#include "convert/layout_state.h"
#include "convert_test_support.h"
#include "platform/alloc_fault.h"
#include "report_test_support.h"

namespace {
// The closing line of a report with the default width of 80.
const std::string CLOSING_80(80, '\xdf');

// Opened in binary so that CR LF and the bytes above 127 arrive unchanged. A fixture that cannot
// be opened gives an empty string, so a test should check for that before it compares.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(NV_FIXTURES) + "/report/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Both results start as aborted, so a step that did not set its result cannot pass for a success.
struct converted {
    file_result read = file_result::aborted;
    file_result write = file_result::aborted;
    std::string bytes;
    std::string old_after; // the old file's bytes after the conversion
    new_report parsed;
};

class ReportConversion : public ::testing::Test {
  protected:
    void SetUp() override {
        // The failure count is set outside the fixture and would outlast a test, so it is switched
        // off before and after each one.
        fail_allocation_after(-1);
        set_cust_fields(context.fields);
    }
    void TearDown() override { fail_allocation_after(-1); }

    // One context for every conversion of a test, as one database's reports share it.
    conversion_context context{"C:\\CUST"};

    // The four steps of one report letter, as the conversion run calls them. fail_after: the
    // allocations of the read that succeed before one fails (negative: none fails).
    converted convert(const std::string* old_bytes, int fail_after = -1) {
        // The folder is new for each conversion, although the context is shared: no CUST.RNA of an
        // earlier run can be taken for the result of this one.
        temp_tree folder;
        if (old_bytes) folder.write("CUST.RPA", *old_bytes);
        converted c;
        init_report(context);
        // The failure count covers the read alone. Init has already run, and the count is cleared
        // again before the write and the test's own allocations.
        fail_allocation_after(fail_after);
        c.read = read_report_file(context, folder.dos("CUST.RPA"));
        fail_allocation_after(-1);
        // The write runs whatever the read returned, because a missing or failed old file must
        // still lead to a complete new one.
        c.write = write_report_file(context, folder.dos("CUST.RNA"));
        release_report(context);
        c.bytes = folder.read_host("CUST.RNA");
        if (old_bytes) c.old_after = folder.read_host("CUST.RPA");
        c.parsed = parse_new_report(c.bytes);
        // Checked for each conversion, so a new file that breaks off early is reported even by a
        // test that looks at a single section.
        EXPECT_TRUE(c.parsed.complete) << c.bytes;
        return c;
    }
    converted convert(const old_report& old, int fail_after = -1) {
        const std::string bytes = old.bytes();
        return convert(&bytes, fail_after);
    }

    // An old report with the calculated field EXTENDED (AMOUNT*QTY, type N, width 12).
    static old_report with_extended() {
        // The context has six database fields, so field number 7 in an entry or sub-group refers
        // to EXTENDED and 8 is the first number past both lists.
        old_report old;
        old.add_calculated("AMOUNT*QTY", "EXTENDED", "78,12,0");
        return old;
    }
};

// The 24 section lines of a report without an old file: five of them start with numbers, the rest
// are zero.
std::vector<std::string> default_sections() {
    std::vector<std::string> s(24, "0,0,0");
    for (int i : {1, 2, 12, 22, 23}) s[static_cast<size_t>(i)] = "1,2,3";
    return s;
}
} // namespace

TEST_F(ReportConversion, SmallReportWithFootersAndSummaries) {
    const std::string old = fixture("CUST.RPA");
    // Without this check a missing fixture would be converted as an empty report.
    ASSERT_FALSE(old.empty());
    converted c = convert(&old);
    EXPECT_EQ(c.read, file_result::written);
    EXPECT_EQ(c.write, file_result::written);
    EXPECT_EQ(c.bytes, fixture("CUST.RNA"));
    EXPECT_EQ(c.old_after, old);
}

TEST_F(ReportConversion, MissingOldFileGivesTheDefaults) {
    // A report converted before must leave nothing behind.
    const std::string old = fixture("CUST.RPA");
    // The result is not needed; the call fills the shared context so that the defaults below are
    // tested after a real report.
    convert(&old);

    converted c = convert(nullptr);
    EXPECT_EQ(c.read, file_result::old_file_missing);
    EXPECT_EQ(c.write, file_result::written);
    std::vector<std::string> expected{"NV,2,1,0", ""};
    for (const auto& s : default_sections()) expected.push_back(s);
    // A text count of 2 goes with a single empty line: in the new file, too, the count is one more
    // than the number of lines.
    for (const char* line : {"2", ""}) expected.push_back(line);
    expected.push_back(CLOSING_80);
    // The four zeros are the counts of the empty lists. They are followed by the parameters, the
    // range numbers with their empty text, and the margins.
    for (const char* line : {"0", "0", "0", "0", "80,0,1,0,0,0,0,0,0,0,0,0,0",
                             "1,49,1,0,1,49,0,0,1", "", "0,0,0,0,1,66"})
        expected.push_back(line);
    EXPECT_EQ(c.bytes, crlf_lines(expected));
}

TEST_F(ReportConversion, OldSectionsTakeTheirPlacesAmongTheNew) {
    old_report old;
    // Each old section carries its own number as first value, so the result shows where it went.
    for (int k = 1; k <= 12; ++k)
        old.sections[static_cast<size_t>(k - 1)] = std::to_string(k) + ",0,0";
    converted c = convert(old);
    std::vector<std::string> expected(24, "0,0,0"); // groups 4 to 9 are always empty
    // Old sections 1 to 6 keep their order at indexes 0 to 5, 7 becomes 12, and 8 to 12 become 19
    // to 23. Indexes 6 to 11 and 13 to 18 have no old counterpart and stay zero.
    const int new_index[] = {0, 1, 2, 3, 4, 5, 12, 19, 20, 21, 22, 23};
    for (int k = 1; k <= 12; ++k)
        expected[static_cast<size_t>(new_index[k - 1])] = std::to_string(k) + ",0,0";
    EXPECT_EQ(c.parsed.sections, expected);
}

// The first and third numbers are cut to 8 bits: 300 becomes 44 and 260 becomes 4. The second
// keeps its sign, as -1 shows. Numbers absent from a line count as 0, down to an empty line.
TEST_F(ReportConversion, SectionLinesComeBackAsRead) {
    struct {
        const char* old_line;
        const char* new_line;
    } cases[] = {
        {"3,1,0", "3,1,0"},      {"1,0,0", "1,0,0"},   {"0,5,0", "0,5,0"}, {"255,1,7", "255,1,7"},
        {"300,0,260", "44,0,4"}, {"2,-1,4", "2,-1,4"}, {"", "0,0,0"},      {"7", "7,0,0"},
    };
    for (const auto& k : cases) {
        old_report old;
        old.sections[6] = k.old_line; // Detail
        converted c = convert(old);
        EXPECT_EQ(c.parsed.sections[12], k.new_line) << k.old_line;
    }
}

TEST_F(ReportConversion, EveryFirstNumberSurvivesWithASecondNumber) {
    old_report old;
    // Deviating lines are collected, so one failure message lists all the values concerned.
    std::vector<std::string> bad;
    for (int v = 0; v <= 255; ++v) {
        old.sections[0] = std::to_string(v) + ",1,0";
        converted c = convert(old);
        if (c.parsed.sections[0] != old.sections[0]) bad.push_back(c.parsed.sections[0]);
    }
    EXPECT_EQ(bad, std::vector<std::string>{});
}

// A count of 5 covers five lines, of which the first four are kept; a count of 1 covers one line,
// and nothing is kept. For 0 and -3 the new file says 1, the count that goes with no lines.
TEST_F(ReportConversion, ReportTextCounts) {
    struct {
        std::vector<std::string> old_text;
        std::string count;
        std::vector<std::string> text;
    } cases[] = {
        {{"5", "one", "two", "", "four", "dropped"}, "5", {"one", "two", "", "four"}},
        {{"1", "dropped"}, "1", {}},
        // A count of 0 or less has no lines: the next line is the calculated-field count.
        {{"0"}, "1", {}},
        {{"-3"}, "1", {}},
    };
    for (const auto& k : cases) {
        old_report old = with_extended();
        old.text = k.old_text;
        converted c = convert(old);
        EXPECT_EQ(c.parsed.text_count, k.count) << k.old_text[0];
        EXPECT_EQ(c.parsed.text, k.text) << k.old_text[0];
        EXPECT_EQ(c.parsed.closing, CLOSING_80);
        // EXTENDED follows the text, so it is found here only if the reader took exactly the
        // announced lines.
        ASSERT_EQ(c.parsed.calculated.size(), 1u) << k.old_text[0];
        EXPECT_EQ(c.parsed.calculated[0][0], "EXTENDED");
    }
}

// After a marker the surplus letters go and blanks make up the length: "!Time2" becomes "!T2" and
// three blanks, "!page" becomes "!p" and three. What follows, here "xx", therefore keeps its
// column.
TEST_F(ReportConversion, TextKeepsItsBlanksAndLosesMarkerLetters) {
    old_report old;
    // The 258-character line is cut after 257; its last character is read as the line that
    // is dropped.
    old.text = {"4", "#AB  !Time2xx", "Page !page", std::string(257, 'w') + "x"};
    // A width other than the default shows that the reader is still in step after the long line
    // was split in two.
    old.parameters = "90,0,1,0";
    converted c = convert(old);
    std::vector<std::string> expected{"#AB  !T2   xx", "Page !p   ", std::string(257, 'w')};
    EXPECT_EQ(c.parsed.text, expected);
    EXPECT_EQ(c.parsed.parameters, "90,0,1,0,0,0,0,0,0,0,0,0,0");
}

// The line has one byte per unit of width, up to 32767, the largest 16-bit value. A width of 0 or
// below gives an empty line.
TEST_F(ReportConversion, ClosingLineIsAsWideAsTheReport) {
    for (int width : {132, 80, 1, 0, -1, 797, 798, 1000, 32767}) {
        old_report old;
        old.parameters = std::to_string(width) + ",0,1,0";
        converted c = convert(old);
        EXPECT_EQ(c.parsed.closing, std::string(width > 0 ? width : 0, '\xdf')) << width;
    }
}

// Four numbers come from the old line and nine zeros complete the thirteen. Blanks around a number
// are ignored, a fifth and sixth number are dropped, missing ones are 0, and 70000 is cut to 16
// bits: 70000 - 65536 = 4464.
TEST_F(ReportConversion, ParametersLine) {
    struct {
        const char* old_line;
        const char* new_line;
    } cases[] = {
        {"120,2,0,1", "120,2,0,1,0,0,0,0,0,0,0,0,0"},
        {"120", "120,0,0,0,0,0,0,0,0,0,0,0,0"},
        {"1, 2 ,3,4,5,6", "1,2,3,4,0,0,0,0,0,0,0,0,0"},
        {"-5,70000,0,0", "-5,4464,0,0,0,0,0,0,0,0,0,0,0"},
    };
    for (const auto& k : cases) {
        old_report old;
        old.parameters = k.old_line;
        converted c = convert(old);
        EXPECT_EQ(c.parsed.parameters, k.new_line) << k.old_line;
    }
    old_report wide;
    wide.parameters = "120,2,0,1";
    EXPECT_EQ(convert(wide).parsed.closing, std::string(120, '\xdf'));
}

// An old line holds field number, row, column, line length, length, two more numbers and the
// section. Rows count from 1 in the old file and from 0 in the new one, so row 3 becomes 2, and a
// missing row becomes 255 in one byte. The number of lines is the length divided by the line
// length, rounded up: 25 by 10 gives 3, 10 by 3 gives 4. A line length of 0 gives 1. Field number
// 0 lies 7 below the first calculated field, and -7 in one byte is 249.
TEST_F(ReportConversion, FieldLines) {
    struct {
        const char* field_line;
        const char* number_line;
        const char* owner;
        const char* name;
    } cases[] = {
        // old section 8 is "Group 3 Footer"; numbers outside 1 to 12 mean "Detail"
        {"1,1,1,20,20,0,0,8", "1,19,0,1,0,0,67,20,20,20,1,0,0", "CUST", "FIELD"},
        {"1,1,1,20,20,0,0,0", "1,12,0,1,0,0,67,20,20,20,1,0,0", "CUST", "FIELD"},
        {"1,1,1,20,20,0,0,13", "1,12,0,1,0,0,67,20,20,20,1,0,0", "CUST", "FIELD"},
        {"1,1,1,20,20,0,0,-1", "1,12,0,1,0,0,67,20,20,20,1,0,0", "CUST", "FIELD"},
        {"1,1,1,20,20,0,0,1", "1,0,0,1,0,0,67,20,20,20,1,0,0", "CUST", "FIELD"},
        // lines from length and line length, wherever the column is
        {"1,3,33,10,10,2,3,7", "1,12,2,33,0,0,67,20,10,10,1,2,3", "CUST", "FIELD"},
        {"1,3,1,10,25,2,3,7", "1,12,2,1,0,0,67,20,25,10,3,2,3", "CUST", "FIELD"},
        {"1,3,1,3,10,2,3,7", "1,12,2,1,0,0,67,20,10,3,4,2,3", "CUST", "FIELD"},
        {"1,3,1,0,5,2,3,7", "1,12,2,1,0,0,67,20,5,0,1,2,3", "CUST", "FIELD"},
        // field number F is the last database field, F+1 the first calculated field
        {"6,1,1,8,8,0,0,7", "1,12,0,1,0,5,68,8,8,8,1,0,0", "CUST", "FIELD"},
        {"7,1,1,12,12,0,0,7", "1,12,0,1,255,0,78,12,12,12,1,0,0", "CALC", "FIELD"},
        // past the calculated-field list, and field number 0: nothing to take values from
        {"8,1,1,12,12,0,0,7", "1,12,0,1,255,1,0,0,12,12,1,0,0", "CALC", "FIELD"},
        {"0,1,1,12,12,0,0,7", "1,12,0,1,255,249,0,0,12,12,1,0,0", "CALC", "FIELD"},
        // a short line: missing tokens are 0
        {"2", "1,12,255,0,0,1,67,15,0,0,1,0,0", "CUST", "FIELD"},
    };
    for (const auto& k : cases) {
        old_report old = with_extended();
        old.add_entry(k.field_line);
        converted c = convert(old);
        ASSERT_EQ(c.parsed.entries.size(), 1u) << k.field_line;
        // The name is the one on the entry's own name line, not the one in the field list: field 2
        // is CITY, yet FIELD is written.
        std::vector<std::string> expected{k.number_line, "", "", "", k.owner, k.name};
        EXPECT_EQ(c.parsed.entries[0], expected) << k.field_line;
    }
}

// 65541 loses 65536 and becomes 5, section index 4; -65528 gains 65536 and becomes 8, index 19.
// The cut is to 16 bits and not to 8: 264 stays 264, which is outside 1 to 12 and so falls to
// Detail, whereas its low byte would be 8.
TEST_F(ReportConversion, OldSectionNumberIsCutToSixteenBitsFirst) {
    // A total of AMOUNT in each case: its section decides the summary's reset code and name.
    struct {
        const char* old_section;
        int section;
        const char* summary_name;
        int reset_code;
    } cases[] = {
        {"5", 4, "AMOUNT_TG", 1},      {"65541", 4, "AMOUNT_TG", 1},
        {"65548", 23, "AMOUNT_TG", 1}, {"-65528", 19, "AMOUNT_T3", 5},
        {"65544", 19, "AMOUNT_T3", 5}, {"65546", 21, "AMOUNT_T1", 3},
        {"264", 12, "AMOUNT_TG", 1},   {"13", 12, "AMOUNT_TG", 1},
    };
    for (const auto& k : cases) {
        old_report old;
        old.add_entry(std::string("3,1,30,9,9,1,1,") + k.old_section, "T", "AMOUNT");
        converted c = convert(old);
        ASSERT_EQ(c.parsed.entries.size(), 1u) << k.old_section;
        // The entry now has kind 253, a reference to summary field 0, and no longer points to
        // AMOUNT itself.
        EXPECT_EQ(c.parsed.entries[0][0],
                  "1," + std::to_string(k.section) + ",0,30,253,0,78,9,9,9,1,1,1")
            << k.old_section;
        // The numbers read: width 8, type N, source kind 0, source index 2 for AMOUNT, summary
        // type 1 for a total, and then the reset code that depends on the section.
        std::vector<std::vector<std::string>> summaries{
            {k.summary_name, "8,N,0,0,2,1," + std::to_string(k.reset_code) + ",0,0", "CUST",
             "AMOUNT"}};
        EXPECT_EQ(c.parsed.summaries, summaries) << k.old_section;
    }
}

// The new entry keeps 8 characters of the text, 2 of the summary letters and 10 of the name.
TEST_F(ReportConversion, EntryTextsAreCutToTheirSizes) {
    old_report old;
    old.add_entry("1,1,1,20,20,0,0,7", "UXYZ", "LONGFIELDNAME12", "ABCDEFGHIJ");
    // The long name stands in the last entry, so the part of it that runs on as another line
    // cannot shift a further entry.
    old.add_entry("2,1,1,15,15,0,0,7", "", std::string(25, 'N'), "");
    converted c = convert(old);
    ASSERT_EQ(c.parsed.entries.size(), 2u);
    EXPECT_EQ(c.parsed.entries[0][1], "ABCDEFGH");
    EXPECT_EQ(c.parsed.entries[0][2], "UX");
    EXPECT_EQ(c.parsed.entries[0][5], "LONGFIELDN");
    // A name line longer than 19 characters goes on as the next line, as in the old program.
    EXPECT_EQ(c.parsed.entries[1][5], std::string(10, 'N'));
}

// A summary name is up to 7 characters of the field name, a distinguishing character, the letter T
// or C and a character for the section. The second AMOUNT total would get the same name as the
// first, so its underscore gives way to 1. Here T and C make a summary, with summary types 1 and
// 2, while v and x do not.
TEST_F(ReportConversion, SummaryFieldsFromMarkedEntries) {
    old_report old = with_extended();
    old.add_entry("3,1,30,9,9,1,1,10", "T", "AMOUNT");
    old.add_entry("3,1,40,9,9,1,1,10", "T", "AMOUNT");
    old.add_entry("5,1,5,10,10,1,1,11", "C", "CUSTOMERNO");
    old.add_entry("4,1,30,5,5,1,1,12", "T", "QTY");
    old.add_entry("4,1,30,5,5,1,1,7", "v", "QTY");
    old.add_entry("4,1,30,5,5,1,1,7", "x", "QTY");
    converted c = convert(old);
    std::vector<std::vector<std::string>> summaries{
        {"AMOUNT_T1", "8,N,0,0,2,1,3,0,0", "CUST", "AMOUNT"},
        {"AMOUNT1T1", "8,N,0,0,2,1,3,0,0", "CUST", "AMOUNT"},
        {"CUSTOME_CP", "8,N,0,0,4,2,2,0,0", "CUST", "CUSTOMERNO"},
        {"QTY_TG", "8,N,0,0,3,1,1,0,0", "CUST", "QTY"},
    };
    EXPECT_EQ(c.parsed.summaries, summaries);
    ASSERT_EQ(c.parsed.entries.size(), 6u);
    // Apart from kind and index, a marked entry gets the letter V, the owner SUMMARY and the name
    // of its summary field. Position, length and the last two numbers stay.
    EXPECT_EQ(c.parsed.entries[1], (std::vector<std::string>{"1,21,0,40,253,1,78,9,9,9,1,1,1", "",
                                                             "V", "", "SUMMARY", "AMOUNT1T1"}));
    EXPECT_EQ(c.parsed.entries[2][0], "1,22,0,5,253,2,78,6,10,10,1,1,1");
    // not summaries: left as they were
    EXPECT_EQ(c.parsed.entries[4], (std::vector<std::string>{"1,12,0,30,0,3,78,5,5,5,1,1,1", "",
                                                             "v", "", "CUST", "QTY"}));
    EXPECT_EQ(c.parsed.entries[5][2], "x");
    EXPECT_EQ(c.parsed.entries[5][4], "CUST");
}

// The distinguishing character runs from the underscore over 1 to 9 and A to Z, which makes 36
// names, so index 35 is the last that gets one of its own.
TEST_F(ReportConversion, FullTableOfSummaries) {
    old_report old;
    for (int i = 0; i < MAX_FIELD_ENTRIES; ++i) old.add_entry("3,1,1,9,9,0,0,12", "T", "AMOUNT");
    converted c = convert(old);
    ASSERT_EQ(c.parsed.summaries.size(), 128u);
    EXPECT_EQ(c.parsed.summaries[35][0], "AMOUNTZTG");
    // With every distinguishing character taken the names repeat.
    EXPECT_EQ(c.parsed.summaries[36][0], "AMOUNTZTG");
    // Repeated names do not merge the summaries: the last entry still refers to its own one, at
    // index 127.
    EXPECT_EQ(c.parsed.entries[127][0], "1,23,0,1,253,127,78,9,9,9,1,0,0");
}

// The field number becomes a kind and an index, as for entries: 7 is calculated field 0, and 9 is
// calculated field 2, past the list. The next number is cut to 8 bits, so 300 becomes 44. The
// index keeps its sign here: field number 0 gives -1 and not 255.
TEST_F(ReportConversion, SubGroupLines) {
    struct {
        const char* old_line;
        std::vector<std::string> lines;
    } cases[] = {
        {"7,1,2,3", {"255,0,1,2,3,0,0,0", "CALC", "EXTENDED"}},
        {"6,0,0,0", {"0,5,0,0,0,0,0,0", "CUST", "ODATE"}},
        {"2,300,0,1", {"0,1,44,0,1,0,0,0", "CUST", "CITY"}},
        // past the lists: no name to give
        {"0,1,1,1", {"0,-1,1,1,1,0,0,0", "CUST", ""}},
        {"9", {"255,2,0,0,0,0,0,0", "CALC", ""}},
    };
    for (const auto& k : cases) {
        old_report old = with_extended();
        old.subgroups = {"1", k.old_line};
        converted c = convert(old);
        ASSERT_EQ(c.parsed.subgroups.size(), 1u) << k.old_line;
        EXPECT_EQ(c.parsed.subgroups[0], k.lines) << k.old_line;
    }
    old_report negative;
    // A negative count has no lines, so the parameters come next in the old file. The count goes
    // into the new file unchanged, which is looked up in the raw bytes right before the parameters
    // line.
    negative.subgroups = {"-2"};
    converted c = convert(negative);
    EXPECT_TRUE(c.parsed.subgroups.empty());
    EXPECT_NE(c.bytes.find("\r\n-2\r\n80,0,1,0,0,0,0,0,0,0,0,0,0\r\n"), std::string::npos);
}

TEST_F(ReportConversion, SubGroupFieldNumberIsCutToSixteenBitsFirst) {
    // With one database field the order of the steps is visible: 65537 cut to 16 bits is 1, which
    // is NAME, while the uncut number would lie beyond the database fields. 65535 becomes -1, and
    // one less gives the index -2.
    context.fields.count = 1; // NAME alone: 2 is the calculated field EXTENDED
    struct {
        const char* old_line;
        std::vector<std::string> lines;
    } cases[] = {
        {"1,1,2,3", {"0,0,1,2,3,0,0,0", "CUST", "NAME"}},
        {"2,1,2,3", {"255,0,1,2,3,0,0,0", "CALC", "EXTENDED"}},
        {"65537,1,2,3", {"0,0,1,2,3,0,0,0", "CUST", "NAME"}},
        // -1: before the field list, no name to give
        {"65535,1,2,3", {"0,-2,1,2,3,0,0,0", "CUST", ""}},
    };
    for (const auto& k : cases) {
        old_report old = with_extended();
        old.subgroups = {"1", k.old_line};
        converted c = convert(old);
        ASSERT_EQ(c.parsed.subgroups.size(), 1u) << k.old_line;
        EXPECT_EQ(c.parsed.subgroups[0], k.lines) << k.old_line;
    }
}

// The text keeps 128 of 200 lines and its count becomes 129; 128 of 140 entries and 9 of 12
// sub-groups remain. The surplus lines still have to be read, or the lists after them and the
// parameters at the end would be taken from the wrong lines.
TEST_F(ReportConversion, OversizedReportKeepsWhatFitsAndStaysInStep) {
    old_report old = with_extended();
    old.text = {"201"};
    for (int i = 1; i <= 200; ++i) old.text.push_back("Line " + std::to_string(i));
    old.text.push_back("dropped");
    // Entries from 129 on carry the letter T, so a summary in the result would mean that a dropped
    // entry had still been evaluated.
    for (int i = 1; i <= 140; ++i)
        old.add_entry("1,1," + std::to_string(i) + ",20,20,0,0,7", i > 128 ? "T" : "",
                      "F" + std::to_string(i));
    old.subgroups = {"12"};
    for (int i = 1; i <= 12; ++i) old.subgroups.push_back("1," + std::to_string(i) + ",0,0");
    old.parameters = "99,1,2,3";
    converted c = convert(old);
    EXPECT_EQ(c.read, file_result::written);
    EXPECT_EQ(c.parsed.text_count, "129");
    ASSERT_EQ(c.parsed.text.size(), 128u);
    EXPECT_EQ(c.parsed.text[127], "Line 128");
    ASSERT_EQ(c.parsed.calculated.size(), 1u);
    EXPECT_EQ(c.parsed.calculated[0][0], "EXTENDED");
    ASSERT_EQ(c.parsed.entries.size(), 128u);
    EXPECT_EQ(c.parsed.entries[127][0], "1,12,0,128,0,0,67,20,20,20,1,0,0");
    EXPECT_EQ(c.parsed.entries[127][5], "F128");
    EXPECT_TRUE(c.parsed.summaries.empty()); // the marked entries were not kept
    ASSERT_EQ(c.parsed.subgroups.size(), 9u);
    EXPECT_EQ(c.parsed.subgroups[8][0], "0,0,9,0,0,0,0,0");
    EXPECT_EQ(c.parsed.parameters, "99,1,2,3,0,0,0,0,0,0,0,0,0");
    EXPECT_EQ(c.parsed.closing, std::string(99, '\xdf'));
}

TEST_F(ReportConversion, EntryPastTheTableIsReadAsAKeptOneIsRead) {
    // Read at 19 characters, the 20-character text line leaves its last character where the
    // summary letter line would stand, and the entry ends with its field name line.
    const std::vector<std::string> long_entry{"1,1,1,20,20,0,0,7", "ABCDEFGHIJKLMNOPQRSU", "F129"};
    // Puts the long entry after a given number of ordinary ones: with 0 it is kept, with 128 it is
    // the first past the table. Its three lines are appended by hand, so the entry count has to be
    // set here as well.
    auto report_with = [&](int entries_before) {
        old_report old;
        for (int i = 1; i <= entries_before; ++i)
            old.add_entry("1,1," + std::to_string(i) + ",20,20,0,0,7");
        old.entries[0] = std::to_string(entries_before + 1);
        old.entries.insert(old.entries.end(), long_entry.begin(), long_entry.end());
        old.subgroups = {"1", "2,1,0,0"};
        old.parameters = "120,2,0,1";
        return old;
    };
    converted kept = convert(report_with(0));
    ASSERT_EQ(kept.parsed.entries.size(), 1u);
    EXPECT_EQ(kept.parsed.entries[0][1], "ABCDEFGH");
    EXPECT_EQ(kept.parsed.entries[0][2], "U");
    EXPECT_EQ(kept.parsed.entries[0][5], "F129");

    converted past = convert(report_with(MAX_FIELD_ENTRIES));
    EXPECT_EQ(past.read, file_result::written);
    EXPECT_EQ(past.parsed.entries.size(), 128u);
    // The sub-group and the parameters must come out alike in both cases. Had the dropped entry
    // been read with another line limit, it would have taken a different number of lines, and the
    // sub-group count would be read from the wrong one.
    for (const converted* c : {&kept, &past}) {
        EXPECT_EQ(c->parsed.subgroups,
                  (std::vector<std::vector<std::string>>{{"0,1,1,0,0,0,0,0", "CUST", "CITY"}}));
        EXPECT_EQ(c->parsed.parameters, "120,2,0,1,0,0,0,0,0,0,0,0,0");
        EXPECT_EQ(c->parsed.closing, std::string(120, '\xdf'));
    }
}

// Allocations of the read below, in order: the title, the two text lines, the calculated field's
// record and its expression, then one per entry record.
TEST_F(ReportConversion, OutOfMemoryStopsTheReadAfterReleasingTheStates) {
    old_report old = with_extended();
    old.title = "Sales";
    old.sections[6] = "3,1,0";
    old.text = {"3", "one", "two", "dropped"};
    old.add_entry("1,1,1,20,20,0,0,7");
    old.add_entry("3,1,1,9,9,0,0,12", "T", "AMOUNT");
    old.subgroups = {"1", "2,1,0,0"};
    old.parameters = "120,2,0,1";

    // After 3 successes the fourth allocation fails, the calculated field's record; after 6 the
    // seventh fails, the record of the second entry. An early and a late failure must leave the
    // same new file, so what was already read in the second case is dropped too.
    for (int fail_after : {3, 6}) {
        converted c = convert(old, fail_after);
        EXPECT_EQ(c.read, file_result::out_of_memory) << fail_after;
        EXPECT_EQ(c.write, file_result::written);
        // title and sections as read, the text count as read with empty lines, nothing else
        EXPECT_EQ(c.parsed.header[1], "Sales");
        EXPECT_EQ(c.parsed.sections[12], "3,1,0");
        EXPECT_EQ(c.parsed.text_count, "3");
        EXPECT_EQ(c.parsed.text, (std::vector<std::string>{"", ""}));
        EXPECT_TRUE(c.parsed.calculated.empty());
        EXPECT_TRUE(c.parsed.summaries.empty());
        EXPECT_TRUE(c.parsed.entries.empty());
        EXPECT_TRUE(c.parsed.subgroups.empty());
        EXPECT_EQ(c.parsed.parameters, "80,0,1,0,0,0,0,0,0,0,0,0,0");
    }

    // A text line that cannot be copied is left empty and reading goes on.
    converted c = convert(old, 1);
    EXPECT_EQ(c.read, file_result::written);
    EXPECT_EQ(c.parsed.text, (std::vector<std::string>{"", "two"}));
    EXPECT_EQ(c.parsed.entries.size(), 2u);
    EXPECT_EQ(c.parsed.summaries.size(), 1u);
}

// The folder NOSUCH does not exist, so the file cannot be created. The writer reports this as
// given_up, which differs from a write that failed on an open file.
TEST_F(ReportConversion, NewFileThatCannotBeCreated) {
    temp_tree folder;
    init_report(context);
    // The answer Continue to the prompt.
    EXPECT_EQ(write_report_file(context, "C:\\NOSUCH\\CUST.RNA"), file_result::given_up);
    release_report(context);
}

// The numbers are mapped as passed in: 256 + 8 gives Detail and not the index of section 8, so a
// caller that wants a number cut must do so first. The footers of groups 9 to 4 run downwards over
// indexes 13 to 18.
TEST(ReportSections, OldNumbersMapOntoNewIndexes) {
    const uint8_t expected[] = {0, 1, 2, 3, 4, 5, 12, 19, 20, 21, 22, 23};
    for (int k = 1; k <= 12; ++k) EXPECT_EQ(map_old_section(k), expected[k - 1]);
    for (int k : {0, -1, 13, 255, 256 + 8}) EXPECT_EQ(map_old_section(k), SECTION_DETAIL) << k;
    EXPECT_STREQ(report_section_names[12], "Detail");
    EXPECT_STREQ(report_section_names[13], "Group 9 Footer");
    EXPECT_STREQ(report_section_names[18], "Group 4 Footer");
    EXPECT_STREQ(report_section_names[23], "Summary Section");
}

// A negative calculated-field count is the old file's fault: the read ends there as a failed
// one does (the states released), and the file is written, with a notice.
TEST_F(ReportConversion, NegativeCalculatedFieldCountEndsTheReadWithANotice) {
    for (int16_t count : {-2, -1, -3, -32768}) {
        // The context is shared by the four rounds, so the notices of the previous one must go
        // before the count of one is checked.
        context.notices.clear();
        old_report old;
        old.title = "Sales";
        old.sections[6] = "3,1,0";
        old.text = {"3", "one", "two", "dropped"};
        // This replaces the calculated-field lines by the count alone. The entry and parameters
        // added below are in the old file but must not reach the new one, because the read has
        // ended before them.
        old.calculated = {std::to_string(count)};
        old.add_entry("1,1,1,20,20,0,0,7");
        old.parameters = "120,2,0,1";
        converted c = convert(old);
        // The content equals that of a read that ran out of memory, but the result does not: here
        // it is written, and the notice with the count as announced tells the difference.
        EXPECT_EQ(c.read, file_result::written) << count;
        EXPECT_EQ(c.write, file_result::written) << count;
        // title and sections as read, the text count as read with empty lines, nothing else
        EXPECT_EQ(c.parsed.header[1], "Sales");
        EXPECT_EQ(c.parsed.sections[12], "3,1,0");
        EXPECT_EQ(c.parsed.text_count, "3");
        EXPECT_EQ(c.parsed.text, (std::vector<std::string>{"", ""}));
        EXPECT_TRUE(c.parsed.calculated.empty()) << count;
        EXPECT_TRUE(c.parsed.entries.empty()) << count;
        EXPECT_EQ(c.parsed.parameters, "80,0,1,0,0,0,0,0,0,0,0,0,0") << count;
        ASSERT_EQ(context.notices.size(), 1u) << count;
        EXPECT_EQ(context.notices[0].kind, notice_kind::negative_calculated_count);
        EXPECT_EQ(context.notices[0].path, "C:\\CUST.RPA");
        EXPECT_EQ(context.notices[0].announced, count);
    }
}
