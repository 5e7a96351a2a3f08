#pragma once
// A database's field list, read from the descriptors of its .DBF header. Each read overwrites
// the first `count` entries; later entries keep what an earlier read left in them.
#include <cstdint>
#include <string_view>

#include "fileio/file_result.h"

constexpr const char* TABLE_EXTENSION = "DBF";
constexpr int MAX_FIELDS = 128;
constexpr int FIELD_NAME_LENGTH = 10;

struct field_list {
    char names[MAX_FIELDS][FIELD_NAME_LENGTH + 1] = {}; // each zero-terminated
    uint8_t types[MAX_FIELDS] = {};                     // type letters as read
    uint8_t widths[MAX_FIELDS] = {};
    int16_t count = 0; // entries filled by the last read; 0 when the table cannot be opened

    // True for an index into the entries filled (entry i is field number i + 1).
    bool holds(int index) const { return index >= 0 && index < count && index < MAX_FIELDS; }
    std::string_view name(int index) const;
};

struct conversion_context;

// Reads the field list of the context's database (its path + ".DBF") into context.fields.
// Quiet when the table is missing (old_file_missing, no fields); one that is there but cannot
// be opened is reported with the "Opening" prompt. A header that is not a dBASE table is read
// all the same and noted.
file_result read_field_list(conversion_context& context);
