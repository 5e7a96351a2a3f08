// What the old files hold and the new ones cannot carry is noted, one notice each, by the
// reader that meets it; the new files are pinned byte for byte by each kind's own tests.
#include <gtest/gtest.h>

#include <functional>

#include "convert/browse.h"
#include "convert/conversion_context.h"
#include "convert/form.h"
#include "convert/label.h"
#include "convert/report.h"
#include "convert/rules.h"
#include "convert_test_support.h"

namespace {
// A count of 0 or less gives an empty string, which form() relies on for a form without pages and
// report() for a report without text.
std::string repeated(const std::string& line, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += line + "\r\n";
    return out;
}

// An old form: entries, pages and form texts as given.
std::string form(const std::string& entries, int pages, const std::string& settings_and_texts) {
    // The 0 after the title is the calculated-field count, so in these forms field numbers end
    // with the database fields. After the entries come the page count and 22 lines per page; a
    // different number of lines would shift the settings that follow.
    return lines({"Form", "0"}) + entries + std::to_string(pages) + "\r\n" +
           repeated("!", 22 * pages) + settings_and_texts;
}

// An entry takes three lines: numbers, text and name. The field number is the fourth of the
// numbers and counts from 1.
std::string form_entries(int count, int field_number) {
    std::string out = std::to_string(count) + "\r\n";
    for (int i = 0; i < count; ++i)
        out += lines({"1,1,1," + std::to_string(field_number) + ",5,5,0,0,0", "T", "NAME"});
    return out;
}

// An old report with the given text count line and sub-group lines.
std::string report(int text_count, const std::vector<std::string>& subgroups) {
    // Twelve section lines follow the title. The text count is one more than the lines that are
    // kept, since the last of them is dropped: 201 stands for 200 report lines. The two zeros are
    // the counts of calculated fields and field entries, followed by the sub-groups and the
    // parameters line.
    std::string out = lines({"Report"}) + repeated("0,0,0", 12) + std::to_string(text_count) +
                      "\r\n" + repeated("line", text_count) + lines({"0", "0"});
    out += std::to_string(subgroups.size()) + "\r\n";
    for (const std::string& line : subgroups) out += line + "\r\n";
    return out + lines({"80,0,1,0"});
}

// The second number of a column line is its field number, counted from 1.
std::string browse(int columns, int field_number) {
    std::string out = lines({"Browse", std::to_string(columns)});
    for (int i = 0; i < columns; ++i) out += "1," + std::to_string(field_number) + ",1,1\r\n";
    return out;
}

// One rule is its field name and nine more lines. A file that stops after the name line therefore
// holds an incomplete rule.
std::string rule(const std::string& name) {
    return lines({name, "0,1", "", "", "", "0", "", "", "", "0,0,0,,,,,,"});
}

using reader = std::function<file_result(conversion_context&, std::string_view)>;

// The notices must outlive release_form, since the tests look at them only after this helper has
// returned.
file_result read_form(conversion_context& c, std::string_view name) {
    init_form(c);
    file_result r = read_form_file(c, name);
    release_form(c);
    return r;
}
file_result read_label(conversion_context& c, std::string_view name) {
    init_label(c);
    file_result r = read_label_file(c, name);
    release_label(c);
    return r;
}
file_result read_report(conversion_context& c, std::string_view name) {
    init_report(c);
    file_result r = read_report_file(c, name);
    release_report(c);
    return r;
}
file_result read_browse(conversion_context& c, std::string_view name) {
    file_result r = read_browse_file(c, name);
    release_browse_table(c);
    return r;
}
file_result read_rules(conversion_context& c, std::string_view name) {
    // The reader needs one record per database field in place beforehand, so the records are made
    // here from the field count. The field list must be filled before this call.
    c.rules.records.assign(static_cast<size_t>(c.fields.count), field_rule{});
    file_result r = read_rules_file(c, name);
    release_rules(c);
    return r;
}

// For the capacity cases a notice gives what the old file announces and what is kept, such as 130
// entries and 128. For a reference past the list it gives the field number and the last valid one:
// 3 with the database fields alone, 4 once TOTAL is added. GHOST is reported with its place in the
// file, 2, and the rules file that ends early with 3 rules announced and 2 complete.
TEST(Notices, EachReaderNotesWhatTheNewFileCannotCarry) {
    // The second number announces five texts and five lines follow; three is the number that is
    // kept.
    const std::string three_texts = lines({"1,5,1,0,1,1,0", "A", "B", "C", "D", "E"});
    const std::string no_texts = lines({"1,0,1,0,1,1,0"});
    // The path in the expected notices stays empty because it is the same for all cases and is
    // compared with the literal below.
    struct {
        const char* what;
        reader read;
        std::string old_file;
        notice expected;
    } cases[] = {
        {"130 form entries",
         read_form,
         form(form_entries(130, 1), 1, no_texts),
         {notice_kind::past_capacity, "", "field entries", 130, 128}},
        {"12 form pages",
         read_form,
         form(form_entries(0, 1), 12, no_texts),
         {notice_kind::past_capacity, "", "form pages", 12, 10}},
        {"5 form texts",
         read_form,
         form(form_entries(0, 1), 1, three_texts),
         {notice_kind::past_capacity, "", "form texts", 5, 3}},
        {"field number 0",
         read_form,
         form(form_entries(1, 0), 1, no_texts),
         {notice_kind::reference_past_list, "", "field entry 1", 0, 3}},
        {"field number past the calculated fields",
         read_form,
         lines({"Form", "1", "TOTAL", "12,78,2", "AMOUNT*2", "0", "", "2", "1,1,1,1,5,5,0,0,0", "T",
                "NAME", "1,1,1,5,5,5,0,0,0", "T", "PAST", "1"}) +
             repeated("!", 22) + no_texts,
         {notice_kind::reference_past_list, "", "field entry 2", 5, 4}},
        {"30 label lines",
         read_label,
         lines({"Label", "0,30,30,1,1,1,0,0", "0"}),
         {notice_kind::past_capacity, "", "label lines", 30, 22}},
        {"200 report text lines",
         read_report,
         report(201, {}),
         {notice_kind::past_capacity, "", "report text lines", 200, 128}},
        {"12 sub-groups",
         read_report,
         report(1, std::vector<std::string>(12, "1,0,0,0")),
         {notice_kind::past_capacity, "", "sub-groups", 12, 9}},
        {"sub-group of field number 0",
         read_report,
         report(1, {"0,0,0,0"}),
         {notice_kind::reference_past_list, "", "sub-group 1", 0, 3}},
        {"130 browse columns",
         read_browse,
         browse(130, 1),
         {notice_kind::past_capacity, "", "browse columns", 130, 127}},
        {"browse column past the field list",
         read_browse,
         browse(1, 4),
         {notice_kind::reference_past_list, "", "browse column 1", 4, 3}},
        {"rule naming no field",
         read_rules,
         "2\r\n" + rule("NAME") + rule("GHOST"),
         {notice_kind::rule_names_no_field, "", "GHOST", 2, 0}},
        {"rules file ending early",
         read_rules,
         "3\r\n" + rule("NAME") + rule("CITY") + "NAME\r\n",
         {notice_kind::ends_early, "", "rules", 3, 2}},
    };
    for (auto& c : cases) {
        temp_tree folder;
        folder.write("CUST.OLD", c.old_file);
        // A new context for each case starts with no notices, so the count of one below belongs to
        // this case alone.
        conversion_context context("C:\\CUST");
        set_field(context.fields, 0, "NAME", 'C', 20);
        set_field(context.fields, 1, "CITY", 'C', 15);
        set_field(context.fields, 2, "AMOUNT", 'N', 9);
        context.fields.count = 3;
        // Content that does not fit is no failure: the read still reports written, and the notice
        // is the sign that something was left out.
        EXPECT_EQ(c.read(context, "C:\\CUST.OLD"), file_result::written) << c.what;
        // Stops the test if the count is wrong, because the next line takes the first notice. The
        // remaining cases are then not run.
        ASSERT_EQ(context.notices.size(), 1u) << c.what;
        const notice& n = context.notices[0];
        EXPECT_EQ(n.kind, c.expected.kind) << c.what;
        EXPECT_EQ(n.path, "C:\\CUST.OLD") << c.what;
        EXPECT_EQ(n.item, c.expected.item) << c.what;
        EXPECT_EQ(n.announced, c.expected.announced) << c.what;
        EXPECT_EQ(n.kept, c.expected.kept) << c.what;
    }
}

// The counts sit exactly on the limits: 128 entries, 10 pages, 3 form texts and 127 browse
// columns. Together with the cases above this fixes the border, as 130 entries or columns do give
// a notice.
TEST(Notices, FilesThatFitNoteNothing) {
    temp_tree folder;
    folder.write("CUST.IFA",
                 form(form_entries(128, 1), 10, lines({"1,3,1,0,1,1,0", "A", "B", "C"})));
    folder.write("CUST.BRW", browse(127, 1));
    conversion_context context("C:\\CUST");
    set_field(context.fields, 0, "NAME", 'C', 20);
    // One field is enough, since the entries and columns refer to field number 1; a higher number
    // would add a notice of its own.
    context.fields.count = 1;
    EXPECT_EQ(read_form(context, "C:\\CUST.IFA"), file_result::written);
    EXPECT_EQ(read_browse(context, "C:\\CUST.BRW"), file_result::written);
    // Both readers add to the same context, so this one check covers the form and the browse
    // table.
    EXPECT_TRUE(context.notices.empty());
}
} // namespace
