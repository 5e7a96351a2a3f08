/*
 * Runs whole old forms through the form converter and compares the new file with text built here,
 * byte for byte. Most cases call convert, which returns the new file's text and sets a result; the
 * others call init_form, the reader or writer and release_form themselves, in that order, to look
 * at the context between steps or to run one step alone. Expected texts are put together in file
 * order: title, calculated fields, entries, pages, settings, form texts and a fixed tail. Cases
 * that convert several inputs reuse one context from round to round.
 */
#include "convert/form.h"

#include <gtest/gtest.h>

#include <cstring>

#include "../support/file_size_limit.h"
#include "layout_conversion.h"
#include "platform/alloc_fault.h"

namespace {
// Ends each expected form here, after the settings and form texts. The old forms hold nothing that
// feeds these lines.
const std::string DEFAULT_TAIL = lines({"1,49,1,0,1,49,0,0,1", "", "0,0,0,0,1,66"});

// The order is prepare, read, write, release, then the old and the new name.
const layout_kind FORM_KIND{init_form,    read_form_file, write_form_file,
                            release_form, "CUST.IFA",     "CUST.INA"};

class FormConversion : public layout_conversion {
  protected:
    // TEST_F builds the fixture without arguments, so the kind is bound here. Protected access is
    // enough because a test is a class derived from this one.
    FormConversion() : layout_conversion(FORM_KIND) {}
};

// Order of an old form: title, calculated-field count, five lines for a calculated field (the last
// two are dropped), entry count, three lines for an entry, page count, 22 lines for a page,
// settings. The nine page lines spelled out here and the 13 repeated ones make up the 22. The
// third entry separates its numbers with blanks and must read like the others.
const std::string SMALL_FORM = lines({"Customer entry", "1",        "TOTAL",
                                      "12,78,2",        "AMOUNT*2", "0",
                                      "unused",         "3",        "1,3,10,1,20,20,1,1,0",
                                      "Name:",          "NAME",     "1,5,10,4,12,12,2,0,0",
                                      "Total:",         "TOTAL",    "1 4 75 2 10 10 1 1 0",
                                      "City",           "CITY",     "1",
                                      "%Customer List", "!",        "!Name:",
                                      "!City:",         "!Total:",  "!!Date",
                                      "#!Page2",        "",         "$"}) +
                               repeated("!", 13) + lines({"1,0,1,0,1,1,0"});

// Field numbers count from 1 through the three table fields and on into the calculated ones. So 1
// becomes list 0, index 0, with CUST, while 4 becomes list 255, index 0, with CALC and the type 78
// and width 12 of TOTAL. City's 10 characters start at column 75 and run past column 80, so its
// eleventh number, the line count, is 2.
const std::string SMALL_FORM_HEAD = lines({"NV,0,1,0",
                                           "Customer entry",
                                           "1",
                                           "TOTAL",
                                           "AMOUNT*2",
                                           "3",
                                           "1,0,3,10,0,0,67,20,20,20,1,1,1",
                                           "Name:",
                                           "",
                                           "",
                                           "CUST",
                                           "NAME",
                                           "1,0,5,10,255,0,78,12,12,12,1,2,0",
                                           "Total:",
                                           "",
                                           "",
                                           "CALC",
                                           "TOTAL",
                                           "1,0,4,75,0,1,67,15,10,10,2,1,1",
                                           "City",
                                           "",
                                           "",
                                           "CUST",
                                           "CITY"});

// The first character gives the leading blanks as its code minus 33: ! is none, % is four. An
// empty old line comes out as !. Date and Page2 shrink to D and P2 but are padded with blanks to
// their old length.
const std::string SMALL_FORM_PAGE =
    lines({"1", "%Customer List", "!", "!Name:", "!City:", "!Total:", "!!D   ", "#!P2   ", "!",
           "$"}) +
    repeated("!", 13);
} // namespace

