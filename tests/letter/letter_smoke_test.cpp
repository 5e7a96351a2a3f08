/*
 * Runs the program through the shell without arguments, discarding standard output.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(Penwick, ProgramRuns) {
    std::string command = std::string(PENWICK_PATH) + " >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
}
