#include "run/resume.h"

#include <algorithm>
#include <optional>
#include <string>

#include "convert/field_list.h"
#include "platform/console.h"
#include "platform/dos_drives.h"
#include "platform/host_files.h"
#include "run/conversion_run.h"
#include "run/file_kinds.h"

namespace {
std::optional<host_file_times> times_of(std::string_view dos_name, bool follow_links) {
    host_file_times times;
    if (!dos_file_times(dos_name, times, follow_links)) return std::nullopt;
    return times;
}

// The last change of an old file, none when it is not there.
std::optional<int64_t> last_change(std::string_view dos_name) {
    const std::optional<host_file_times> times = times_of(dos_name, true);
    if (!times) return std::nullopt;
    return times->latest();
}

// The new file is a regular file (not a link) written after `made_from`.
bool written_since(std::string_view dos_name, int64_t made_from) {
    const std::optional<host_file_times> times = times_of(dos_name, false);
    return times && times->regular && times->modified > made_from;
}

// True when the old file of a kind that may have nothing to write calls for a new file, or
// cannot be read (so that converting tells why).
bool calls_for_new_file(const file_kind_row& row, char letter, std::string_view database_path,
                        console* prompts) {
    conversion_context context(database_path, prompts);
    std::optional<scoped_console> prompting;
    if (prompts) prompting.emplace(*prompts);
    if (!went_through(read_field_list(context))) return true;
    const converter& steps = row.steps;
    if (steps.prepare && !steps.prepare(context)) return true;
    const file_result read =
        steps.read(context, companion_name(database_path, row.kind, false, letter));
    const bool calls = !went_through(read) || !steps.nothing_to_write(context);
    if (steps.release) steps.release(context);
    return calls;
}
} // namespace

bool conversion_complete(std::string_view database_path, console* prompts) {
    // Every file is looked at in the one folder the database lies in now.
    const dos_folder_hold folder(database_path);
    const std::optional<int64_t> table =
        last_change(companion_name(database_path, file_kind::table, false));
    if (!table) return false;
    auto file_complete = [&](const file_kind_row& row, char letter) {
        const std::optional<int64_t> old =
            last_change(companion_name(database_path, row.kind, false, letter));
        if (written_since(companion_name(database_path, row.kind, true, letter),
                          std::max(*table, old.value_or(*table))))
            return true;
        // No new file written since: complete only when none is to be written.
        if (!row.steps.nothing_to_write) return false;
        return !old || !calls_for_new_file(row, letter, database_path, prompts);
    };
    auto kind_complete = [&](const file_kind_row& row) {
        if (!row.lettered) return file_complete(row, 0);
        std::string letters;
        find_file_letters(letters, database_path, letter_pattern(row.kind));
        return std::all_of(letters.begin(), letters.end(),
                           [&](char letter) { return file_complete(row, letter); });
    };
    // In the order the run writes them.
    const auto kinds = companion_kinds();
    return std::all_of(kinds.begin(), kinds.end(), kind_complete);
}

void mark_unfinished(const file_report& file, const file_report* table) {
    const bool table_read = !table || went_through(table->result);
    if (file.bytes <= 0 || (went_through(file.result) && table_read)) return;
    std::optional<host_file_times> made_from = times_of(file.old_path, true);
    if (!made_from && table) made_from = times_of(table->old_path, true);
    // Best effort: a time that cannot be set leaves the file as written.
    (void)dos_set_modification_time(file.new_path, made_from ? made_from->modified : 0);
}
