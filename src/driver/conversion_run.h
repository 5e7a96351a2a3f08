#pragma once
// The conversion run: every companion file of one database, in a fixed order, while the
// progress screen shows each kind of file.
#include <cstdint>
#include <string>
#include <string_view>

constexpr int MAX_FILE_LETTERS = 26;
constexpr int PROGRESS_TEXT_COLUMN = 14;

// What the last run found, for the batch converter's progress lines.
struct conversion_summary {
    std::string form_letters;
    std::string label_letters;
    std::string report_letters;
    bool rules_converted = false; // false when the rules step had no memory
    int rules_stored = 0;
};

extern conversion_summary last_conversion;

int16_t convert_database(std::string_view database_path);
void convert_directory_file(std::string_view database_path, int row);
int convert_forms(std::string_view database_path, std::string_view base, int row);
int convert_labels(std::string_view database_path, std::string_view base, int row);
int convert_reports(std::string_view database_path, std::string_view base, int row);
int convert_browse_file(std::string_view database_path, std::string_view base, int row);
int convert_rules_file(std::string_view database_path, std::string_view base, int row);

// The sorted letters of the files database_path.<pattern> whose three-character extension
// ends in an ASCII letter; returns their number.
int find_file_letters(std::string& letters, std::string_view database_path,
                      std::string_view pattern);
// The text after the last backslash or colon, up to its first dot.
std::string base_name(std::string_view path);
void show_file_letters(int row, std::string_view letters, int count, int current);
void mark_done(int row);
