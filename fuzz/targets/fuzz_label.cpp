// An .LB? label layout, read and written again as .LN?.
#include "convert/conversion_context.h"
#include "convert/label.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_input input{data, size};
    // A context of its own for every input: nothing of one input reaches the next.
    conversion_context context("C:\\CUST");
    std::string before = prepare_old_file(input, "CUST.LBA", "CUST.LNA", context.fields);
    init_label(context);
    (void)read_label_file(context, "C:\\CUST.LBA");
    (void)write_label_file(context, "C:\\CUST.LNA");
    release_label(context);
    same_old_file("CUST.LBA", before);
    return 0;
}
