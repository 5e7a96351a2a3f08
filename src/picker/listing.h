#pragma once
// The directory listing of the database picker: drives, then directories, then the files that
// match the file patterns, sorted in groups, formatted one line per entry, drawn a page at a time.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr int LISTING_CAPACITY = 300;
constexpr int LISTING_PAGE_SIZE = 16; // screen rows less 9
constexpr int LISTING_HEADER_ROW = 5;
constexpr int LISTING_FIRST_ROW = 6;
constexpr int LISTING_BAR_WIDTH = 65; // the highlight bar over a listing line

constexpr int16_t ENTRY_FILE = 1;
constexpr int16_t ENTRY_DRIVE = 2;
constexpr int16_t ENTRY_DIRECTORY = 3;

struct listing_entry {
    int16_t kind = ENTRY_FILE;
    std::string name;      // at most 8 characters; a drive's letter alone
    std::string extension; // at most 3 characters
    uint16_t date = 0;     // DOS date word; files only
};

struct listing_state {
    std::array<listing_entry, LISTING_CAPACITY> entries;
    int16_t drive_count = -1;     // -1: build again
    int16_t directory_count = -1; // -1: build again
    int16_t file_count = 0;

    int16_t total() const {
        return static_cast<int16_t>(drive_count + directory_count + file_count);
    }
};

// Splits a pattern list at commas and blanks ("*.DBF, *.DAT").
std::vector<std::string> split_patterns(std::string_view patterns);
int16_t build_listing(listing_state& listing, std::string directory, std::string_view patterns);
std::string format_entry(const listing_state& listing, int index);
void draw_listing_page(const listing_state& listing, int total, int top);
void scroll_listing(const listing_state& listing, int direction, int top);
void show_page_hints(int total, int top, int page_size);
std::string make_directory_path(std::string_view drive, std::string_view directory);
std::string make_file_path(std::string_view drive, std::string_view directory,
                           std::string_view name, std::string_view extension);
