#pragma once
// Old report files built line by line, a reader of the new report files written from them,
// and the CUST field list that the report tests share.
#include <cstring>
#include <string>
#include <vector>

#include "convert/field_list.h"
#include "convert_test_support.h"

inline std::string crlf_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += line + "\r\n";
    return out;
}

// NAME C 20, CITY C 15, AMOUNT N 9, QTY N 5, CUSTOMERNO C 6, ODATE D 8.
constexpr int CUST_FIELDS = 6;
inline void set_cust_fields(field_list& fields) {
    set_field(fields, 0, "NAME", 'C', 20);
    set_field(fields, 1, "CITY", 'C', 15);
    set_field(fields, 2, "AMOUNT", 'N', 9);
    set_field(fields, 3, "QTY", 'N', 5);
    set_field(fields, 4, "CUSTOMERNO", 'C', 6);
    set_field(fields, 5, "ODATE", 'D', 8);
    fields.count = CUST_FIELDS;
}

// The four lines of an old report entry.
inline std::vector<std::string> old_entry(const std::string& field_line, const std::string& text_1,
                                          const std::string& text_2, const std::string& name) {
    return {field_line, text_1, text_2, name};
}

// The parts of an old report file, each as its lines (count lines included).
struct old_report {
    std::string title = "Report";
    std::vector<std::string> sections = std::vector<std::string>(12, "0,0,0");
    std::vector<std::string> text = {"2", "Heading", "dropped"};
    std::vector<std::string> calculated = {"0"};
    std::vector<std::string> entries = {"0"};
    std::vector<std::string> subgroups = {"0"};
    std::string parameters = "80,0,1,0";

    void add_calculated(const std::string& expression, const std::string& name,
                        const std::string& numbers) {
        calculated[0] = std::to_string(std::stoi(calculated[0]) + 1);
        for (const auto& line : {expression, name, numbers, std::string("0"), std::string()})
            calculated.push_back(line);
    }
    void add_entry(const std::string& field_line, const std::string& text_2 = "",
                   const std::string& name = "FIELD", const std::string& text_1 = "") {
        entries[0] = std::to_string(std::stoi(entries[0]) + 1);
        for (const auto& line : old_entry(field_line, text_1, text_2, name))
            entries.push_back(line);
    }
    std::string bytes() const {
        std::vector<std::string> all{title};
        for (const auto* part : {&sections, &text, &calculated, &entries, &subgroups})
            all.insert(all.end(), part->begin(), part->end());
        all.push_back(parameters);
        return crlf_lines(all);
    }
};

// A new report file taken apart by its counts. complete is false when the lines run out
// early or some are left over.
struct new_report {
    std::vector<std::string> header; // 2 lines
    std::vector<std::string> sections;
    std::string text_count;
    std::vector<std::string> text;
    std::string closing;
    std::vector<std::vector<std::string>> calculated; // name, expression
    std::vector<std::vector<std::string>> summaries;  // 4 lines each
    std::vector<std::vector<std::string>> entries;    // 6 lines each
    std::vector<std::vector<std::string>> subgroups;  // 3 lines each
    std::string parameters;
    std::vector<std::string> range;
    std::string margin;
    bool complete = false;
};

inline new_report parse_new_report(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) return {};
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    size_t at = 0;
    bool ok = true;
    auto next = [&]() -> std::string {
        if (at >= lines.size()) {
            ok = false;
            return {};
        }
        return lines[at++];
    };
    auto groups = [&](int per_item) {
        std::vector<std::vector<std::string>> items;
        int count = std::atoi(next().c_str());
        for (int i = 0; i < count && ok; ++i) {
            std::vector<std::string> item;
            for (int k = 0; k < per_item; ++k) item.push_back(next());
            items.push_back(item);
        }
        return items;
    };
    new_report r;
    r.header = {next(), next()};
    for (int i = 0; i < 24; ++i) r.sections.push_back(next());
    r.text_count = next();
    for (int i = 1; i < std::atoi(r.text_count.c_str()) && ok; ++i) r.text.push_back(next());
    r.closing = next();
    r.calculated = groups(2);
    r.summaries = groups(4);
    r.entries = groups(6);
    r.subgroups = groups(3);
    r.parameters = next();
    r.range = {next(), next()};
    r.margin = next();
    r.complete = ok && at == lines.size();
    return r;
}
