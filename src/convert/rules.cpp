// Reading the old rules file into field rule records.
#include "convert/rules.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "convert/conversion_context.h"
#include "convert/field_list.h"
#include "convert/tokens.h"
#include "fileio/fault_log.h"
#include "fileio/file_steps.h"
#include "fileio/guarded.h"
#include "fileio/paths.h"
#include "platform/alloc_fault.h"
#include "screen/message_box.h"

namespace {
constexpr std::string_view RULE_FILE = "rule file";
constexpr std::string_view RULES_FILE = "rules file";
constexpr std::string_view NO_NAME = "";

// The longest line each read takes in one piece.
constexpr int COUNT_LINE_MAX = 80;
constexpr int NAME_LINE_MAX = 79;
constexpr int NUMBER_LINE_MAX = 255;
constexpr int SHORT_TEXT_MAX = 79;
constexpr int LONG_TEXT_MAX = 255;
constexpr int ITEM_COUNT_LINE_MAX = 79;
constexpr int ITEM_LINE_MAX = 79;

constexpr size_t LONG_DATE_LENGTH = 10; // 12/31/1999
constexpr size_t SHORT_DATE_LENGTH = 8; // 12/31/99
constexpr uint8_t TRAILER_NUMBERS[RULE_TRAILER_NUMBERS] = {0, 0, 3, 10, 0};

constexpr int16_t NO_FIELD = -1;

guarded_result read_line(FILE* stream, std::string& line, int max_chars, std::string_view name) {
    return guarded_read_line(stream, line, max_chars + 1, name);
}

// A line whose read result is not looked at: a failed read or the end of the file gives an
// empty line.
std::string read_unchecked(FILE* stream, int max_chars, std::string_view name) {
    std::string line;
    if (read_line(stream, line, max_chars, name) != guarded_result::ok) line.clear();
    return line;
}

// The first of the field list's names that equals name exactly, or -1.
int16_t find_field(std::string_view name, const field_list& fields) {
    for (int i = 0; i < fields.count && i < MAX_FIELDS; ++i)
        if (fields.name(i) == name) return static_cast<int16_t>(i);
    return NO_FIELD;
}

std::vector<std::string_view> split_tokens(std::string_view line) {
    std::vector<std::string_view> tokens;
    size_t i = 0;
    auto separator = [](char c) { return c == ' ' || c == ','; };
    while (i < line.size()) {
        while (i < line.size() && separator(line[i])) ++i;
        if (i == line.size()) break;
        size_t start = i;
        while (i < line.size() && !separator(line[i])) ++i;
        tokens.push_back(line.substr(start, i - start));
    }
    return tokens;
}

void convert_number_line(std::string_view line, field_rule& rule) {
    std::vector<std::string_view> tokens = split_tokens(line);
    auto token = [&](size_t i) { return i < tokens.size() ? tokens[i] : std::string_view(); };
    // The first token is read and not kept.
    rule.number_a = static_cast<uint8_t>(to_number(token(1)));
    rule.real_a = to_real(token(2));
    rule.real_b = to_real(token(3));
    rule.number_b = static_cast<uint8_t>(to_number(token(4)));
    rule.number_c = static_cast<uint16_t>(to_number(token(5)));
    rule.number_d = static_cast<uint8_t>(to_number(token(6)));
}

bool ends_item(char c) {
    return c == ',' || c == '\r' || c == '\n' || c == '\0';
}

bool is_line_feed(char c) {
    return c == '\n';
}

// Consumes items - 1 items of the option list, then one line. An item ends at a comma, a line
// end or a zero byte; a failed read or the end of the file ends it too.
void skip_item_line(FILE* stream, int16_t items) {
    for (int i = 1; i < items; ++i) {
        int stopped_at = -1;
        if (guarded_read_through(stream, ends_item, nullptr, NO_NAME, stopped_at) ==
            guarded_result::end_of_file)
            break; // every further item would end at once
    }
    read_unchecked(stream, ITEM_LINE_MAX, NO_NAME);
}

// Date fields keep neither of the first two texts, and a four-digit year becomes two digits.
void adjust_date_rule(field_rule& rule) {
    rule.text_1.clear();
    rule.text_2.clear();
    if (rule.text_4.size() == LONG_DATE_LENGTH) {
        rule.text_4[6] = rule.text_4[8];
        rule.text_4[7] = rule.text_4[9];
        rule.text_4.resize(SHORT_DATE_LENGTH);
    }
}

// The trailer line is read up to its line feed, in blocks. Its text ends at a zero byte; only
// the carriage return of a CR LF line end goes. A text that cannot be held is read past all
// the same, and the rule goes on without it.
guarded_result read_trailer(FILE* stream, field_rule& rule) {
    std::string text;
    bool held = true;
    bool cut = false; // a zero byte ended the text
    auto take = [&](std::string_view run) {
        if (!held || cut) return;
        size_t zero = run.find('\0');
        try {
            text.append(run.substr(0, zero));
        } catch (const std::bad_alloc&) {
            held = false;
            std::string().swap(text);
        }
        cut = zero != std::string_view::npos;
    };
    int stopped_at = -1;
    if (auto r = guarded_read_through(stream, is_line_feed, take, RULE_FILE, stopped_at);
        !succeeded(r))
        return r;
    if (!held || allocation_fails()) {
        // The rules file was read only in part: it is reported with the reason, as a read that
        // failed is, besides the box. The reading goes on whatever the answer.
        note_file_fault(file_operation::reading, ENOMEM);
        out_of_memory_box();
        note_file_fault_answer(prompt_answer::continued);
        return guarded_result::ok;
    }
    if (!cut && !text.empty() && text.back() == '\r') text.pop_back();
    rule.trailer_text = std::move(text);

    rule.trailer_first = static_cast<uint8_t>(to_number(rule.trailer_text));
    int16_t third = 0;
    size_t comma = rule.trailer_text.find(',');
    if (comma != std::string::npos) comma = rule.trailer_text.find(',', comma + 1);
    if (comma != std::string::npos)
        third =
            static_cast<int16_t>(to_number(std::string_view(rule.trailer_text).substr(comma + 1)));
    if (rule.trailer_first != 0 && third != 0) {
        rule.trailer_present = 1;
        std::memcpy(rule.trailer_numbers, TRAILER_NUMBERS, sizeof rule.trailer_numbers);
    }
    return guarded_result::ok;
}

bool is_empty_rule(const field_rule& rule) {
    return rule.text_1.empty() && rule.text_2.empty() && rule.text_3.empty() &&
           rule.text_4.empty() && rule.text_5.empty() && rule.trailer_present == 0 &&
           rule.number_b == 0 && rule.number_a == 0 && rule.real_a == 0 && rule.real_b == 0;
}

// Reads one group into rule; the field index goes to index, the name given to name.
guarded_result read_group(FILE* stream, const field_list& fields, field_rule& rule, int16_t& index,
                          std::string& name) {
    name = read_unchecked(stream, NAME_LINE_MAX, RULE_FILE);
    index = find_field(name, fields);
    std::string numbers;
    if (auto r = read_line(stream, numbers, NUMBER_LINE_MAX, RULE_FILE); !succeeded(r)) return r;
    convert_number_line(numbers, rule);
    replace_string(rule.text_1, read_unchecked(stream, SHORT_TEXT_MAX, RULE_FILE));
    replace_string(rule.text_2, read_unchecked(stream, SHORT_TEXT_MAX, RULE_FILE));
    replace_string(rule.text_3, read_unchecked(stream, LONG_TEXT_MAX, RULE_FILE));
    const auto items =
        static_cast<int16_t>(to_number(read_unchecked(stream, ITEM_COUNT_LINE_MAX, NO_NAME)));
    skip_item_line(stream, items);
    replace_string(rule.text_4, read_unchecked(stream, LONG_TEXT_MAX, RULE_FILE));
    rule.text_4_present = rule.text_4.empty() ? 0 : 1;
    replace_string(rule.text_5, read_unchecked(stream, SHORT_TEXT_MAX, RULE_FILE));
    if (index != NO_FIELD && fields.types[index] == 'D') adjust_date_rule(rule);
    return read_trailer(stream, rule);
}
} // namespace

