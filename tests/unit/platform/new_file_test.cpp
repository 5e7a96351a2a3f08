#include "platform/new_file.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <thread>

#include "../support/file_call_faults.h"
#include "../support/file_size_limit.h"
#include "../support/temp_tree.h"
#include "../support/unprivileged.h"
#include "platform/dos_listing.h"

namespace {
namespace fs = std::filesystem;
struct NewFile : ::testing::Test, temp_tree {};

// Every name in the folder, hidden ones too.
std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

int write_new(const std::string& folder, const std::string& name, const std::string& bytes) {
    new_file file;
    if (int error = new_file_begin(folder, name, file)) return error;
    EXPECT_EQ(::write(file.fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    return new_file_finish(file);
}

mode_t mode_of(const std::string& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st.st_mode;
}

// Whatever stands under the name, the new file takes its place as a file of its own; a link's
// target and every other name of the same file keep their bytes.
TEST_F(NewFile, TakesThePlaceOfWhatStandsUnderTheName) {
    struct place_case {
        const char* what;
        std::function<void()> make; // puts something under d/NEW.DRN
        std::string outside;        // a file that must keep its bytes, or ""
    };
    const place_case cases[] = {
        {"nothing", [] {}, ""},
        {"a file", [this] { write("d/NEW.DRN", "earlier"); }, ""},
        {"a link to an old file",
         [this] {
             write("d/CUST.DBF", "table");
             fs::create_symlink("CUST.DBF", host("d/NEW.DRN"));
         },
         "d/CUST.DBF"},
        {"a link out of the folder",
         [this] {
             write("outside.txt", "outside");
             fs::create_symlink("../outside.txt", host("d/NEW.DRN"));
         },
         "outside.txt"},
        {"a dangling link", [this] { fs::create_symlink("../missing.txt", host("d/NEW.DRN")); },
         ""},
        {"a hard link",
         [this] {
             write("d/CUST.RUL", "rules");
             fs::create_hard_link(host("d/CUST.RUL"), host("d/NEW.DRN"));
         },
         "d/CUST.RUL"},
    };
    for (const place_case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(host("d"));
        fs::remove(host("outside.txt"));
        make_dir("d");
        c.make();
        const std::string outside_before = c.outside.empty() ? "" : read_host(c.outside);
        EXPECT_EQ(write_new(host("d"), "NEW.DRN", "new bytes"), 0);
        EXPECT_TRUE(S_ISREG(mode_of(host("d/NEW.DRN"))));
        EXPECT_EQ(read_host("d/NEW.DRN"), "new bytes");
        if (!c.outside.empty()) {
            EXPECT_EQ(read_host(c.outside), outside_before);
        }
        EXPECT_FALSE(fs::exists(host("missing.txt")));
        for (const std::string& name : names_in(host("d")))
            EXPECT_FALSE(is_new_file_temporary(name)) << name;
    }
}

TEST_F(NewFile, AReplacedFileKeepsItsModeAndANewOneFollowsTheUmask) {
    make_dir("d");
    for (mode_t mode : {0600, 0640, 0666, 0755}) {
        write("d/OLD.INA", "old");
        ASSERT_EQ(chmod(host("d/OLD.INA").c_str(), mode), 0);
        EXPECT_EQ(write_new(host("d"), "OLD.INA", "new"), 0);
        EXPECT_EQ(mode_of(host("d/OLD.INA")) & 07777, mode) << std::oct << mode;
    }
    const mode_t mask = umask(027);
    EXPECT_EQ(write_new(host("d"), "FRESH.INA", "new"), 0);
    umask(mask);
    EXPECT_EQ(mode_of(host("d/FRESH.INA")) & 07777, 0640u);
}

// An ACL in the form the system keeps it (the system.posix_acl_* attributes): a version word,
// then per entry a tag, the permission bits and the id of the user or group it names.
std::string acl_bytes(std::initializer_list<std::array<uint32_t, 3>> entries) {
    constexpr uint32_t VERSION = 2;
    std::string bytes(reinterpret_cast<const char*>(&VERSION), sizeof VERSION);
    for (const auto& [tag, permissions, id] : entries) {
        const uint16_t tag16 = static_cast<uint16_t>(tag),
                       bits = static_cast<uint16_t>(permissions);
        bytes.append(reinterpret_cast<const char*>(&tag16), sizeof tag16);
        bytes.append(reinterpret_cast<const char*>(&bits), sizeof bits);
        bytes.append(reinterpret_cast<const char*>(&id), sizeof id);
    }
    return bytes;
}
constexpr uint32_t ACL_USER_OWNER = 0x01, ACL_NAMED_USER = 0x02, ACL_GROUP_OWNER = 0x04,
                   ACL_MASK = 0x10, ACL_OTHERS = 0x20, NO_ID = 0xFFFFFFFF, SOME_USER = 65534;
constexpr const char* ACCESS_ACL = "system.posix_acl_access";
constexpr const char* DEFAULT_ACL = "system.posix_acl_default";

// The attribute's bytes, or "" when the file has none.
std::string attribute_of(const std::string& path, const char* name) {
    char buffer[1024];
    const ssize_t size = getxattr(path.c_str(), name, buffer, sizeof buffer);
    return size < 0 ? "" : std::string(buffer, static_cast<size_t>(size));
}

// A replaced file keeps its access ACL, and gets none the folder's default ACL would give a new
// file: its permissions are never widened nor narrowed. A new name follows the folder's rules.
TEST_F(NewFile, AReplacedFileKeepsItsAccessAcl) {
    make_dir("d");
    write("d/SHARED.INA", "old");
    ASSERT_EQ(chmod(host("d/SHARED.INA").c_str(), 0640), 0);
    const std::string named_reader = acl_bytes({{ACL_USER_OWNER, 6, NO_ID},
                                                {ACL_NAMED_USER, 4, SOME_USER},
                                                {ACL_GROUP_OWNER, 0, NO_ID},
                                                {ACL_MASK, 4, NO_ID},
                                                {ACL_OTHERS, 0, NO_ID}});
    if (setxattr(host("d/SHARED.INA").c_str(), ACCESS_ACL, named_reader.data(), named_reader.size(),
                 0) != 0)
        GTEST_SKIP() << "this file system keeps no ACLs: " << std::strerror(errno);
    const std::string before = attribute_of(host("d/SHARED.INA"), ACCESS_ACL);
    const mode_t mode_before = mode_of(host("d/SHARED.INA")) & 07777;
    write("d/PLAIN.INA", "old");
    ASSERT_EQ(chmod(host("d/PLAIN.INA").c_str(), 0600), 0);
    const std::string everyone_writes = acl_bytes({{ACL_USER_OWNER, 7, NO_ID},
                                                   {ACL_NAMED_USER, 7, SOME_USER},
                                                   {ACL_GROUP_OWNER, 7, NO_ID},
                                                   {ACL_MASK, 7, NO_ID},
                                                   {ACL_OTHERS, 7, NO_ID}});
    ASSERT_EQ(
        setxattr(host("d").c_str(), DEFAULT_ACL, everyone_writes.data(), everyone_writes.size(), 0),
        0);
    for (bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporary" : "unnamed temporary");
        name_new_file_temporaries_at_once(named);
        EXPECT_EQ(write_new(host("d"), "SHARED.INA", "new"), 0);
        EXPECT_EQ(attribute_of(host("d/SHARED.INA"), ACCESS_ACL), before);
        EXPECT_EQ(mode_of(host("d/SHARED.INA")) & 07777, mode_before);
        EXPECT_EQ(write_new(host("d"), "PLAIN.INA", "new"), 0);
        EXPECT_EQ(attribute_of(host("d/PLAIN.INA"), ACCESS_ACL), "");
        EXPECT_EQ(mode_of(host("d/PLAIN.INA")) & 07777, 0600u);
    }
    name_new_file_temporaries_at_once(false);
    EXPECT_EQ(write_new(host("d"), "FRESH.INA", "new"), 0);
    EXPECT_NE(attribute_of(host("d/FRESH.INA"), ACCESS_ACL), "");
}

// A folder, FIFO, socket or device under the name is refused before anything is created, and
// nothing waits on it.
TEST_F(NewFile, RefusesWhatIsNotAFileAtOnce) {
    make_dir("d/FOLDER.DRN");
    ASSERT_EQ(mkfifo(host("d/PIPE.DRN").c_str(), 0600), 0);
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = host("d/SOCK.DRN");
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socket_path.c_str());
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::vector<std::string> before = names_in(host("d"));
    const std::pair<const char*, int> refused[] = {
        {"FOLDER.DRN", EISDIR}, {"PIPE.DRN", EEXIST}, {"SOCK.DRN", EEXIST}, {".", EISDIR}};
    for (const auto& [name, error] : refused) {
        new_file file;
        EXPECT_EQ(new_file_begin(host("d"), name, file), error) << name;
        EXPECT_EQ(file.fd, -1);
    }
    EXPECT_EQ(names_in(host("d")), before);
    new_file device;
    EXPECT_EQ(new_file_begin_path("/dev/null", device), EEXIST);
    EXPECT_EQ(new_file_begin_path(host("nowhere/NEW.DRN"), device), ENOENT);
    close(sock);
}

TEST_F(NewFile, AFileThatMayNotBeWrittenIsLeftAlone) {
    if (!unprivileged::possible()) GTEST_SKIP() << "no unprivileged user here";
    make_dir("d");
    chmod(root.c_str(), 0755);
    chmod(host("d").c_str(), 0777);
    write("d/KEPT.INA", "read-only");
    chmod(host("d/KEPT.INA").c_str(), 0444);
    unprivileged guard;
    new_file file;
    EXPECT_EQ(new_file_begin(host("d"), "KEPT.INA", file), EACCES);
    EXPECT_EQ(read_host("d/KEPT.INA"), "read-only");
}

TEST_F(NewFile, DiscardingLeavesTheEarlierFileAsItWas) {
    make_dir("d");
    write("d/NEW.DRN", "earlier");
    new_file file;
    ASSERT_EQ(new_file_begin(host("d"), "NEW.DRN", file), 0);
    ASSERT_EQ(::write(file.fd, "half", 4), 4);
    new_file_discard(file);
    EXPECT_EQ(read_host("d/NEW.DRN"), "earlier");
    EXPECT_EQ(names_in(host("d")), std::vector<std::string>{"NEW.DRN"});
}

// Between the look at the name and the file taking it, something else may come under the name.
// Only the file or link that was looked at is replaced (or, for a name that was free, a file or
// link that took it by the time the new file does); anything else stays under its name, whole,
// and the file is refused: nothing is left under a hidden name, nothing else is removed.
TEST_F(NewFile, OnlyWhatWasLookedAtIsReplaced) {
    enum class comes { folder, fifo, other_file, link, nothing, file_with_mode };
    struct race_case {
        const char* what;
        bool taken;      // a file stood there when the file was begun
        bool known_free; // the caller said the name was free
        comes meanwhile;
        int error; // of putting the file in place
    };
    const race_case cases[] = {
        {"free, then a folder", false, false, comes::folder, EISDIR},
        {"taken, then a folder", true, false, comes::folder, EISDIR},
        {"known free, then a folder", false, true, comes::folder, EISDIR},
        {"known free, then a FIFO", false, true, comes::fifo, EEXIST},
        {"taken, then a FIFO", true, false, comes::fifo, EEXIST},
        {"taken, then another file", true, false, comes::other_file, EEXIST},
        {"taken, then a link", true, false, comes::link, EEXIST},
        {"taken, then nothing", true, false, comes::nothing, 0},
        {"free, then a file", false, false, comes::file_with_mode, 0},
        {"known free, then a file", false, true, comes::file_with_mode, 0},
    };
    for (bool named : {false, true}) {
        name_new_file_temporaries_at_once(named);
        for (const race_case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (named ? ", named temporary" : ""));
            fs::remove_all(host("d"));
            make_dir("d");
            write("outside.txt", "outside");
            if (c.taken) write("d/NEW.DRN", "earlier");
            new_file file;
            ASSERT_EQ(new_file_begin(host("d"), "NEW.DRN", file, c.known_free), 0);
            ASSERT_EQ(::write(file.fd, "new bytes", 9), 9);
            fs::remove(host("d/NEW.DRN"));
            switch (c.meanwhile) {
            case comes::folder:
                make_dir("d/NEW.DRN/inside");
                break;
            case comes::fifo:
                ASSERT_EQ(mkfifo(host("d/NEW.DRN").c_str(), 0600), 0);
                break;
            case comes::other_file:
                write("d/NEW.DRN", "another");
                break;
            case comes::link:
                fs::create_symlink("../outside.txt", host("d/NEW.DRN"));
                break;
            case comes::nothing:
                break;
            case comes::file_with_mode:
                write("d/NEW.DRN", "another");
                ASSERT_EQ(chmod(host("d/NEW.DRN").c_str(), 0604), 0);
                break;
            }
            EXPECT_EQ(new_file_finish(file), c.error);
            EXPECT_EQ(new_file_name_refused(), c.error != 0);
            switch (c.error ? c.meanwhile : comes::nothing) {
            case comes::folder:
                EXPECT_TRUE(fs::is_directory(host("d/NEW.DRN/inside")));
                break;
            case comes::fifo:
                EXPECT_TRUE(fs::is_fifo(host("d/NEW.DRN")));
                break;
            case comes::other_file:
                EXPECT_EQ(read_host("d/NEW.DRN"), "another");
                break;
            case comes::link:
                EXPECT_EQ(fs::read_symlink(host("d/NEW.DRN")), "../outside.txt");
                break;
            default:
                EXPECT_EQ(read_host("d/NEW.DRN"), "new bytes");
            }
            if (!c.error && c.meanwhile == comes::file_with_mode) {
                EXPECT_EQ(mode_of(host("d/NEW.DRN")) & 07777, 0604u);
            }
            EXPECT_EQ(read_host("outside.txt"), "outside");
            EXPECT_EQ(names_in(host("d")), std::vector<std::string>{"NEW.DRN"});
        }
    }
    name_new_file_temporaries_at_once(false);
}

// Once a file is begun its folder is held: renaming the folder, and a link to another folder
// put in place of its path, do not send the file there.
TEST_F(NewFile, StaysInTheFolderItWasBegunIn) {
    for (bool named : {false, true}) {
        name_new_file_temporaries_at_once(named);
        for (bool taken : {false, true}) {
            SCOPED_TRACE(std::string(taken ? "replacing" : "new") + (named ? ", named" : ""));
            for (const char* folder : {"d", "d.real", "victim"}) fs::remove_all(host(folder));
            make_dir("d");
            make_dir("victim");
            write("victim/NEW.DRN", "the victim's");
            ASSERT_EQ(chmod(host("victim/NEW.DRN").c_str(), 0600), 0);
            if (taken) write("d/NEW.DRN", "earlier");
            new_file file;
            ASSERT_EQ(new_file_begin(host("d"), "NEW.DRN", file), 0);
            ASSERT_EQ(::write(file.fd, "new bytes", 9), 9);
            fs::rename(host("d"), host("d.real"));
            fs::create_directory_symlink("victim", host("d"));
            EXPECT_EQ(new_file_finish(file), 0);
            EXPECT_EQ(read_host("d.real/NEW.DRN"), "new bytes");
            EXPECT_EQ(names_in(host("d.real")), std::vector<std::string>{"NEW.DRN"});
            EXPECT_EQ(read_host("victim/NEW.DRN"), "the victim's");
            EXPECT_EQ(mode_of(host("victim/NEW.DRN")) & 07777, 0600u);
            EXPECT_EQ(names_in(host("victim")), std::vector<std::string>{"NEW.DRN"});
            fs::remove(host("d"));
        }
    }
    name_new_file_temporaries_at_once(false);
}

// Where the system cannot make a file without a name, the temporary file has its hidden name
// from the start: it goes the same ways, and its name goes with it.
TEST_F(NewFile, NamedTemporariesLeaveNothingBehindEither) {
    struct named_at_once {
        named_at_once() { name_new_file_temporaries_at_once(true); }
        ~named_at_once() { name_new_file_temporaries_at_once(false); }
    } named;
    make_dir("d");
    EXPECT_EQ(write_new(host("d"), "NEW.DRN", "first"), 0);
    EXPECT_EQ(write_new(host("d"), "NEW.DRN", "second"), 0);
    EXPECT_EQ(read_host("d/NEW.DRN"), "second");
    new_file file;
    ASSERT_EQ(new_file_begin(host("d"), "NEW.DRN", file), 0);
    EXPECT_FALSE(file.temporary.empty());
    new_file_discard(file);
    ASSERT_EQ(new_file_begin(host("d"), "NEW.DRN", file), 0);
    fs::remove(host("d/NEW.DRN"));
    make_dir("d/NEW.DRN/inside");
    EXPECT_NE(new_file_finish(file), 0);
    EXPECT_EQ(names_in(host("d")), std::vector<std::string>{"NEW.DRN"});
}

TEST_F(NewFile, StreamsPutTheirFileInPlaceWhenClosedUnlessMarkedFailed) {
    make_dir("d");
    write("d/NEW.DRN", "earlier");
    for (bool failed : {true, false}) {
        SCOPED_TRACE(failed ? "marked failed" : "complete");
        new_file file;
        ASSERT_EQ(new_file_begin(host("d"), "NEW.DRN", file), 0);
        bool finished = false;
        FILE* stream = new_file_stream(file, [&] { finished = true; });
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(std::fwrite("0123456789", 1, 10, stream), 10u);
        EXPECT_EQ(std::ftell(stream), 10);
        ASSERT_EQ(std::fseek(stream, 2, SEEK_SET), 0);
        EXPECT_EQ(std::fwrite("AB", 1, 2, stream), 2u); // a retried write, in place
        EXPECT_EQ(std::ftell(stream), 4);
        if (failed) mark_new_file_failed(stream);
        EXPECT_EQ(new_file_marked_failed(stream), failed);
        EXPECT_EQ(read_host("d/NEW.DRN"), "earlier"); // nothing shows before the close
        EXPECT_EQ(std::fclose(stream), 0);
        EXPECT_EQ(finished, !failed);
        EXPECT_EQ(read_host("d/NEW.DRN"), failed ? "earlier" : "01AB456789");
        EXPECT_EQ(names_in(host("d")), std::vector<std::string>{"NEW.DRN"});
    }
}

// Small writes are gathered: a limit shows only when they go out, and they stay pending until
// they have gone out whole.
TEST_F(NewFile, AStreamKeepsWhatItCouldNotWriteOut) {
    make_dir("d");
    new_file file;
    ASSERT_EQ(new_file_begin(host("d"), "NEW.DRN", file), 0);
    FILE* stream = new_file_stream(file, nullptr);
    ASSERT_NE(stream, nullptr);
    {
        file_size_limit limit(4);
        EXPECT_EQ(std::fwrite("0123456789", 1, 10, stream), 10u);
        EXPECT_FALSE(std::ferror(stream));
        EXPECT_EQ(std::ftell(stream), 10);
        for (int attempt = 0; attempt < 2; ++attempt) {
            errno = 0;
            EXPECT_EQ(new_file_flush(stream), EOF);
            EXPECT_EQ(errno, EFBIG);
        }
    }
    EXPECT_EQ(new_file_flush(stream), 0);
    EXPECT_EQ(std::fclose(stream), 0);
    EXPECT_EQ(read_host("d/NEW.DRN"), "0123456789");
}

// A write that fills the buffer, spills past it or is larger than it fails when the system
// refuses part of it; seeking back to where it began and writing it again writes every byte
// at its offset.
TEST_F(NewFile, AStreamWriteThatCannotGoOutFailsAndCanBeRetried) {
    const struct {
        const char* what;
        size_t size;
        rlim_t limit;
    } cases[] = {
        {"fills the buffer", NEW_FILE_BUFFER - 4, 2},
        {"spills past it", NEW_FILE_BUFFER + 100, 2},
        {"larger than it", 3 * NEW_FILE_BUFFER, 2},
        {"larger, after the buffer went out", 3 * NEW_FILE_BUFFER, NEW_FILE_BUFFER + 10},
    };
    make_dir("d");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string block(c.size, 'x');
        for (size_t i = 0; i < block.size(); i += 7) block[i] = static_cast<char>('a' + i % 26);
        new_file file;
        ASSERT_EQ(new_file_begin(host("d"), "NEW.DRN", file), 0);
        FILE* stream = new_file_stream(file, nullptr);
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(std::fwrite("HEAD", 1, 4, stream), 4u);
        {
            file_size_limit limit(c.limit);
            std::fwrite(block.data(), 1, block.size(), stream);
            EXPECT_TRUE(std::ferror(stream));
        }
        std::clearerr(stream);
        ASSERT_EQ(std::fseek(stream, 4, SEEK_SET), 0);
        EXPECT_EQ(std::fwrite(block.data(), 1, block.size(), stream), block.size());
        EXPECT_FALSE(std::ferror(stream));
        EXPECT_EQ(std::ftell(stream), static_cast<long>(4 + block.size()));
        EXPECT_EQ(std::fclose(stream), 0);
        EXPECT_TRUE(read_host("d/NEW.DRN") == "HEAD" + block);
    }
}

