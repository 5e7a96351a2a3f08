#include "driver/main_loop.h"

#include <filesystem>

#include "../picker/picker_fixture.h"
#include "screen/keys.h"

namespace {
struct MainLoop : picker_folder {
    void SetUp() override {
        picker_folder::SetUp();
        make_relative_tree();
    }
};

// A database typed with a relative place is converted there, and after Yes the picker opens
// in that same place: the line above its first database and that database, now marked.
TEST_F(MainLoop, ATypedRelativePlaceIsConvertedAndReopenedAfterYes) {
    const std::string l4 = "C:\\REL\\L1\\L2\\L3\\L4";
    const std::vector<std::string> folders = {"rel/L1",          "rel/L1/L2",  "rel/L1/L2/L3",
                                              "rel/L1/L2/L3/L4", "ddrive/SUB", "ddrive/SUB/X"};
    struct {
        std::string start;
        const char* typed;
        const char* converted; // the only folder that gets CUSTOMER.BNW
        const char* reopened;  // the database directory afterwards
        const char* line_above;
    } cases[] = {
        {l4, "..\\customer", "rel/L1/L2/L3", "C:\\REL\\L1\\L2\\L3", "L4           Dir"},
        {"C:\\REL", "l1\\customer", "rel/L1", "C:\\REL\\L1", "L2           Dir"},
        {l4, "d:x\\customer", "ddrive/SUB/X", "D:\\SUB\\X", "<Parent>     Dir"},
    };
    for (const auto& c : cases) {
        for (const std::string& folder : folders)
            std::filesystem::remove(host(folder + "/CUSTOMER.BNW"));
        keys.keys.clear();
        keys.type({'\\', KEY_BACKSPACE});
        keys.type_text(c.typed);
        // Choose; Yes (the menu starts on it); one line up from the first database; leave.
        keys.type({KEY_ENTER, KEY_ENTER, KEY_UP, KEY_ESC});
        start_in(c.start);
        remembered_directories directories{c.start, database_directory};
        EXPECT_EQ(run_main_loop(directories), 0) << c.typed;
        EXPECT_FALSE(keys.ran_out) << c.typed;
        for (const std::string& folder : folders)
            EXPECT_EQ(std::filesystem::exists(host(folder + "/CUSTOMER.BNW")),
                      folder == c.converted)
                << c.typed << " in " << folder;
        EXPECT_EQ(directories.database_directory, c.reopened) << c.typed;
        EXPECT_EQ(row_text(6), c.line_above) << c.typed;
        EXPECT_EQ(row_text(7), "CUSTOMER     DBF     03-15-1988  -- Norvale version exists")
            << c.typed;
    }
}
} // namespace
