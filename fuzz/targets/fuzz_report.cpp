// An .RP? report layout, read and written again as .RN?.
#include "convert/field_list.h"
#include "convert/report.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_input input{data, size};
    std::string before = prepare_old_file(input, "CUST.RPA", "CUST.RNA");
    init_report();
    read_report_file("C:\\CUST.RPA", "CUST", field_count);
    write_report_file("C:\\CUST.RNA", "CUST");
    release_report();
    same_old_file("CUST.RPA", before);
    return 0;
}
