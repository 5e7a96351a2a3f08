#pragma once
// Browse table conversion: the old browse file (.BRW) names the columns of the table view; the
// new browse table file (.BNW) holds them as field entries of the shared layout state, after an
// entry for the record deletion flag.
#include <cstdint>
#include <string_view>

constexpr int BROWSE_TITLE_MAX = 80;
constexpr int BROWSE_COUNT_LINE_MAX = 9;
constexpr int BROWSE_COLUMN_LINE_MAX = 80;
// The deletion-flag entry takes one slot of the field-entry table.
constexpr int BROWSE_COLUMNS_MAX = 127;

constexpr int16_t BROWSE_READ_OK = 0;
constexpr int16_t BROWSE_NO_FILE = -3;
constexpr int16_t BROWSE_NOT_OPENED = -2;
constexpr int16_t BROWSE_OUT_OF_MEMORY = 3;

constexpr int16_t BROWSE_WRITE_OK = 0;
constexpr int16_t BROWSE_CREATE_ABORTED = -2;
constexpr int16_t BROWSE_CREATE_FAILED = -1;

// Reads old_name (the database path plus ".BRW") into the shared layout state: title, entries
// and entry count. base_name becomes the owner name of every column entry.
int16_t read_browse_file(std::string_view old_name, std::string_view base_name, int16_t fields);
// Writes new_name (the database path plus ".BNW") from the shared layout state. Returns 0, -2
// (abort key at the create prompt), -1 (Continue or Esc there) or the first failing write.
int16_t write_browse_table(std::string_view new_name);
void release_browse_table();
