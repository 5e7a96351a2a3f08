/*
 * Makes the text shown to people from finished outcomes: error and warning lines, progress lines,
 * and a summary of the totals. Paths, reasons and warning texts pass through printable, which
 * escapes control characters and bytes that are not UTF-8. The functions return strings and print
 * nothing themselves. Only run_totals carries anything from one outcome to the next, so its count
 * must have seen the outcomes before summary_line reads the sums.
 */
#include "batch/messages.h"

#include <cstdio>

#include "run/file_kinds.h"

namespace {
constexpr const char* PROGRAM = "nvbatch: ";
constexpr const char* FAILED_MARK = "!";      // after the letter of a file that failed
constexpr const char* FAILED_WORD = "failed"; // the directory, browse or rules file failed
constexpr const char* NO_FILE = "-";

constexpr char HEX_DIGITS[] = "0123456789abcdef";
constexpr unsigned char DELETE = 0x7F;
constexpr unsigned char FIRST_PRINTABLE = 0x20;
constexpr unsigned char FIRST_C1 = 0x80;
constexpr unsigned char PAST_C1 = 0xA0;
constexpr unsigned char C1_LEAD = 0xC2; // U+0080 to U+009F are C2 80 to C2 9F in UTF-8

void append_escaped(std::string& out, unsigned char byte) {
    out += "\\x";
    out += HEX_DIGITS[byte >> 4];
    out += HEX_DIGITS[byte & 0x0F];
}

// The well-formed UTF-8 sequences, by lead byte: their length and the range of their second
// byte (every later byte is 80 to BF). The narrower ranges leave out sequences longer than
// needed (after E0 and F0), UTF-16 surrogates (after ED) and what lies past U+10FFFF (after F4).
struct utf8_lead {
    unsigned char first_lead, last_lead;
    size_t length;
    unsigned char second_first, second_last;
};
constexpr unsigned char CONTINUATION_FIRST = 0x80, CONTINUATION_LAST = 0xBF;
constexpr utf8_lead UTF8_LEADS[] = {
    {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
    {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

// The length of the UTF-8 character at the start of text, 0 when none starts there.
size_t utf8_sequence_length(std::string_view text) {
    // The text must not be empty, as its first byte is read unchecked.
    const auto lead = static_cast<unsigned char>(text[0]);
    for (const utf8_lead& form : UTF8_LEADS) {
        if (lead < form.first_lead || lead > form.last_lead) continue;
        // A sequence cut off by the end of the text is no character, so printable escapes its
        // bytes one at a time.
        if (text.size() < form.length) return 0;
        for (size_t i = 1; i < form.length; ++i) {
            const auto byte = static_cast<unsigned char>(text[i]);
            // Only the second byte has a range of its own: E0 80 80 fails here because 80 lies
            // below A0.
            const unsigned char first = i == 1 ? form.second_first : CONTINUATION_FIRST;
            const unsigned char last = i == 1 ? form.second_last : CONTINUATION_LAST;
            if (byte < first || byte > last) return 0;
        }
        return form.length;
    }
    // Bytes 80 to C1 and F5 to FF start no character. ASCII would end here too, but printable
    // deals with it before it calls.
    return 0;
}

std::string failure_words(const std::string& operation) {
    if (operation == "find") return "no database";
    if (operation == "convert") return "cannot convert";
    return "cannot " + operation;
}

// What became of the files of one kind.
std::string column_text(const database_outcome& outcome, const file_kind_row& column) {
    std::string text;
    for (const batch_file& file : outcome.files) {
        if (file.kind != column.kind) continue;
        const bool failed = !went_through(file.result);
        // Lettered kinds collect one entry a file, so A written and B failed gives "A B!". The
        // other kinds hold a single word, and a later file of the same kind replaces it.
        if (column.lettered) {
            if (!text.empty()) text += ' ';
            text += file.letter;
            if (failed) text += FAILED_MARK;
        } else if (failed) {
            text = FAILED_WORD;
        } else {
            text = column.kind == file_kind::rules ? std::to_string(outcome.rules_kept) : "ok";
        }
    }
    return text.empty() ? NO_FILE : text;
}
} // namespace

// Each pass takes either one byte or one whole character. A lone E9 comes out as \xe9, while C3 A9
// is copied as it is.
std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < FIRST_PRINTABLE || byte == DELETE) {
            append_escaped(out, byte);
            ++i;
            continue;
        }
        if (byte < FIRST_C1) {
            out += text[i++];
            continue;
        }
        const size_t length = utf8_sequence_length(text.substr(i));
        if (length == 0) {
            // No character: a lone byte, which an 8-bit terminal may take as a control.
            append_escaped(out, byte);
            // Moving on by only one byte lets a valid character right after a bad byte still be
            // recognized.
            ++i;
        } else if (byte == C1_LEAD && static_cast<unsigned char>(text[i + 1]) < PAST_C1) {
            // C2 9B is valid UTF-8 but stands for the control U+009B, so both bytes are escaped;
            // C2 A0 and above are kept. The second byte is there to read, since a C2 lead has
            // length 2.
            append_escaped(out, byte);
            append_escaped(out, static_cast<unsigned char>(text[i + 1]));
            i += length;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

std::string message_lines(const database_outcome& outcome) {
    std::string lines;
    for (const batch_error& e : outcome.errors)
        lines += PROGRAM + printable(e.path) + ": " + failure_words(e.operation) + ": " +
                 printable(e.reason) + "\n";
    for (const batch_warning& w : outcome.warnings)
        lines += PROGRAM + printable(w.path) + ": warning: " + printable(w.text) + "\n";
    return lines;
}

std::string progress_lines(const database_outcome& outcome) {
    switch (outcome.status) {
    case database_status::converted:
    case database_status::problems:
        break;
    case database_status::skipped:
        return printable(outcome.shown) + "  already converted\n";
    // Targets not found, unreadable or without a database have no progress line; their errors and
    // warnings come out through message_lines.
    default:
        return "";
    }
    std::string line = printable(outcome.shown);
    // The columns follow the order of companion_kinds, not that of the files, so a kind without a
    // file keeps its place with "-".
    for (const file_kind_row& column : companion_kinds())
        line += std::string("  ") + column.step_name + " " + column_text(outcome, column);
    if (!outcome.dry_run) return line + "\n";
    line += "  (dry run)\n";
    for (const batch_file& file : outcome.files) {
        const bool no_old = file.result == file_result::old_file_missing;
        const bool no_new = file.result == file_result::nothing_to_write;
        line += "  " + (no_old ? std::string("(no old file)") : printable(file.old_path)) + " -> " +
                (no_new ? std::string("(nothing to write)") : printable(file.new_path)) + "\n";
    }
    return line;
}

// The count of databases is the sum of converted, with_problems, not_found and skipped. The
// counters are plain ints without a lock, so calls on one object must not overlap.
void run_totals::count(const database_outcome& outcome) {
    // Added before the switch, so the warning of an empty folder counts although the folder itself
    // does not.
    warnings += static_cast<int>(outcome.warnings.size());
    switch (outcome.status) {
    case database_status::converted:
        ++databases, ++converted;
        break;
    case database_status::problems:
        ++databases, ++with_problems;
        break;
    case database_status::not_found:
        ++databases, ++not_found;
        break;
    case database_status::skipped:
        ++databases, ++skipped;
        break;
    case database_status::unreadable:
        ++unreadable;
        break;
    case database_status::empty_folder:
        break;
    }
}

std::string summary_line(const run_totals& totals, double seconds, bool dry_run) {
    char time[32];
    std::snprintf(time, sizeof time, "%.1f", seconds);
    std::string line =
        std::to_string(totals.databases) + " databases: " + std::to_string(totals.converted) +
        (dry_run ? " would convert, " : " converted, ") + std::to_string(totals.with_problems) +
        " with problems, " + std::to_string(totals.not_found) + " not found";
    // Skipped databases are already part of the first number, and are named only when there are
    // some.
    if (totals.skipped) line += ", " + std::to_string(totals.skipped) + " already converted";
    line += " (" + std::to_string(totals.warnings) + " warning" +
            (totals.warnings == 1 ? "" : "s") + "), in " + time + " s\n";
    return line;
}
