#pragma once
// The conversion run: the field list of one database, then every companion file in the order
// of the table of file kinds (run/file_kinds.h: directory file, forms, labels, reports, browse
// table, rules), each kind a step that reports to an observer as it goes. What became of every
// file, with its faults, and the notices of the old files are collected in the conversion
// context, which holds everything the run changes: runs of different contexts may go on at
// once on different threads.
#include <string>
#include <string_view>

#include "convert/conversion_context.h"

constexpr int MAX_FILE_LETTERS = 26;

// What a program shows of a run. Every call is made on the thread that runs it.
class conversion_observer {
  public:
    virtual ~conversion_observer() = default;
    // The run begins; the field list is read next.
    virtual void run_started(const conversion_context&) {}
    // The field list has been read; the steps follow.
    virtual void table_read(const conversion_context&) {}
    // The step of a kind with one file (directory, browse, rules) begins.
    virtual void step_started(file_kind) {}
    // The step of a lettered kind (forms, labels, reports) begins the file of letters[index]
    // (letters: all the file letters it found, sorted).
    virtual void file_started(file_kind, std::string_view letters, int index) {
        (void)letters;
        (void)index;
    }
    // A step has ended. Not called for the step of a kind with one file when memory ran out in
    // it, or when it did not get the memory it is prepared with (the rules).
    virtual void step_done(file_kind) {}
    // The run has ended: every step has run, or memory ran out between them.
    virtual void run_finished(const conversion_context&) {}
};

// Converts the context's database: its prompts go to the context's console, and context.files
// gets one report per file touched, the table first.
void convert_database(conversion_context& context, conversion_observer& observer);

// The sorted letters of the files database_path.<pattern> whose three-character extension
// ends in an ASCII letter; returns their number.
int find_file_letters(std::string& letters, std::string_view database_path,
                      std::string_view pattern);
