#pragma once
// A temporary folder mapped as drive C:, with helpers to make files and read the screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <utime.h>

#include "fileio/paths.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/video.h"

struct picker_folder : ::testing::Test {
    std::string root;
    scripted_console keys;
    scoped_console guard{keys};

    void SetUp() override {
        char pattern[] = "/tmp/nvpick-XXXXXX";
        const char* made = mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        root = made;
        dos_reset(root, root);
        reset_video();
        database_directory = "C:\\";
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    // Creates a file (and its folders) with the given modification date.
    void make_file(const std::string& relative, int year = 1988, int month = 3, int day = 15) {
        std::filesystem::path p = std::filesystem::path(root) / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << "x";
        std::tm t{};
        t.tm_year = year - 1900;
        t.tm_mon = month - 1;
        t.tm_mday = day;
        t.tm_hour = 12;
        time_t when = timegm(&t);
        utimbuf times{when, when};
        utime(p.c_str(), &times);
    }
    void make_dir(const std::string& relative) {
        std::filesystem::create_directories(std::filesystem::path(root) / relative);
    }

    static std::string row_text(int row) {
        std::string s;
        for (int c = 0; c < VIDEO_COLUMNS; ++c)
            s += static_cast<char>(video().cells[row - 1][c].character);
        size_t end = s.find_last_not_of(' ');
        return end == std::string::npos ? "" : s.substr(0, end + 1);
    }
};
