/*
 * Converts one screen form by way of the shared context: init_form sets defaults and page buffers,
 * read_form_file fills the state from the old file, write_form_file puts it out in the new layout,
 * and release_form empties it. The old file is read strictly in sequence: title, calculated
 * fields, entries, pages, settings, form texts. Every section begins where the previous one
 * stopped, so surplus pages and texts are read past rather than skipped. Counts are kept in step
 * with what was stored, because the writers print them ahead of the lines they announce.
 */
#include "convert/form.h"

#include <algorithm>
#include <cstdio>

#include "convert/calc_fields.h"
#include "convert/conversion_context.h"
#include "convert/layout_file.h"
#include "convert/tokens.h"
#include "fileio/file_steps.h"
#include "fileio/guarded.h"
#include "fileio/paths.h"
#include "platform/alloc_fault.h"

namespace {
constexpr int TITLE_LINE_MAX = 80;
constexpr int COUNT_LINE_MAX = 9;
constexpr int FIELD_LINE_MAX = 80;
constexpr int PAGE_LINE_READ_MAX = 83;
constexpr int SETTINGS_LINE_MAX = 80;
constexpr int SCREEN_COLUMNS = 80;
// The second value is the form-text count, so a form left at its defaults is written without
// texts.
constexpr int16_t DEFAULT_SETTINGS[FORM_SETTINGS] = {1, 0, 1, 0, 1, 1, 0};
constexpr std::string_view FORM_FILE = "form file";

// Numbers line of a form entry: page, row, column, field number, length, line length,
// numbers 12 and 13.
void fill_form_entry(const std::vector<int16_t>& tokens, field_entry& entry) {
    entry.page = static_cast<uint8_t>(token_at(tokens, 0));
    entry.row = static_cast<uint8_t>(token_at(tokens, 1));
    entry.column = static_cast<int16_t>(token_at(tokens, 2));
    // The file numbers fields from 1 and the index starts at 0, so number 1 becomes index 0. The
    // shared entry reader later compares this index with the database's field count.
    entry.field_index = static_cast<uint8_t>(token_at(tokens, 3) - 1);
    entry.length = static_cast<int16_t>(token_at(tokens, 4));
    entry.line_length = static_cast<int16_t>(token_at(tokens, 5));
    entry.number_12 = static_cast<uint8_t>(token_at(tokens, 6));
    entry.number_13 = static_cast<uint8_t>(token_at(tokens, 7));
    // Worked out from the length, line length and column just stored, so it has to come after
    // them.
    entry.lines =
        static_cast<uint8_t>(field_line_count(entry.length, entry.line_length, entry.column));
}

// The last value is the position of the field number in the numbers line. It must name the same
// token that fill_form_entry turns into field_index, since notices quote the number from there.
constexpr old_entry_format FORM_ENTRY = {FIELD_LINE_MAX, fill_form_entry, false, 3};

// A form's entry count stands on a line of its own before the entries. False when an entry record
// had no memory; page_count is then already 0.
bool read_entries(conversion_context& context, FILE* stream) {
    const int16_t announced =
        static_cast<int16_t>(to_number(read_old_line(stream, COUNT_LINE_MAX)));
    // From here on the pages count only as they are read.
    context.form.page_count = 0;
    return read_entry_table(context, stream, announced, FORM_ENTRY);
}

// False when a page had no buffer.
bool read_pages(conversion_context& context, FILE* stream) {
    form_state& form = context.form;
    const int16_t announced =
        static_cast<int16_t>(to_number(read_old_line(stream, COUNT_LINE_MAX)));
    // A negative count is kept and later written back as it was read, with no page lines after it.
    // Otherwise the count starts at 0 and grows with the pages.
    form.page_count = announced < 0 ? announced : 0;
    for (int p = 0; p < announced; ++p) {
        if (p >= MAX_FORM_PAGES) {
            note_past_capacity(context, "form pages", announced, MAX_FORM_PAGES);
            // The settings line follows the last announced page, so the surplus has to be
            // consumed. With 12 pages announced, p is 10 here and two pages' worth of lines are
            // read past.
            read_past_lines(stream, static_cast<long>(announced - p) * PAGE_LINE_SLOTS,
                            PAGE_LINE_READ_MAX);
            break;
        }
        page_lines* page = form.pages[static_cast<size_t>(p)].get();
        // The pages before this one stay counted, since page_count was raised after each of them.
        if (!page) return false;
        for (std::string& slot : *page) {
            expand_leading_blanks(slot, read_old_line(stream, PAGE_LINE_READ_MAX));
            normalise_markers(slot);
        }
        // Raised after the whole page is filled, so a page that could not be read is not counted.
        form.page_count = static_cast<int16_t>(p + 1);
    }
    return true;
}

// False when a form text could not be allocated.
bool read_settings_and_texts(conversion_context& context, FILE* stream) {
    form_state& form = context.form;
    std::vector<int16_t> tokens = number_tokens(read_old_line(stream, SETTINGS_LINE_MAX));
    for (int k = 0; k < FORM_SETTINGS; ++k)
        form.settings[k] = static_cast<int16_t>(token_at(tokens, static_cast<size_t>(k)));
    // When this is zero or negative, no text is read and the setting stays as it came.
    const int16_t announced = form.settings[FORM_TEXT_SETTING];
    for (int j = 0; j < announced; ++j) {
        if (j >= MAX_FORM_TEXTS) {
            note_past_capacity(context, "form texts", announced, MAX_FORM_TEXTS);
            read_past_lines(stream, announced - j, FORM_TEXT_MAX);
            // Lowered to the texts kept, so that the count written agrees with the lines after it.
            // With 5 announced, two lines are read past and the setting becomes 3.
            form.settings[FORM_TEXT_SETTING] = MAX_FORM_TEXTS;
            break;
        }
        std::string text = read_old_line(stream, FORM_TEXT_MAX);
        // Every text gets its own copy, an empty one too.
        if (allocation_fails()) {
            // The texts 0 to j - 1 are stored, so j is the count that still holds.
            form.settings[FORM_TEXT_SETTING] = static_cast<int16_t>(j);
            return false;
        }
        form.texts[static_cast<size_t>(j)] = text;
    }
    return true;
}

// Fills the context section by section in file order. Whatever was read before a stop stays in the
// context.
file_result read_body(conversion_context& context, FILE* stream) {
    layout_state& layout = context.layout;
    replace_string(layout.title, read_old_line(stream, TITLE_LINE_MAX));
    // A negative count ends the read: the new file is written from the title and the defaults.
    file_result ended = file_result::written;
    if (!read_calculated_block(context, stream, read_calculated_fields, ended)) return ended;
    // The short-circuit keeps the file order and stops at the first section that ran out of
    // memory.
    if (!read_entries(context, stream) || !read_pages(context, stream) ||
        !read_settings_and_texts(context, stream))
        return file_result::out_of_memory;
    return file_result::written;
}

// Writes the page count, then a fixed PAGE_LINE_SLOTS lines for each page, so a reader can find
// the end of a page without a marker.
guarded_result write_pages(const form_state& form, FILE* stream) {
    if (auto r = write_line(stream, std::to_string(form.page_count), FORM_FILE); !succeeded(r))
        return r;
    for (int p = 0; p < form.page_count && p < MAX_FORM_PAGES; ++p) {
        const page_lines* page = form.pages[static_cast<size_t>(p)].get();
        for (int s = 0; s < PAGE_LINE_SLOTS; ++s) {
            // A page without a buffer holds nothing: its lines are empty.
            std::string packed;
            compress_leading_blanks(packed, page ? std::string_view((*page)[s]) : "");
            if (auto r = write_line(stream, packed, FORM_FILE); !succeeded(r)) return r;
        }
    }
    return guarded_result::ok;
}

// The settings go out as one comma-separated line, "1,0,1,0,1,1,0" for the defaults. The text
// count is among them and tells how many text lines follow.
guarded_result write_settings_and_texts(const form_state& form, FILE* stream) {
    std::string line;
    for (int k = 0; k < FORM_SETTINGS; ++k) {
        if (k) line += ',';
        line += std::to_string(form.settings[k]);
    }
    if (auto r = write_line(stream, line, FORM_FILE); !succeeded(r)) return r;
    for (int j = 0; j < form.settings[FORM_TEXT_SETTING] && j < MAX_FORM_TEXTS; ++j) {
        if (auto r = write_line(stream, form.texts[static_cast<size_t>(j)], FORM_FILE);
            !succeeded(r))
            return r;
    }
    return guarded_result::ok;
}

// Each section is written only while the ones before it succeeded, and the first failure is the
// result. The context is not const because writing the entries also completes their type and
// width.
guarded_result write_body(conversion_context& context, FILE* stream) {
    layout_state& layout = context.layout;
    guarded_result r = write_file_header(stream, layout.title, KIND_FORM);
    if (succeeded(r))
        r = write_calculated_fields(stream, layout.calculated_fields, layout.calculated_count);
    if (succeeded(r))
        r = write_field_entries(stream, layout.entry_count, layout.entries, context.fields,
                                layout.calculated_fields);
    if (succeeded(r)) r = write_pages(context.form, stream);
    if (succeeded(r)) r = write_settings_and_texts(context.form, stream);
    if (succeeded(r)) r = write_range_settings(stream, layout.range);
    if (succeeded(r)) r = write_margin_settings(stream, layout.margin);
    return r;
}
} // namespace