TEST_F(FormConversion, SmallFormIsWrittenByteForByte) {
    // Starts as a value that no convert call here expects, so a result left unset cannot pass.
    file_result result = file_result::aborted;
    std::string out = convert(SMALL_FORM, result);
    EXPECT_EQ(result, file_result::written);
    EXPECT_EQ(out, SMALL_FORM_HEAD + SMALL_FORM_PAGE + lines({"1,0,1,0,1,1,0"}) + DEFAULT_TAIL);
}

// A null old text means there is no old file. The result reports that, yet a new form is still
// written from what preparing set up: no title, fields or entries, and one page of 22 empty lines.
TEST_F(FormConversion, MissingOldFileGivesTheDefaults) {
    file_result result = file_result::aborted;
    std::string out = convert(nullptr, result);
    EXPECT_EQ(result, file_result::old_file_missing);
    EXPECT_EQ(out, lines({"NV,0,1,0", "", "0", "0", "1"}) + repeated("!", 22) +
                       lines({"1,0,1,0,1,1,0"}) + DEFAULT_TAIL);
}

TEST_F(FormConversion, ThreePagesAndTwoFormTexts) {
    std::string title(80, 'T'); // a full-width title is read in one piece
    std::string old = lines({title, "0", "0", "3"});
    std::string expected_pages = lines({"3"});
    for (int p = 0; p < 3; ++p) {
        for (int s = 0; s < 22; ++s) {
            // The quote has code 34, so it asks for one blank, which the writer must turn back
            // into a quote. Page and line numbers in the text make a swapped or skipped line show
            // up.
            std::string line = "\"pg" + std::to_string(p) + "ln" + std::to_string(s);
            old += line + "\r\n";
            expected_pages += line + "\r\n";
        }
    }
    // The second settings number counts the form texts. With 2, the empty line is taken as a text
    // and the third line stays unread. Blanks around a comma do no harm.
    old += lines({"2, 2 ,1,0,1,1,0", "First text", "", "not a form text"});
    file_result result = file_result::aborted;
    std::string out = convert(old, result);
    EXPECT_EQ(result, file_result::written);
    EXPECT_EQ(out, lines({"NV,0,1,0", title, "0", "0"}) + expected_pages +
                       lines({"2,2,1,0,1,1,0", "First text", ""}) + DEFAULT_TAIL);
}

// The field number minus 1 is held as a byte, and past the three table fields 3 is taken off. So 5
// gives 4, then index 1: SECOND, with type 68 and width 7. And 0 wraps to 255, then gives 252,
// where no field exists: type and width are 0, but the name from the old file is still written.
// Entry texts are cut to 8 characters and names to 10.
TEST_F(FormConversion, FieldNumbersPastTheListNameCalculatedFields) {
    std::string old =
        lines({"", "2", "FIRST", "5,67,0", "A", "0", "", "SECOND", "7,68,0", "B", "0", "", "3",
               // F+2: the second calculated field
               "2,1,1,5,7,7,0,0,0", "ABCDEFGHIJKL", "SECONDNAMEXYZAB",
               // 0: index 255, beyond every list
               "1,2,3,0,4,4,0,0,0", "x", "GONE",
               // too few tokens: the missing ones are 0
               "1,9", "", "", "0", "0,0,0,0,0,0,0"});
    file_result result = file_result::aborted;
    std::string out = convert(old, result);
    EXPECT_EQ(result, file_result::written);
    EXPECT_EQ(out, lines({"NV,0,1,0",
                          "",
                          "2",
                          "FIRST",
                          "A",
                          "SECOND",
                          "B",
                          "3",
                          "2,0,1,1,255,1,68,7,7,7,1,0,0",
                          "ABCDEFGH",
                          "",
                          "",
                          "CALC",
                          "SECONDNAME",
                          "1,0,2,3,255,252,0,0,4,4,1,0,0",
                          "x",
                          "",
                          "",
                          "CALC",
                          "GONE",
                          "1,0,9,0,255,252,0,0,0,0,0,0,0",
                          "",
                          "",
                          "",
                          "CALC",
                          "",
                          "0",
                          "0,0,0,0,0,0,0"}) +
                       DEFAULT_TAIL);
}

