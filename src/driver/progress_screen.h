#pragma once
// nvconv's progress screen: a row for each kind of file ("Forms      : "), in the order of the
// table of file kinds, showing "Working", the file letters as each file is converted, then
// "Done". Put on the terminal as each row changes.
#include <string_view>

#include "run/conversion_run.h"

constexpr int PROGRESS_TEXT_COLUMN = 14;

class progress_screen : public conversion_observer {
  public:
    void run_started(const conversion_context& context) override;
    void table_read(const conversion_context& context) override;
    void step_started(file_kind kind) override;
    void file_started(file_kind kind, std::string_view letters, int index) override;
    void step_done(file_kind kind) override;
};

// The row of a kind's step: 7 for the directory file to 12 for the rules.
int progress_row(file_kind kind);
// The letters one per cell from column 14, with a blank cell between neighbours; the one at
// `current` highlighted.
void show_file_letters(int row, std::string_view letters, int count, int current);
// 65 blanks from column 14, then "Done".
void mark_done(int row);
