#pragma once
// The conversion run: the field list of one database, then every companion file in a fixed
// order (directory file, forms, labels, reports, browse table, rules), each step reporting to
// an observer as it goes. What became of every file, with its faults, and the notices of the
// old files are collected in the conversion context, which holds everything the run changes:
// runs of different contexts may go on at once on different threads.
#include <string>
#include <string_view>

#include "convert/conversion_context.h"

constexpr int MAX_FILE_LETTERS = 26;

enum class run_step : uint8_t { directory, forms, labels, reports, browse, rules };

// What a program shows of a run. Every call is made on the thread that runs it.
class conversion_observer {
  public:
    virtual ~conversion_observer() = default;
    // The run begins; the field list is read next.
    virtual void run_started(const conversion_context&) {}
    // The field list has been read; the steps follow.
    virtual void table_read(const conversion_context&) {}
    // The directory, browse or rules step begins.
    virtual void step_started(run_step) {}
    // A forms, labels or reports step begins the file of letters[index] (letters: all the file
    // letters it found, sorted).
    virtual void file_started(run_step, std::string_view letters, int index) {
        (void)letters;
        (void)index;
    }
    // A step has ended. Not called for a directory, browse or rules step in which memory ran
    // out, nor for a rules step that did not get its memory.
    virtual void step_done(run_step) {}
    // The run has ended: every step has run, or memory ran out between them.
    virtual void run_finished(const conversion_context&) {}
};

// Converts the context's database: its prompts go to the context's console, and context.files
// gets one report per file touched, the table first.
void convert_database(conversion_context& context, conversion_observer& observer);

void convert_directory_file(conversion_context& context, conversion_observer& observer);
void convert_forms(conversion_context& context, conversion_observer& observer);
void convert_labels(conversion_context& context, conversion_observer& observer);
void convert_reports(conversion_context& context, conversion_observer& observer);
void convert_browse_file(conversion_context& context, conversion_observer& observer);
void convert_rules_file(conversion_context& context, conversion_observer& observer);

// The DOS name of a companion file of the database: its old file, or its new file (none for
// the table). Forms, labels and reports take their file letter as the extension's last
// character (C:\DATA\CUST.IFA, C:\DATA\CUST.INA).
std::string companion_name(std::string_view database_path, file_kind kind, bool new_file,
                           char letter = 0);
// The search pattern of a lettered kind's old files ("IF?", "LB?", "RP?").
std::string letter_pattern(file_kind kind);

// The sorted letters of the files database_path.<pattern> whose three-character extension
// ends in an ASCII letter; returns their number.
int find_file_letters(std::string& letters, std::string_view database_path,
                      std::string_view pattern);
