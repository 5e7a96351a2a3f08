// An .IF? screen form, read and written again as .IN?.
#include "convert/conversion_context.h"
#include "convert/form.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_input input{data, size};
    // A context of its own for every input: nothing of one input reaches the next.
    conversion_context context("C:\\CUST");
    std::string before = prepare_old_file(input, "CUST.IFA", "CUST.INA", context.fields);
    init_form(context);
    (void)read_form_file(context, "C:\\CUST.IFA");
    (void)write_form_file(context, "C:\\CUST.INA");
    release_form(context);
    same_old_file("CUST.IFA", before);
    return 0;
}
