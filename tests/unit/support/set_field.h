#pragma once
// Fills entries of a field list as a .DBF header would have given them. Free of the test
// framework, so that the fuzz targets share it too.
#include <cstdint>
#include <cstring>

#include "convert/field_list.h"

// Field i: its name (at most FIELD_NAME_LENGTH characters, zero-filled), type letter and width.
inline void set_field(field_list& fields, int i, const char* name, char type, uint8_t width) {
    std::memset(fields.names[i], 0, sizeof fields.names[i]);
    std::memcpy(fields.names[i], name, strnlen(name, FIELD_NAME_LENGTH));
    fields.types[i] = static_cast<uint8_t>(type);
    fields.widths[i] = width;
}
