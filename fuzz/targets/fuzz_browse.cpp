// The .BRW browse file, read and written again as the .BNW browse table.
#include "convert/browse.h"
#include "convert/conversion_context.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_input input{data, size};
    // A context of its own for every input: nothing of one input reaches the next.
    conversion_context context("C:\\CUST");
    std::string before = prepare_old_file(input, "CUST.BRW", "CUST.BNW", context.fields);
    (void)read_browse_file(context, "C:\\CUST.BRW");
    (void)write_browse_table(context, "C:\\CUST.BNW");
    release_browse_table(context);
    same_old_file("CUST.BRW", before);
    return 0;
}
