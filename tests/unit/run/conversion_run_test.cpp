#include "run/conversion_run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "../support/file_size_limit.h"
#include "../support/temp_tree.h"
#include "driver/progress_screen.h"
#include "fileio/paths.h"
#include "platform/alloc_fault.h"
#include "platform/console.h"
#include "platform/dos_drives.h"
#include "platform/video.h"
#include "screen/keys.h"
#include "screen/message_box.h"

namespace {
namespace fs = std::filesystem;

// Snapshots the progress rows each time the screen is shown, and answers prompts by a script.
class progress_console : public scripted_console {
  public:
    std::vector<std::string> shown;
    std::function<int()> answer;
    void present() override {
        ++presents;
        shown.push_back(row(8));
    }
    int read_key() override { return answer ? answer() : scripted_console::read_key(); }
    static std::string row(int r) {
        std::string s;
        for (int c = 0; c < VIDEO_COLUMNS; ++c) s += char(video().cells[r - 1][c].character);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
};

struct ConversionRun : ::testing::Test, temp_tree {
    progress_console keys;
    scoped_console guard{keys};

    void SetUp() override { reset_video(); }
    // The run of nvconv: its progress screen on the scripted console.
    conversion_context convert(const std::string& database_path) {
        conversion_context context(database_path, &keys);
        progress_screen screen;
        convert_database(context, screen);
        return context;
    }
    std::string read(const std::string& name) const { return read_host(name); }
    // A dBASE III header with the given fields and no records.
    static std::string dbf(std::initializer_list<std::tuple<const char*, char, int>> fields) {
        std::string bytes(32, '\0');
        bytes[0] = 3;
        for (auto [name, type, width] : fields) {
            std::string d(32, '\0');
            std::copy(name, name + std::strlen(name), d.begin());
            d[11] = type;
            d[16] = static_cast<char>(width);
            bytes += d;
        }
        return bytes + "\r\x1a";
    }
    std::map<std::string, std::string> snapshot() {
        std::map<std::string, std::string> files;
        for (auto& e : fs::directory_iterator(root))
            if (e.is_regular_file())
                files[e.path().filename().string()] = read(e.path().filename().string());
        return files;
    }
};

TEST_F(ConversionRun, BaseNames) {
    struct {
        const char* path;
        const char* base;
    } cases[] = {{"C:\\DATA\\CUST", "CUST"},
                 {"C:CUST", "CUST"},
                 {"CUST.X", "CUST"},
                 {"", ""},
                 {"C:\\A.B\\CUST", "CUST"}};
    for (auto c : cases) EXPECT_EQ(base_name(c.path), c.base) << c.path;
}

TEST_F(ConversionRun, FileLettersAreSortedAndOnlyLetters) {
    for (const char* name :
         {"CUST.IFC", "CUST.IFA", "CUST.IF1", "CUST.IF", "cust.ifx", "OTHER.IFB"})
        write(name, "x");
    fs::create_directory(root + "/CUST.IFD");
    std::string letters;
    EXPECT_EQ(find_file_letters(letters, "C:\\CUST", "IF?"), 3);
    EXPECT_EQ(letters, "ACX");
    EXPECT_EQ(find_file_letters(letters, "C:\\CUST", "LB?"), 0);
    EXPECT_EQ(letters, "");
}

TEST_F(ConversionRun, ProgressScreenAndNewFilesBesideTheOldOnes) {
    write("CUST.DBF", dbf({{"NAME", 'C', 20}, {"CITY", 'C', 12}}));
    write("CUST.IFC", "Second form\r\n0\r\n0\r\n0\r\n1,0,1,0,1,1,0\r\n");
    write("CUST.IFA", "First form\r\n0\r\n0\r\n0\r\n1,0,1,0,1,1,0\r\n");
    auto before = snapshot();
    conversion_context done = convert("C:\\CUST");

    EXPECT_EQ(progress_console::row(1).find("K e l d r a  ->  N o r v a l e"), 25u);
    EXPECT_EQ(progress_console::row(6), "Converting...");
    const char* rows[] = {"Directory  : Done", "Forms      : Done", "Labels     : Done",
                          "Reports    : Done", "Browse     : Done", "Rules      : Done"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(progress_console::row(7 + i), rows[i]);
    // The letters were shown while each form converted, the current one highlighted.
    EXPECT_NE(std::find(keys.shown.begin(), keys.shown.end(), "Forms      : A C"),
              keys.shown.end());
    EXPECT_EQ(done.fields.count, 2);

    auto after = snapshot();
    for (auto& [name, bytes] : before) EXPECT_EQ(after[name], bytes) << name << " changed";
    for (const char* made : {"CUST.DRN", "CUST.INA", "CUST.INC", "CUST.BNW"})
        EXPECT_TRUE(after.count(made)) << made;
    EXPECT_FALSE(after.count("CUST.RLN")); // no rules, no rules file
    EXPECT_EQ(after["CUST.INA"].substr(0, 22), "NV,0,1,0\r\nFirst form\r\n");
    EXPECT_EQ(after["CUST.DRN"].substr(0, 10), "NV,6,1,0\r\n");
}

TEST_F(ConversionRun, ADatabaseWithoutItsTableStillConverts) {
    write("LOST.IFA", "Form\r\n0\r\n0\r\n0\r\n1,0,1,0,1,1,0\r\n");
    conversion_context done = convert("C:\\LOST");
    EXPECT_EQ(done.fields.count, 0);
    EXPECT_TRUE(fs::exists(root + "/LOST.INA"));
    EXPECT_TRUE(fs::exists(root + "/LOST.DRN"));
}

TEST_F(ConversionRun, UncreatableDirectoryFileAsksAndRetrySucceeds) {
    write("CUST.DBF", dbf({{"NAME", 'C', 20}}));
    fs::create_directory(root + "/CUST.DRN");
    int asked = 0;
    keys.answer = [&] {
        // The box asks: clear the obstacle, then answer Retry.
        ++asked;
        fs::remove(root + "/CUST.DRN");
        return int('r');
    };
    conversion_context done = convert("C:\\CUST");
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(fs::is_regular_file(root + "/CUST.DRN"));
    EXPECT_TRUE(fs::exists(root + "/CUST.BNW"));
}

TEST_F(ConversionRun, UncreatableDirectoryFileContinueGoesOn) {
    write("CUST.DBF", dbf({{"NAME", 'C', 20}}));
    fs::create_directory(root + "/CUST.DRN");
    keys.answer = [] { return int('c'); };
    conversion_context done = convert("C:\\CUST");
    EXPECT_TRUE(fs::is_directory(root + "/CUST.DRN"));
    EXPECT_TRUE(fs::exists(root + "/CUST.BNW"));
    EXPECT_EQ(progress_console::row(12), "Rules      : Done");
}
// Memory that runs out in one file's conversion is shown, that file's earlier new file stays as
// it was, and the run goes on with the next file.
TEST_F(ConversionRun, MemoryRunningOutInOneFileIsShownAndTheRunGoesOn) {
    write("CUST.DBF", dbf({{"NAME", 'C', 20}}));
    write("CUST.IFA", "First form\r\n0\r\n0\r\n0\r\n1,0,1,0,1,1,0\r\n");
    write("CUST.IFB", "Second form\r\n0\r\n0\r\n0\r\n1,0,1,0,1,1,0\r\n");
    write("CUST.INA", "earlier form");
    std::vector<std::string> boxes;
    keys.answer = [&] {
        boxes.push_back(progress_console::row(8));
        return int(KEY_ENTER);
    };
    throw_at_allocation_after(0); // the first allocation asked for: preparing the first form
    conversion_context done = convert("C:\\CUST");
    fail_allocation_after(-1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Out of Memory!"), std::string::npos) << boxes[0];
    EXPECT_EQ(read("CUST.INA"), "earlier form");
    EXPECT_EQ(read("CUST.INB").substr(0, 23), "NV,0,1,0\r\nSecond form\r\n");
    EXPECT_EQ(progress_console::row(8), "Forms      : Done");
    EXPECT_EQ(progress_console::row(12), "Rules      : Done");
    for (const auto& e : fs::directory_iterator(root))
        EXPECT_NE(e.path().filename().string().rfind(".nvnew-", 0), 0u) << e.path();
}

// Descriptors of files and folders (not the drive's watch of changing folders, which stays).
size_t open_descriptors() {
    size_t count = 0;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        std::error_code gone;
        count += !fs::read_symlink(e.path(), gone).string().starts_with("anon_inode:");
    }
    return count;
}

// However far a conversion has got when memory runs out (an allocation anywhere in any reader
// or writer), the run goes on, no old or new file stays open and no unfinished new file is left.
TEST_F(ConversionRun, MemoryRunningOutAnywhereLeavesNoFileOpen) {
    for (const auto& e : fs::directory_iterator(NV_FIXTURES "/database"))
        if (e.path().extension() != ".md") fs::copy_file(e.path(), host(e.path().filename()));
    keys.answer = [] { return int(KEY_ENTER); };
    const size_t open_before = open_descriptors();
    int runs_out_of_memory = 0;
    for (int successes = 0;; ++successes) {
        throw_at_allocation_after(successes);
        conversion_context done = convert("C:\\CUST");
        fail_allocation_after(-1);
        bool ran_out = false;
        for (const auto& file : done.files) ran_out |= file.result == file_result::out_of_memory;
        if (!ran_out) break;
        ++runs_out_of_memory;
        EXPECT_EQ(open_descriptors(), open_before) << "memory ran out after " << successes;
        // The run goes on to its last step, whose row keeps "Working" when memory ran out in
        // that step itself.
        const bool in_the_rules = done.files.back().kind == file_kind::rules &&
                                  done.files.back().result == file_result::out_of_memory;
        EXPECT_EQ(progress_console::row(12),
                  in_the_rules ? "Rules      : Working" : "Rules      : Done")
            << successes;
        for (const auto& e : fs::directory_iterator(root))
            EXPECT_NE(e.path().filename().string().rfind(".nvnew-", 0), 0u) << e.path();
    }
    EXPECT_GT(runs_out_of_memory, 10);
}
} // namespace

namespace {
struct expected_report {
    file_kind kind;
    char letter;
    const char* old_name; // in the folder; the new name follows from the kind
    const char* new_name;
    file_result result;
    std::optional<file_operation> failed_operation;
    int error_number;
};

void expect_reports(const conversion_context& done, const std::vector<expected_report>& wanted,
                    const temp_tree& folder) {
    ASSERT_EQ(done.files.size(), wanted.size());
    for (size_t i = 0; i < wanted.size(); ++i) {
        const file_report& got = done.files[i];
        const expected_report& w = wanted[i];
        EXPECT_EQ(got.kind, w.kind) << i;
        EXPECT_EQ(got.letter, w.letter) << i;
        EXPECT_EQ(got.old_path, temp_tree::dos(w.old_name)) << i;
        EXPECT_EQ(got.new_path, *w.new_name ? temp_tree::dos(w.new_name) : "") << i;
        EXPECT_EQ(got.result, w.result) << w.old_name << ": " << result_name(got.result);
        EXPECT_EQ(got.failed_operation, w.failed_operation) << w.old_name;
        EXPECT_EQ(got.error_number, w.error_number) << w.old_name;
        // The size of the new file put in place, or 0 when none was.
        const bool placed = *w.new_name && fs::is_regular_file(folder.host(w.new_name));
        EXPECT_EQ(got.bytes, placed ? static_cast<int64_t>(folder.read_host(w.new_name).size()) : 0)
            << w.new_name;
    }
}
} // namespace

// Every file the run touches gets a report: what became of it and, for a failure, the
// operation and the system's reason.
TEST_F(ConversionRun, EachFileTouchedHasItsReport) {
    write("CUST.DBF", dbf({{"NAME", 'C', 20}, {"CITY", 'C', 12}}));
    write("CUST.IFA", "First form\r\n0\r\n0\r\n0\r\n1,0,1,0,1,1,0\r\n");
    write("CUST.IFC", "Second form\r\n0\r\n0\r\n0\r\n1,0,1,0,1,1,0\r\n");
    write("CUST.RUL", "1\r\nNAME\r\n0,1\r\n\r\n\r\n\r\n0\r\n\r\n\r\n\r\n0,0,0,,,,,,\r\n");
    fs::create_directory(root + "/CUST.BRW"); // an old file that cannot be opened
    fs::create_directory(root + "/CUST.DRN"); // a new file that cannot be created
    keys.answer = [] { return int('c'); };
    conversion_context done = convert("C:\\CUST");
    expect_reports(done,
                   {{file_kind::table, 0, "CUST.DBF", "", file_result::written, {}, 0},
                    {file_kind::directory, 0, "CUST.DRF", "CUST.DRN", file_result::given_up,
                     file_operation::creating, EISDIR},
                    {file_kind::form, 'A', "CUST.IFA", "CUST.INA", file_result::written, {}, 0},
                    {file_kind::form, 'C', "CUST.IFC", "CUST.INC", file_result::written, {}, 0},
                    {file_kind::browse, 0, "CUST.BRW", "CUST.BNW", file_result::old_file_unreadable,
                     file_operation::opening, EISDIR},
                    {file_kind::rules, 0, "CUST.RUL", "CUST.RLN", file_result::written, {}, 0}},
                   *this);
    EXPECT_EQ(done.rules_kept, 1);
    ASSERT_EQ(done.files[1].faults.size(), 1u);
    EXPECT_EQ(done.files[1].faults[0].answer, prompt_answer::continued);
}

TEST_F(ConversionRun, FailedWritesMemoryAndRetriesInTheReports) {
    write("CUST.DBF", dbf({{"NAME", 'C', 20}}));
    write("CUST.IFA", "Form\r\n0\r\n0\r\n0\r\n1,0,1,0,1,1,0\r\n");
    keys.answer = [] { return int('c'); };
    {
        // Every write fails: the new files are not put in place. Their few bytes wait in the
        // buffer, so the failure comes when it goes out at the close.
        file_size_limit limit(0);
        conversion_context done = convert("C:\\CUST");
        limit.lift();
        expect_reports(
            done,
            {{file_kind::table, 0, "CUST.DBF", "", file_result::written, {}, 0},
             {file_kind::directory, 0, "CUST.DRF", "CUST.DRN", file_result::write_failed,
              file_operation::closing, EFBIG},
             {file_kind::form, 'A', "CUST.IFA", "CUST.INA", file_result::write_failed,
              file_operation::closing, EFBIG},
             {file_kind::browse, 0, "CUST.BRW", "CUST.BNW", file_result::write_failed,
              file_operation::closing, EFBIG},
             {file_kind::rules, 0, "CUST.RUL", "CUST.RLN", file_result::old_file_missing, {}, 0}},
            *this);
    }
    {
        // The first allocation asked for prepares the form.
        throw_at_allocation_after(0);
        conversion_context done = convert("C:\\CUST");
        fail_allocation_after(-1);
        ASSERT_EQ(done.files.size(), 5u);
        EXPECT_EQ(done.files[2].result, file_result::out_of_memory);
        EXPECT_EQ(done.files[2].error_number, ENOMEM);
        EXPECT_EQ(done.files[3].result, file_result::old_file_missing); // the browse table
    }
    {
        // A creation that succeeds on Retry: written, with the prompt in its faults.
        fs::remove_all(root + "/CUST.DRN");
        fs::create_directory(root + "/CUST.DRN");
        keys.answer = [&] {
            fs::remove(root + "/CUST.DRN");
            return int('r');
        };
        conversion_context done = convert("C:\\CUST");
        EXPECT_EQ(done.files[1].result, file_result::old_file_missing);
        EXPECT_EQ(done.files[1].failed_operation, std::nullopt);
        ASSERT_EQ(done.files[1].faults.size(), 1u);
        EXPECT_EQ(done.files[1].faults[0].operation, file_operation::creating);
        EXPECT_EQ(done.files[1].faults[0].error_number, EISDIR);
        EXPECT_EQ(done.files[1].faults[0].answer, prompt_answer::retried);
    }
}
