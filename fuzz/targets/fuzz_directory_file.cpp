// The .DRF directory record, read and written again as .DRN.
#include "convert/directory_file.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_input input{data, size};
    std::string before = prepare_old_file(input, "CUST.DRF", "CUST.DRN");
    read_directory_file("C:\\CUST.DRF");
    write_directory_file("C:\\CUST.DRN");
    same_old_file("CUST.DRF", before);
    return 0;
}
