// The .DBF header: the input is the whole table file.
#include <cstring>

#include "convert/field_list.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fresh_drive();
    std::string before(reinterpret_cast<const char*>(data), size);
    put_host_file("CUST.DBF", before);
    int16_t count = read_field_list("C:\\CUST");
    if (count < 0 || count > MAX_FIELDS || count != field_count) std::abort();
    // Every name stays zero-terminated within its slot.
    for (int i = 0; i < count; ++i)
        if (std::memchr(field_names[i], 0, sizeof field_names[i]) == nullptr) std::abort();
    same_old_file("CUST.DBF", before);
    return 0;
}
