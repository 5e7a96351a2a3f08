// The .BRW browse file, read and written again as the .BNW browse table.
#include "convert/browse.h"
#include "convert/field_list.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_input input{data, size};
    std::string before = prepare_old_file(input, "CUST.BRW", "CUST.BNW");
    read_browse_file("C:\\CUST.BRW", "CUST", field_count);
    write_browse_table("C:\\CUST.BNW");
    release_browse_table();
    same_old_file("CUST.BRW", before);
    return 0;
}
