/*
 * Checks the conversion of the old fixed-size directory record, a block of 256 bytes, into a text
 * file with a header, eight screen attributes, the names in use and eight further numbers. Tests
 * build the block with old_record and pass it through convert, which stores it, reads it into the
 * context and writes the new file. The context lives as long as its test, so a second conversion
 * shows whether anything of the first one remains.
 */
#include "convert/directory_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "convert/conversion_context.h"
#include "convert_test_support.h"
#include "platform/console.h"

namespace {
// A 256-byte old record built field by field.
struct old_record {
    std::string bytes = std::string(256, '\0');
    // An unused name slot is eight blanks, so a fresh record has five empty slots and zeros
    // everywhere else.
    old_record() {
        for (int i = 0; i < 5; ++i) name(i, "        ");
    }
    // Stores the low byte first, and negative values in two's complement: -2 becomes the bytes FE
    // FF.
    old_record& word(size_t offset, int value) {
        bytes[offset] = static_cast<char>(value & 0xFF);
        bytes[offset + 1] = static_cast<char>((value >> 8) & 0xFF);
        return *this;
    }
    // Fills 16-bit words from offset 0. Eight of them end at byte 15, right before the first name
    // slot, so a ninth would overwrite a name.
    old_record& colours(std::initializer_list<int> c) {
        size_t offset = 0;
        for (int v : c) word(offset, v), offset += 2;
        return *this;
    }
    old_record& name(int slot, const std::string& text) {
        std::string slot_text = text.substr(0, 8);
        slot_text.resize(8, ' ');
        // The replacement must be exactly eight characters long: another length would change the
        // size of the record and move all that follows. The fifth slot ends at byte 55, just
        // before the word at 56.
        bytes.replace(16 + 8 * static_cast<size_t>(slot), 8, slot_text);
        return *this;
    }
    // The five numbers lie at 89, 91, 93, 95 and 97, so none of them is aligned to an even offset.
    old_record& slot_number(int slot, int value) { return word(89 + 2 * slot, value); }
};

const std::string HEADER = "NV,6,1,0\r\nConverted from Keldra\r\n";

// The conversions of one test share a context, as the files of one database do.
struct folder_and_context : temp_tree {
    conversion_context context{"C:\\CUST"};
};

// Converts bytes stored as C:\CUST.DRF; gives back the new C:\CUST.DRN.
std::string convert(folder_and_context& folder, const std::string& old_bytes) {
    folder.write("CUST.DRF", old_bytes);
    EXPECT_EQ(read_directory_file(folder.context, temp_tree::dos("CUST.DRF")),
              file_result::written);
    EXPECT_EQ(write_directory_file(folder.context, temp_tree::dos("CUST.DRN")),
              file_result::written);
    EXPECT_EQ(folder.read_host("CUST.DRF"), old_bytes); // the old file is never changed
    return folder.read_host("CUST.DRN");
}
} // namespace

TEST(DirectoryFile, ColoursNamesAndExtraNumbers) {
    folder_and_context folder;
    old_record r;
    r.colours({7, 15, 14, 1, 4, 10, 3, 12});
    r.name(0, "CUSTNO  ").slot_number(0, 1);
    r.name(1, " NAME   ").slot_number(1, -2);
    r.word(56, 300);
    r.bytes[84] = '\xFF';
    // The fourth colour is the background, 1 here, and adds 16 to most of the others: 7 gives 23
    // and 15 gives 31. Two attributes are the other way round, with the background colour as
    // foreground: 1 + 16 * 3 = 49 and 1 + 16 * 12 = 193. Trailing blanks of a name are dropped but
    // a leading one stays, and each name line is followed by an empty line. Byte 84 is read as
    // signed, so FF gives -1.
    EXPECT_EQ(convert(folder, r.bytes), HEADER + lines({"23,31,30,20,26,49,19,193", "2", "CUSTNO,1",
                                                        "", " NAME,-2", "", "300,0,0,-1,0,0,0,0"}));
}

TEST(DirectoryFile, SlotNumbersAreReadAtOddOffsets) {
    folder_and_context folder;
    old_record r;
    r.name(0, "A").slot_number(0, 1);
    // Makes sure the test record itself has the number at the odd offset, low byte first, before
    // the conversion is judged by it.
    ASSERT_EQ(r.bytes[89], '\x01');
    ASSERT_EQ(r.bytes[90], '\x00');
    for (int slot = 1; slot < 5; ++slot) r.name(slot, std::string(1, 'A' + slot));
    // Values with two different bytes, such as 0x1234 = 4660, show a swapped byte order; 0xFFFF
    // and 0x8000 show that the numbers are signed.
    r.slot_number(1, 0x1234).slot_number(2, 0xFFFF).slot_number(3, 0x8000).slot_number(4, 258);
    r.bytes[84] = 0x7F;
    EXPECT_EQ(convert(folder, r.bytes),
              HEADER + lines({"0,0,0,0,0,0,0,0", "5", "A,1", "", "B,4660", "", "C,-1", "",
                              "D,-32768", "", "E,258", "", "0,0,0,127,0,0,0,0"}));
}

