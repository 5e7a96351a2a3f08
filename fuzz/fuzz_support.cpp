/*
 * Sets up and checks one fuzz run over a temporary host folder mounted as the DOS drive.
 * prepare_old_file empties that folder, takes two selector bytes from the input for the field
 * list, file size limit and allocation failures, and writes the remaining bytes as the old file.
 * After the conversion, same_old_file lifts the limits and aborts if the old file changed or a
 * temporary file remains. The folder, the size limit and the allocation setting are process-wide,
 * so fresh_drive clears them before each prepared run.
 */
#include "fuzz_support.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "../tests/unit/support/set_field.h"
#include "convert/field_list.h"
#include "platform/alloc_fault.h"
#include "platform/console.h"
#include "platform/dos_drives.h"
#include "platform/new_file.h"

namespace {
constexpr int SMALL_LIST_MASK = 0x0F;
constexpr uint8_t FULL_LIST = 0x80;
// Read from the field selector, while KEEP_FAILING has the same value but belongs to the
// allocation selector.
constexpr uint8_t NEW_FILE_ON_FULL_DISK = 0x40;
constexpr uint8_t ALLOCATIONS_OFF = 0x80;
constexpr uint8_t KEEP_FAILING = 0x40;
constexpr int SUCCESS_MASK = 0x3F;
// With the full-disk bit, writes to files fail past this many bytes (a real EFBIG). The limit
// holds from after the old file is written until same_old_file: a finding's input saved
// meanwhile may be cut short (libFuzzer prints a small one in its log, which goes through a
// pipe).
constexpr rlim_t FULL_DISK_BYTES = 256;

bool size_limited = false;

// Raises the soft limit back to the hard one, which needs no privilege.
void lift_size_limit() {
    if (!size_limited) return;
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_FSIZE, &limit);
    size_limited = false;
}

// Passing the limit raises SIGXFSZ, which by default ends the process; a write returns EFBIG only
// once that signal is ignored. Only the soft limit is lowered, so that lift_size_limit can raise
// it again.
void limit_size() {
    ignore_file_size_signal();
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = FULL_DISK_BYTES;
    setrlimit(RLIMIT_FSIZE, &limit);
    size_limited = true;
}

struct fixed_field {
    const char* name;
    char type;
    uint8_t width;
};

// Every field type, names of every length up to 10, widths from 0 to 255.
constexpr fixed_field SMALL_LIST[] = {
    {"NAME", 'C', 20},  {"CITY", 'C', 15}, {"AMOUNT", 'N', 9},
    {"BORN", 'D', 8},   {"PAID", 'L', 1},  {"NOTES", 'M', 10},
    {"TOTAL", 'N', 12}, {"ZIP", 'C', 5},   {"LONGNAME10", 'C', 254},
    {"F", 'F', 255},    {"X", 'X', 0},     {"QTY", 'N', 3},
    {"A", 'C', 1},      {"DUE", 'D', 8},   {"WIDE", 'C', 200},
};
constexpr int SMALL_LIST_SIZE = static_cast<int>(sizeof SMALL_LIST / sizeof SMALL_LIST[0]);

struct folder_remover {
    std::string path;
    // Runs at normal exit; abort skips it, so the folder of a finding stays on disk.
    ~folder_remover() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// The folder is made on the first call and kept for the whole process, so the returned reference
// stays valid between runs.
const std::string& drive_root() {
    static folder_remover folder{[] {
        std::string pattern = (std::filesystem::temp_directory_path() / "nvfuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        return std::filesystem::canonical(pattern).string();
    }()};
    return folder.path;
}
} // namespace

const std::string& fresh_drive() {
    // The limit may still be in force if the previous run never reached same_old_file.
    lift_size_limit();
    const std::string& root = drive_root();
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(root, ignored))
        std::filesystem::remove_all(entry.path(), ignored);
    dos_reset(root, root);
    set_console(nullptr);
    fail_allocation_after(-1);
    return root;
}

void put_host_file(const std::string& name, std::string_view bytes) {
    std::ofstream out(drive_root() + "/" + name, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A missing file gives a marker text, which tells it apart from an empty file.
std::string host_file(const std::string& name) {
    std::ifstream in(drive_root() + "/" + name, std::ios::binary);
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// From 0x80 up the list is full and the lower bits are ignored; otherwise the low four bits give
// the count, so 0x43 sets NAME, CITY and AMOUNT.
void set_fuzz_field_list(field_list& fields, uint8_t selector) {
    if (selector >= FULL_LIST) {
        for (int i = 0; i < MAX_FIELDS; ++i) {
            char name[FIELD_NAME_LENGTH + 1];
            std::snprintf(name, sizeof name, "FIELD%03d", i + 1);
            // Types and widths repeat every 15 fields: FIELD016 is again a C field of width 20,
            // like FIELD001.
            const fixed_field& model = SMALL_LIST[i % SMALL_LIST_SIZE];
            set_field(fields, i, name, model.type, model.width);
        }
        fields.count = MAX_FIELDS;
        return;
    }
    int count = selector & SMALL_LIST_MASK;
    if (count > SMALL_LIST_SIZE) count = SMALL_LIST_SIZE;
    for (int i = 0; i < count; ++i)
        set_field(fields, i, SMALL_LIST[i].name, SMALL_LIST[i].type, SMALL_LIST[i].width);
    fields.count = static_cast<int16_t>(count);
}

void set_fuzz_allocations(uint8_t selector) {
    if (selector >= ALLOCATIONS_OFF) {
        fail_allocation_after(-1);
        return;
    }
    // For example, 0x45 passes 5 with repeated failing on, and 0x05 passes 5 with it off.
    fail_allocation_after(selector & SUCCESS_MASK, (selector & KEEP_FAILING) != 0);
}

std::string prepare_old_file(fuzz_input& input, const std::string& old_name,
                             const std::string& new_name, field_list& fields) {
    fresh_drive();
    uint8_t fields_selector = input.take();
    // A full list rules out the full disk, so 0xC0 sets no size limit although its 0x40 bit is
    // set.
    const bool full_disk = fields_selector < FULL_LIST && (fields_selector & NEW_FILE_ON_FULL_DISK);
    // An earlier new file stands under the name; a failed write must leave it whole.
    if (full_disk) put_host_file(new_name, "earlier new file");
    uint8_t allocations = input.take();
    set_fuzz_field_list(fields, fields_selector);
    std::string before(input.rest());
    put_host_file(old_name, before);
    if (full_disk) limit_size();
    // Set last, after the files and the returned copy of the old bytes are made.
    set_fuzz_allocations(allocations);
    return before;
}

void same_old_file(const std::string& old_name, const std::string& before) {
    lift_size_limit();
    // Turned off before the check, which builds strings of its own.
    fail_allocation_after(-1);
    if (host_file(old_name) != before) {
        std::fprintf(stderr, "finding: the old file %s changed\n", old_name.c_str());
        std::abort();
    }
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(drive_root(), ignored)) {
        if (is_new_file_temporary(entry.path().filename().string())) {
            std::fprintf(stderr, "finding: a temporary file was left: %s\n", entry.path().c_str());
            std::abort();
        }
    }
}