// Ten characters from column 71 end at column 80 and need one line; from column 75 they reach 84
// and need two. A field longer than its line length is divided with rounding up: (25 + 10 - 1) /
// 10 gives 3.
TEST(FormLineCount, SixteenBitScreenArithmetic) {
    struct {
        // Sixteen bits on purpose: sums wrap instead of being clamped, so 32768 becomes -32768 and
        // half of it -16384. The negative counts below are expected results, not error codes.
        int16_t length, line_length, column, lines;
    } cases[] = {
        {10, 10, 75, 2},
        {10, 10, 71, 1},
        {30, 10, 1, 3},
        {25, 10, 1, 3},
        {5, 0, 1, 1},
        {0, 0, 1, 0},
        {80, 80, 1, 1},
        {81, 81, 1, 2},
        {32767, 1, 1, 32767},     // 32767 + 1 - 1 stays in range
        {32767, 2, 1, -16384},    // 32767 + 2 - 1 wraps to -32768
        {32767, 32767, 10, -408}, // the span wraps as well
    };
    for (const auto& c : cases) {
        EXPECT_EQ(field_line_count(c.length, c.line_length, c.column), c.lines)
            << c.length << "," << c.line_length << "," << c.column;
    }
}

// The tables hold 128 entries, 10 pages and 3 form texts, and the counts written are those kept,
// not those announced. The surplus must still be read: if the last two entries were left in place,
// the page count would be taken from an entry line.
TEST_F(FormConversion, TablesKeepWhatFitsAndStayInStep) {
    std::string old = lines({"Big", "0", "130"});
    std::string expected = lines({"NV,0,1,0", "Big", "0", "128"});
    for (int i = 0; i < 130; ++i) {
        std::string text = "T" + std::to_string(i);
        old += lines({"1,1,1,1,5,5,0,0,0", text, "NAME"});
        if (i < 128)
            expected += lines({"1,0,1,1,0,0,67,20,5,5,1,0,0", text, "", "", "CUST", "NAME"});
    }
    old += lines({"12"});
    expected += lines({"10"});
    for (int p = 0; p < 12; ++p) {
        for (int s = 0; s < 22; ++s) {
            std::string line = "!p" + std::to_string(p) + "s" + std::to_string(s);
            old += line + "\r\n";
            // Pages 10 and 11 are dropped, but their 44 lines have to be passed over before the
            // settings line is reached.
            if (p < 10) expected += line + "\r\n";
        }
    }
    old += lines({"1,5,1,0,1,1,0", "X0", "X1", "X2", "X3", "X4"});
    expected += lines({"1,3,1,0,1,1,0", "X0", "X1", "X2"}) + DEFAULT_TAIL;
    file_result result = file_result::aborted;
    std::string out = convert(old, result);
    EXPECT_EQ(result, file_result::written);
    EXPECT_EQ(out, expected);
}

// Each negative count takes no lines, so the reader carries on with the very next one: -2 entries,
// then -1 pages, then the settings with -4 texts. The counts are not turned into 0 on the way out.
TEST_F(FormConversion, NegativeCountsMeanNoItemsAndAreWrittenAsRead) {
    std::string old = lines({"Neg", "0", "-2", "-1", "1,-4,1,0,1,1,0", "not a text"});
    file_result result = file_result::aborted;
    std::string out = convert(old, result);
    EXPECT_EQ(result, file_result::written);
    EXPECT_EQ(out, lines({"NV,0,1,0", "Neg", "0", "-2", "-1", "1,-4,1,0,1,1,0"}) + DEFAULT_TAIL);
}