// Closing without a flush first writes what is pending; when that fails, the file is not put
// in place.
TEST_F(NewFile, AStreamClosedWithBytesItCannotWriteIsDiscarded) {
    make_dir("d");
    write("d/NEW.DRN", "earlier");
    new_file file;
    ASSERT_EQ(new_file_begin(host("d"), "NEW.DRN", file), 0);
    bool finished = false;
    FILE* stream = new_file_stream(file, [&] { finished = true; });
    ASSERT_NE(stream, nullptr);
    std::fputs("pending", stream);
    {
        file_size_limit limit(2);
        errno = 0;
        EXPECT_EQ(std::fclose(stream), EOF);
        EXPECT_EQ(errno, EFBIG);
    }
    EXPECT_FALSE(finished);
    EXPECT_EQ(read_host("d/NEW.DRN"), "earlier");
    EXPECT_EQ(names_in(host("d")), std::vector<std::string>{"NEW.DRN"});
}

TEST_F(NewFile, StreamsLeftOpenAreDiscardedTogether) {
    make_dir("d");
    write("d/A.DRN", "earlier a");
    for (const char* name : {"A.DRN", "B.DRN"}) {
        new_file file;
        ASSERT_EQ(new_file_begin(host("d"), name, file), 0);
        FILE* stream = new_file_stream(file, nullptr);
        ASSERT_NE(stream, nullptr);
        std::fputs("half", stream);
    }
    discard_open_new_files();
    EXPECT_EQ(names_in(host("d")), std::vector<std::string>{"A.DRN"});
    EXPECT_EQ(read_host("d/A.DRN"), "earlier a");
}

