#include "run/resume.h"

#include <algorithm>
#include <optional>
#include <string>

#include "convert/field_list.h"
#include "convert/rules.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/host_files.h"
#include "run/conversion_run.h"

namespace {
constexpr file_kind LETTERED_KINDS[] = {file_kind::form, file_kind::label, file_kind::report};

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

// True when the rules file keeps a rule (or cannot be read, so that converting tells why).
bool rules_kept(std::string_view database_path, console* prompts) {
    conversion_context context(database_path, prompts);
    std::optional<scoped_console> prompting;
    if (prompts) prompting.emplace(*prompts);
    if (!went_through(read_field_list(context))) return true;
    context.rules.records.assign(static_cast<size_t>(std::max<int16_t>(context.fields.count, 0)),
                                 field_rule{});
    const file_result read =
        read_rules_file(context, companion_name(database_path, file_kind::rules, false));
    const bool kept = context.rules.rule_count > 0 || !went_through(read);
    release_rules(context);
    return kept;
}
} // namespace

bool conversion_complete(std::string_view database_path, console* prompts) {
    // Every file is looked at in the one folder the database lies in now.
    const dos_folder_hold folder(database_path);
    const std::optional<int64_t> table =
        last_change(companion_name(database_path, file_kind::table, false));
    if (!table) return false;
    auto up_to_date = [&](file_kind kind, char letter) {
        const std::optional<int64_t> old =
            last_change(companion_name(database_path, kind, false, letter));
        return written_since(companion_name(database_path, kind, true, letter),
                             std::max(*table, old.value_or(*table)));
    };
    // In the order the run writes them.
    if (!up_to_date(file_kind::directory, 0)) return false;
    for (file_kind kind : LETTERED_KINDS) {
        std::string letters;
        find_file_letters(letters, database_path, letter_pattern(kind));
        for (char letter : letters)
            if (!up_to_date(kind, letter)) return false;
    }
    if (!up_to_date(file_kind::browse, 0)) return false;
    if (up_to_date(file_kind::rules, 0)) return true;
    // No .RLN written since: complete only when none is to be written.
    if (!last_change(companion_name(database_path, file_kind::rules, false))) return true;
    return !rules_kept(database_path, prompts);
}

void mark_unfinished(const file_report& file, const file_report* table) {
    const bool table_read = !table || went_through(table->result);
    if (file.bytes <= 0 || (went_through(file.result) && table_read)) return;
    std::optional<host_file_times> made_from = times_of(file.old_path, true);
    if (!made_from && table) made_from = times_of(table->old_path, true);
    // Best effort: a time that cannot be set leaves the file as written.
    (void)dos_set_modification_time(file.new_path, made_from ? made_from->modified : 0);
}
