#pragma once
// Summary fields of a report: the old report marks a total, count, average and so on by a
// letter in an entry's second text; the new one lists them as named summary fields.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/layout_state.h"

constexpr int SUMMARY_NAME_STEM = 7; // characters of the field name kept in a summary name
constexpr uint8_t SUMMARY_WIDTH_NUMERIC = 8;
constexpr const char* SUMMARY_OWNER = "SUMMARY";
// Tried in this order until a name is free.
constexpr std::string_view SUMMARY_DISTINGUISHERS = "_123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

struct conversion_context;

// Turns every marked entry of the context's field-entry table into a summary field.
void build_summary_fields(conversion_context& context);
// A new, empty record at the end of the list (count follows), or null when the list is full
// or memory runs out. The pointer is valid until the list changes again.
summary_field* append_summary_field(std::vector<summary_field>& list, int16_t& count);
// 0 with a name no record of the list carries; 1 when every candidate was taken (dest then
// keeps the last one).
int make_summary_name(std::string& dest, std::string_view field_name, uint8_t summary_type,
                      uint8_t reset_code, const std::vector<summary_field>& list);
// The summary type code of an entry's summary letter, 0 when the letter marks no summary.
uint8_t summary_type_of(char letter);
// The reset code of the section an entry lies in.
uint8_t reset_code_of(uint8_t section);
