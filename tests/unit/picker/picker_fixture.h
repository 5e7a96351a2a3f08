#pragma once
// A temporary folder mapped as drive C:, with helpers to make files and read the screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "../support/temp_tree.h"
#include "fileio/paths.h"
#include "platform/console.h"
#include "platform/dos_drives.h"
#include "platform/video.h"

struct picker_folder : ::testing::Test, temp_tree {
    scripted_console keys;
    scoped_console guard{keys};
    // Where the picker opens, and the current directory returns to, as the driver keeps it.
    std::string database_directory;

    void SetUp() override {
        reset_video();
        database_directory = "C:\\";
    }

    // Creates a file (and its folders) with the given modification date.
    void make_file(const std::string& relative, int year = 1988, int month = 3, int day = 15) {
        std::filesystem::create_directories(std::filesystem::path(host(relative)).parent_path());
        write(relative, "x");
        std::tm t{};
        t.tm_year = year - 1900;
        t.tm_mon = month - 1;
        t.tm_mday = day;
        t.tm_hour = 12;
        set_mtime(relative, timegm(&t));
    }

    // rel/L1/L2/L3/L4 with a CUSTOMER.DBF in each and a CUSTOMER.DRN only in L3; drive D: on
    // the folder ddrive, with CUSTOMER.DBF and CUSTOMER.DRN in D:\SUB\X.
    void make_relative_tree() {
        std::string folder = "rel";
        for (int level = 1; level <= 4; ++level) {
            folder += "/L" + std::to_string(level);
            make_file(folder + "/CUSTOMER.DBF");
        }
        make_file("rel/L1/L2/L3/CUSTOMER.DRN");
        make_file("ddrive/SUB/X/CUSTOMER.DBF");
        make_file("ddrive/SUB/X/CUSTOMER.DRN");
        dos_map_drive(DRIVE_D, host("ddrive"));
    }
    // Makes D:\SUB the current directory of D:, then start the current drive and directory and
    // the place the picker opens, as when the program is started there.
    void start_in(const std::string& start) {
        change_directory("D:\\SUB");
        change_directory(start);
        database_directory = start;
    }
    static constexpr int DRIVE_D = 3;

    static std::string row_text(int row) {
        std::string s;
        for (int c = 0; c < VIDEO_COLUMNS; ++c)
            s += static_cast<char>(video().cells[row - 1][c].character);
        size_t end = s.find_last_not_of(' ');
        return end == std::string::npos ? "" : s.substr(0, end + 1);
    }
};
