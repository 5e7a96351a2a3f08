/*
 * Starts the context of one database's conversion and records results in it. Closing a new file
 * stores its size, and the note functions append to one notice list through a shared helper. That
 * helper stamps each notice with the current old file name, so a reader must set old_file before
 * it notes anything.
 */
#include "convert/conversion_context.h"

#include "fileio/file_steps.h"
#include "fileio/paths.h"

// The leading :: is needed because the member base_name hides the function of that name here.
conversion_context::conversion_context(std::string_view path, console* prompts_to)
    : database_path(path), base_name(::base_name(path)), prompts(prompts_to) {}

file_result finish_new_file(conversion_context& context, FILE*& stream, std::string_view name,
                            file_result result) {
    int64_t bytes = 0;
    // The result of the close replaces the one passed in. The size is stored even after a failure,
    // so an earlier file's size does not linger.
    result = close_new_file(stream, name, result, bytes);
    context.new_file_bytes = bytes;
    return result;
}

namespace {
void note(conversion_context& context, notice_kind kind, std::string item, int32_t announced,
          int32_t kept) {
    context.notices.push_back({kind, context.old_file, std::move(item), announced, kept});
}
} // namespace

void note_past_capacity(conversion_context& context, std::string item, int32_t announced,
                        int32_t kept) {
    note(context, notice_kind::past_capacity, std::move(item), announced, kept);
}

void note_reference_past_list(conversion_context& context, std::string item, int32_t number,
                              int32_t names) {
    note(context, notice_kind::reference_past_list, std::move(item), number, names);
}

void note_rule_without_field(conversion_context& context, std::string name, int32_t place) {
    note(context, notice_kind::rule_names_no_field, std::move(name), place, 0);
}

void note_ends_early(conversion_context& context, std::string item, int32_t announced,
                     int32_t held) {
    note(context, notice_kind::ends_early, std::move(item), announced, held);
}

void note_not_a_table(conversion_context& context, std::string reason) {
    note(context, notice_kind::not_a_dbase_table, std::move(reason), 0, 0);
}

// The item stays empty, and the negative count travels as the announced number.
void note_negative_calculated_count(conversion_context& context, int16_t count) {
    note(context, notice_kind::negative_calculated_count, {}, count, 0);
}
