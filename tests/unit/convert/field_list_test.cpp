/*
 * Checks how the field list is read from the header of a dBASE table: a 32-byte header, then
 * 32-byte field descriptors up to a 0x0D byte. Real tables are compared with lists noted in
 * SOURCES.md, and made-up ones cover the limits, truncated files and damaged headers. The tests
 * share a fixture whose read_table stores bytes as the table and runs the reader on one context,
 * so later reads meet the arrays that earlier ones left. Headers that do not fit the format are
 * still read, and a notice in the context gives the reason.
 */
#include "convert/field_list.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "convert/conversion_context.h"
#include "convert_test_support.h"

namespace {
struct field {
    std::string name;
    char type;
    int width;
    // Lets whole lists be compared in one check, while the output operator below makes a failed
    // comparison readable.
    bool operator==(const field&) const = default;
};

std::ostream& operator<<(std::ostream& out, const field& f) {
    return out << f.name << ' ' << f.type << ' ' << f.width;
}

// Binary mode keeps the bytes as they are; a translated line end would shift the descriptors
// behind it.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(NV_FIXTURES) + "/dbf/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The field lists that an independent reader found, as SOURCES.md gives them for each file.
std::vector<field> listed_fields(const std::string& file) {
    std::ifstream in(std::string(NV_FIXTURES) + "/dbf/SOURCES.md");
    std::string line;
    bool in_section = false;
    while (std::getline(in, line)) {
        // Each "### " heading sets the flag anew, so the fields of another file are not picked up.
        if (line.rfind("### ", 0) == 0) in_section = line == "### " + file;
        // The list is on the line after "- fields", so the condition itself reads one line further
        // before the loop ends.
        if (in_section && line.rfind("- fields", 0) == 0 && std::getline(in, line)) break;
    }
    // The list stands between two backquotes as name, type and width in turn, for example "NOTE C
    // 300".
    std::string inner = line.substr(line.find('`') + 1);
    inner = inner.substr(0, inner.find('`'));
    std::istringstream words(inner);
    std::vector<field> list;
    std::string name, type, width;
    while (words >> name >> type >> width) list.push_back({name, type[0], std::stoi(width)});
    return list;
}

// The name has bytes 0 to 10, the type byte 11 and the width byte 16. A name of 11 characters
// fills its space and leaves no zero byte to end it.
std::string descriptor(const std::string& name, char type, uint8_t width) {
    std::string d(32, '\0');
    d.replace(0, std::min<size_t>(name.size(), 11), name.substr(0, 11));
    d[11] = type;
    d[16] = static_cast<char>(width);
    d[17] = 2; // decimals, not read
    return d;
}

std::string made_up_table(int descriptors, bool terminated = true) {
    // The filler also gives bytes 8 and 9, the header length, the value 0x0303 = 771. That leaves
    // room for a few descriptors, so small tables cause no notice.
    std::string bytes(32, '\x03');
    for (int i = 0; i < descriptors; ++i)
        bytes += descriptor("F" + std::to_string(i), "CNDL"[i % 4], static_cast<uint8_t>(i));
    if (terminated) bytes += "\x0D";
    return bytes;
}

class FieldList : public ::testing::Test {
  protected:
    temp_tree folder;
    conversion_context table{temp_tree::dos("TABLE")};
    const field_list& fields = table.fields;

    // Runs the reader on bytes stored as C:\TABLE.DBF; the number of fields read.
    int16_t read_table(const std::string& bytes) {
        folder.write("TABLE.DBF", bytes);
        // Only the notices are emptied between reads. The field arrays stay, and some tests depend
        // on that.
        table.notices.clear();
        EXPECT_EQ(read_field_list(table), file_result::written);
        return fields.count;
    }
    std::vector<field> current_list() const {
        std::vector<field> list;
        // Stops at the count because entries behind it may belong to a table read earlier.
        for (int i = 0; i < fields.count; ++i)
            list.push_back({fields.names[i], static_cast<char>(fields.types[i]), fields.widths[i]});
        return list;
    }
};
} // namespace

