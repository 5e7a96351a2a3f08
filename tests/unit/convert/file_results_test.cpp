// What each reader and writer reports when its old file is missing or cannot be read, and when
// its new file cannot be created or written; the prompt is answered Continue unless a case
// says otherwise.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "../support/file_size_limit.h"
#include "convert/browse.h"
#include "convert/conversion_context.h"
#include "convert/directory_file.h"
#include "convert/form.h"
#include "convert/label.h"
#include "convert/report.h"
#include "convert/rules.h"
#include "convert_test_support.h"
#include "platform/console.h"
#include "platform/key_codes.h"

namespace {
namespace fs = std::filesystem;

using step = std::function<file_result(conversion_context&, std::string_view)>;

// One kind of file: its old and new name, its reader and its writer (each with the preparing
// and releasing around it).
struct kind {
    const char* name;
    const char* old_name;
    const char* new_name;
    step read;
    step write;
};

// The rules writer writes only when a rule was kept.
void keep_one_rule(conversion_context& c) {
    c.rules.records.assign(1, field_rule{});
    c.rules.rule_field_index.assign(1, 0);
    c.rules.rule_count = 1;
}

const kind KINDS[] = {
    {"form", "CUST.IFA", "CUST.INA",
     [](conversion_context& c, std::string_view n) {
         init_form(c);
         return read_form_file(c, n);
     },
     [](conversion_context& c, std::string_view n) {
         init_form(c);
         return write_form_file(c, n);
     }},
    {"label", "CUST.LBA", "CUST.LNA",
     [](conversion_context& c, std::string_view n) {
         init_label(c);
         return read_label_file(c, n);
     },
     [](conversion_context& c, std::string_view n) {
         init_label(c);
         return write_label_file(c, n);
     }},
    {"report", "CUST.RPA", "CUST.RNA",
     [](conversion_context& c, std::string_view n) {
         init_report(c);
         return read_report_file(c, n);
     },
     [](conversion_context& c, std::string_view n) {
         init_report(c);
         return write_report_file(c, n);
     }},
    {"browse", "CUST.BRW", "CUST.BNW", read_browse_file, write_browse_table},
    {"rules", "CUST.RUL", "CUST.RLN", read_rules_file,
     [](conversion_context& c, std::string_view n) {
         keep_one_rule(c);
         return write_rules_file(c, n);
     }},
    {"directory", "CUST.DRF", "CUST.DRN", read_directory_file, write_directory_file},
    {"table", "CUST.DBF", "",
     [](conversion_context& c, std::string_view) { return read_field_list(c); }, nullptr},
};

class FileResults : public ::testing::Test {
  protected:
    temp_tree folder;
    conversion_context context{"C:\\CUST"};
    batch_console continues; // every prompt answered Continue
    scoped_console use{continues};
};

TEST_F(FileResults, OldFilesMissingOrUnreadable) {
    for (const kind& k : KINDS) {
        fs::remove_all(folder.host(k.old_name));
        EXPECT_EQ(k.read(context, temp_tree::dos(k.old_name)), file_result::old_file_missing)
            << k.name;
        // A folder in the old file's place cannot be read: the prompt says so.
        const int prompts = continues.prompts;
        fs::create_directory(folder.host(k.old_name));
        EXPECT_EQ(k.read(context, temp_tree::dos(k.old_name)), file_result::old_file_unreadable)
            << k.name;
        EXPECT_EQ(continues.prompts, prompts + 1) << k.name;
        // A FIFO is never waited on: it counts as not there.
        fs::remove_all(folder.host(k.old_name));
        ASSERT_EQ(mkfifo(folder.host(k.old_name).c_str(), 0600), 0);
        EXPECT_EQ(k.read(context, temp_tree::dos(k.old_name)), file_result::old_file_missing)
            << k.name;
        fs::remove(folder.host(k.old_name));
    }
}

TEST_F(FileResults, NewFilesThatCannotBeCreatedOrWritten) {
    for (const kind& k : KINDS) {
        if (!k.write) continue;
        // A folder in the new file's place: Continue gives up, the abort key aborts.
        fs::create_directory(folder.host(k.new_name));
        EXPECT_EQ(k.write(context, temp_tree::dos(k.new_name)), file_result::given_up) << k.name;
        {
            scripted_console keys;
            scoped_console abort(keys);
            keys.type({KEY_ABORT});
            EXPECT_EQ(k.write(context, temp_tree::dos(k.new_name)), file_result::aborted) << k.name;
        }
        fs::remove(folder.host(k.new_name));
        // Writes that fail: the file is not put in place, an earlier one stays.
        folder.write(k.new_name, "earlier");
        {
            file_size_limit limit(0);
            EXPECT_EQ(k.write(context, temp_tree::dos(k.new_name)), file_result::write_failed)
                << k.name;
        }
        EXPECT_EQ(context.new_file_bytes, 0) << k.name;
        EXPECT_EQ(folder.read_host(k.new_name), "earlier") << k.name;
        // And when all goes well, the size of the new file is noted.
        EXPECT_EQ(k.write(context, temp_tree::dos(k.new_name)), file_result::written) << k.name;
        EXPECT_EQ(context.new_file_bytes, static_cast<int64_t>(folder.read_host(k.new_name).size()))
            << k.name;
    }
}
} // namespace
