#pragma once
// The harness of the form and label tests: the four steps of one layout kind on CUST's old
// file in a temporary drive, with the field list NAME C 20, CITY C 15, AMOUNT N 9.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "convert/field_list.h"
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
    void (*init)();
    int16_t (*read)(std::string_view old_name, std::string_view owner, int16_t fields);
    int16_t (*write)(std::string_view new_name);
    void (*release)();
    const char* old_name;
    const char* new_name;
};

class layout_conversion : public ::testing::Test {
  protected:
    explicit layout_conversion(const layout_kind& kind) : kind_(kind) {}

    void SetUp() override {
        set_field(0, "NAME", 'C', 20);
        set_field(1, "CITY", 'C', 15);
        set_field(2, "AMOUNT", 'N', 9);
        field_count = 3;
    }
    void TearDown() override {
        fail_allocation_after(-1);
        field_count = 0;
    }

    // Runs the four steps on the old file holding old (absent when old is null) and gives back
    // the new file; the old file must come out of it unchanged. The failure counts let the
    // allocations of the preparation or of the read fail after that many.
    std::string convert(const std::string* old, int16_t& result, int init_failures_after = -1,
                        int read_failures_after = -1) {
        if (old) folder.write(kind_.old_name, *old);
        fail_allocation_after(init_failures_after);
        kind_.init();
        fail_allocation_after(read_failures_after);
        result = kind_.read(temp_tree::dos(kind_.old_name), "CUST", field_count);
        fail_allocation_after(-1);
        EXPECT_EQ(kind_.write(temp_tree::dos(kind_.new_name)), 0);
        kind_.release();
        if (old) {
            EXPECT_EQ(folder.read_host(kind_.old_name), *old);
        }
        return folder.read_host(kind_.new_name);
    }
    std::string convert(const std::string& old, int16_t& result) { return convert(&old, result); }

    temp_tree folder;

  private:
    const layout_kind kind_;
};
