// An .LB? label layout, read and written again as .LN?.
#include "convert/field_list.h"
#include "convert/label.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_input input{data, size};
    std::string before = prepare_old_file(input, "CUST.LBA", "CUST.LNA");
    init_label();
    read_label_file("C:\\CUST.LBA", "CUST", field_count);
    write_label_file("C:\\CUST.LNA");
    release_label();
    same_old_file("CUST.LBA", before);
    return 0;
}
