/*
 * Converts the companion files of one database, one kind after another, and keeps the progress
 * screen in step. convert_database runs convert_steps, which first reads the shared field_count,
 * then handles the directory file, forms, labels, reports, browse table and rules. The three
 * lettered kinds share convert_lettered, driven by a small table of functions, while the others
 * use fixed extensions. The conversion of each file runs inside converted_in_memory, so exhausted
 * memory ends that file and not the run. Findings are left in last_conversion, which is cleared at
 * the start of each run.
 */
#include "driver/conversion_run.h"

#include <algorithm>

#include "convert/browse.h"
#include "convert/directory_file.h"
#include "convert/field_list.h"
#include "convert/form.h"
#include "convert/label.h"
#include "convert/report.h"
#include "convert/rules.h"
#include "platform/alloc_fault.h"
#include "platform/ascii.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/new_file.h"
#include "screen/draw.h"
#include "screen/lines.h"
#include "screen/message_box.h"
#include "screen/screen_state.h"

// The letter strings are filled directly by find_file_letters, so they list the files found,
// whether or not each one was then converted.
conversion_summary last_conversion;

namespace {
constexpr const char* RUN_TITLE = "K e l d r a  ->  N o r v a l e";
constexpr int CONVERTING_ROW = 6;
constexpr int DIRECTORY_ROW = 7;
constexpr int FORMS_ROW = 8;
constexpr int LABELS_ROW = 9;
constexpr int REPORTS_ROW = 10;
constexpr int BROWSE_ROW = 11;
constexpr int RULES_ROW = 12;
constexpr int DONE_BLANKS = 65; // columns 14 to 78
constexpr int FIND_PLAIN_FILES = 0;

// The progress screen is put on the terminal as each row changes, not only when a key is read.
void show_progress() {
    current_console().present();
}

void mark_working(int row) {
    put_text(row, PROGRESS_TEXT_COLUMN, screen.attr_highlight, "Working");
    show_progress();
}

// Memory that runs out anywhere in the conversion of one file ends that file's conversion:
// "Out of Memory!" is shown, a new file it had begun is discarded (an earlier one under its
// name stays as it was), and the run goes on. False when memory ran out.
template <class Conversion> bool converted_in_memory(Conversion&& conversion) {
    // Only std::bad_alloc is handled; any other exception passes through. Records a conversion had
    // loaded are not freed here, so callers release them themselves.
    try {
        conversion();
        return true;
    } catch (const std::bad_alloc&) {
        discard_open_new_files();
        out_of_memory_box();
        return false;
    }
}
} // namespace

// For "C:\DATA\CUST" and "IF?" the search is "C:\DATA\CUST.IF?", and a file CUST.IFA adds the
// letter A.
int find_file_letters(std::string& letters, std::string_view database_path,
                      std::string_view pattern) {
    letters.clear();
    std::string search = std::string(database_path) + "." + std::string(pattern);
    std::string name, extension;
    uint16_t date = 0;
    // The limit is tested before a name is used, so at most 26 letters are kept, in the order the
    // search delivers them.
    for (int result = find_first(search, FIND_PLAIN_FILES, name, extension, date);
         result == DOS_OK && static_cast<int>(letters.size()) < MAX_FILE_LETTERS;
         result = find_next(name, extension, date)) {
        // The length test comes first: it makes extension[2] valid and drops shorter extensions.
        if (extension.size() == 3 && is_ascii_letter(extension[2])) letters += extension[2];
    }
    // The search promises no alphabetical order. Sorting is by character code, which fixes the
    // order of conversion and of the letters on screen.
    std::sort(letters.begin(), letters.end());
    return static_cast<int>(letters.size());
}

// "C:\DATA\CUST" and "C:CUST.DBF" both give "CUST".
std::string base_name(std::string_view path) {
    size_t cut = path.find_last_of("\\:");
    std::string_view last = cut == std::string_view::npos ? path : path.substr(cut + 1);
    // Without a dot find returns npos, and substr then takes the whole text.
    return std::string(last.substr(0, last.find('.')));
}

