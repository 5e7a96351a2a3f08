#pragma once
// The database's field list, read from the descriptors of its .DBF header. Program-wide:
// each read overwrites the first field_count entries; later entries keep older values.
#include <cstdint>
#include <string_view>

constexpr int MAX_FIELDS = 128;
constexpr int FIELD_NAME_LENGTH = 10;

extern char field_names[MAX_FIELDS][FIELD_NAME_LENGTH + 1];
extern uint8_t field_types[MAX_FIELDS];
extern uint8_t field_widths[MAX_FIELDS];
extern int16_t field_count;

// Reads the field list of database_path + ".DBF"; returns the number of fields (0 when the
// table cannot be opened, the arrays then keep what they held).
int16_t read_field_list(std::string_view database_path);
