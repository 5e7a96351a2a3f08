#pragma once
// Browse table conversion: the old browse file (.BRW) names the columns of the table view; the
// new browse table file (.BNW) holds them as field entries of the context's layout state, after
// an entry for the record deletion flag.
#include <cstdint>
#include <string_view>

#include "fileio/file_result.h"

struct conversion_context;

constexpr int BROWSE_TITLE_MAX = 80;
constexpr int BROWSE_COUNT_LINE_MAX = 9;
constexpr int BROWSE_COLUMN_LINE_MAX = 80;
// The deletion-flag entry takes one slot of the field-entry table.
constexpr int BROWSE_COLUMNS_MAX = 127;

// Reads old_name (the database path plus ".BRW") into the context's layout state: title,
// entries and entry count; the database's base name owns every column entry. out_of_memory
// keeps the entries built. Columns naming no field and columns past the table are noted.
file_result read_browse_file(conversion_context& context, std::string_view old_name);
// Writes new_name (the database path plus ".BNW") from the context's layout state.
file_result write_browse_table(conversion_context& context, std::string_view new_name);
void release_browse_table(conversion_context& context);