// Has to run before read_form_file, which sets only what it finds in the old file and leaves the
// rest as prepared here.
bool init_form(conversion_context& context) {
    form_state& form = context.form;
    init_layout_state(context.layout);
    form.page_count = 1;
    std::copy(std::begin(DEFAULT_SETTINGS), std::end(DEFAULT_SETTINGS), form.settings);
    for (std::string& text : form.texts) text.clear();
    use_default_range_and_margins(context.layout);
    // All old buffers go first. If allocation then stops early, the remaining pages are absent
    // instead of still holding an earlier form's lines.
    for (auto& page : form.pages) page.reset();
    // Once memory runs out, that page and the ones after it have no buffer.
    for (auto& page : form.pages) {
        if (allocation_fails()) break;
        page = std::make_unique<page_lines>();
    }
    return true;
}

// Expects a context prepared by init_form, with the database's field list already read, because
// the entries are sorted into database and calculated fields by its count.
file_result read_form_file(conversion_context& context, std::string_view old_name) {
    context.old_file = old_name;
    // Quiet when the file is missing; a file that is there but cannot be read is reported.
    FILE* stream = nullptr;
    if (file_result opened = open_old_file(old_name, old_name, stream);
        opened != file_result::written)
        return opened;
    old_file_closer closing(stream);
    const file_result result = read_body(context, stream);
    return result;
}

