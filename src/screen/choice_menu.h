#pragma once
// Choice menus: items side by side on one row, a bar moved over them or a hot letter typed.
#include <cstdint>
#include <optional>
#include <string_view>

// Decides what a key does in a menu: 0 the menu handles it, 1 ends it without a choice,
// 2 ends it with the highlighted item chosen.
using key_classifier = int (*)(int key);

constexpr int CHOICE_MENU_MAX_ITEMS = 15;
constexpr int CHOICE_MENU_ITEMS_BUFFER = 100;

// message: absent shows nothing on row 24; an empty text blanks it.
int choice_menu(int row, int column, int start_item, int& chosen_item,
                std::optional<std::string_view> message, std::string_view hot_keys,
                std::string_view items, key_classifier classify);
enum class yes_no_answer : uint8_t { yes, no, escape, abort };
// The prompt, then a Yes and No menu that starts on Yes; Esc and the abort key answer too.
yes_no_answer ask_yes_no(int row, int column, std::string_view prompt);
int help_request();
