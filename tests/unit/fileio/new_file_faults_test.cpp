// Every file-system call a new file's life makes (its old file read, the new file created,
// written and put in place) failing in turn, one at a time: whatever fails, nothing is left
// behind, the old file keeps its bytes, and either the new file is in place whole and the run
// says so, or the earlier file under its name is as it was and the failure was shown with the
// step it happened in.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/file_call_faults.h"
#include "../support/temp_tree.h"
#include "fileio/file_result.h"
#include "fileio/file_steps.h"
#include "fileio/guarded.h"
#include "platform/dos_listing.h"
#include "screen/message_box.h"

namespace {
namespace fs = std::filesystem;
struct NewFileFaults : ::testing::Test, temp_tree {};

struct call_fault {
    const char* name;
    void (*fail_at)(int use, int error);
    int (*uses)();
};
template <auto Member> call_fault fault_of(const char* name) {
    return {name, fault<Member>::fail_at, fault<Member>::uses};
}
const call_fault CALLS[] = {
    fault_of<&file_calls::openat>("openat"),
    fault_of<&file_calls::close>("close"),
    fault_of<&file_calls::pread>("pread"),
    fault_of<&file_calls::pwrite>("pwrite"),
    fault_of<&file_calls::fstat>("fstat"),
    fault_of<&file_calls::fstatat>("fstatat"),
    fault_of<&file_calls::faccessat>("faccessat"),
    fault_of<&file_calls::linkat>("linkat"),
    fault_of<&file_calls::renameat>("renameat"),
    fault_of<&file_calls::renameat2>("renameat2"),
    fault_of<&file_calls::unlinkat>("unlinkat"),
    fault_of<&file_calls::futimens>("futimens"),
    fault_of<&file_calls::fchmod>("fchmod"),
    fault_of<&file_calls::fchown>("fchown"),
    fault_of<&file_calls::fgetxattr>("fgetxattr"),
    fault_of<&file_calls::getxattr>("getxattr"),
    fault_of<&file_calls::fsetxattr>("fsetxattr"),
    fault_of<&file_calls::fremovexattr>("fremovexattr"),
    fault_of<&file_calls::readdir>("readdir"),
};

const std::string OLD_BYTES = "the old file\r\n";
const std::string NEW_LINE = "NV,6,1,0";
const std::string NEW_BYTES = NEW_LINE + "\r\n";

// What one life gave: the new file's result, and the prompts it showed.
struct life {
    file_result result = file_result::written;
    std::string prompts;
};

// Reads the old file, then writes the new one through the file steps, every prompt answered
// Continue (the non-interactive console).
life live(int& phase_uses_after_reading, int& phase_uses_after_creating, const call_fault& c) {
    life lived;
    testing::internal::CaptureStderr();
    FILE* old = nullptr;
    std::string line;
    if (open_old_file("C:\\CUST.DRF", "C:\\CUST.DRF", old) == file_result::written) {
        (void)guarded_read_line(old, line, 80, "C:\\CUST.DRF");
        (void)guarded_close(old, "C:\\CUST.DRF");
    }
    phase_uses_after_reading = c.uses();
    FILE* stream = nullptr;
    lived.result = create_new_file("C:\\CUST.DRN", file_operation::creating, "DRF file", stream);
    phase_uses_after_creating = c.uses();
    if (lived.result == file_result::written) {
        const file_result wrote = new_file_result(write_line(stream, NEW_LINE, "C:\\CUST.DRN"));
        int64_t bytes = 0;
        lived.result = close_new_file(stream, "C:\\CUST.DRN", wrote, bytes);
    }
    lived.prompts = testing::internal::GetCapturedStderr();
    return lived;
}

int refused_unnamed_openat(int folder, const char* name, int flags, mode_t mode) {
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return system_file_calls().openat(folder, name, flags, mode);
}

TEST_F(NewFileFaults, EachCallFailingInTurnLeavesNothingAndIsReportedWithItsStep) {
    struct scene {
        const char* what;
        const char* earlier; // under the new name before, or null
        bool unnamed_refused;
    };
    const std::string same = NEW_BYTES;
    const scene scenes[] = {
        {"a free name", nullptr, false},
        {"over an earlier file", "earlier\r\n", false},
        {"over a file of its bytes", same.c_str(), false},
        {"a free name, without unnamed files", nullptr, true},
        {"over an earlier file, without unnamed files", "earlier\r\n", true},
    };
    file_calls_restored restored;
    int failures_seen = 0;
    for (const scene& s : scenes) {
        for (const call_fault& c : CALLS) {
            for (int use = 1;; ++use) {
                SCOPED_TRACE(std::string(s.what) + ": " + c.name + " failing at use " +
                             std::to_string(use));
                for (const auto& e : fs::directory_iterator(root)) fs::remove_all(e.path());
                dos_forget_listings();
                write("CUST.DRF", OLD_BYTES);
                if (s.earlier) write("CUST.DRN", s.earlier);
                host_file_calls = system_file_calls();
                if (s.unnamed_refused) host_file_calls.openat = refused_unnamed_openat;
                c.fail_at(use, EIO);
                int after_reading = 0, after_creating = 0;
                const life lived = live(after_reading, after_creating, c);
                const bool fired = c.uses() >= use;
                host_file_calls = system_file_calls();

                EXPECT_EQ(read_host("CUST.DRF"), OLD_BYTES);
                std::vector<std::string> names;
                for (const auto& e : fs::directory_iterator(root))
                    names.push_back(e.path().filename());
                std::sort(names.begin(), names.end());
                const bool new_there = s.earlier || lived.result == file_result::written;
                const std::vector<std::string> expected =
                    new_there ? std::vector<std::string>{"CUST.DRF", "CUST.DRN"}
                              : std::vector<std::string>{"CUST.DRF"};
                EXPECT_EQ(names, expected);
                if (lived.result == file_result::written) {
                    EXPECT_EQ(read_host("CUST.DRN"), NEW_BYTES);
                } else {
                    ++failures_seen;
                    EXPECT_TRUE(fired);
                    if (s.earlier) {
                        EXPECT_EQ(read_host("CUST.DRN"), s.earlier);
                    }
                    // The step it failed in: creating, or (written, then put in place) closing.
                    const bool in_creation = use > after_reading && use <= after_creating;
                    EXPECT_NE(lived.prompts.find(in_creation ? "Error Creating DRF file"
                                                             : "Error Closing C:CUST.DRN"),
                              std::string::npos)
                        << lived.prompts;
                }
                // A failure in reading the old file is shown too, with its name.
                if (fired && use <= after_reading) {
                    EXPECT_NE(lived.prompts.find("C:CUST.DRF"), std::string::npos) << lived.prompts;
                }
                if (!fired) break;
            }
        }
    }
    EXPECT_GT(failures_seen, 0);
}
} // namespace
