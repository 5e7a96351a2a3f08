/*
 * Turns one finished outcome into a single line of JSON, and puts its status into words. The
 * object is built in output order, with paths and status first and then the arrays of files,
 * warnings and errors, and one dump at the end makes the text. Host paths go through put_path,
 * which adds a hexadecimal twin where the bytes are not UTF-8. No state is kept between calls.
 */
#include "batch/json_line.h"

#include <nlohmann/json.hpp>

#include "run/file_kinds.h"

// Fields in the order written, which is the order a reader expects them in.
using json = nlohmann::ordered_json;

namespace {
constexpr const char* HEX_DIGITS = "0123456789abcdef";
constexpr const char* HEX_SUFFIX = "_hex";

// The serializer itself is the judge: dump() in its default strict mode throws type_error on a
// string that is not UTF-8, so this agrees with what the final dump has to replace.
bool is_valid_utf8(const std::string& text) {
    try {
        (void)json(text).dump();
        return true;
    } catch (const json::type_error&) {
        return false;
    }
}

// The loop variable is unsigned so that a byte such as 0xE9 shifts to 14 and gives "e9", not a
// negative index.
std::string hex_of(const std::string& bytes) {
    std::string hex;
    for (unsigned char byte : bytes) {
        hex += HEX_DIGITS[byte >> 4];
        hex += HEX_DIGITS[byte & 0x0F];
    }
    return hex;
}

// A host path under `key`: as it is when it is UTF-8, and its bytes beside it when not (the
// serializer then puts U+FFFD for the bytes it cannot take).
void put_path(json& object, const std::string& key, const std::string& path) {
    object[key] = path;
    if (!is_valid_utf8(path)) object[key + HEX_SUFFIX] = hex_of(path);
}

} // namespace

std::string status_name(const database_outcome& outcome) {
    switch (outcome.status) {
    case database_status::converted:
        return outcome.dry_run ? "would convert" : "converted";
    case database_status::problems:
        return "problems";
    case database_status::not_found:
        return "not found";
    case database_status::skipped:
        return "already converted";
    case database_status::unreadable:
        return "unreadable";
    case database_status::empty_folder:
        return "no database";
    }
    return "unknown";
}

std::string json_line(const database_outcome& outcome) {
    json object = json::object();
    put_path(object, "path", outcome.shown);
    // An outcome that ended before its DOS name was known gives null, not an empty string.
    object["dos_path"] = outcome.dos_path.empty() ? json(nullptr) : json(outcome.dos_path);
    object["status"] = status_name(outcome);
    if (outcome.dry_run) object["dry_run"] = true;
    json files = json::array();
    for (const batch_file& file : outcome.files) {
        json entry = json::object();
        entry["kind"] = kind_row(file.kind).name;
        if (file.letter) entry["letter"] = std::string(1, file.letter);
        put_path(entry, "old", file.old_path);
        put_path(entry, "new", file.new_path);
        entry["result"] = std::string(result_name(file.result));
        // A dry run writes nothing, so there is no size to give.
        entry["bytes"] = outcome.dry_run ? json(nullptr) : json(file.bytes);
        if (file.kind == file_kind::rules) entry["rules"] = outcome.rules_kept;
        files.push_back(std::move(entry));
    }
    object["files"] = std::move(files);
    json warnings = json::array();
    for (const batch_warning& w : outcome.warnings) {
        json entry = json::object();
        put_path(entry, "path", w.path);
        entry["message"] = w.text;
        warnings.push_back(std::move(entry));
    }
    object["warnings"] = std::move(warnings);
    json errors = json::array();
    for (const batch_error& e : outcome.errors) {
        json entry = json::object();
        put_path(entry, "path", e.path);
        entry["operation"] = e.operation;
        entry["reason"] = e.reason;
        errors.push_back(std::move(entry));
    }
    object["errors"] = std::move(errors);
    // Without indentation the object stays on one line, since line feeds inside strings are
    // escaped; the replace handler keeps invalid bytes from throwing here.
    return object.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}