TEST(DirectoryFile, BlankSlotsGiveNoNameLines) {
    folder_and_context folder;
    old_record r;
    r.word(56, -7);
    EXPECT_EQ(convert(folder, r.bytes),
              HEADER + lines({"0,0,0,0,0,0,0,0", "0", "-7,0,0,0,0,0,0,0"}));
}

TEST(DirectoryFile, FilledSlotsAfterEmptyOnesAreKept) {
    folder_and_context folder;
    old_record r;
    r.name(1, "CITY    ").slot_number(1, 3);
    r.name(4, "ZIP").slot_number(4, 9);
    r.slot_number(0, 77); // the number of an empty slot is not written
    // The names are written one after another with their count, so their slot positions, 1 and 4,
    // do not appear in the new file.
    EXPECT_EQ(convert(folder, r.bytes), HEADER + lines({"0,0,0,0,0,0,0,0", "2", "CITY,3", "",
                                                        "ZIP,9", "", "0,0,0,0,0,0,0,0"}));
}

TEST(DirectoryFile, NameEndsAtZeroByteAndAttributesWrapIn16Bits) {
    folder_and_context folder;
    old_record r;
    // The length of 8 is given because a string built from the literal alone would stop at the
    // zero byte.
    r.name(0, std::string("AB\0CD   ", 8));
    r.name(1, std::string("\0XYZ    ", 8)); // empty
    r.colours({0x7FFF, -1, 2, 0x1000, 5, 6, 0x0800, -2});
    // 16 times the background 0x1000 wraps to 0; 0x1000 + 16 * 0x800 gives -28672.
    EXPECT_EQ(convert(folder, r.bytes), HEADER + lines({"32767,-1,2,5,6,-28672,2048,4064", "1",
                                                        "AB,0", "", "0,0,0,0,0,0,0,0"}));
}

TEST(DirectoryFile, ShortOldFileReadsAsZeroPastItsEnd) {
    folder_and_context folder;
    old_record full;
    full.colours({1, 1, 1, 1, 1, 1, 1, 1}).name(0, "KEEP").slot_number(0, 5).word(56, 9);
    // Fills the context first, so that a short read which left old bytes in place would show the
    // rest of "KEEP", the 5 or the 9.
    convert(folder, full.bytes);
    // 20 bytes: the colours and the first four characters of slot 0.
    old_record r;
    r.colours({2, 3, 4, 1, 5, 6, 7, 8}).name(0, "ABCD    ");
    EXPECT_EQ(convert(folder, r.bytes.substr(0, 20)),
              HEADER + lines({"18,19,20,21,22,113,23,129", "1", "ABCD,0", "", "0,0,0,0,0,0,0,0"}));
    // An empty old file still counts as read, unlike a missing one, and gives the same zero
    // settings.
    EXPECT_EQ(convert(folder, ""), HEADER + lines({"0,0,0,0,0,0,0,0", "0", "0,0,0,0,0,0,0,0"}));
}

TEST(DirectoryFile, OnlyTheFirst256BytesAreRead) {
    folder_and_context folder;
    old_record r;
    r.name(0, "FIRST");
    EXPECT_EQ(convert(folder, r.bytes + std::string(300, '\x01')),
              HEADER + lines({"0,0,0,0,0,0,0,0", "1", "FIRST,0", "", "0,0,0,0,0,0,0,0"}));
}

TEST(DirectoryFile, MissingOldFileGivesZeroSettings) {
    folder_and_context folder;
    old_record r;
    r.colours({7, 7, 7, 1, 7, 7, 7, 7}).name(2, "OLD").word(56, 4);
    convert(folder, r.bytes);
    EXPECT_EQ(read_directory_file(folder.context, temp_tree::dos("OTHER.DRF")),
              file_result::old_file_missing);
    EXPECT_EQ(write_directory_file(folder.context, temp_tree::dos("OTHER.DRN")),
              file_result::written);
    // Nothing of the first record may reach this file, neither the colours nor the name OLD nor
    // the 4.
    EXPECT_EQ(folder.read_host("OTHER.DRN"),
              HEADER + lines({"0,0,0,0,0,0,0,0", "0", "0,0,0,0,0,0,0,0"}));
    EXPECT_FALSE(folder.exists("OTHER.DRF"));
}

TEST(DirectoryFile, NewFileThatCannotBeCreatedAnsweredContinue) {
    folder_and_context folder;
    std::filesystem::create_directory(folder.host("CUST.DRN"));
    (void)read_directory_file(folder.context, temp_tree::dos("CUST.DRF"));
    scripted_console keys;
    scoped_console use(keys);
    // The answer is queued before the writer runs, since the writer asks on the console when it
    // cannot create the file and takes the key from there.
    keys.type({'c'});
    EXPECT_EQ(write_directory_file(folder.context, temp_tree::dos("CUST.DRN")),
              file_result::given_up);
    EXPECT_TRUE(std::filesystem::is_directory(folder.host("CUST.DRN")));
    EXPECT_TRUE(std::filesystem::is_empty(folder.host("CUST.DRN")));
}
