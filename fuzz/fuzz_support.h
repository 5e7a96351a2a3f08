#pragma once
// What the fuzz targets share: a private folder mapped as drive C:, the old file written into
// it from the input, a field list and an allocation switch chosen by the input's first bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct field_list;

// The bytes of one input, taken from the front.
struct fuzz_input {
    const uint8_t* data;
    size_t size;

    // The next byte, 0 once the input is used up.
    uint8_t take() {
        if (size == 0) return 0;
        --size;
        return *data++;
    }
    std::string_view rest() const { return {reinterpret_cast<const char*>(data), size}; }
};

// The folder of this process (made on first use), emptied and mapped as drive C: again, with
// the batch console current so every prompt answers Continue.
const std::string& fresh_drive();
void put_host_file(const std::string& name, std::string_view bytes);
// The whole content of a host file in the folder; "<missing>" when it cannot be read.
std::string host_file(const std::string& name);

// Sets the field list from one byte: below 0x80 its low four bits give 0 to 15 fields of a small
// fixed list of every type; otherwise a full list of 128 generated fields.
// (prepare_old_file also reads bit 6 of a byte below 0x80: writes then fail past a small size,
// as on a full disk.)
void set_fuzz_field_list(field_list& fields, uint8_t selector);
// Sets the allocation switch from one byte: 0x80 and above turn it off; otherwise the low six
// bits count the allocations that succeed and bit 6 keeps the later ones failing.
void set_fuzz_allocations(uint8_t selector);

// The two selector bytes (the first sets `fields`), then the rest of the input becomes the old
// file `old_name` in a fresh drive; `new_name` is left free, or (full-disk bit) holds an earlier
// new file while writes to files fail past a small size. Returns the old file's bytes, for
// same_old_file afterwards.
std::string prepare_old_file(fuzz_input& input, const std::string& old_name,
                             const std::string& new_name, field_list& fields);
// Lifts the size limit. Aborts (a finding) when the old file is no longer what it was (old files
// never change) or a new file's temporary file was left behind.
void same_old_file(const std::string& old_name, const std::string& before);