// Once the file is created, finish_new_file is called even when writing the body failed, and its
// result is the one returned.
file_result write_form_file(conversion_context& context, std::string_view new_name) {
    FILE* stream = nullptr;
    if (file_result created = create_new_file(new_name, file_operation::opening, FORM_FILE, stream);
        created != file_result::written)
        return created;
    const file_result written = new_file_result(write_body(context, stream));
    return finish_new_file(context, stream, FORM_FILE, written);
}

// The text count goes to 0 together with the texts. The page count and the other settings keep
// their values; a page without a buffer is written as empty lines.
void release_form(conversion_context& context) {
    form_state& form = context.form;
    release_layout_state(context.layout);
    for (auto& page : form.pages) page.reset();
    for (std::string& text : form.texts) text.clear();
    form.settings[FORM_TEXT_SETTING] = 0;
}

int16_t field_line_count(int16_t length, int16_t line_length, int16_t column) {
    // Screen arithmetic is 16-bit: sums wrap, divisions truncate toward zero.
    if (length == line_length) {
        // The field runs on across the screen from its column. Length 10 at column 71 ends in
        // column 80 and gives 159 / 80 = 1 line; at column 75 it gives 163 / 80 = 2.
        int16_t span = static_cast<int16_t>(SCREEN_COLUMNS + length + column - 2);
        return static_cast<int16_t>(span / SCREEN_COLUMNS);
    }
    // Keeps the division below from dividing by zero.
    if (line_length == 0) return 1;
    // Rounds up to whole lines: length 100 at 30 per line gives 129 / 30 = 4.
    int16_t characters = static_cast<int16_t>(length + line_length - 1);
    return static_cast<int16_t>(characters / line_length);
}
