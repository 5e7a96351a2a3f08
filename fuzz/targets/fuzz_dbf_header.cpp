// The .DBF header: the input is the whole table file.
#include <cstring>

#include "convert/conversion_context.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fresh_drive();
    std::string before(reinterpret_cast<const char*>(data), size);
    put_host_file("CUST.DBF", before);
    conversion_context context("C:\\CUST");
    (void)read_field_list(context);
    const field_list& fields = context.fields;
    if (fields.count < 0 || fields.count > MAX_FIELDS) std::abort();
    // Every name stays zero-terminated within its slot.
    for (int i = 0; i < fields.count; ++i)
        if (std::memchr(fields.names[i], 0, sizeof fields.names[i]) == nullptr) std::abort();
    same_old_file("CUST.DBF", before);
    return 0;
}
