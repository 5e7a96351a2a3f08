#pragma once
// Fills entries of the field list as a .DBF header would have given them. Free of the test
// framework, so that the fuzz targets share it too.
#include <cstdint>
#include <cstring>

#include "convert/field_list.h"

// Field i: its name (at most FIELD_NAME_LENGTH characters, zero-filled), type letter and width.
inline void set_field(int i, const char* name, char type, uint8_t width) {
    std::memset(field_names[i], 0, sizeof field_names[i]);
    std::strncpy(field_names[i], name, FIELD_NAME_LENGTH);
    field_types[i] = static_cast<uint8_t>(type);
    field_widths[i] = width;
}