TEST_F(FieldList, RealTablesGiveTheIndependentReadersLists) {
    struct {
        const char* file;
        size_t first; // fields the reader keeps (the limit is 128)
    } cases[] = {
        {"people.dbf", 2},
        {"dbase_03.dbf", 31},
        {"socios.dbf", 128},
        {"dbaseiii.dbf", 6},
        {"agencias.dbf", 102},
        {"dbase_8b.dbf", 6},
        {"dbase_30.dbf", 128},
        {"pr90.dbf", 18},
        {"cbrf_122019n1.dbf", 4},
        {"polygon.dbf", 0},
        {"generated-3fields.dbf", 3},
        {"generated-128fields.dbf", 128},
    };
    for (const auto& c : cases) {
        std::vector<field> expected = listed_fields(c.file);
        // Has to stop the test when the list is too short, as resize would otherwise fill it up
        // with empty fields.
        ASSERT_GE(expected.size(), c.first) << c.file;
        expected.resize(c.first);
        EXPECT_EQ(read_table(fixture(c.file)), static_cast<int16_t>(c.first)) << c.file;
        EXPECT_EQ(fields.count, static_cast<int16_t>(c.first));
        EXPECT_EQ(current_list(), expected) << c.file;
    }
}

TEST_F(FieldList, OnlyByteSixteenGivesTheWidth) {
    read_table(fixture("pr90.dbf"));
    // 300 is 0x012C, and the byte at offset 16 holds only 0x2C = 44.
    EXPECT_EQ(current_list()[3], (field{"NOTE", 'C', 44})); // 300 wide, stored in two bytes
}

TEST_F(FieldList, NamesEndAtTheirFirstZeroByte) {
    read_table(fixture("cbrf_122019n1.dbf"));
    EXPECT_STREQ(fields.names[0], "REGN");
    // Whatever the table has behind the zero byte must not be copied: the rest of the name is
    // zeros.
    for (int i = 4; i <= FIELD_NAME_LENGTH; ++i) EXPECT_EQ(fields.names[0][i], '\0');
    EXPECT_STREQ(fields.names[1], "NAME_B"); // byte 10 is not zero there
}

TEST_F(FieldList, TableWithoutTerminatorReadsOnIntoTheRecords) {
    // 631 bytes: 18 whole descriptors after the header, then 23 bytes that are not used.
    EXPECT_EQ(read_table(fixture("continents_no_header_record_terminator.dbf")), 18);
    std::vector<field> list = current_list();
    EXPECT_EQ(list[0], (field{"name", 'C', 80}));
    // From here on the entries are record text cut into pieces of 32 bytes: ten characters become
    // the name, and whatever letter is at offset 11 becomes the type.
    EXPECT_EQ(list[1], (field{" North Ame", 'i', 32}));
    EXPECT_EQ(list[16], (field{"       Ant", 'r', 97}));
}

TEST_F(FieldList, OtherHeaderLayoutsAreReadAsDescriptorsWithoutHarm) {
    EXPECT_EQ(read_table(fixture("dbasevii.dbf")), 31);
    EXPECT_STREQ(fields.names[0], "DB866RU0");
}

TEST_F(FieldList, MadeUpHeaders) {
    // A descriptor counts only when all 32 bytes are there, so one cut to 31 is ignored. Reading
    // stops at the terminator, at the end of the file or after 128 fields, whichever comes first.
    struct {
        const char* what;
        std::string bytes;
        int16_t count;
    } cases[] = {
        {"no descriptors", made_up_table(0), 0},
        {"three", made_up_table(3), 3},
        {"128, then no terminator", made_up_table(128, false) + descriptor("X", 'C', 1), 128},
        {"more than 128", made_up_table(131), 128},
        {"ends before the terminator", made_up_table(2, false), 2},
        {"ends inside a descriptor",
         made_up_table(2, false) + descriptor("P", 'C', 9).substr(0, 31), 2},
        {"ends inside the header", std::string(20, '\x03'), 0},
        {"empty file", "", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_table(c.bytes), c.count) << c.what;
        if (c.count >= 3) {
            // The third made-up descriptor has i = 2, hence the name F2, the type 'D' from "CNDL"
            // and the width 2.
            EXPECT_EQ(current_list()[2], (field{"F2", 'D', 2})) << c.what;
        }
    }
}

