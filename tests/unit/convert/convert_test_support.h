#pragma once
// A temporary folder mapped as drive C:, and whole-file reads and writes inside it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>

#include "convert/field_list.h"
#include "platform/dos.h"

class drive_c_folder {
  public:
    drive_c_folder() {
        char pattern[] = "/tmp/nvconvert.XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made) root_ = made;
        dos_reset(root_, root_);
    }
    ~drive_c_folder() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
        dos_start();
    }
    drive_c_folder(const drive_c_folder&) = delete;
    drive_c_folder& operator=(const drive_c_folder&) = delete;

    // The host path of an upper-case file name in the folder.
    std::string host(const std::string& name) const { return root_ + "/" + name; }
    // The DOS path of the same file.
    static std::string dos(const std::string& name) { return "C:\\" + name; }

    void put(const std::string& name, const std::string& bytes) const {
        std::ofstream out(host(name), std::ios::binary);
        out << bytes;
    }
    std::string get(const std::string& name) const {
        std::ifstream in(host(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(host(name)); }

  private:
    std::string root_;
};

// Opens a new file in the folder for writing, as the converters' writers do.
inline FILE* create_in(const drive_c_folder&, const std::string& name) {
    int error = 0;
    return dos_fopen(drive_c_folder::dos(name), "wb", error);
}

// Lines of an old or new file, each ended by CR LF.
inline std::string lines(std::initializer_list<std::string> texts) {
    std::string out;
    for (const std::string& t : texts) out += t + "\r\n";
    return out;
}

// Field i of the field list, as a .DBF header would have given it.
inline void set_field(int i, const char* name, char type, uint8_t width) {
    std::memset(field_names[i], 0, sizeof field_names[i]);
    std::strncpy(field_names[i], name, FIELD_NAME_LENGTH);
    field_types[i] = static_cast<uint8_t>(type);
    field_widths[i] = width;
}
