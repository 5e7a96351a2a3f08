#pragma once
// The directory file: the old fixed-layout record (.DRF) and the new CR LF text (.DRN).
#include <cstdint>
#include <string>
#include <string_view>

#include "fileio/file_result.h"

struct conversion_context;

constexpr int DIRECTORY_ATTRIBUTES = 8;
constexpr int DIRECTORY_NAME_SLOTS = 5;
constexpr int DIRECTORY_NAME_MAX = 8;

// What the old record holds besides its colours and names is carried as read, not
// interpreted: a number per name slot and the first and second extra numbers.
struct directory_settings_record {
    int16_t attributes[DIRECTORY_ATTRIBUTES] = {}; // foreground plus 16 times background
    std::string names[DIRECTORY_NAME_SLOTS];       // trailing blanks removed
    int16_t numbers[DIRECTORY_NAME_SLOTS] = {};
    int16_t slot_count = 0; // name slots that are not empty
    int16_t first_extra = 0;
    int16_t second_extra = 0;
};

// Reads the old file into context.directory. Without one the settings are all zero, so the new
// file of such a database never carries another database's values (old_file_missing).
file_result read_directory_file(conversion_context& context, std::string_view path);
// Writes the new file from context.directory.
file_result write_directory_file(conversion_context& context, std::string_view path);
