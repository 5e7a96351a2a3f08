#pragma once
// Notices: what an old file holds that its new file cannot carry. The readers note them
// without changing a byte they write; nvconv shows none of them, nvbatch reports them.
#include <cstdint>
#include <string>
#include <vector>

enum class notice_kind : uint8_t {
    // More items announced than the new file's table holds: the first ones were kept.
    past_capacity,
    // A field number that names nothing in the field list or the calculated-field list: the
    // values that would come from it are 0 and its names empty (or, for a browse column, the
    // column was left out).
    reference_past_list,
    // The .DBF header is not that of a dBASE table; its field list was read all the same.
    not_a_dbase_table,
    // A rule names a field the table does not have: the rule was left out.
    rule_names_no_field,
    // The file ends before the items it announced.
    ends_early,
    // A form, label or report whose calculated-field count is negative: its reading ends
    // there, and the new file is written from what was read before.
    negative_calculated_count,
};

struct notice {
    notice_kind kind = notice_kind::past_capacity;
    std::string path; // the old file's DOS path
    // past_capacity, ends_early: what was announced ("field entries", "form pages" ...);
    // reference_past_list: which item refers ("field entry 3", "sub-group 1", "browse column
    // 2"); rule_names_no_field: the field name the rule gives; not_a_dbase_table: why not.
    std::string item;
    // past_capacity, ends_early: how many were announced; reference_past_list: the field
    // number (1 the first field); rule_names_no_field: the rule's place in the file (1 first);
    // negative_calculated_count: the count.
    int32_t announced = 0;
    // past_capacity: how many were kept; ends_early: how many the file held;
    // reference_past_list: how many fields and calculated fields there were to name.
    int32_t kept = 0;
};
using notice_list = std::vector<notice>;

struct conversion_context;

// Each notes one notice about the context's old file at hand (context.old_file).
void note_past_capacity(conversion_context& context, std::string item, int32_t announced,
                        int32_t kept);
void note_reference_past_list(conversion_context& context, std::string item, int32_t number,
                              int32_t names);
void note_rule_without_field(conversion_context& context, std::string name, int32_t place);
void note_ends_early(conversion_context& context, std::string item, int32_t announced,
                     int32_t held);
void note_not_a_table(conversion_context& context, std::string reason);
void note_negative_calculated_count(conversion_context& context, int16_t count);
