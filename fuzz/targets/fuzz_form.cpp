// An .IF? screen form, read and written again as .IN?.
#include "convert/field_list.h"
#include "convert/form.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_input input{data, size};
    std::string before = prepare_old_file(input, "CUST.IFA", "CUST.INA");
    init_form();
    read_form_file("C:\\CUST.IFA", "CUST", field_count);
    write_form_file("C:\\CUST.INA");
    release_form();
    same_old_file("CUST.IFA", before);
    return 0;
}
