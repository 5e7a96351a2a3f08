#pragma once
// A temporary host folder mapped as drive C: for the length of a test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos.h"

class temp_tree : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "nvdos-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = std::filesystem::canonical(pattern).string();
        dos_reset(root, root);
    }
    void TearDown() override {
        dos_start();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    std::string host(const std::string& relative) const { return root + "/" + relative; }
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

    std::string root;
};
