// The .RUL rules file, read and written again as .RLN.
#include <vector>

#include "convert/field_list.h"
#include "convert/rules.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_input input{data, size};
    std::string before = prepare_old_file(input, "CUST.RUL", "CUST.RLN");
    std::vector<field_rule> records(static_cast<size_t>(field_count));
    read_rules_file("C:\\CUST.RUL", field_count, records);
    write_rules_file("C:\\CUST.RLN", field_count, records, "CUST");
    release_rules(records);
    same_old_file("CUST.RUL", before);
    return 0;
}