// A negative calculated-field count is the old file's fault: the read ends there, the new file
// holds the title and the defaults, and the file is written, with a notice.
TEST_F(FormConversion, NegativeCalculatedFieldCountEndsTheReadWithANotice) {
    const std::string block_start = "Customer entry\r\n1\r\n";
    // The count is swapped by cutting the text after its second line. If SMALL_FORM ever starts
    // differently, the test stops here instead of converting a badly joined form.
    ASSERT_EQ(SMALL_FORM.substr(0, block_start.size()), block_start);
    for (int16_t count : {-1, -3, -32768}) {
        // The context outlives the round; without this the second round would find two notices,
        // the first of them stale.
        context.notices.clear();
        const std::string old = "Customer entry\r\n" + std::to_string(count) + "\r\n" +
                                SMALL_FORM.substr(block_start.size());
        file_result result = file_result::aborted;
        std::string out = convert(old, result);
        EXPECT_EQ(result, file_result::written) << count;
        EXPECT_EQ(out, lines({"NV,0,1,0", "Customer entry", "0", "0", "1"}) + repeated("!", 22) +
                           lines({"1,0,1,0,1,1,0"}) + DEFAULT_TAIL)
            << count;
        ASSERT_EQ(context.notices.size(), 1u) << count;
        EXPECT_EQ(context.notices[0].kind, notice_kind::negative_calculated_count);
        EXPECT_EQ(context.notices[0].path, "C:\\CUST.IFA");
        EXPECT_EQ(context.notices[0].announced, count);
    }
}

TEST_F(FormConversion, LongAndOddPageLinesNeverOverrunTheirSlot) {
    // The count character and 89 letters make 90 characters. The first read takes 83 and leaves 7:
    // one a as count character and six as text. The line thus fills two slots, which pushes the
    // last ! of the page into the settings, where it gives 0.
    std::string page = "!" + std::string(89, 'a') + "\r\n"; // longer than a read takes
    // The byte must count as unsigned to give 200 - 33 = 167. The escape ends at x because x is no
    // hex digit; a letter from a to f there would become part of it.
    page += "\xC8xyz\r\n";                       // a count character of 200 asks for 167 blanks
    page += "~" + std::string(82, 'b') + "\r\n"; // 93 blanks and 82 characters
    page += repeated("!", 19);
    std::string old = lines({"", "0", "0", "1"}) + page + lines({"1,0,1,0,1,1,0"});
    folder.write("CUST.IFA", old);
    init_form(context);
    EXPECT_EQ(read_form_file(context, "C:\\CUST.IFA"), file_result::written);
    // Refers into the context's own page, so the checks come before release_form.
    const page_lines& slots = *context.form.pages[0];
    EXPECT_EQ(slots[0], std::string(81, 'a'));
    // The rest of the long line was taken as the next line: 'a' is 97, so 64 blanks.
    EXPECT_EQ(slots[1], std::string(64, ' ') + "aaaaaa");
    EXPECT_EQ(slots[2], std::string(81, ' '));
    EXPECT_EQ(slots[3], std::string(81, ' '));
    for (const std::string& slot : slots) EXPECT_LE(slot.size(), 81u);
    // The file's last page line was taken as the settings line.
    EXPECT_EQ(context.form.settings[0], 0);
    release_form(context);
}

