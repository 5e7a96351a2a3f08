#pragma once
// What happened to one file of a conversion: the one result that crosses from a converter to
// the run, and from the run to the programs' screens, progress lines and reports.
#include <cstdint>
#include <string_view>

#include "fileio/guarded_result.h"

enum class [[nodiscard]] file_result : uint8_t{
    // The conversion went through: the new file is in place (a reader: the old file was read).
    written,
    // A dry run read the old file and would write the new one; nothing was written.
    would_write,
    // There was nothing to write (no rule kept): no new file, and one under its name stays.
    nothing_to_write,
    // The old file is not there; the new file is written from the defaults.
    old_file_missing,
    // The old file is there but could not be opened or read, and the user went on (Continue or
    // Esc, or no one to ask): the new file is written from what was read, or the defaults.
    old_file_unreadable,
    // The new file could not be created, and the user gave up at the prompt: nothing written.
    given_up,
    // A write, flush or close of the new file failed and the user went on: the incomplete file
    // was discarded, and whatever stood under its name stays as it was.
    write_failed,
    // Memory ran out: the "Out of Memory!" box was shown and the file's conversion ended there.
    out_of_memory,
    // The abort key was pressed at a prompt of this file.
    aborted,
};

// The result that says more went wrong (the order above, from least to most).
constexpr file_result worse(file_result a, file_result b) {
    return static_cast<uint8_t>(a) >= static_cast<uint8_t>(b) ? a : b;
}
// True when the file's conversion went through with nothing worth reporting.
constexpr bool went_through(file_result r) {
    return r == file_result::written || r == file_result::would_write ||
           r == file_result::nothing_to_write || r == file_result::old_file_missing;
}
// "written", "old file missing" ...: a name for messages and machine-readable reports.
std::string_view result_name(file_result r);

// A guarded result as a file result: of a step on the old file, or of a step on the new file.
file_result old_file_result(guarded_result guarded);
file_result new_file_result(guarded_result guarded);
