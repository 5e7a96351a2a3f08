// The .RUL rules file, read and written again as .RLN.
#include "convert/conversion_context.h"
#include "convert/rules.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_input input{data, size};
    // A context of its own for every input: nothing of one input reaches the next.
    conversion_context context("C:\\CUST");
    std::string before = prepare_old_file(input, "CUST.RUL", "CUST.RLN", context.fields);
    context.rules.records.assign(static_cast<size_t>(context.fields.count), field_rule{});
    (void)read_rules_file(context, "C:\\CUST.RUL");
    (void)write_rules_file(context, "C:\\CUST.RLN");
    release_rules(context);
    same_old_file("CUST.RUL", before);
    return 0;
}
