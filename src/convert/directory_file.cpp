#include "convert/directory_file.h"

#include <cstdio>
#include <cstring>

#include "convert/conversion_context.h"
#include "convert/layout_state.h"
#include "fileio/file_steps.h"
#include "fileio/guarded.h"
#include "fileio/paths.h"

namespace {
constexpr size_t OLD_RECORD_SIZE = 256; // only this much of the old file is read
constexpr size_t NAMES_OFFSET = 16;
constexpr size_t FIRST_EXTRA_OFFSET = 56;
constexpr size_t SECOND_EXTRA_OFFSET = 84;
constexpr size_t SLOT_NUMBERS_OFFSET = 89; // words at odd offsets

constexpr const char* NEW_FILE_TITLE = "Converted from Keldra";
constexpr const char* CREATE_NAME = "DRF file";
constexpr const char* WRITE_NAME = ".DRN directory file";

int16_t word_at(const unsigned char* record, size_t offset) {
    return static_cast<int16_t>(record[offset] | (record[offset + 1] << 8));
}

// A text attribute: x in the low four bits, y in the high four, in 16-bit arithmetic.
int16_t attribute(int16_t x, int16_t y) {
    return static_cast<int16_t>(x + 16 * y);
}

guarded_result write_line(FILE* stream, const std::string& text) {
    return ::write_line(stream, text, WRITE_NAME);
}
} // namespace

file_result read_directory_file(conversion_context& context, std::string_view path) {
    directory_settings_record& settings = context.directory;
    settings = {};
    context.old_file = path;
    // Quiet when the file is missing; a file that is there but cannot be read is reported.
    FILE* stream = nullptr;
    if (file_result opened = open_old_file(path, path, stream); opened != file_result::written)
        return opened;
    old_file_closer closing(stream);
    // What a short file does not hold reads as zero.
    unsigned char record[OLD_RECORD_SIZE] = {};
    size_t got = 0;
    (void)guarded_read(stream, record, sizeof record, "", got);

    int16_t c[8];
    for (int i = 0; i < 8; ++i) c[i] = word_at(record, static_cast<size_t>(2 * i));
    // c[k] is the colour word at offset 2k; c[3] is the common background.
    int16_t* a = settings.attributes;
    a[0] = attribute(c[0], c[3]);
    a[1] = attribute(c[1], c[3]);
    a[2] = attribute(c[2], c[3]);
    a[3] = attribute(c[4], c[3]);
    a[4] = attribute(c[5], c[3]);
    a[5] = attribute(c[3], c[6]);
    a[6] = attribute(c[6], c[3]);
    a[7] = attribute(c[3], c[7]);
    settings.first_extra = word_at(record, FIRST_EXTRA_OFFSET);
    settings.second_extra = static_cast<int8_t>(record[SECOND_EXTRA_OFFSET]);

    for (int i = 0; i < DIRECTORY_NAME_SLOTS; ++i) {
        const char* slot = reinterpret_cast<const char*>(record) + NAMES_OFFSET +
                           static_cast<size_t>(DIRECTORY_NAME_MAX * i);
        std::string name(slot, strnlen(slot, DIRECTORY_NAME_MAX));
        trim_trailing_blanks(name);
        if (!name.empty()) ++settings.slot_count;
        settings.names[i] = name;
        settings.numbers[i] = word_at(record, SLOT_NUMBERS_OFFSET + 2 * i);
    }
    return file_result::written;
}

file_result write_directory_file(conversion_context& context, std::string_view path) {
    FILE* stream = nullptr;
    if (file_result created = create_new_file(path, file_operation::creating, CREATE_NAME, stream);
        created != file_result::written)
        return created;
    (void)write_file_header(stream, NEW_FILE_TITLE, KIND_DIRECTORY);

    const directory_settings_record& s = context.directory;
    const int16_t* a = s.attributes;
    std::string attributes;
    for (int i = 0; i < DIRECTORY_ATTRIBUTES; ++i)
        attributes += (i ? "," : "") + std::to_string(a[i]);
    // A failed line does not stop the others; only the last line's result is kept (a file that
    // missed a line is not put in place all the same).
    guarded_result result = write_line(stream, attributes);
    result = write_line(stream, std::to_string(s.slot_count));
    // Filled slots in slot order, so that the lines agree with the count.
    for (int i = 0; i < DIRECTORY_NAME_SLOTS; ++i) {
        if (s.names[i].empty()) continue;
        result = write_line(stream, s.names[i] + "," + std::to_string(s.numbers[i]));
        result = write_line(stream, "");
    }
    result = write_line(stream, std::to_string(s.first_extra) + ",0,0," +
                                    std::to_string(s.second_extra) + ",0,0,0,0");
    // Closing puts the file in place; one that could not be, is not written.
    return finish_new_file(context, stream, path, new_file_result(result));
}
