#pragma once
// What the form, label and report readers share: their calculated-field block and their field
// entries.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "convert/calc_fields.h"
#include "convert/layout_state.h"
#include "fileio/file_result.h"

struct conversion_context;

// Fills a field entry from its numbers line; forms, labels and reports lay that line out
// differently.
using entry_numbers_reader = void (*)(const std::vector<int16_t>& tokens, field_entry& entry);

// How an old layout file lays out one field entry: a numbers line of at most numbers_line_max
// characters (its token field_number_token the field number), the entry text line, for reports
// a line with the old summary letter, and the field name line (each of these at most 19
// characters).
struct old_entry_format {
    int numbers_line_max;
    entry_numbers_reader fill;
    bool summary_letter_line;
    size_t field_number_token;
};

// Reads `announced` entries into the context's entry table. A field number past the field list
// names a calculated field. Entries past the table are read past with the same reads as the
// kept ones (a long line splits differently with each size); the entry count is what the table
// kept, and a negative count stays as read. Entries past the table and field numbers that name
// nothing are noted. False when an entry record could not be allocated.
bool read_entry_table(conversion_context& context, FILE* stream, int16_t announced,
                      const old_entry_format& format);

// Reads a calculated-field block (read_calculated_fields or read_report_calculated_fields) into
// the context's layout state. False when the file's read ends there, with `ended` saying how:
// out_of_memory, or written after a negative count, which is a fault of the old file (noted):
// the new file is written from what was read before it.
using calculated_block_reader = calculated_block (*)(FILE*, std::vector<calculated_field>&);
bool read_calculated_block(conversion_context& context, FILE* stream,
                           calculated_block_reader reader, file_result& ended);
