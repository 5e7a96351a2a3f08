// An .RP? report layout, read and written again as .RN?.
#include "convert/conversion_context.h"
#include "convert/report.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_input input{data, size};
    // A context of its own for every input: nothing of one input reaches the next.
    conversion_context context("C:\\CUST");
    std::string before = prepare_old_file(input, "CUST.RPA", "CUST.RNA", context.fields);
    init_report(context);
    (void)read_report_file(context, "C:\\CUST.RPA");
    (void)write_report_file(context, "C:\\CUST.RNA");
    release_report(context);
    same_old_file("CUST.RPA", before);
    return 0;
}
