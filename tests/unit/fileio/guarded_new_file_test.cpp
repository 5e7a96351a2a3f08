// New files through guarded access: the close puts the file in place, and a close that cannot
// is reported as closing; through the file steps, a file refused its name then is reported as
// its creation would have been.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "../support/temp_tree.h"
#include "fileio/file_prompt.h"
#include "fileio/file_steps.h"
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

// What takes a new file's name while it is written (here a folder, and a FIFO) and may not be
// replaced stays where it is, and the file is refused with the prompt of its creation, as it
// would have been had that stood there from the start; also when another thread than the one
// that created the file closes it.
TEST_F(GuardedNewFile, ANameTakenMeanwhileIsRefusedAsTheCreationWouldHaveBeen) {
    for (int run = 0; run < 4; ++run) {
        const bool fifo = run & 1;
        const bool elsewhere = run & 2;
        SCOPED_TRACE(std::string(fifo ? "a FIFO" : "a folder") +
                     (elsewhere ? ", closed on another thread" : ""));
        std::filesystem::remove_all(host("CUST.DRN"));
        write("CUST.DRN", "earlier");
        FILE* f = nullptr;
        ASSERT_EQ(create_new_file("C:\\CUST.DRN", file_operation::creating, "DRF file", f),
                  file_result::written);
        ASSERT_EQ(guarded_write(f, "NV,6,1,0\r\n", "C:\\CUST.DRN"), guarded_result::ok);
        std::filesystem::remove(host("CUST.DRN"));
        if (fifo) {
            ASSERT_EQ(mkfifo(host("CUST.DRN").c_str(), 0600), 0);
        } else {
            make_dir("CUST.DRN");
            write("CUST.DRN/inside", "kept");
        }
        testing::internal::CaptureStderr();
        int64_t bytes = -1;
        file_result closed = file_result::written;
        auto close = [&] {
            closed = close_new_file(f, "C:\\CUST.DRN", file_result::written, bytes);
        };
        if (elsewhere) {
            std::thread(close).join();
        } else {
            close();
        }
        EXPECT_EQ(closed, file_result::given_up);
        const std::string prompts = testing::internal::GetCapturedStderr();
        EXPECT_NE(prompts.find("Error: Error Creating DRF file\n"), std::string::npos) << prompts;
        EXPECT_EQ(prompts.find("Closing"), std::string::npos) << prompts;
        EXPECT_EQ(bytes, 0);
        EXPECT_EQ(f, nullptr);
        if (fifo) {
            EXPECT_TRUE(std::filesystem::is_fifo(host("CUST.DRN")));
        } else {
            EXPECT_EQ(read_host("CUST.DRN/inside"), "kept");
        }
        size_t entries = 0;
        for (const auto& e : std::filesystem::directory_iterator(root)) {
            ++entries;
            EXPECT_EQ(e.path().filename(), "CUST.DRN");
        }
        EXPECT_EQ(entries, 1u);
    }
}
} // namespace
