#include "convert/summary.h"

#include "convert/conversion_context.h"
#include "convert/report.h"
#include "platform/alloc_fault.h"
#include "platform/ascii.h"

namespace {
constexpr uint8_t SUMMARY_TOTAL = 1;
constexpr uint8_t SUMMARY_COUNT = 2;
constexpr uint8_t SUMMARY_AVERAGE = 3;
constexpr uint8_t SUMMARY_B = 6;
constexpr uint8_t SUMMARY_S = 7;

constexpr uint8_t RESET_GRAND = 1;
constexpr uint8_t RESET_PAGE = 2;
constexpr uint8_t RESET_GROUP_1 = 3;
constexpr uint8_t RESET_GROUP_2 = 4;
constexpr uint8_t RESET_GROUP_3 = 5;

// Name letters, indexed by summary type code and by reset code (index 0 unused).
constexpr std::string_view TYPE_LETTERS = "?TCAFLBS";
constexpr std::string_view RESET_LETTERS = "?GP123456789";

// An entry that has been turned into a summary field carries this letter.
constexpr char CONVERTED_LETTER = 'V';

char letter_of(std::string_view letters, uint8_t code) {
    return code > 0 && code < letters.size() ? letters[code] : '?';
}

bool name_taken(std::string_view name, const std::vector<summary_field>& list) {
    for (const summary_field& record : list)
        if (record.name == name) return true;
    return false;
}

void convert_entry(layout_state& layout, field_entry& entry, uint8_t summary_type) {
    if (summary_type == SUMMARY_COUNT) entry.type = 'N';
    const uint8_t reset_code = reset_code_of(entry.section);
    entry.entry_text_2[0] = CONVERTED_LETTER;

    summary_field* record = append_summary_field(layout.summary_fields, layout.summary_count);
    if (!record) return; // the entry stays an ordinary one
    make_summary_name(record->name, entry.field_name, summary_type, reset_code,
                      layout.summary_fields);
    record->type = entry.type;
    record->width = (entry.type == 'N' || entry.type == 'D') ? SUMMARY_WIDTH_NUMERIC : entry.width;
    record->source_kind = entry.entry_kind;
    record->source_index = entry.field_index;
    record->summary_type = summary_type;
    record->reset_code = reset_code;

    entry.field_name = record->name;
    entry.owner_name = SUMMARY_OWNER;
    entry.entry_kind = ENTRY_SUMMARY_FIELD;
    entry.field_index = static_cast<uint8_t>(layout.summary_count - 1);
}
} // namespace

uint8_t summary_type_of(char letter) {
    switch (ascii_upper(letter)) {
    case 'T':
        return SUMMARY_TOTAL;
    case 'C':
        return SUMMARY_COUNT;
    case 'A':
        return SUMMARY_AVERAGE;
    case 'B':
        return SUMMARY_B;
    case 'S':
        return SUMMARY_S;
    default: // empty, U, V and anything else: not a summary
        return 0;
    }
}

uint8_t reset_code_of(uint8_t section) {
    switch (section) {
    case SECTION_GROUP_3_FOOTER:
        return RESET_GROUP_3;
    case SECTION_GROUP_2_FOOTER:
        return RESET_GROUP_2;
    case SECTION_GROUP_1_FOOTER:
        return RESET_GROUP_1;
    case SECTION_PAGE_FOOTER:
        return RESET_PAGE;
    default:
        return RESET_GRAND;
    }
}

void build_summary_fields(conversion_context& context) {
    // Each summary field comes from an entry the table kept: there are never more than the
    // list holds.
    layout_state& layout = context.layout;
    for (int i = 0; i < layout.entry_count && i < MAX_FIELD_ENTRIES; ++i) {
        field_entry* entry = layout.entries[static_cast<size_t>(i)].get();
        if (!entry || entry->entry_text_2.empty()) continue;
        if (uint8_t summary_type = summary_type_of(entry->entry_text_2[0]))
            convert_entry(layout, *entry, summary_type);
    }
}

summary_field* append_summary_field(std::vector<summary_field>& list, int16_t& count) {
    if (list.size() >= MAX_SUMMARY_FIELDS) return nullptr;
    if (allocation_fails()) return nullptr;
    summary_field& record = list.emplace_back();
    count = static_cast<int16_t>(list.size());
    return &record;
}

int make_summary_name(std::string& dest, std::string_view field_name, uint8_t summary_type,
                      uint8_t reset_code, const std::vector<summary_field>& list) {
    const std::string stem(field_name.substr(0, SUMMARY_NAME_STEM));
    // Built apart from dest: dest may be the name of a record in the list.
    std::string candidate;
    for (char distinguisher : SUMMARY_DISTINGUISHERS) {
        candidate = stem;
        candidate += distinguisher;
        candidate += letter_of(TYPE_LETTERS, summary_type);
        candidate += letter_of(RESET_LETTERS, reset_code);
        if (!name_taken(candidate, list)) {
            dest = candidate;
            return 0;
        }
    }
    dest = candidate;
    return 1; // dest keeps the last candidate, with "Z"
}
