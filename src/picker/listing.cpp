/*
 * Builds the picker's listing in one fixed array and draws it. Drives, directories and files lie
 * there one after another, and the three counts are the only marks of where each group starts. A
 * count of -1 has build_listing() read that group again, while files are read on each call.
 * Drawing formats entries afresh each time and looks on disk for a converted version of each file
 * shown, by bare name, so the listed directory must be current by then.
 */
#include "picker/listing.h"

#include <cstdio>

#include "fileio/guarded.h"
#include "platform/dos_drives.h"
#include "platform/dos_find.h"
#include "screen/draw.h"
#include "screen/lines.h"
#include "screen/screen_state.h"

namespace {
constexpr int FIND_DIRECTORIES = 1;
constexpr int FIND_FILES = 0;
// The titles stand over the columns that format_entry() lays out: type at column 14, date at
// column 22. A change of widths there has to be made here too.
constexpr const char* HEADER = "Name         Type    Date";
constexpr int HEADER_BLANK_FROM = 37;
constexpr int HEADER_BLANK_COUNT = 25;
constexpr int HINTS_COLUMN = 53;
// 28 columns from 53 reach column 80.
constexpr int HINTS_WIDTH = 28;
constexpr int HINT_RIGHT_COLUMN = 68;
constexpr int DOS_EPOCH_YEAR = 1980;

// Selection sort of entries [first, first + count) by name alone, as the listing always did:
// among equal names the first one found stays first.
void sort_group(listing_state& listing, int first, int count) {
    for (int i = first; i < first + count; ++i) {
        int smallest = i;
        for (int j = i + 1; j < first + count; ++j)
            if (listing.entries[j].name < listing.entries[smallest].name) smallest = j;
        if (smallest != i) std::swap(listing.entries[i], listing.entries[smallest]);
    }
}

// Longer text is not cut, so it would push the columns after it to the right.
std::string padded(std::string_view text, size_t width) {
    std::string s(text);
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

bool norvale_version_exists(const listing_entry& entry) {
    FILE* stream = nullptr;
    std::string name = entry.name + ".DRN";
    // A file that cannot be opened for whatever reason counts as not there.
    if (guarded_open(name, "rb", stream) != guarded_result::ok) return false;
    (void)guarded_close(stream, name);
    return true;
}
} // namespace

std::vector<std::string> split_patterns(std::string_view patterns) {
    std::vector<std::string> result;
    std::string current;
    for (char c : patterns) {
        if (c == ',' || c == ' ') {
            // Empty pieces are dropped, so the comma and blank in "*.DBF, *.DAT" part two patterns
            // and not three.
            if (!current.empty()) result.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // The last pattern has no separator after it to store it.
    if (!current.empty()) result.push_back(current);
    return result;
}

// Returns the number of entries. Whatever does not fit in LISTING_CAPACITY is left out without
// notice.
int16_t build_listing(listing_state& listing, std::string directory, std::string_view patterns) {
    if (directory.empty() || directory.back() != '\\') directory += '\\';
    if (listing.drive_count == -1) {
        // Letters are given in order from A: three drives are listed as A, B and C.
        int drives = count_drives();
        if (drives > LISTING_CAPACITY) drives = LISTING_CAPACITY;
        for (int i = 0; i < drives; ++i)
            listing.entries[i] = listing_entry{ENTRY_DRIVE, std::string(1, char('A' + i)), "", 0};
        listing.drive_count = static_cast<int16_t>(drives);
    }
    int used = listing.drive_count;
    // If the drives are read again, the directories must be too, since their entries start right
    // after the last drive.
    if (listing.directory_count == -1) {
        std::string name, extension;
        uint16_t date = 0;
        int found = 0;
        int result = find_first(directory + "*.*", FIND_DIRECTORIES, name, extension, date);
        while (result == DOS_OK && used + found < LISTING_CAPACITY) {
            // The directory itself is left out, while ".." is kept as the way to the parent. The
            // count goes up only for entries kept, so skipped ones leave no gap.
            if (name != "." && !(name.empty() && extension.empty()))
                listing.entries[used + found++] =
                    listing_entry{ENTRY_DIRECTORY, name, extension, 0};
            result = find_next(name, extension, date);
        }
        sort_group(listing, used, found);
        listing.directory_count = static_cast<int16_t>(found);
    }
    used += listing.directory_count;
    listing.file_count = 0;
    for (const std::string& pattern : split_patterns(patterns)) {
        if (used >= LISTING_CAPACITY) break;
        std::string name, extension;
        uint16_t date = 0;
        // Each pattern's files are sorted by themselves, so for "*.DBF, *.DAT" all DBF files by
        // name come before the DAT files.
        int first = used;
        int result = find_first(directory + pattern, FIND_FILES, name, extension, date);
        while (result == DOS_OK && used < LISTING_CAPACITY) {
            listing.entries[used++] = listing_entry{ENTRY_FILE, name, extension, date};
            result = find_next(name, extension, date);
        }
        sort_group(listing, first, used - first);
        listing.file_count = static_cast<int16_t>(listing.file_count + (used - first));
    }
    return listing.total();
}

std::string format_entry(const listing_state& listing, int index) {
    const listing_entry& entry = listing.entries[index];
    std::string name_text, type_text, date_text;
    switch (entry.kind) {
    case ENTRY_FILE: {
        char date[16];
        // The date word holds the day in bits 0 to 4, the month in 5 to 8 and the years since 1980
        // in 9 to 15. 22639 is 44 * 512 + 3 * 32 + 15, shown as 03-15-2024.
        std::snprintf(date, sizeof date, "%02d%c%02d%c%04d", (entry.date >> 5) & 0x0F, '-',
                      entry.date & 0x1F, '-', (entry.date >> 9) + DOS_EPOCH_YEAR);
        name_text = entry.name;
        type_text = entry.extension;
        date_text = date;
        break;
    }
    case ENTRY_DRIVE:
        name_text = entry.name;
        type_text = "Drive";
        break;
    default:
        // Of the dot entries "." was dropped when the listing was built, so a leading dot means
        // the parent. A full name of 8 + 1 + 3 characters just fills the 12 columns.
        name_text = entry.name.starts_with(".") ? std::string("<Parent>")
                    : entry.extension.empty()   ? entry.name
                                                : entry.name + "." + entry.extension;
        type_text = "Dir";
        break;
    }
    std::string line =
        padded(name_text, 12) + " " + padded(type_text, 6) + "  " + padded(date_text, 11);
    if (entry.kind == ENTRY_FILE && norvale_version_exists(entry))
        line += " -- Norvale version exists";
    return line;
}

// Rows after the last entry are not blanked; the caller clears them first.
void draw_listing_page(const listing_state& listing, int total, int top) {
    put_text(LISTING_HEADER_ROW, 1, bright(screen.attr_normal), HEADER);
    put_chars(LISTING_HEADER_ROW, HEADER_BLANK_FROM, bright(screen.attr_normal), ' ',
              HEADER_BLANK_COUNT);
    for (int i = top; i < top + LISTING_PAGE_SIZE && i < total; ++i)
        put_text(LISTING_FIRST_ROW + (i - top), 1, screen.attr_normal, format_entry(listing, i));
}

// top is the first entry after the move, so the caller changes it before the call. Only the row
// laid open is drawn: moving down to top 5 puts entry 20 on row 21. That entry must exist, which
// the caller checks.
void scroll_listing(const listing_state& listing, int direction, int top) {
    const int last_row = LISTING_FIRST_ROW + LISTING_PAGE_SIZE - 1;
    if (direction < 0) {
        scroll_down(1, LISTING_FIRST_ROW, last_row);
        put_text(LISTING_FIRST_ROW, 1, screen.attr_normal, format_entry(listing, top));
    } else {
        scroll_up(1, LISTING_FIRST_ROW, last_row);
        put_text(last_row, 1, screen.attr_normal,
                 format_entry(listing, top + LISTING_PAGE_SIZE - 1));
    }
}

void show_page_hints(int total, int top, int page_size) {
    const int row = key_hint_row();
    // Both places are blanked first, because PgUp stands at the right when alone and moves left
    // when PgDn is shown.
    put_chars(row, HINTS_COLUMN, screen.attr_normal, ' ', HINTS_WIDTH);
    bool next_shown = top + page_size < total;
    if (next_shown) show_key_hint(row, HINT_RIGHT_COLUMN, "PgDn", "Next Page");
    if (top > 0)
        show_key_hint(row, next_shown ? HINTS_COLUMN : HINT_RIGHT_COLUMN, "PgUp", "Prev Page");
}

std::string make_directory_path(std::string_view drive, std::string_view directory) {
    std::string dir(directory);
    // "\DATA\" loses its last backslash, while the root keeps its only one. An empty directory
    // gives the drive alone.
    if (dir.size() == 1)
        dir = "\\";
    else if (dir.size() > 1 && dir.back() == '\\')
        dir.pop_back();
    return std::string(drive) + dir;
}

std::string make_file_path(std::string_view drive, std::string_view directory,
                           std::string_view name, std::string_view extension) {
    std::string path = make_directory_path(drive, directory);
    // A root path already ends in a backslash: "C:\" gives "C:\CUST.DBF" and "C:\DATA" gives
    // "C:\DATA\CUST.DBF".
    if (path.empty() || path.back() != '\\') path += '\\';
    return path + std::string(name) + "." + std::string(extension);
}
