#pragma once
// Every kind of file a conversion touches, one row each, in the order the run converts them:
// what the kind is called, the extensions of its old and new files, whether it comes one file
// per letter, and the converter that makes the one from the other. The run, the resume check,
// nvconv's progress rows and nvbatch's lines and JSON all read this table, so that a new kind
// of file is its member of file_kind, its row here and its converter module.
#include <span>
#include <string>
#include <string_view>

#include "convert/conversion_context.h"

// A converter's operations, run in this order for each file of its kind. Null: none.
struct converter {
    // Readies the context for a file; false when the memory for it is not there, which ends
    // the kind's step at once, without a message.
    bool (*prepare)(conversion_context&) = nullptr;
    file_result (*read)(conversion_context&, std::string_view old_name) = nullptr;
    file_result (*write)(conversion_context&, std::string_view new_name) = nullptr;
    // True when what was read calls for no new file (one under its name stays as it is); a dry
    // run then says so too. Such a kind has nothing to write without its old file. Null: there
    // is always a new file.
    bool (*nothing_to_write)(const conversion_context&) = nullptr;
    void (*release)(conversion_context&) = nullptr;
};

struct file_kind_row {
    file_kind kind;
    const char* name; // "form": nvbatch's JSON
    // "forms": the kind's step in nvbatch's progress line and, capitalised, nvconv's progress row
    // (empty for the table, which is no step).
    const char* step_name;
    // "IF", "IN" for forms: a lettered kind's extensions lack their last character, the letter.
    const char* old_extension;
    const char* new_extension; // empty for the table, which gets no new file
    bool lettered;             // one file per letter found: CUST.IFA, CUST.IFB ...
    // None for the table: its field list is read on its own, before every other file.
    converter steps = {};
};

const file_kind_row& kind_row(file_kind kind);
// Every kind but the table, in the order the run converts them: the steps of a run.
std::span<const file_kind_row> companion_kinds();

// The DOS name of a companion file of the database: its old file, or its new file (none for
// the table). Forms, labels and reports take their file letter as the extension's last
// character (C:\DATA\CUST.IFA, C:\DATA\CUST.INA).
std::string companion_name(std::string_view database_path, file_kind kind, bool new_file,
                           char letter = 0);
// The search pattern of a lettered kind's old files ("IF?", "LB?", "RP?").
std::string letter_pattern(file_kind kind);