bool init_rules(conversion_context& context) {
    // One question for the whole block, as the DOS program made one allocation of it.
    if (allocation_fails()) return false;
    context.rules.records.assign(static_cast<size_t>(std::max<int16_t>(context.fields.count, 0)),
                                 field_rule{});
    return true;
}

file_result read_rules_file(conversion_context& context, std::string_view old_name) {
    rules_state& rules = context.rules;
    context.old_file = old_name;
    rules.rule_count = 0;
    context.rules_kept = 0;
    FILE* stream = nullptr;
    if (file_result opened = open_old_file(old_name, RULES_FILE, stream);
        opened != file_result::written)
        return opened;
    old_file_closer closing(stream);
    std::string count_line;
    guarded_result result = read_line(stream, count_line, COUNT_LINE_MAX, RULE_FILE);
    const auto groups = static_cast<int16_t>(to_number(count_line));
    int g = 0;
    for (; result == guarded_result::ok && g < groups; ++g) {
        // More rules than fields are kept all the same: the storage grows.
        const auto slot = static_cast<size_t>(rules.rule_count);
        if (rules.records.size() <= slot) rules.records.resize(slot + 1);
        if (rules.rule_field_index.size() < rules.records.size())
            rules.rule_field_index.resize(rules.records.size());
        field_rule& rule = rules.records[slot];
        rule = field_rule{};
        int16_t index = NO_FIELD;
        std::string name;
        result = read_group(stream, context.fields, rule, index, name);
        rules.rule_field_index[slot] = index;
        if (result == guarded_result::ok && index == NO_FIELD)
            note_rule_without_field(context, name, g + 1);
        if (result != guarded_result::ok || index == NO_FIELD || is_empty_rule(rule))
            rule = field_rule{};
        else
            ++rules.rule_count;
    }
    (void)guarded_close(stream, old_name);
    context.rules_kept = rules.rule_count;
    // The end of the file inside a group: the groups before it are kept.
    if (result == guarded_result::end_of_file && !count_line.empty())
        note_ends_early(context, "rules", groups, g - 1);
    return old_file_result(result);
}

bool no_rule_kept(const conversion_context& context) {
    return context.rules.rule_count <= 0;
}

void release_rules(conversion_context& context) {
    rules_state& rules = context.rules;
    rules.records.clear();
    rules.records.shrink_to_fit();
    rules.rule_field_index.clear();
    rules.rule_count = 0;
}
