#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "platform/dos_names.h"

namespace {
std::vector<std::string> names_of(const std::vector<std::string>& host) {
    return assign_dos_names(host);
}

TEST(DosNames, WhichHostNamesKeepTheirOwnName) {
    struct row {
        const char* host;
        bool keeps;
    };
    const row rows[] = {
        {"CUST.DBF", true},
        {"cust.dbf", true},
        {"README", true},
        {"A", true},
        {"12345678.123", true},
        {"$%'-_@~`.!()", true},
        {"{}^#&.X", true},
        {"MYDOCU~1.TXT", true},
        {"123456789", false},
        {"CUST.DBFX", false},
        {"CUST.", false},
        {".PROFILE", false},
        {"A.B.C", false},
        {"A+B.TXT", false},
        {"MY DOC", false},
        {"caf\xC3\xA9", false},
        {"", false},
        {".", false},
        {"[X]", false},
        {"A,B", false},
    };
    for (const row& r : rows) EXPECT_EQ(keeps_own_name(r.host), r.keeps) << r.host;
}

TEST(DosNames, AliasesOfNamesThatAreNotValid) {
    struct row {
        const char* host;
        const char* dos;
    };
    const row rows[] = {
        {"a+b.txt", "A_B~1.TXT"},
        {"test [x]", "TEST_X~1"},
        {"lost+found", "LOST_F~1"},
        {"archive.tar.gz", "ARCHIV~1.GZ"},
        {"x.jpeg", "X~1.JPE"},
        {".profile", "PROFIL~1"},
        {"My Document.txt", "MYDOCU~1.TXT"},
        {"...", "_~1"},
        {"trailing.", "TRAILI~1"},
        {". x", "X~1"},
        {"CUSTOMERS.DBF", "CUSTOM~1.DBF"},
    };
    for (const row& r : rows) EXPECT_EQ(names_of({r.host})[0], r.dos) << r.host;
}

TEST(DosNames, CaseTwinsUpperCaseFileKeepsTheName) {
    EXPECT_EQ(names_of({"cust.dbf", "CUST.DBF"}),
              (std::vector<std::string>{"CUST~1.DBF", "CUST.DBF"}));
    EXPECT_EQ(names_of({"CUST.DBF", "cust.dbf"}),
              (std::vector<std::string>{"CUST.DBF", "CUST~1.DBF"}));
    // Without an upper-case twin the smallest by byte order keeps it.
    EXPECT_EQ(names_of({"cust.DBF", "Cust.dbf"}),
              (std::vector<std::string>{"CUST~1.DBF", "CUST.DBF"}));
}

TEST(DosNames, AliasesDependOnNamesNotOnOrder) {
    EXPECT_EQ(names_of({"My Document.txt", "My Documents.txt"}),
              (std::vector<std::string>{"MYDOCU~1.TXT", "MYDOCU~2.TXT"}));
    EXPECT_EQ(names_of({"My Documents.txt", "My Document.txt"}),
              (std::vector<std::string>{"MYDOCU~2.TXT", "MYDOCU~1.TXT"}));
    // A real file of that name is placed first; the long name takes the next number.
    EXPECT_EQ(names_of({"My Document.txt", "MYDOCU~1.TXT"}),
              (std::vector<std::string>{"MYDOCU~2.TXT", "MYDOCU~1.TXT"}));
    EXPECT_EQ(names_of({"mydocu~1.txt", "My Document.txt"}),
              (std::vector<std::string>{"MYDOCU~1.TXT", "MYDOCU~2.TXT"}));
}

// All names of one host base that need an alias take one N, numbered over the host bases in
// byte order after the own names, whatever order the directory gives them in.
TEST(DosNames, ATablesFilesShareOneAliasNumber) {
    using mapping = std::map<std::string, std::string>;
    struct row {
        const char* what;
        mapping names; // host name to the DOS name it must get
    };
    const row rows[] = {
        {"one table",
         {{"Customer List.dbf", "CUSTOM~1.DBF"},
          {"Customer List.drn", "CUSTOM~1.DRN"},
          {"Customer List.ifa", "CUSTOM~1.IFA"}}},
        {"a table that sorts earlier takes ~1, the other table moves whole",
         {{"customers2023.DBF", "CUSTOM~1.DBF"},
          {"customers2023.DRF", "CUSTOM~1.DRF"},
          {"customers2024.DBF", "CUSTOM~2.DBF"},
          {"customers2024.DRF", "CUSTOM~2.DRF"},
          {"customers2024.DRN", "CUSTOM~2.DRN"},
          {"customers2024.INA", "CUSTOM~2.INA"}}},
        {"one name taken moves the whole base",
         {{"CUSTOM~1.DRN", "CUSTOM~1.DRN"},
          {"Customer List.dbf", "CUSTOM~2.DBF"},
          {"Customer List.drn", "CUSTOM~2.DRN"}}},
        {"bases whose names do not collide share an N",
         {{"my cust.dbf", "MYCUST~1.DBF"}, {"My Customers.drn", "MYCUST~1.DRN"}}},
        {"host bases in byte order: 'my cust' first, though 'my cust-x.dbf' sorts first",
         {{"my cust.dbf", "MYCUST~1.DBF"}, {"my cust-x.dbf", "MYCUST~2.DBF"}}},
        {"the base is before the last dot",
         {{"sales.2024.dbf", "SALES2~1.DBF"},
          {"sales.2024.drn", "SALES2~1.DRN"},
          {"sales.2025.dbf", "SALES2~2.DBF"}}},
        {"two names of one base folding to one alias: the later takes the next N",
         {{"a.html", "A~1.HTM"}, {"a.htmx", "A~2.HTM"}, {"a.txt1", "A~1.TXT"}}},
        {"a later base of the same basis takes the next N free for all its names",
         {{"a.html", "A~1.HTM"}, {"a.htmx", "A~2.HTM"}, {"a .htm", "A~3.HTM"}}},
        {"an own name of the same base keeps its name",
         {{"cust.dbf", "CUST.DBF"}, {"cust.html", "CUST~1.HTM"}}},
        {"hidden names group by the base after their leading dots",
         {{".profile", "PROFIL~1"}, {".profile.bak", "PROFIL~1.BAK"}, {".profile2", "PROFIL~2"}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<std::string> host;
        for (const auto& [name, dos] : r.names) host.push_back(name);
        for (int order = 0; order < 2; ++order) {
            std::vector<std::string> dos = names_of(host);
            for (size_t i = 0; i < host.size(); ++i)
                EXPECT_EQ(dos[i], r.names.at(host[i])) << host[i];
            std::reverse(host.begin(), host.end());
        }
    }
}

TEST(DosNames, BytesAboveAsciiGiveDistinctAliases) {
    std::vector<std::string> dos =
        names_of({"caf\xC3\xA9.txt", "caf\xC3\xA8.txt", "\xFF\xFE.txt", "\xC3"});
    // Both fold to CAF__.TXT; byte order of the host names decides (0xA8 before 0xA9).
    EXPECT_EQ(dos[0], "CAF__~2.TXT");
    EXPECT_EQ(dos[1], "CAF__~1.TXT");
    EXPECT_EQ(std::set<std::string>(dos.begin(), dos.end()).size(), dos.size());
    EXPECT_EQ(dos[2], "__~1.TXT");
    EXPECT_EQ(dos[3], "_~1");
}

TEST(DosNames, NamesGivenEarlierStayWhenAnEarlierNameArrives) {
    std::vector<std::string> first = names_of({"My Documents.txt"});
    ASSERT_EQ(first[0], "MYDOCU~1.TXT");
    std::unordered_map<std::string, std::string> given = {{"My Documents.txt", first[0]}};
    EXPECT_EQ(assign_dos_names({"My Document.txt", "My Documents.txt"}, given),
              (std::vector<std::string>{"MYDOCU~2.TXT", "MYDOCU~1.TXT"}));
    // An own name given earlier stays too: the upper-case twin that arrives later is aliased.
    given = {{"cust.dbf", "CUST.DBF"}};
    EXPECT_EQ(assign_dos_names({"CUST.DBF", "cust.dbf"}, given),
              (std::vector<std::string>{"CUST~1.DBF", "CUST.DBF"}));
    // A table's N stays with it in this process when a table that sorts earlier arrives, and
    // its new file takes that N; a later name whose alias is taken takes the next free N.
    given = {
        {"customers2024.DBF", "CUSTOM~1.DBF"}, {"x y.dbf", "XY~1.DBF"}, {"x.y.drn", "XY~1.DRN"}};
    EXPECT_EQ(assign_dos_names({"customers2023.DBF", "customers2024.DBF", "customers2024.DRN",
                                "x y.dbf", "x.y.drn", "x y.drn"},
                               given),
              (std::vector<std::string>{"CUSTOM~2.DBF", "CUSTOM~1.DBF", "CUSTOM~1.DRN", "XY~1.DBF",
                                        "XY~1.DRN", "XY~2.DRN"}));
    // One DOS name remembered for two host names (one was deleted and another took its
    // alias, then it came back) goes to one of them only.
    given = {{"x+1", "X_1~1"}, {"x=1", "X_1~1"}};
    EXPECT_EQ(assign_dos_names({"x=1", "x+1"}, given),
              (std::vector<std::string>{"X_1~2", "X_1~1"}));
}

// The rule read plainly, name by name, sharing nothing with assign_dos_names but the forms of
// an alias (basis and candidate): names given earlier, own names, then the host bases in byte
// order, each taking the smallest N free for all its names (its earlier N when it has one);
// a name folding to the alias of an earlier name of its base takes the next N free for it.
std::vector<std::string> plain_names(const std::vector<std::string>& host,
                                     const std::unordered_map<std::string, std::string>& given) {
    std::map<std::string, std::string> named; // host name to DOS name
    std::set<std::string> taken;
    std::set<std::string> sorted(host.begin(), host.end());
    for (const std::string& name : sorted) {
        auto it = given.find(name);
        if (it != given.end() && !taken.count(it->second)) {
            named[name] = it->second;
            taken.insert(it->second);
        }
    }
    for (bool upper_pass : {true, false})
        for (const std::string& name : sorted) {
            std::string upper = dos_upper(name);
            if (named.count(name) || !keeps_own_name(name) || (upper == name) != upper_pass ||
                taken.count(upper))
                continue;
            named[name] = upper;
            taken.insert(upper);
        }
    auto base_of = [](const std::string& name) {
        size_t start = name.find_first_not_of('.');
        size_t dot = name.rfind('.');
        return start == std::string::npos || dot == std::string::npos || dot < start
                   ? name
                   : name.substr(0, dot);
    };
    std::map<std::string, std::vector<std::string>> bases; // in byte order, names too
    for (const std::string& name : sorted) bases[base_of(name)].push_back(name);
    auto free = [&](const std::string& name, int number) {
        return !taken.count(alias_candidate(alias_basis(name), number));
    };
    for (const auto& [base, names] : bases) {
        int earlier = 0;
        std::vector<std::string> firsts, twins;
        std::set<std::string> extensions;
        for (const std::string& name : names) {
            auto it = named.find(name);
            if (it == named.end()) {
                (extensions.insert(alias_basis(name).ext).second ? firsts : twins).push_back(name);
            } else if (earlier == 0 && it->second != dos_upper(name) && given.count(name)) {
                std::string dos_base = it->second.substr(0, it->second.find('.'));
                earlier = std::stoi(dos_base.substr(dos_base.rfind('~') + 1));
            }
        }
        int number = earlier;
        if (number == 0) {
            number = 1;
            while (!std::all_of(firsts.begin(), firsts.end(),
                                [&](const std::string& n) { return free(n, number); }))
                ++number;
        }
        auto give_from = [&](const std::string& name, int from) {
            while (!free(name, from)) ++from;
            named[name] = alias_candidate(alias_basis(name), from);
            taken.insert(named[name]);
        };
        for (const std::string& name : firsts) give_from(name, number);
        for (const std::string& name : twins) give_from(name, number + 1);
    }
    std::vector<std::string> out;
    for (const std::string& name : host) out.push_back(named[name]);
    return out;
}

// Generated directories of names that collide in every way (case twins, one basis for many
// bases, names of one base folding to one alias, names of alias form), fresh and with the
// names of an earlier listing given, as a directory that grows is read again.
TEST(DosNames, NumberingAgreesWithAPlainReadingOfTheRule) {
    const char* const bases[] = {"a",
                                 "a ",
                                 "A",
                                 "ab",
                                 "Customer List",
                                 "customers2023",
                                 "customers2024",
                                 "my cust",
                                 "My Customers",
                                 "x.y",
                                 "CUSTOM~1",
                                 "cust",
                                 ".profile",
                                 "my cust-x"};
    const char* const extensions[] = {"dbf", "DBF",  "drn", "DRN", "html", "htmx",
                                      "htm", "txt1", "",    "ifa", "a.b"};
    std::mt19937 random(26);
    for (int round = 0; round < 1500; ++round) {
        std::set<std::string> chosen;
        const size_t size = 1 + random() % 40;
        while (chosen.size() < size) {
            std::string name = bases[random() % std::size(bases)];
            if (random() % 8 == 0) name += std::to_string(random() % 12); // many N of one basis
            const char* ext = extensions[random() % std::size(extensions)];
            if (*ext) name += std::string(".") + ext;
            chosen.insert(name);
        }
        std::vector<std::string> host(chosen.begin(), chosen.end());
        std::shuffle(host.begin(), host.end(), random);
        std::vector<std::string> fresh = assign_dos_names(host);
        ASSERT_EQ(fresh, plain_names(host, {})) << ::testing::PrintToString(host);
        // Part of the directory was listed before: its names are given.
        std::unordered_map<std::string, std::string> given;
        std::vector<std::string> earlier(host.begin(), host.begin() + random() % (size + 1));
        std::vector<std::string> earlier_names = assign_dos_names(earlier);
        for (size_t i = 0; i < earlier.size(); ++i) given[earlier[i]] = earlier_names[i];
        ASSERT_EQ(assign_dos_names(host, given), plain_names(host, given))
            << ::testing::PrintToString(host) << " after " << ::testing::PrintToString(earlier);
    }
}

// Which DOS bases a host name may have or take in some folder: its own, and the aliases of its
// basis with any N (so a change to that name may touch a look-up of that base).
TEST(DosNames, TheBasesAHostNameMayHave) {
    struct {
        const char* host;
        const char* base;
        bool may;
    } cases[] = {
        {"cust.dbf", "CUST", true},
        {"Cust.Html", "CUST", true},  // no own name, but it counts for new files of CUST
        {"cust.dbf", "CUST~1", true}, // beside CUST.DBF it takes an alias
        {"cust.dbf", "CUS~1", false},
        {"Customer List.dbf", "CUSTOM~1", true},
        {"Customer List.dbf", "CUSTOM~12", false}, // CUSTO~12: the alias keeps five letters
        {"Customer List.dbf", "CUSTO~12", true},
        {"Custard.txt", "CUSTOM~1", false},
        {"ab.txt", "AB~1", true},
        {"abc.txt", "AB~1", false},
        {"another program's file 7.tmp", "DB00007", false},
        {"another program's file 7.tmp", "ANOTHE~3", true},
        {"DB00007.DRN", "DB00007", true},
        {"x.dbf", "~1234567", true},   // an alias of seven digits keeps no letter of the basis
        {"x.dbf", "X~1234567", false}, // no DOS base: nine characters
        {".profile", "PROFIL~1", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(may_have_dos_base(c.host, c.base), c.may) << c.host << " as " << c.base;
}

TEST(DosNames, ManyLongNamesSharingOneBasisGetUniqueAliases) {
    std::vector<std::string> host;
    for (int i = 0; i < 10000; ++i) host.push_back("F" + std::to_string(10000 + i) + ".DAT");
    char name[32];
    for (int i = 0; i < 2000; ++i) {
        std::snprintf(name, sizeof name, "report long name %04d", i);
        host.push_back(name);
    }
    std::vector<std::string> dos = names_of(host);
    EXPECT_EQ(std::set<std::string>(dos.begin(), dos.end()).size(), host.size());
    EXPECT_EQ(dos[10000], "REPORT~1");
    EXPECT_EQ(dos[10008], "REPORT~9");
    EXPECT_EQ(dos[10009], "REPOR~10");
    EXPECT_EQ(dos[10099], "REPO~100");
    EXPECT_EQ(dos[10999], "REP~1000");
    EXPECT_EQ(dos[11999], "REP~2000");
}
} // namespace