struct file_status {
    ino_t inode = 0;
    nlink_t links = 0;
    timespec modified{};
};
file_status status_of(const std::string& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return {st.st_ino, st.st_nlink, st.st_mtim};
}
constexpr time_t LONG_AGO = 1000000000; // 2001

// A stream opened over a name that already holds its bytes leaves that file in place: same
// inode, its modification time now, nothing else in the folder. Any difference (bytes, size, a
// link, a second name, more bytes than the stream holds in memory) replaces it as always.
TEST_F(NewFile, AStreamWhoseBytesAreThereLeavesTheFileAlone) {
    const std::string bytes = "NV,1,1,0\r\nTitle\r\n";
    const std::string big(NEW_FILE_BUFFER + 10, 'b');
    struct alone_case {
        const char* what;
        std::string there;   // the bytes under d/NEW.INA ("" with link: a link to d/TARGET)
        std::string written; // the new bytes
        enum { file, symlink, hard_link } kind;
        bool left_alone;
    };
    const alone_case cases[] = {
        {"the same bytes", bytes, bytes, alone_case::file, true},
        {"an empty file, nothing written", "", "", alone_case::file, true},
        {"the same size, one byte other", "NV,1,1,0\r\nTitlf\r\n", bytes, alone_case::file, false},
        {"a byte longer", bytes + "x", bytes, alone_case::file, false},
        {"a byte shorter", bytes.substr(1), bytes, alone_case::file, false},
        {"empty, bytes written", "", bytes, alone_case::file, false},
        {"a link to a file of the bytes", bytes, bytes, alone_case::symlink, false},
        {"a file of two names", bytes, bytes, alone_case::hard_link, false},
        {"more than a stream holds", big, big, alone_case::file, false},
    };
    for (bool flushed : {false, true}) {
        for (const alone_case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (flushed ? ", flushed first" : ""));
            fs::remove_all(host("d"));
            make_dir("d");
            const std::string target = c.kind == alone_case::file ? "d/NEW.INA" : "d/TARGET";
            write(target, c.there);
            ASSERT_EQ(chmod(host(target).c_str(), 0640), 0);
            const timespec long_ago[2] = {{LONG_AGO, 0}, {LONG_AGO, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, host(target).c_str(), long_ago, 0), 0);
            if (c.kind == alone_case::symlink) fs::create_symlink("TARGET", host("d/NEW.INA"));
            if (c.kind == alone_case::hard_link)
                fs::create_hard_link(host(target), host("d/NEW.INA"));
            const file_status before = status_of(host("d/NEW.INA"));
            const std::vector<std::string> names_before = names_in(host("d"));

            int error = -1;
            bool finished = false;
            FILE* stream = new_file_open_stream(
                hold_host_folder(host("d")), "NEW.INA", false, [&] { finished = true; }, error);
            ASSERT_NE(stream, nullptr);
            EXPECT_EQ(error, 0);
            EXPECT_EQ(std::fwrite(c.written.data(), 1, c.written.size(), stream), c.written.size());
            if (flushed) {
                EXPECT_EQ(new_file_flush(stream), 0);
            }
            EXPECT_EQ(std::fclose(stream), 0);

            EXPECT_TRUE(read_host("d/NEW.INA") == c.written);
            if (c.kind != alone_case::symlink) { // a link's target lends it no mode
                EXPECT_EQ(mode_of(host("d/NEW.INA")) & 07777, 0640u);
            }
            const file_status after = status_of(host("d/NEW.INA"));
            EXPECT_EQ(after.inode == before.inode, c.left_alone);
            EXPECT_EQ(finished, !c.left_alone); // the folder changed
            EXPECT_GT(after.modified.tv_sec, LONG_AGO);
            if (c.kind == alone_case::file) {
                EXPECT_EQ(after.links, 1u);
                EXPECT_EQ(names_in(host("d")), names_before);
            } else {
                // The other name, or the link's target, is not touched.
                EXPECT_TRUE(S_ISREG(mode_of(host("d/NEW.INA"))));
                EXPECT_TRUE(read_host(target) == c.there);
                EXPECT_EQ(status_of(host(target)).modified.tv_sec, LONG_AGO);
            }
        }
    }
}