// Letter i goes to column 14 + 2 * i, so the 26th lands on column 64, inside the 65 columns that
// mark_done blanks.
void show_file_letters(int row, std::string_view letters, int count, int current) {
    // Both bounds are tested, so a count larger than the text never reads beyond its end.
    for (int i = 0; i < count && i < static_cast<int>(letters.size()); ++i) {
        int attribute = i == current ? screen.attr_highlight : bright(screen.attr_normal);
        put_chars(row, PROGRESS_TEXT_COLUMN + 2 * i, attribute, static_cast<uint8_t>(letters[i]),
                  1);
    }
    show_progress();
}

// The blanks must come first: "Done" written straight over "Working" would read "Doneing", and
// file letters further right would stay.
void mark_done(int row) {
    put_chars(row, PROGRESS_TEXT_COLUMN, bright(screen.attr_normal), ' ', DONE_BLANKS);
    put_text(row, PROGRESS_TEXT_COLUMN, bright(screen.attr_normal), "Done");
    show_progress();
}

void convert_directory_file(std::string_view database_path, int row) {
    mark_working(row);
    std::string path(database_path);
    // When memory runs out the function returns early and the row keeps showing "Working".
    if (!converted_in_memory([&] {
            read_directory_file(path + ".DRF");
            write_directory_file(path + ".DRN");
        }))
        return;
    mark_done(row);
}

namespace {
// One lettered kind (forms, labels, reports): for every letter found, prepare, read, write and
// release, with the old name .?F? / .?B? / .?P? and the new name .?N?.
struct lettered_kind {
    // Its first character also begins the extension of both the old and the new name.
    const char* pattern;
    char old_kind_letter;
    // Called before each file is read, so every letter starts from a prepared state.
    void (*prepare)();
    void (*read)(const std::string& old_name, std::string_view base, int16_t fields);
    void (*write)(const std::string& new_name, std::string_view base);
    // Called once per letter after writing, or after memory ran out part way.
    void (*release)();
};

// Returns the number of letters found, including files whose conversion ran out of memory. For
// "IF?" and the letter A, name goes from CUST.I!! to CUST.IFA for reading and CUST.INA for
// writing.
int convert_lettered(const lettered_kind& kind, std::string_view database_path,
                     std::string_view base, int row, std::string& found) {
    int count = find_file_letters(found, database_path, kind.pattern);
    // The two exclamation marks only reserve places, which are overwritten before the name is
    // used.
    std::string name = std::string(database_path) + "." + kind.pattern[0] + "!!";
    const size_t kind_place = name.size() - 2;
    const size_t letter_place = name.size() - 1;
    for (int i = 0; i < count; ++i) {
        show_file_letters(row, found, count, i);
        if (!converted_in_memory([&] {
                kind.prepare();
                // Set again on every turn, because the previous turn left 'N' in this place.
                name[kind_place] = kind.old_kind_letter;
                name[letter_place] = found[i];
                kind.read(name, base, field_count);
                // The letter place is left alone, so old and new file share their last letter.
                name[kind_place] = 'N';
                kind.write(name, base);
                kind.release();
            }))
            kind.release();
    }
    // Also reached when no letter was found, so a kind without files goes straight to "Done".
    mark_done(row);
    return count;
}
} // namespace

int convert_forms(std::string_view database_path, std::string_view base, int row) {
    // Lambdas without captures convert to plain function pointers; these two give the form
    // functions the common signatures and drop the base name that the writer does not take.
    static const lettered_kind forms{
        "IF?",
        'F',
        init_form,
        [](const std::string& old_name, std::string_view owner, int16_t fields) {
            read_form_file(old_name, owner, fields);
        },
        [](const std::string& new_name, std::string_view) { write_form_file(new_name); },
        release_form};
    return convert_lettered(forms, database_path, base, row, last_conversion.form_letters);
}

int convert_labels(std::string_view database_path, std::string_view base, int row) {
    static const lettered_kind labels{
        "LB?",
        'B',
        init_label,
        [](const std::string& old_name, std::string_view owner, int16_t fields) {
            read_label_file(old_name, owner, fields);
        },
        [](const std::string& new_name, std::string_view) { write_label_file(new_name); },
        release_label};
    return convert_lettered(labels, database_path, base, row, last_conversion.label_letters);
}

