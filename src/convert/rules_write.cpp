// Writing the new rules file from the kept field rules.
#include <cstring>
#include <string>

#include "convert/field_list.h"
#include "convert/layout_state.h"
#include "convert/rules.h"
#include "fileio/guarded.h"
#include "platform/dos.h"
#include "screen/message_box.h"

namespace {
constexpr std::string_view RULES_TITLE = "Norvale Field Rules";
constexpr std::string_view RULES_FILE = "rules file";
constexpr std::string_view FIELD_RULES = "field rules";
constexpr std::string_view RULES_FILE_LINES = "Rules file";
constexpr std::string_view CRLF = "\r\n";
constexpr std::string_view TWO_ZERO_LINES = "0\r\n0\r\n";
constexpr char TRAILER_END = 0x1E;
constexpr int BLANK_LINES_AFTER_TEXTS = 4;
constexpr int BLANK_LINES_IN_TRAILER = 3;

int16_t write_line(FILE* stream, std::string_view text, std::string_view name = FIELD_RULES) {
    std::string line(text);
    line += CRLF;
    return guarded_write(stream, line, name);
}

int16_t create_new_file(std::string_view name, FILE*& stream) {
    for (;;) {
        int dos_error = DOS_OK;
        stream = dos_fopen(name, "wb", dos_error);
        if (stream) return RULES_OK;
        int answer = file_error_prompt(FILE_OP_CREATING, RULES_FILE);
        if (answer == ANSWER_ABORT) return RULES_ABORTED;
        if (answer != ANSWER_RETRY) return RULES_FAILED;
    }
}

std::string numbers_line(const field_rule& rule) {
    std::string line = std::to_string(rule.number_a);
    for (double real : {rule.real_a, rule.real_b}) line += "," + format_lg(real);
    for (unsigned n : {unsigned{rule.number_b}, unsigned{rule.number_c}, unsigned{rule.number_d},
                       unsigned{rule.text_4_present}, 0u, 0u, unsigned{rule.trailer_present}})
        line += "," + std::to_string(n);
    return line;
}

// Some writes stop the writing when they fail; the others have been reported to the user by
// the guarded write and the writing goes on.
int16_t write_trailer(FILE* stream, const field_rule& rule) {
    std::string numbers;
    for (uint8_t n : rule.trailer_numbers) {
        if (!numbers.empty()) numbers += ',';
        numbers += std::to_string(n);
    }
    if (int16_t r = write_line(stream, numbers)) return r;
    for (int i = 0; i < BLANK_LINES_IN_TRAILER; ++i)
        if (int16_t r = write_line(stream, "")) return r;
    guarded_write(stream, TWO_ZERO_LINES, RULES_FILE_LINES);
    std::string last = rule.trailer_text;
    last += TRAILER_END;
    return write_line(stream, last);
}

int16_t write_block(FILE* stream, const field_rule& rule, int16_t index,
                    std::string_view base_name) {
    const bool known = index >= 0 && index < MAX_FIELDS;
    std::string line(base_name.substr(0, base_name.find('\0')));
    line += ", ";
    if (known) line.append(field_names[index], strnlen(field_names[index], FIELD_NAME_LENGTH));
    line += ", ";
    line += known ? static_cast<char>(field_types[index]) : '\0';
    line += ", 0, " + std::to_string(index);
    if (int16_t r = write_line(stream, line)) return r;

    write_line(stream, numbers_line(rule));
    write_line(stream, "");
    for (const std::string* text :
         {&rule.text_1, &rule.text_2, &rule.text_3, &rule.text_4, &rule.text_5})
        write_line(stream, *text);
    for (int i = 0; i < BLANK_LINES_AFTER_TEXTS; ++i) write_line(stream, "");
    return rule.trailer_present ? write_trailer(stream, rule) : GUARDED_OK;
}

int16_t write_rules(FILE* stream, const std::vector<field_rule>& records,
                    std::string_view base_name) {
    if (int16_t r = write_file_header(stream, RULES_TITLE, KIND_RULES)) return r;
    if (int16_t r = write_line(stream, std::to_string(rule_count))) return r;
    for (int k = 0; k < rule_count; ++k) {
        const auto slot = static_cast<size_t>(k);
        if (slot >= records.size() || slot >= rule_field_index.size()) break;
        if (int16_t r = write_block(stream, records[slot], rule_field_index[slot], base_name))
            return r;
    }
    return GUARDED_OK;
}
} // namespace

int16_t write_rules_file(std::string_view new_name, int16_t fields,
                         const std::vector<field_rule>& records, std::string_view base_name) {
    (void)fields;
    // No rule kept: no file, and an existing one is left as it is.
    if (rule_count <= 0) return RULES_OK;
    FILE* stream = nullptr;
    if (int16_t r = create_new_file(new_name, stream)) return r;
    int16_t result = write_rules(stream, records, base_name);
    int16_t closed = guarded_close(stream, new_name);
    return result ? result : closed;
}
