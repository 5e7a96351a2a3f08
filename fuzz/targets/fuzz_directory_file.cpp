// The .DRF directory record, read and written again as .DRN.
#include "convert/conversion_context.h"
#include "convert/directory_file.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_input input{data, size};
    // A context of its own for every input: nothing of one input reaches the next.
    conversion_context context("C:\\CUST");
    std::string before = prepare_old_file(input, "CUST.DRF", "CUST.DRN", context.fields);
    (void)read_directory_file(context, "C:\\CUST.DRF");
    (void)write_directory_file(context, "C:\\CUST.DRN");
    same_old_file("CUST.DRF", before);
    return 0;
}
