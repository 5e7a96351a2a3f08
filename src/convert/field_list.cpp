#include "convert/field_list.h"

#include <cstring>
#include <string>

#include "fileio/guarded.h"

char field_names[MAX_FIELDS][FIELD_NAME_LENGTH + 1];
uint8_t field_types[MAX_FIELDS];
uint8_t field_widths[MAX_FIELDS];
int16_t field_count = 0;

namespace {
constexpr size_t DBF_RECORD_SIZE = 32; // the table header and each field descriptor
constexpr size_t DESCRIPTOR_TYPE = 11;
constexpr size_t DESCRIPTOR_WIDTH = 16;
constexpr unsigned char DESCRIPTORS_END = 0x0D;
} // namespace

int16_t read_field_list(std::string_view database_path) {
    std::string table(database_path);
    table += ".DBF";
    // Quiet when the table is missing; a table that is there but cannot be read is reported.
    FILE* stream = nullptr;
    if (guarded_open(table, "rb", stream) != GUARDED_OK) {
        field_count = 0;
        return 0;
    }

    unsigned char record[DBF_RECORD_SIZE];
    size_t got = 0;
    // The table header: nothing in it is used.
    guarded_read(stream, record, sizeof record, "", got);
    int16_t count = 0;
    if (got == sizeof record) {
        while (count < MAX_FIELDS) {
            guarded_read(stream, record, sizeof record, "", got);
            // A table that ends inside a descriptor: only whole descriptors count.
            if (got < sizeof record || record[0] == DESCRIPTORS_END) break;
            // The name is zero-terminated within its first 10 bytes.
            const char* bytes = reinterpret_cast<const char*>(record);
            std::memset(field_names[count], 0, FIELD_NAME_LENGTH + 1);
            std::memcpy(field_names[count], bytes, strnlen(bytes, FIELD_NAME_LENGTH));
            field_types[count] = record[DESCRIPTOR_TYPE];
            field_widths[count] = record[DESCRIPTOR_WIDTH];
            ++count;
        }
    }
    std::fclose(stream);
    field_count = count;
    return count;
}
