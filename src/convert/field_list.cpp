#include "convert/field_list.h"

#include <cstring>
#include <string>

#include "convert/conversion_context.h"
#include "fileio/file_steps.h"
#include "fileio/guarded.h"

namespace {
constexpr size_t DBF_RECORD_SIZE = 32; // the table header and each field descriptor
constexpr size_t DESCRIPTOR_TYPE = 11;
constexpr size_t DESCRIPTOR_WIDTH = 16;
constexpr size_t HEADER_LENGTH_OFFSET = 8; // 16-bit, little-endian
constexpr unsigned char DESCRIPTORS_END = 0x0D;
// The low three bits of the version byte give the table's level; dBASE 7 tables (level 4)
// describe their fields in 48 bytes, which this reading does not take.
constexpr unsigned char VERSION_LEVEL_MASK = 0x07;
constexpr unsigned char LEVEL_WITH_LONG_DESCRIPTORS = 4;

// Why the header read is not that of a dBASE table, or nothing when it looks like one: the
// descriptor list must end with its terminator, inside the header length the table gives.
std::string not_a_table_because(const unsigned char* header, bool whole_header, int descriptors,
                                bool terminated) {
    if (!whole_header) return "the file is shorter than a table header";
    if ((header[0] & VERSION_LEVEL_MASK) == LEVEL_WITH_LONG_DESCRIPTORS)
        return "its version byte is that of a table with 48-byte field descriptors";
    if (!terminated) return "its field descriptors do not end with 0x0D";
    const unsigned length = header[HEADER_LENGTH_OFFSET] | (header[HEADER_LENGTH_OFFSET + 1] << 8);
    const unsigned needed = DBF_RECORD_SIZE * (static_cast<unsigned>(descriptors) + 1) + 1;
    if (length < needed) return "its header length leaves no room for its field descriptors";
    return {};
}
} // namespace

std::string_view field_list::name(int index) const {
    if (!holds(index)) return {};
    return {names[index], strnlen(names[index], FIELD_NAME_LENGTH)};
}

file_result read_field_list(conversion_context& context) {
    std::string table = context.database_path + "." + TABLE_EXTENSION;
    context.old_file = table;
    field_list& fields = context.fields;
    // Quiet when the table is missing; a table that is there but cannot be read is reported.
    FILE* stream = nullptr;
    const file_result opened = open_old_file(table, table, stream);
    if (opened != file_result::written) {
        fields.count = 0;
        return opened;
    }
    old_file_closer closing(stream);

    unsigned char header[DBF_RECORD_SIZE] = {};
    unsigned char record[DBF_RECORD_SIZE];
    size_t got = 0;
    // The table header: nothing in it is used but to tell whether this is a table at all.
    (void)guarded_read(stream, header, sizeof header, "", got);
    const bool whole_header = got == sizeof header;
    int16_t count = 0;
    bool terminated = false;
    if (whole_header) {
        while (count < MAX_FIELDS) {
            (void)guarded_read(stream, record, sizeof record, "", got);
            if (got > 0 && record[0] == DESCRIPTORS_END) {
                terminated = true;
                break;
            }
            // A table that ends inside a descriptor: only whole descriptors count.
            if (got < sizeof record) break;
            // The name is zero-terminated within its first 10 bytes.
            const char* bytes = reinterpret_cast<const char*>(record);
            std::memset(fields.names[count], 0, FIELD_NAME_LENGTH + 1);
            std::memcpy(fields.names[count], bytes, strnlen(bytes, FIELD_NAME_LENGTH));
            fields.types[count] = record[DESCRIPTOR_TYPE];
            fields.widths[count] = record[DESCRIPTOR_WIDTH];
            ++count;
        }
        // A full list is not read further; only its terminator is looked for.
        if (count == MAX_FIELDS) {
            (void)guarded_read(stream, record, 1, "", got);
            terminated = got == 1 && record[0] == DESCRIPTORS_END;
        }
    }
    fields.count = count;
    std::string reason = not_a_table_because(header, whole_header, count, terminated);
    if (!reason.empty()) note_not_a_table(context, std::move(reason));
    return file_result::written;
}
