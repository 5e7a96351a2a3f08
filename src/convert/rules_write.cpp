// Writing the new rules file from the kept field rules.
#include <cstring>
#include <string>

#include "convert/conversion_context.h"
#include "convert/field_list.h"
#include "convert/layout_state.h"
#include "convert/rules.h"
#include "fileio/file_steps.h"
#include "fileio/guarded.h"

namespace {
constexpr std::string_view RULES_TITLE = "Norvale Field Rules";
constexpr std::string_view RULES_FILE = "rules file";
constexpr std::string_view FIELD_RULES = "field rules";
constexpr std::string_view RULES_FILE_LINES = "Rules file";
constexpr std::string_view TWO_ZERO_LINES = "0\r\n0\r\n";
constexpr char TRAILER_END = 0x1E;
constexpr int BLANK_LINES_AFTER_TEXTS = 4;
constexpr int BLANK_LINES_IN_TRAILER = 3;

// The leading :: reaches the global function. Each line written through here carries the same
// FIELD_RULES text.
guarded_result write_line(FILE* stream, std::string_view text) {
    return ::write_line(stream, text, FIELD_RULES);
}

// Joins ten values with commas and no blanks. With number_a 2, real_a 1.5 and real_b 1000000 the
// line starts "2,1.5,1e+006".
std::string numbers_line(const field_rule& rule) {
    std::string line = std::to_string(rule.number_a);
    for (double real : {rule.real_a, rule.real_b}) line += "," + format_lg(real);
    // This order is the file's, not the struct's. The last value tells whether a trailer block
    // follows the rule's texts, so it must agree with the test at the end of write_block.
    for (unsigned n : {unsigned{rule.number_b}, unsigned{rule.number_c}, unsigned{rule.number_d},
                       unsigned{rule.text_4_present}, 0u, 0u, unsigned{rule.trailer_present}})
        line += "," + std::to_string(n);
    return line;
}

// Some writes stop the writing when they fail; the others have been reported to the user by
// the guarded write and the writing goes on.
guarded_result write_trailer(FILE* stream, const field_rule& rule) {
    std::string numbers;
    for (uint8_t n : rule.trailer_numbers) {
        // The comma goes in front of every number but the first, so 0, 0, 3, 10, 0 gives
        // "0,0,3,10,0".
        if (!numbers.empty()) numbers += ',';
        numbers += std::to_string(n);
    }
    if (auto r = write_line(stream, numbers); !succeeded(r)) return r;
    for (int i = 0; i < BLANK_LINES_IN_TRAILER; ++i)
        if (auto r = write_line(stream, ""); !succeeded(r)) return r;
    (void)guarded_write(stream, TWO_ZERO_LINES, RULES_FILE_LINES);
    // The rule is const, so the end mark is added to a copy. It stands before the line end, even
    // when the text is empty.
    std::string last = rule.trailer_text;
    last += TRAILER_END;
    return write_line(stream, last);
}

// Only a failure of the first line or of the trailer is returned. Results of the lines between are
// dropped.
guarded_result write_block(FILE* stream, const field_rule& rule, int16_t index,
                           const conversion_context& context) {
    const field_list& fields = context.fields;
    // Guards the two array reads below. An index out of range leaves the name empty and puts a
    // zero byte in place of the type, but is itself still written.
    const bool known = index >= 0 && index < MAX_FIELDS;
    std::string_view base_name = context.base_name;
    // Cuts the base name at its first zero byte; without one, find gives npos and the whole name
    // is taken.
    std::string line(base_name.substr(0, base_name.find('\0')));
    line += ", ";
    // strnlen bounds the read, as a name that fills its array may have no terminating zero.
    if (known) line.append(fields.names[index], strnlen(fields.names[index], FIELD_NAME_LENGTH));
    line += ", ";
    line += known ? static_cast<char>(fields.types[index]) : '\0';
    line += ", 0, " + std::to_string(index);
    if (auto r = write_line(stream, line); !succeeded(r)) return r;

    (void)write_line(stream, numbers_line(rule));
    (void)write_line(stream, "");
    // An empty text still takes a line, so the lines after it keep their places.
    for (const std::string* text :
         {&rule.text_1, &rule.text_2, &rule.text_3, &rule.text_4, &rule.text_5})
        (void)write_line(stream, *text);
    for (int i = 0; i < BLANK_LINES_AFTER_TEXTS; ++i) (void)write_line(stream, "");
    return rule.trailer_present ? write_trailer(stream, rule) : guarded_result::ok;
}

guarded_result write_rules(FILE* stream, const conversion_context& context) {
    const rules_state& rules = context.rules;
    if (auto r = write_file_header(stream, RULES_TITLE, KIND_RULES); !succeeded(r)) return r;
    if (auto r = write_line(stream, std::to_string(rules.rule_count)); !succeeded(r)) return r;
    for (int k = 0; k < rules.rule_count; ++k) {
        const auto slot = static_cast<size_t>(k);
        // rule_count is held apart from the two vectors, so both sizes are checked before
        // indexing.
        if (slot >= rules.records.size() || slot >= rules.rule_field_index.size()) break;
        if (auto r =
                write_block(stream, rules.records[slot], rules.rule_field_index[slot], context);
            !succeeded(r))
            return r;
    }
    return guarded_result::ok;
}
} // namespace

file_result write_rules_file(conversion_context& context, std::string_view new_name) {
    // No rule kept: no file, and an existing one is left as it is.
    context.new_file_bytes = 0;
    if (no_rule_kept(context)) return file_result::nothing_to_write;
    FILE* stream = nullptr;
    if (file_result created =
            create_new_file(new_name, file_operation::creating, RULES_FILE, stream);
        created != file_result::written)
        return created;
    // A failed write does not return here: finish_new_file receives the result either way, along
    // with the open stream.
    const file_result written = new_file_result(write_rules(stream, context));
    return finish_new_file(context, stream, new_name, written);
}
