#include "batch/outcome.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "../support/temp_tree.h"
#include "platform/alloc_fault.h"

namespace {
namespace fs = std::filesystem;
// More than the allocation checks of one conversion of the fixture database.
constexpr int MOST_CHECKS = 400;
} // namespace

// Memory that runs out anywhere in a conversion, at any check and whether the allocation
// throws or reports, never leaves a database with problems and no reason: every failure names
// its file and says why. Where a rules trailer cannot be held, that is its rules file's read.
TEST(Outcome, MemoryThatRunsOutIsReportedWithItsReason) {
    temp_tree tree;
    // The table and its rules; the other new files are written from their defaults.
    for (const char* name : {"CUST.DBF", "CUST.RUL"})
        fs::copy_file(std::string(NV_FIXTURES "/database/") + name, tree.host(name));
    database_target target;
    target.shown = tree.host("CUST");
    target.table = tree.host("CUST.DBF");
    const std::string no_memory = std::strerror(ENOMEM);
    bool trailer_reported = false;
    int converted_in_a_row = 0;
    for (int successes = 0; successes < MOST_CHECKS && converted_in_a_row < 2; ++successes) {
        for (bool throwing : {false, true}) {
            SCOPED_TRACE(std::to_string(successes) + (throwing ? " then a throw" : " then none"));
            if (throwing)
                throw_at_allocation_after(successes);
            else
                fail_allocation_after(successes);
            const database_outcome outcome = convert_target(target, {});
            fail_allocation_after(-1);
            converted_in_a_row =
                outcome.status == database_status::converted ? converted_in_a_row + 1 : 0;
            if (outcome.status != database_status::problems) continue;
            EXPECT_FALSE(outcome.errors.empty());
            for (const batch_error& e : outcome.errors) {
                EXPECT_FALSE(e.path.empty());
                EXPECT_FALSE(e.reason.empty());
                if (e.path == tree.host("CUST.RUL") && e.operation == "read" &&
                    e.reason == no_memory)
                    trailer_reported = true;
            }
        }
    }
    EXPECT_EQ(converted_in_a_row, 2) << "the checks never ran out";
    EXPECT_TRUE(trailer_reported);
}
