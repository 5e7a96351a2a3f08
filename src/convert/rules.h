#pragma once
// Field rules: the old rules file (.RUL) read into field rule records, and the new rules file
// (.RLN) written from the records kept.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr int RULE_TRAILER_NUMBERS = 5;

struct field_rule {
    uint16_t number_c = 0;
    uint8_t number_a = 0;
    double real_a = 0;
    double real_b = 0;
    uint8_t number_b = 0;
    uint8_t number_d = 0;
    std::string text_1; // empty: none
    std::string text_2;
    std::string text_3;
    uint8_t text_4_present = 0;
    std::string text_4;
    std::string text_5;
    uint8_t trailer_present = 0;
    uint8_t trailer_numbers[RULE_TRAILER_NUMBERS] = {};
    uint8_t trailer_first = 0;
    std::string trailer_text; // the trailer line without its line end
};

// The rules kept by the last read: records 0 to rule_count - 1, each with the 0-based index of
// its field in the field list.
extern int16_t rule_count;
extern std::vector<int16_t> rule_field_index;

constexpr int16_t RULES_OK = 0;
constexpr int16_t RULES_NO_FILE = -3;
constexpr int16_t RULES_ABORTED = -2;
constexpr int16_t RULES_FAILED = -1;

// Reads old_name (the database path plus ".RUL"). records normally holds one zeroed record per
// field; it grows when the file holds more rules to keep than that. Returns 0, -3 (no such
// file), -2 or -1 (abort key, or Continue or Esc, at the open prompt), or the result of the
// read, or the answer of the seek prompt, that ended the reading (2 at the end of the file).
int16_t read_rules_file(std::string_view old_name, int16_t fields,
                        std::vector<field_rule>& records);
// Writes new_name (the database path plus ".RLN") from the kept rules; writes nothing when no
// rule was kept. Returns 0, -2 or -1 (abort key, or Continue or Esc, at the create prompt), or
// the result of the write that stopped the writing.
int16_t write_rules_file(std::string_view new_name, int16_t fields,
                         const std::vector<field_rule>& records, std::string_view base_name);
// Frees every record with its texts; records is empty afterwards.
void release_rules(std::vector<field_rule>& records);

// A decimal real: optional blanks and sign, digits, optional point and fraction, optional
// exponent. Anything else (no digits, "inf", "nan", hexadecimal forms) gives 0, and so does a
// value out of range.
double to_real(std::string_view text);
// "%lg": 6 significant digits, the shorter of fixed and exponent notation, trailing zeros and a
// trailing point dropped; the exponent is e, a sign and at least three digits (1e+006).
std::string format_lg(double value);
