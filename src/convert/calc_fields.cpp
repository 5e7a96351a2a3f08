/*
 * Reads blocks of calculated fields from old layout files and reworks the text of layout lines.
 * Both block readers share one routine, which takes the count line and then builds one record per
 * announced field until the count is met or memory runs out. The text helpers stand apart from
 * that: they unpack and pack leading blanks, pad a line and shorten markers in place, and keep no
 * state between calls.
 */
#include "convert/calc_fields.h"

#include "convert/tokens.h"
#include "fileio/paths.h"
#include "platform/alloc_fault.h"
#include "platform/ascii.h"

namespace {
constexpr int COUNT_LINE_MAX = 9;
constexpr int NAME_LINE_MAX = 80;
constexpr int NUMBERS_LINE_MAX = 80;
constexpr int CALC_NAME_MAX = 10;
constexpr int FORM_TRAILER_LINE_MAX = 1023;
constexpr int REPORT_TRAILER_LINE_MAX = 2023;
constexpr int BLANK_COUNT_BASE = 33; // "!" packs no blanks

// The two kinds differ in the order of a record's lines, in the order of its width and type
// numbers, and in the length allowed for its last line.
enum class block_layout { form, report };

// Builds one record from lines already read and appends it; false when out of memory (the
// record stays in the list when only its expression could not be copied).
bool add_record(std::vector<calculated_field>& list, const std::string& name_line, int32_t width,
                int32_t type, int32_t third, const std::string& expression) {
    if (allocation_fails()) return false;
    calculated_field& record = list.emplace_back();
    record.name = name_line.substr(0, CALC_NAME_MAX);
    record.width = static_cast<int16_t>(width);
    record.type = static_cast<uint8_t>(type);
    record.third = static_cast<uint8_t>(third);
    return replace_string(record.expression, expression);
}

calculated_block read_block(FILE* stream, std::vector<calculated_field>& list, block_layout kind) {
    list.clear();
    calculated_block block;
    block.count = static_cast<int16_t>(to_number(read_old_line(stream, COUNT_LINE_MAX)));
    for (int i = 0; i < block.count; ++i) {
        std::string name, expression;
        std::vector<int16_t> numbers;
        if (kind == block_layout::form) {
            name = read_old_line(stream, NAME_LINE_MAX);
            numbers = number_tokens(read_old_line(stream, NUMBERS_LINE_MAX));
            expression = read_old_line(stream, EXPRESSION_MAX);
        } else {
            expression = read_old_line(stream, EXPRESSION_MAX);
            name = read_old_line(stream, NAME_LINE_MAX);
            numbers = number_tokens(read_old_line(stream, NUMBERS_LINE_MAX));
        }
        // The form block gives width then type, the report block type then width.
        int32_t width = token_at(numbers, kind == block_layout::form ? 0 : 1);
        int32_t type = token_at(numbers, kind == block_layout::form ? 1 : 0);
        // A failure returns before the record's two closing lines are read, which leaves the
        // stream inside the block. The count still holds the announced number, so callers must
        // check out_of_memory before they read on or rely on it.
        if (!add_record(list, name, width, type, token_at(numbers, 2), expression)) {
            block.out_of_memory = true;
            return block;
        }
        // This line and the next are read and dropped so that the following pass starts at the
        // next record.
        read_old_line(stream, COUNT_LINE_MAX);
        read_old_line(stream,
                      kind == block_layout::form ? FORM_TRAILER_LINE_MAX : REPORT_TRAILER_LINE_MAX);
    }
    return block;
}
} // namespace

calculated_block read_calculated_fields(FILE* stream, std::vector<calculated_field>& list) {
    return read_block(stream, list, block_layout::form);
}

calculated_block read_report_calculated_fields(FILE* stream, std::vector<calculated_field>& list) {
    return read_block(stream, list, block_layout::report);
}

int expand_leading_blanks(std::string& dest, std::string_view src) {
    dest.clear();
    if (!src.empty()) {
        // The count character is an unsigned byte; below "!" it packs no blanks.
        int blanks = static_cast<unsigned char>(src[0]) - BLANK_COUNT_BASE;
        // The character % is 37, so %abc becomes four blanks and abc, and 7 is returned.
        if (blanks > 0) dest.assign(static_cast<size_t>(blanks), ' ');
        dest.append(src.substr(1));
    }
    if (dest.size() > PAGE_LINE_MAX) dest.resize(PAGE_LINE_MAX);
    return static_cast<int>(dest.size());
}

int compress_leading_blanks(std::string& dest, std::string_view src) {
    size_t blanks = 0;
    while (blanks < src.size() && src[blanks] == ' ') ++blanks;
    // Four blanks and abc become %abc, with 3 returned; an empty line becomes a lone ! with 0. The
    // count has to fit in one byte, so src may have at most 222 leading blanks. It must not view
    // dest either, which is overwritten before the rest of src is copied.
    dest.assign(1, static_cast<char>(static_cast<uint8_t>(BLANK_COUNT_BASE + blanks)));
    dest.append(src.substr(blanks));
    return static_cast<int>(dest.size()) - 1;
}

int pad_text(std::string& text, int n, char ch) {
    // The signed comparison comes first, so a negative n changes nothing instead of turning into a
    // huge size. Longer text is not cut.
    if (static_cast<int>(text.size()) < n) text.append(static_cast<size_t>(n) - text.size(), ch);
    return static_cast<int>(text.size());
}

namespace {
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_marker_letter(char c) {
    switch (c) {
    case 'D':
    case 'd':
    case 'T':
    case 't':
    case 'P':
    case 'p':
        return true;
    default:
        return false;
    }
}
} // namespace

void normalise_markers(std::string& text) {
    const size_t length = text.size();
    size_t i = 0;
    while (i < length) {
        if (text[i] != '!' || i + 1 >= length || !is_marker_letter(text[i + 1])) {
            ++i;
            continue;
        }
        size_t keep = i + 2; // first position after what is kept
        size_t next = keep;  // where scanning goes on
        while (next < length && is_ascii_letter(text[next])) ++next;
        // Only one digit moves up behind the marker letter. In !Page12, counting from 0, the 1
        // goes from position 5 to 2, positions 3 to 5 turn blank and the 2 stays at position 6.
        if (next < length && is_digit(text[next])) text[keep++] = text[next++];
        // Blanks in place of the dropped letters keep later text in its columns.
        for (size_t p = keep; p < next; ++p) text[p] = ' ';
        i = next;
    }
}
