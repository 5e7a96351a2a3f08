#pragma once
// A temporary host folder mapped as drive C: while it lives, and whole-file reads and writes
// inside it. A test fixture derives from it (struct X : ::testing::Test, temp_tree {}); a test
// that needs a fresh folder of its own declares one.
//
// When the folder cannot be made, the constructor throws: the test fails before its body runs,
// and drive C: is never left on the host root for a test to write into.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "platform/dos_drives.h"

class temp_tree {
  public:
    temp_tree() : root(make_folder()) { dos_reset(root, root); }
    ~temp_tree() {
        dos_start();
        make_removable(root);
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    temp_tree(const temp_tree&) = delete;
    temp_tree& operator=(const temp_tree&) = delete;

    // The host path of a path relative to the folder.
    std::string host(const std::string& relative) const { return root + "/" + relative; }
    // The DOS path of a file in the folder.
    static std::string dos(const std::string& name) { return "C:\\" + name; }

    void make_dir(const std::string& relative) const {
        std::filesystem::create_directories(host(relative));
    }
    void write(const std::string& relative, const std::string& content) const {
        std::ofstream(host(relative), std::ios::binary) << content;
    }
    std::string read_host(const std::string& relative) const {
        std::ifstream in(host(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool exists(const std::string& relative) const {
        return std::filesystem::exists(host(relative));
    }
    // The whole content of a DOS path opened through the drive, or "<error N>".
    static std::string read_dos(const std::string& dos_path) {
        int error = 0;
        FILE* f = dos_fopen(dos_path, "rb", error);
        if (!f) return "<error " + std::to_string(error) + ">";
        std::string content;
        char buffer[256];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) content.append(buffer, n);
        std::fclose(f);
        return content;
    }
    static int write_dos(const std::string& dos_path, const std::string& content) {
        int error = 0;
        FILE* f = dos_fopen(dos_path, "wb", error);
        if (!f) return error;
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
        return 0;
    }
    // Sets the modification time of a host entry (seconds since 1970, UTC).
    void set_mtime(const std::string& relative, time_t when) const {
        timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, host(relative).c_str(), times, 0), 0);
    }

    const std::string root;

  private:
    // Opens up again every folder below (links aside) that a test made unreadable or
    // unsearchable, so that an owner without the superuser's rights can remove the tree.
    static void make_removable(const std::string& folder) {
        if (chmod(folder.c_str(), S_IRWXU) != 0) return;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
            if (entry.is_directory(ignored) && !entry.is_symlink(ignored))
                make_removable(entry.path().string());
    }
    static std::string make_folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "nvdos-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a temporary folder for drive C: (" + pattern +
                                     "): " + std::strerror(errno));
        return std::filesystem::canonical(pattern).string();
    }
};