TEST_F(FieldList, TenCharacterNamesAreTerminated) {
    std::string bytes(32, '\x03');
    // The first name fills all 11 bytes and is cut to ten so that its terminating zero fits; the
    // second has exactly ten and loses nothing.
    bytes += descriptor("ABCDEFGHIJK", 'C', 5) + descriptor("LMNOPQRSTU", 'N', 6) + "\x0D";
    EXPECT_EQ(read_table(bytes), 2);
    EXPECT_STREQ(fields.names[0], "ABCDEFGHIJ");
    EXPECT_STREQ(fields.names[1], "LMNOPQRSTU");
}

TEST_F(FieldList, LaterEntriesKeepAnEarlierDatabasesFields) {
    read_table(made_up_table(5));
    std::string bytes(32, '\x03');
    bytes += descriptor("ONLY", 'L', 1) + "\x0D";
    EXPECT_EQ(read_table(bytes), 1);
    EXPECT_STREQ(fields.names[0], "ONLY");
    // The second table overwrites entry 0 only, and entry 4 still holds the field of the first
    // table. Code that uses the list must therefore go by the count.
    EXPECT_STREQ(fields.names[4], "F4");
    EXPECT_EQ(fields.widths[4], 4);
}

TEST_F(FieldList, MissingTableGivesNoFieldsAndKeepsTheArrays) {
    read_table(made_up_table(3));
    table.database_path = temp_tree::dos("NOSUCH");
    EXPECT_EQ(read_field_list(table), file_result::old_file_missing);
    // Setting the count to 0 is what empties the list; the names themselves are not cleared.
    EXPECT_EQ(fields.count, 0);
    EXPECT_STREQ(fields.names[2], "F2");
    // Only the table is read; nothing about it changes.
    EXPECT_EQ(folder.read_host("TABLE.DBF"), made_up_table(3));
}

TEST_F(FieldList, HeadersThatAreNoDbaseTablesAreReadAndNoted) {
    std::string random(100, '\0');
    for (size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>(i * 37 + 11);
    std::string short_length = made_up_table(3);
    short_length[8] = 64; // a header of 64 bytes cannot hold three descriptors
    short_length[9] = 0;
    std::string fits = made_up_table(3);
    // 129 is the smallest length that fits: 32 for the header, 3 * 32 for the descriptors and 1
    // for the terminator.
    fits[8] = static_cast<char>(32 * 4 + 1);
    fits[9] = 0;
    struct {
        const char* what;
        std::string bytes;
        const char* reason; // empty: a table
    } cases[] = {
        {"dBASE III", fixture("dbase_03.dbf"), ""},
        {"dBASE IV", fixture("dbase_8b.dbf"), ""},
        {"FoxPro", fixture("pr90.dbf"), ""},
        {"no fields", fixture("polygon.dbf"), ""},
        {"128 fields", fixture("generated-128fields.dbf"), ""},
        {"header length that fits", fits, ""},
        {"48-byte descriptors", fixture("dbasevii.dbf"),
         "its version byte is that of a table with 48-byte field descriptors"},
        {"no terminator", fixture("continents_no_header_record_terminator.dbf"),
         "its field descriptors do not end with 0x0D"},
        {"more than 128 descriptors", made_up_table(131),
         "its field descriptors do not end with 0x0D"},
        {"header length too short", short_length,
         "its header length leaves no room for its field descriptors"},
        {"empty file", "", "the file is shorter than a table header"},
        {"20 bytes", std::string(20, '\x03'), "the file is shorter than a table header"},
        {"100 bytes of noise", random, "its field descriptors do not end with 0x0D"},
    };
    for (const auto& c : cases) {
        read_table(c.bytes);
        if (!*c.reason) {
            // The text after the check is built only when it fails, so notices[0] is not touched
            // while the list is empty.
            EXPECT_TRUE(table.notices.empty()) << c.what << ": " << table.notices[0].item;
            continue;
        }
        // Must be an ASSERT, because the checks below index the first notice.
        ASSERT_EQ(table.notices.size(), 1u) << c.what;
        EXPECT_EQ(table.notices[0].kind, notice_kind::not_a_dbase_table) << c.what;
        EXPECT_EQ(table.notices[0].path, "C:\\TABLE.DBF") << c.what;
        EXPECT_EQ(table.notices[0].item, c.reason) << c.what;
    }
}