TEST_F(FormConversion, OutOfMemoryKeepsWhatWasRead) {
    // Cuts off the settings line, 13 characters and its line end, to put one with two form texts
    // in its place.
    const std::string two_texts = SMALL_FORM.substr(0, SMALL_FORM.size() - 15) +
                                  lines({"1,2,1,0,1,1,0", "Text one", "Text two"});
    // Read allocations in order: title, calculated field, its expression, three entries, texts.
    struct {
        const char* what;
        // How many allocations succeed before one fails: 1 lets the title through, 4 also the
        // calculated field, its expression and the first entry, 7 everything up to the first text.
        // An allocation added to the reader shifts these numbers.
        int read_failures_after;
        file_result result;
        // What remains depends on where reading stopped. Failing at the calculated field leaves
        // the one default page; failing at the second entry keeps the first but gives a page count
        // of 0; failing at the second text keeps one text and a count of 1.
        std::string expected;
    } cases[] = {
        {"calculated field", 1, file_result::out_of_memory,
         lines({"NV,0,1,0", "Customer entry", "0", "0", "1"}) + repeated("!", 22) +
             lines({"1,0,1,0,1,1,0"}) + DEFAULT_TAIL},
        {"second entry", 4, file_result::out_of_memory,
         lines({"NV,0,1,0", "Customer entry", "1", "TOTAL", "AMOUNT*2", "1",
                "1,0,3,10,0,0,67,20,20,20,1,1,1", "Name:", "", "", "CUST", "NAME", "0",
                "1,0,1,0,1,1,0"}) +
             DEFAULT_TAIL},
        {"second form text", 7, file_result::out_of_memory,
         SMALL_FORM_HEAD + SMALL_FORM_PAGE + lines({"1,1,1,0,1,1,0", "Text one"}) + DEFAULT_TAIL},
    };
    for (const auto& c : cases) {
        file_result result = file_result::aborted;
        std::string out = convert(&two_texts, result, -1, c.read_failures_after);
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(out, c.expected) << c.what;
    }
}

TEST_F(FormConversion, PagesWithoutABufferAreNotRead) {
    // The settings are all ones, unlike the defaults, so default settings in the new file show
    // that reading ended before this line. Four successful allocations are the label page buffer
    // and pages 0 to 2, hence a page count of 3.
    std::string old =
        lines({"", "0", "0", "5"}) + repeated("!x", 5 * 22) + lines({"1,1,1,1,1,1,1"});
    file_result result = file_result::aborted;
    // Preparing allocates the label page buffer, then the ten pages: page 3 fails.
    std::string out = convert(&old, result, 4);
    EXPECT_EQ(result, file_result::out_of_memory);
    EXPECT_EQ(out, lines({"NV,0,1,0", "", "0", "0", "3"}) + repeated("!x", 3 * 22) +
                       lines({"1,0,1,0,1,1,0"}) + DEFAULT_TAIL);
}

TEST_F(FormConversion, DefaultsAfterAFailedPreparationWriteEmptyPages) {
    fail_allocation_after(0, true);
    init_form(context);
    // Switched off again so that only the preparation is hit. The writer then has to produce the
    // 22 empty lines without page buffers.
    fail_allocation_after(-1);
    EXPECT_EQ(write_form_file(context, "C:\\CUST.INA"), file_result::written);
    release_form(context);
    EXPECT_EQ(folder.read_host("CUST.INA"), lines({"NV,0,1,0", "", "0", "0", "1"}) +
                                                repeated("!", 22) + lines({"1,0,1,0,1,1,0"}) +
                                                DEFAULT_TAIL);
}

// Giving up is a result of its own: write_failed is for a file that was created but could not be
// filled.
TEST_F(FormConversion, UncreatableFileGivesUpAfterThePrompt) {
    init_form(context);
    EXPECT_EQ(write_form_file(context, "C:\\NODIR\\CUST.INA"), file_result::given_up);
    release_form(context);
}

TEST_F(FormConversion, AFailingWriteStopsTheFile) {
    folder.write("CUST.INA", "earlier form");
    init_form(context);
    {
        // The prompt answers Continue: the guarded write gives 1 and writing stops there.
        file_size_limit limit(0);
        // The limit ends with this block, before the folder is read back. The earlier text must
        // survive because a new file takes its place only once it is written completely.
        EXPECT_EQ(write_form_file(context, "C:\\CUST.INA"), file_result::write_failed);
    }
    release_form(context);
    EXPECT_EQ(folder.read_host("CUST.INA"), "earlier form");
}