int convert_reports(std::string_view database_path, std::string_view base, int row) {
    // Unlike forms and labels, the report writer also needs the base name and passes it on.
    static const lettered_kind reports{
        "RP?",
        'P',
        init_report,
        [](const std::string& old_name, std::string_view owner, int16_t fields) {
            read_report_file(old_name, owner, fields);
        },
        [](const std::string& new_name, std::string_view owner) {
            write_report_file(new_name, owner);
        },
        release_report};
    return convert_lettered(reports, database_path, base, row, last_conversion.report_letters);
}

// Returns 1 whether or not memory sufficed; only the row tells the difference, staying at
// "Working" after a failure.
int convert_browse_file(std::string_view database_path, std::string_view base, int row) {
    mark_working(row);
    std::string path(database_path);
    const bool in_memory = converted_in_memory([&] {
        read_browse_file(path + ".BRW", base, field_count);
        write_browse_table(path + ".BNW");
    });
    // Placed after the guarded block so that the table is released on both outcomes.
    release_browse_table();
    if (in_memory) mark_done(row);
    return 1;
}

// Returns 1 when the rules file was converted and 0 when memory ran out, which becomes the result
// of the whole run.
int convert_rules_file(std::string_view database_path, std::string_view base, int row) {
    mark_working(row);
    // One zeroed rule record per field; without the memory the row stays at "Working".
    if (allocation_fails()) return 0;
    std::vector<field_rule> records;
    std::string path(database_path);
    const bool in_memory = converted_in_memory([&] {
        // A negative field_count is raised to 0 first; cast directly to size_t, -1 would ask for
        // an enormous number of records.
        records.resize(static_cast<size_t>(std::max<int16_t>(field_count, 0)));
        read_rules_file(path + ".RUL", field_count, records);
        write_rules_file(path + ".RLN", field_count, records, base);
        // Set after reading and writing have both returned, so a run that loses its memory earlier
        // leaves the summary at false and 0.
        last_conversion.rules_converted = true;
        last_conversion.rules_stored = rule_count;
    });
    // Comes before the outcome is tested, so the early return cannot skip it.
    release_rules(records);
    if (!in_memory) return 0;
    mark_done(row);
    return 1;
}

namespace {
// The steps of one database; memory running out between them ends the run of this database.
int16_t convert_steps(std::string_view database_path) {
    // Clears the letters and rule counts of the previous database, which a step that never runs
    // would otherwise leave in place.
    last_conversion = conversion_summary{};
    clear_screen();
    show_title(RUN_TITLE);
    draw_divider();
    put_text(CONVERTING_ROW, 1, bright(screen.attr_normal), "Converting...");
    // Must precede the steps, since they read field_count. If memory runs out it becomes 0, so the
    // count of the previous database is not applied to this one, and the steps still run.
    if (!converted_in_memory([&] { field_count = read_field_list(database_path); }))
        field_count = 0;
    std::string base = base_name(database_path);
    put_text(DIRECTORY_ROW, 1, screen.attr_normal, "Directory  : ");
    put_text(FORMS_ROW, 1, screen.attr_normal, "Forms      : ");
    put_text(LABELS_ROW, 1, screen.attr_normal, "Labels     : ");
    put_text(REPORTS_ROW, 1, screen.attr_normal, "Reports    : ");
    put_text(BROWSE_ROW, 1, screen.attr_normal, "Browse     : ");
    put_text(RULES_ROW, 1, screen.attr_normal, "Rules      : ");
    show_progress();
    convert_directory_file(database_path, DIRECTORY_ROW);
    convert_forms(database_path, base, FORMS_ROW);
    convert_labels(database_path, base, LABELS_ROW);
    convert_reports(database_path, base, REPORTS_ROW);
    convert_browse_file(database_path, base, BROWSE_ROW);
    return static_cast<int16_t>(convert_rules_file(database_path, base, RULES_ROW));
}
} // namespace

// The outer guard covers work between the steps, such as building the base name. If memory runs
// out there, result keeps its initial 0, the same value a failed rules step gives.
int16_t convert_database(std::string_view database_path) {
    int16_t result = 0;
    converted_in_memory([&] { result = convert_steps(database_path); });
    return result;
}