// The file left alone must be the one looked at, still under its name, whole: another file of
// the same bytes put there meanwhile is not taken for it, and a file made shorter or given a
// second name meanwhile is replaced.
TEST_F(NewFile, OnlyTheFileLookedAtIsLeftAlone) {
    const std::string bytes = "NV,2,1,0\r\nForm\r\n";
    enum class comes { other_file, nothing, second_name, cut_short };
    const struct {
        const char* what;
        comes meanwhile;
        int error;
    } cases[] = {
        {"another file of the bytes", comes::other_file, EEXIST},
        {"nothing", comes::nothing, 0},
        {"a second name", comes::second_name, 0},
        {"cut short", comes::cut_short, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(host("d"));
        make_dir("d");
        write("d/NEW.INA", bytes);
        const ino_t looked_at = status_of(host("d/NEW.INA")).inode;
        int error = -1;
        FILE* stream =
            new_file_open_stream(hold_host_folder(host("d")), "NEW.INA", false, nullptr, error);
        ASSERT_NE(stream, nullptr);
        std::fputs(bytes.c_str(), stream);
        switch (c.meanwhile) {
        case comes::other_file:
            fs::rename(host("d/NEW.INA"), host("d/MOVED"));
            write("d/NEW.INA", bytes);
            break;
        case comes::nothing:
            fs::remove(host("d/NEW.INA"));
            break;
        case comes::second_name:
            fs::create_hard_link(host("d/NEW.INA"), host("d/SECOND"));
            break;
        case comes::cut_short:
            fs::resize_file(host("d/NEW.INA"), 3);
            break;
        }
        const ino_t there = status_of(host("d/NEW.INA")).inode;
        errno = 0;
        EXPECT_EQ(std::fclose(stream), c.error ? EOF : 0);
        if (c.error) {
            EXPECT_EQ(errno, c.error);
        }
        EXPECT_EQ(new_file_name_refused(), c.error != 0);
        if (c.meanwhile == comes::other_file) {
            EXPECT_EQ(status_of(host("d/NEW.INA")).inode, there);
        } else {
            EXPECT_NE(status_of(host("d/NEW.INA")).inode, looked_at);
        }
        EXPECT_EQ(read_host("d/NEW.INA"), bytes);
        if (c.meanwhile == comes::second_name) {
            EXPECT_EQ(read_host("d/SECOND"), bytes);
        }
        for (const std::string& name : names_in(host("d")))
            EXPECT_FALSE(is_new_file_temporary(name)) << name;
    }
}

// A file system that cannot make a file without a name (O_TMPFILE refused as old kernels and
// some file systems refuse it).
int openat_without_unnamed_files(int folder, const char* name, int flags, mode_t mode) {
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return system_file_calls().openat(folder, name, flags, mode);
}

// The temporary file is no entry of the folder for DOS: it is not listed and takes no alias,
// though it has its hidden name in the folder all the while.
// A new-file stream belongs to no thread: another one may mark it failed and close it, which
// finishes or discards its file as on the thread that opened it, and leaves that thread nothing
// to discard; a thread that discards what it left open leaves the streams of the others alone.
TEST_F(NewFile, AStreamMayBeFinishedOrDiscardedOnAnotherThread) {
    make_dir("d");
    for (bool failed : {false, true}) {
        SCOPED_TRACE(failed ? "marked failed" : "complete");
        write("d/NEW.DRN", "earlier");
        new_file file;
        ASSERT_EQ(new_file_begin(host("d"), "NEW.DRN", file), 0);
        std::thread::id finished_on;
        FILE* stream = new_file_stream(file, [&] { finished_on = std::this_thread::get_id(); });
        ASSERT_NE(stream, nullptr);
        std::fputs("whole", stream);
        int closed = -1;
        std::thread closer([&] {
            if (failed) mark_new_file_failed(stream);
            closed = std::fclose(stream);
        });
        const std::thread::id closed_on = closer.get_id();
        closer.join();
        EXPECT_EQ(closed, 0);
        discard_open_new_files();
        EXPECT_EQ(finished_on, failed ? std::thread::id() : closed_on);
        EXPECT_EQ(read_host("d/NEW.DRN"), failed ? "earlier" : "whole");
        EXPECT_EQ(names_in(host("d")), std::vector<std::string>{"NEW.DRN"});
    }
    new_file file;
    ASSERT_EQ(new_file_begin(host("d"), "OWN.DRN", file), 0);
    FILE* stream = new_file_stream(file, nullptr);
    ASSERT_NE(stream, nullptr);
    std::fputs("kept", stream);
    std::thread([] { discard_open_new_files(); }).join();
    EXPECT_FALSE(new_file_marked_failed(stream));
    EXPECT_EQ(std::fclose(stream), 0);
    EXPECT_EQ(read_host("d/OWN.DRN"), "kept");
}

// The temporary file is no entry of the folder for DOS: it is not listed and takes no alias.
TEST_F(NewFile, TheTemporaryFileIsNeverListed) {
    file_calls_restored restored;
    host_file_calls.openat = openat_without_unnamed_files;
    write("NVNEW~1", "own name");
    new_file file;
    ASSERT_EQ(new_file_begin(root, "LATER.DRN", file), 0);
    ASSERT_FALSE(file.temporary.empty());
    EXPECT_EQ(names_in(root), (std::vector<std::string>{file.temporary, "NVNEW~1"}));
    dos_listing_ptr listing = dos_read_listing(root);
    ASSERT_NE(listing, nullptr);
    ASSERT_EQ(listing->entries.size(), 1u);
    EXPECT_EQ(listing->entries[0].host_name, "NVNEW~1");
    EXPECT_EQ(listing->other_names.count(file.temporary), 0u);
    new_file_discard(file);
}

// Where the system refuses a file without a name (with any of the errors it gives for that),
// the new file has a hidden name from the start and goes every way an unnamed one does: to a
// free name, over a file, or away, leaving nothing behind. Any other refusal is the new file's
// failure.
TEST_F(NewFile, WithoutUnnamedFilesTheTemporaryFileIsNamed) {
    static int refusal = 0;
    file_calls_restored restored;
    host_file_calls.openat = [](int folder, const char* name, int flags, mode_t mode) {
        if ((flags & O_TMPFILE) == O_TMPFILE) {
            errno = refusal;
            return -1;
        }
        return system_file_calls().openat(folder, name, flags, mode);
    };
    for (int error : {EOPNOTSUPP, EISDIR, EINVAL}) {
        SCOPED_TRACE(std::strerror(error));
        refusal = error;
        fs::remove_all(host("d"));
        make_dir("d");
        EXPECT_EQ(write_new(host("d"), "NEW.DRN", "first"), 0);
        write("d/OLD.INA", "earlier");
        ASSERT_EQ(chmod(host("d/OLD.INA").c_str(), 0604), 0);
        EXPECT_EQ(write_new(host("d"), "OLD.INA", "second"), 0);
        EXPECT_EQ(read_host("d/NEW.DRN"), "first");
        EXPECT_EQ(read_host("d/OLD.INA"), "second");
        EXPECT_EQ(mode_of(host("d/OLD.INA")) & 07777, 0604u);
        new_file file;
        ASSERT_EQ(new_file_begin(host("d"), "NEW.DRN", file), 0);
        EXPECT_FALSE(file.temporary.empty());
        new_file_discard(file);
        EXPECT_EQ(names_in(host("d")), (std::vector<std::string>{"NEW.DRN", "OLD.INA"}));
    }
    refusal = EACCES;
    new_file file;
    EXPECT_EQ(new_file_begin(host("d"), "OTHER.DRN", file), EACCES);
    EXPECT_EQ(names_in(host("d")), (std::vector<std::string>{"NEW.DRN", "OLD.INA"}));
}

// A listing that breaks off is reported as one that cannot be read, never taken as complete: the
// names it did not reach are not missing.
TEST_F(NewFile, AListingThatBreaksOffIsNoListing) {
    for (const char* name : {"A.DBF", "B.DBF", "C.DBF"}) write(name, "table");
    file_calls_restored restored;
    fault<&file_calls::readdir>::fail_at(2, EIO);
    dos_listing_ptr listing = dos_read_listing(root);
    ASSERT_NE(listing, nullptr);
    EXPECT_TRUE(listing->unreadable);
    host_file_calls = system_file_calls();
    listing = dos_read_listing(root); // read again, not kept as it was
    ASSERT_NE(listing, nullptr);
    EXPECT_FALSE(listing->unreadable);
    EXPECT_EQ(listing->entries.size(), 3u);
}
} // namespace
