#include "convert/field_list.h"

char field_names[MAX_FIELDS][FIELD_NAME_LENGTH + 1];
uint8_t field_types[MAX_FIELDS];
uint8_t field_widths[MAX_FIELDS];
int16_t field_count = 0;
