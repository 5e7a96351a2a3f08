#pragma once
// The directory file: the old fixed-layout record (.DRF) and the new CR LF text (.DRN).
#include <cstdint>
#include <string>
#include <string_view>

constexpr int DIRECTORY_ATTRIBUTES = 8;
constexpr int DIRECTORY_NAME_SLOTS = 5;
constexpr int DIRECTORY_NAME_MAX = 8;

// Program-wide; zero when the program starts.
struct directory_settings_record {
    int16_t attributes[DIRECTORY_ATTRIBUTES] = {}; // foreground plus 16 times background
    std::string names[DIRECTORY_NAME_SLOTS];       // trailing blanks removed
    int16_t numbers[DIRECTORY_NAME_SLOTS] = {};
    int16_t slot_count = 0; // name slots that are not empty
    int16_t first_extra = 0;
    int16_t second_extra = 0;
};

extern directory_settings_record directory_settings;

// 0 when read, 1 when the old file cannot be opened (the settings are then all zero, so the
// new file of such a database never carries another database's values).
int16_t read_directory_file(std::string_view path);
// 0 on success, the result of the last line's write when that failed, -1 or -2 when the file
// could not be created (Continue or Esc, the abort key).
int16_t write_directory_file(std::string_view path);
