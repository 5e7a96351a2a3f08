#pragma once
// The harness of the form and label tests: the four steps of one layout kind on CUST's old
// file in a temporary drive, with the field list NAME C 20, CITY C 15, AMOUNT N 9.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "convert/conversion_context.h"
#include "convert_test_support.h"
#include "platform/alloc_fault.h"

// A line repeated, each time ended by CR LF.
inline std::string repeated(const std::string& line, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += line + "\r\n";
    return out;
}

// A layout kind: its four steps and the names of CUST's old and new file.
struct layout_kind {
    bool (*init)(conversion_context&);
    file_result (*read)(conversion_context&, std::string_view old_name);
    file_result (*write)(conversion_context&, std::string_view new_name);
    void (*release)(conversion_context&);
    const char* old_name;
    const char* new_name;
};

class layout_conversion : public ::testing::Test {
  protected:
    explicit layout_conversion(const layout_kind& kind) : kind_(kind) {}

    void SetUp() override {
        set_field(context.fields, 0, "NAME", 'C', 20);
        set_field(context.fields, 1, "CITY", 'C', 15);
        set_field(context.fields, 2, "AMOUNT", 'N', 9);
        context.fields.count = 3;
    }
    void TearDown() override { fail_allocation_after(-1); }

    // Runs the four steps on the old file holding old (absent when old is null) and gives back
    // the new file; the old file must come out of it unchanged. The failure counts let the
    // allocations of the preparation or of the read fail after that many.
    std::string convert(const std::string* old, file_result& result, int init_failures_after = -1,
                        int read_failures_after = -1) {
        if (old) folder.write(kind_.old_name, *old);
        fail_allocation_after(init_failures_after);
        kind_.init(context);
        fail_allocation_after(read_failures_after);
        result = kind_.read(context, temp_tree::dos(kind_.old_name));
        fail_allocation_after(-1);
        EXPECT_EQ(kind_.write(context, temp_tree::dos(kind_.new_name)), file_result::written);
        kind_.release(context);
        if (old) {
            EXPECT_EQ(folder.read_host(kind_.old_name), *old);
        }
        return folder.read_host(kind_.new_name);
    }
    std::string convert(const std::string& old, file_result& result) {
        return convert(&old, result);
    }

    temp_tree folder;
    conversion_context context{"C:\\CUST"};

  private:
    const layout_kind kind_;
};
