// New files through guarded access: the close puts the file in place, and a close that cannot
// is reported as closing.
#include <gtest/gtest.h>

#include "../support/temp_tree.h"
#include "fileio/guarded.h"

namespace {
struct GuardedNewFile : ::testing::Test, temp_tree {};

TEST_F(GuardedNewFile, ARenameThatFailsIsReportedAsClosingAndLeavesTheNameAlone) {
    write("CUST.DRN", "earlier");
    FILE* f = nullptr;
    ASSERT_EQ(guarded_open("C:\\CUST.DRN", "wb", f), guarded_result::ok);
    ASSERT_EQ(guarded_write(f, "NV,6,1,0\r\n", ".DRN directory file"), guarded_result::ok);
    // A folder with something in it takes the name before the file is put there.
    std::filesystem::remove(host("CUST.DRN"));
    make_dir("CUST.DRN");
    write("CUST.DRN/inside", "kept");
    testing::internal::CaptureStderr();
    EXPECT_EQ(guarded_close(f, "C:\\DATA\\CUST.DRN"), guarded_result::continued);
    const std::string prompts = testing::internal::GetCapturedStderr();
    EXPECT_NE(prompts.find("Error: Error Closing C:CUST.DRN\n"), std::string::npos) << prompts;
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(read_host("CUST.DRN/inside"), "kept");
    size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(root)) {
        ++entries;
        EXPECT_EQ(e.path().filename(), "CUST.DRN");
    }
    EXPECT_EQ(entries, 1u);
}
} // namespace
