#include "temp_tree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {
// TMPDIR set to a folder for the length of a test.
class scoped_tmpdir {
  public:
    explicit scoped_tmpdir(const char* folder) {
        if (const char* old = std::getenv("TMPDIR")) saved_ = old;
        setenv("TMPDIR", folder, 1);
    }
    ~scoped_tmpdir() {
        if (saved_)
            setenv("TMPDIR", saved_->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

  private:
    std::optional<std::string> saved_;
};
} // namespace

TEST(TempTree, FolderThatCannotBeMadeFailsTheTestInsteadOfMappingTheHostRoot) {
    dos_start();
    std::string before;
    ASSERT_EQ(get_directory(3, before), DOS_OK);
    {
        scoped_tmpdir nowhere("/proc"); // no folder can be made there
        EXPECT_THROW(temp_tree folder, std::runtime_error);
    }
    std::string after;
    ASSERT_EQ(get_directory(3, after), DOS_OK);
    EXPECT_EQ(after, before); // drive C: was not mapped anew

    temp_tree folder;
    folder.write("A.TXT", "abc");
    EXPECT_EQ(temp_tree::read_dos("C:\\A.TXT"), "abc"); // drive C: is the folder
}

// Folders a test locked, even against their owner, go with the tree.
TEST(TempTree, IsRemovedWholeWithTheFoldersATestLocked) {
    std::string root;
    {
        temp_tree folder;
        root = folder.root;
        folder.make_dir("locked/inner");
        folder.make_dir("listless");
        folder.write("locked/inner/A.DBF", "x");
        folder.write("listless/B.DBF", "x");
        ASSERT_EQ(chmod(folder.host("locked/inner").c_str(), 0), 0);
        ASSERT_EQ(chmod(folder.host("locked").c_str(), 0), 0);
        ASSERT_EQ(chmod(folder.host("listless").c_str(), 0311), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(root));
}
