/*
 * Runs a one-row menu: the items are split and drawn once, then a loop highlights the current
 * item, waits for a key, takes the highlight off and acts on the key. Hot letters are tried first,
 * then the caller's classifier, then the menu's own movement and ending keys. On the way out the
 * row is blanked and only the current item is left, and the key returned tells the caller how the
 * menu ended. ask_yes_no is built on this loop and turns its key and item into an answer.
 */
#include "screen/choice_menu.h"

#include <algorithm>
#include <string>

#include "platform/ascii.h"
#include "screen/draw.h"
#include "screen/keys.h"
#include "screen/lines.h"
#include "screen/screen_state.h"
#include "screen/sound.h"

namespace {
constexpr char ITEM_SEPARATOR = ';';

struct menu_item {
    std::string text; // as drawn, with its trailing blanks
    int column = 0;
    // Counts the characters up to the last non-blank one; an item of blanks only gets 0 and shows
    // no bar.
    int bar_width = 0; // without the trailing blanks
};

struct menu_layout {
    menu_item items[CHOICE_MENU_MAX_ITEMS];
    int count = 0;
    int total_width = 0;
};

// Splits the items text (as much of it as the work copy holds) and draws every item.
menu_layout lay_out_items(int row, int column, std::string_view items) {
    menu_layout menu;
    std::string copy(items.substr(0, std::min(items.find('\0'), items.size())));
    // At most 99 characters are kept; items beyond that are cut off.
    if (copy.size() >= static_cast<size_t>(CHOICE_MENU_ITEMS_BUFFER))
        copy.resize(CHOICE_MENU_ITEMS_BUFFER - 1);
    int next_column = column;
    size_t start = 0;
    while (start <= copy.size() && menu.count < CHOICE_MENU_MAX_ITEMS) {
        size_t end = std::min(copy.find(ITEM_SEPARATOR, start), copy.size());
        // An empty piece between two separators makes no item and takes no number, so positions in
        // hot_keys count only the items that are drawn.
        if (end > start) {
            menu_item& item = menu.items[menu.count++];
            item.text = copy.substr(start, end - start);
            item.column = next_column;
            size_t last = item.text.find_last_not_of(' ');
            item.bar_width = last == std::string::npos ? 0 : static_cast<int>(last + 1);
            put_hot_text(row, next_column, item.text);
            // The trailing blanks are the gap between items: "Yes  ;No" at column 10 puts No at
            // column 15, with bars of 3 and 2 and a total width of 7.
            next_column += static_cast<int>(item.text.size());
            menu.total_width += static_cast<int>(item.text.size());
        }
        start = end + 1;
    }
    return menu;
}

bool is_letter(int key) {
    return key >= 'A' && key <= 'Z';
}
} // namespace

int choice_menu(int row, int column, int start_item, int& chosen_item,
                std::optional<std::string_view> message, std::string_view hot_keys,
                std::string_view items, key_classifier classify) {
    menu_layout menu = lay_out_items(row, column, items);
    // A start item out of range falls back to the first.
    int current = (start_item >= 0 && start_item < menu.count) ? start_item : 0;
    if (message) show_message(*message);

    int key = 0;
    for (;;) {
        const menu_item* item = menu.count > 0 ? &menu.items[current] : nullptr;
        if (item) put_attr(row, item->column, screen.attr_highlight, item->bar_width);
        key = get_key();
        // Redrawing the item removes the bar and brings back its bright hot letter before the key
        // can move the bar elsewhere.
        if (item) put_hot_text(row, item->column, item->text);

        if (key < 256) {
            key = ascii_upper(key);
            size_t hot = key > 0 ? hot_keys.find(static_cast<char>(key)) : std::string_view::npos;
            // The position of the letter in hot_keys is the item's number, so the two texts must
            // list the items in the same order.
            if (hot != std::string_view::npos && static_cast<int>(hot) < menu.count) {
                current = static_cast<int>(hot);
                chosen_item = current;
                // Callers see a hot letter as Enter on that item.
                key = KEY_ENTER;
                break;
            }
            // A letter that picks no item beeps here and never reaches the classifier.
            if (is_letter(key)) {
                error_beep();
                continue;
            }
        }
        if (classify) {
            int kind = classify(key);
            if (kind == 1) break;
            if (kind == 2) {
                chosen_item = current;
                break;
            }
        }
        if (menu.count > 0 && (key == KEY_SPACE || key == KEY_RIGHT)) {
            current = (current + 1) % menu.count;
        } else if (menu.count > 0 && key == KEY_LEFT) {
            // Adding the count first keeps the remainder from going negative: with 3 items, left
            // from item 0 gives 2.
            current = (current + menu.count - 1) % menu.count;
        } else if (key == KEY_HOME) {
            current = 0;
        } else if (key == KEY_END) {
            // An empty menu keeps current at 0 instead of -1.
            current = std::max(menu.count - 1, 0);
        } else if (classify) {
            error_beep();
        } else if (key == KEY_ENTER || key == KEY_F1 || key == KEY_F10 ||
                   (key >= KEY_ALT_FIRST && key <= KEY_ALT_LAST)) {
            chosen_item = current;
            break;
        } else if (key == KEY_ESC || key == KEY_ABORT) {
            break;
        } else {
            error_beep();
        }
    }

    // The choice is drawn at the menu's first column, not where the item stood, and also after
    // Esc.
    put_chars(row, column, screen.attr_normal, ' ', menu.total_width);
    if (menu.count > 0)
        put_text_n(row, column, bright(screen.attr_choice), menu.items[current].text,
                   menu.items[current].bar_width);
    return key;
}

int help_request() {
    error_beep();
    return 0;
}

yes_no_answer ask_yes_no(int row, int column, std::string_view prompt) {
    constexpr int YES = 0, NO = 1;
    int menu_column = put_text(row, column, screen.attr_normal, prompt);
    int chosen = YES;
    for (;;) {
        // chosen is both start and result, so after F1 the bar comes back on the item it was on.
        int key =
            choice_menu(row, menu_column, chosen, chosen, std::nullopt, "YN", "Yes  ;No", nullptr);
        if (key == KEY_ESC) return yes_no_answer::escape;
        if (key == KEY_ABORT) return yes_no_answer::abort;
        if (key == KEY_F1) {
            help_request();
            continue;
        }
        return chosen == NO ? yes_no_answer::no : yes_no_answer::yes;
    }
}
