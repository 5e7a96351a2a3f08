#pragma once
// Field rules: the old rules file (.RUL) read into field rule records, and the new rules file
// (.RLN) written from the records kept.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fileio/file_result.h"

struct conversion_context;

constexpr int RULE_TRAILER_NUMBERS = 5;

// One rule of a field. What its numbers and texts govern is not known here: they are named by
// their place in the old file and carried as read, except that a date field's rule loses its
// first two texts and the century of a ten-character text 4.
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

// The rules of one database. records holds one zeroed record per field before the read; it
// grows when the file holds more rules to keep than that.
struct rules_state {
    std::vector<field_rule> records;
    int16_t rule_count = 0;                // the rules kept: records 0 to rule_count - 1
    std::vector<int16_t> rule_field_index; // the 0-based field of each rule kept
};

// Readies context.rules for a read: one zeroed record per field of the table. False, with
// nothing allocated, when the memory for them is not there.
bool init_rules(conversion_context& context);
// Reads old_name (the database path plus ".RUL") into context.rules, and the number of rules
// kept into context.rules_kept. A file that ends inside a rule keeps the rules before it
// (written, and noted); rules that name no field of the table are left out and noted.
file_result read_rules_file(conversion_context& context, std::string_view old_name);
// True when the read kept no rule: there is no new rules file then.
bool no_rule_kept(const conversion_context& context);
// Writes new_name (the database path plus ".RLN") from the rules kept; writes nothing when no
// rule was kept (nothing_to_write).
file_result write_rules_file(conversion_context& context, std::string_view new_name);
// Frees every record with its texts; the records are empty afterwards.
void release_rules(conversion_context& context);

// A decimal real: optional blanks and sign, digits, optional point and fraction, optional
// exponent. Anything else (no digits, "inf", "nan", hexadecimal forms) gives 0, and so does a
// value out of range.
double to_real(std::string_view text);
// "%lg": 6 significant digits, the shorter of fixed and exponent notation, trailing zeros and a
// trailing point dropped; the exponent is e, a sign and at least three digits (1e+006).
std::string format_lg(double value);
