/*
 * Runs the screen for finding a database as one loop that passes control between a bar over the
 * listing and an edited name line. A place to open goes into working_, and a directory count of -1
 * makes redraw() change to it, list it and copy it to listed_; without that mark redraw() just
 * paints the page at top_. Directory entries are opened by their bare names, so the listed place
 * has to be the current directory while the list is in use. A choice leaves its place in working_,
 * from which finish() fills the caller's directories.
 */
#include "picker/database_picker.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "fileio/paths.h"
#include "picker/listing.h"
#include "picker/pick_list.h"
#include "platform/alloc_fault.h"
#include "platform/dos_drives.h"
#include "platform/dos_find.h"
#include "screen/draw.h"
#include "screen/keys.h"
#include "screen/line_editor.h"
#include "screen/lines.h"
#include "screen/message_box.h"
#include "screen/screen_state.h"
#include "screen/sound.h"

namespace {
constexpr int INTRO_ROW = 3;
constexpr const char* INTRO = "Select the database that has files to convert";
constexpr const char* LIST_MESSAGE =
    "Only the forms, reports, labels, browse table and rules are converted";
// Rows 6 to 22 take in the 16 listing rows, 6 to 21, and the row below them. A short page is drawn
// without blank rows, so lines of the page before it would stay if these were not cleared.
constexpr int CLEARED_FIRST_ROW = 6;
constexpr int CLEARED_LAST_ROW = 22;
constexpr int FIND_FILES = 0;
constexpr size_t ROOT_LENGTH = 3; // "C:\"

struct place {
    std::string drive;     // "C:"
    std::string directory; // "\DATA\"
    std::string filter;    // "*" for the file patterns, or a typed wildcard pattern
};

// The folder listed keeps its DOS names while it is shown and while the database chosen from it
// is converted, until the picker lists another: the names on the screen are those the
// conversion uses. Never destroyed, so that no hold is let go after the drive's state at exit.
void hold_listed_folder(const std::string& directory) {
    static dos_listing_hold* listed = new dos_listing_hold;
    std::string host;
    // If the directory cannot be turned into a host name, the hold on the earlier folder stays.
    if (dos_to_host(directory, host) != DOS_OK) return;
    // Listing the same folder again keeps its hold. For another folder the new hold is made before
    // the old one is replaced.
    if (host != listed->folder()) *listed = dos_listing_hold(host);
}

// These are the keys, besides the paging, function, Enter, arrow and leaving keys, that end
// run_pick_list(). The two sets have to agree: a key added here alone would never reach the
// picker, and one added there alone would only beep.
bool opens_name_line(int key) {
    return (key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z') || key == '*' || key == '?' ||
           key == '\\';
}

// A directory as split_path gives it ("\DATA\", "..\") made absolute against the current
// directory of its drive, with "." and ".." taken out as DOS resolves them: "\DATA\", or "\" for
// the root. A typed place is made absolute as it is read: the listing makes its directory
// current before it searches there, so a relative one would be resolved twice.
std::string absolute_directory(const std::string& drive, const std::string& directory) {
    // The names from the root down. With "C:\DATA\OLD" current, "..\NEW\" gives DATA, OLD, then
    // DATA, then DATA, NEW, and so "\DATA\NEW\".
    std::vector<std::string> names;
    auto walk = [&names](std::string_view path) {
        size_t start = 0;
        while (start < path.size()) {
            size_t end = path.find('\\', start);
            if (end == std::string_view::npos) end = path.size();
            std::string_view name = path.substr(start, end - start);
            if (name == "..") {
                // At the root there is nothing left to take away, so a further ".." is ignored.
                if (!names.empty()) names.pop_back();
            } else if (!name.empty() && name != ".") {
                names.emplace_back(name);
            }
            // Steps over the backslash. The empty names that a leading or doubled backslash gives
            // are dropped above.
            start = end + 1;
        }
    };
    // A relative directory starts from the current one, walked first into the same list. If that
    // cannot be read, the typed names count from the root.
    if (directory.empty() || directory[0] != '\\') {
        int number =
            drive.size() == 2 && drive[0] >= 'A' && drive[0] <= 'Z' ? drive[0] - 'A' + 1 : 0;
        std::string current;
        if (get_directory(number, current) == DOS_OK && current.size() > 2)
            walk(std::string_view(current).substr(2));
    }
    walk(directory);
    std::string result = "\\";
    for (const std::string& name : names) result += name + '\\';
    return result;
}

// With none the loop in run() goes on; the others end it.
enum class outcome { none, chosen, escape, exit };

// What a text typed on the name line led to.
enum class interpretation {
    chosen,          // a database: the picker is done
    listed,          // a place or a filter: the listing was built again, back to the list
    name_line_again, // nothing to choose: the name line opens again with the text given
};

class picker {
  public:
    picker(std::string_view patterns, std::string_view title, std::string_view prompt,
           std::string& name, std::string& extension, std::string& directory,
           std::string& database_directory)
        : patterns_(patterns), title_(title), prompt_(prompt), name_(name), extension_(extension),
          directory_(directory), database_directory_(database_directory) {}

    pick_result run();

  private:
    void redraw();
    void enter_list();
    void set_page_count();
    outcome act_on_list_key(bool& open_name_line, std::string& text, int& cursor);
    outcome act_on_entry();
    void open_place(const std::string& directory_text);
    outcome name_line(std::string text, int cursor);
    bool page_up();
    bool page_down();
    // retry_text: the text the name line opens again with.
    interpretation interpret(std::string text, std::string& retry_text);
    void finish();

    // Views, not copies: the caller's texts must last as long as the picker, which reads the
    // patterns again at each rebuild.
    std::string_view patterns_, title_, prompt_;
    // The caller's own strings. Name and extension are written when a database is chosen, but
    // directory_ follows each place listed, so it has changed even when the user leaves without
    // choosing.
    std::string& name_;
    std::string& extension_;
    std::string& directory_;
    std::string& database_directory_;
    std::unique_ptr<listing_state> listing_;
    pick_list_state pick_list_;
    // listed_ is the place on the screen; working_ is the one to be listed next or the one chosen
    // from.
    place listed_, working_;
    int total_ = 0;
    // Index in the whole listing of the entry on the first row; the entry under the bar is top_ +
    // pick_index.
    int top_ = 0;
};

pick_result picker::run() {
    // Asked before the large listing is allocated; a failure ends the picker as Esc does.
    if (allocation_fails()) {
        out_of_memory_box();
        return pick_result::escape;
    }
    listing_ = std::make_unique<listing_state>();
    listing_->drive_count = -1;
    listing_->directory_count = -1;
    top_ = 0;
    if (directory_.empty()) directory_ = database_directory_;
    // The backslash and the "*" make split_path take the whole of directory_ as a directory:
    // "C:\DATA" becomes "C:\DATA\*". Without them DATA would be split off as the file part.
    if (directory_.empty() || directory_.back() != '\\') directory_ += '\\';
    split_path((directory_ + "*").c_str(), working_.drive, working_.directory, working_.filter);
    working_.filter = "*";
    listed_ = working_;

    clear_screen();
    show_title(title_);
    draw_divider();
    clear_bottom_lines();
    redraw();
    enter_list();

    std::string text;
    int cursor = 0;
    for (;;) {
        bool open_name_line = false;
        // A letter, wildcard or backslash that ended the list on the last pass is still in
        // pick_key. It opens the name line as its first character, with the cursor behind it.
        if (opens_name_line(pick_list_.pick_key)) {
            text = std::string(1, static_cast<char>(pick_list_.pick_key));
            cursor = 1;
            open_name_line = true;
        }
        outcome result = outcome::none;
        if (!open_name_line) {
            run_pick_list(pick_list_);
            result = act_on_list_key(open_name_line, text, cursor);
        }
        if (result == outcome::none && open_name_line) {
            // The key is used up; zero sends the next pass to the list.
            pick_list_.pick_key = 0;
            result = name_line(text, cursor);
        }
        if (result == outcome::chosen) {
            finish();
            return pick_result::chosen;
        }
        if (result == outcome::escape) return pick_result::escape;
        if (result == outcome::exit) return pick_result::exit;
    }
}

void picker::redraw() {
    for (int row = CLEARED_FIRST_ROW; row <= CLEARED_LAST_ROW; ++row) clear_line(row);
    put_text(INTRO_ROW, 1, screen.attr_normal, INTRO);
    int column = show_key_hint(key_hint_row(), 1, "Enter", "Select database   ");
    show_key_hint(key_hint_row(), column, "F9", "Exit to DOS");
    // Either count at -1 asks for a new listing. Paging leaves both alone and so repaints without
    // searching the disk.
    if (listing_->drive_count == -1 || listing_->directory_count == -1) {
        directory_ = make_directory_path(working_.drive, working_.directory);
        // Made current before anything is drawn: format_entry() looks for converted versions by
        // bare file name, and act_on_entry() changes directory by bare entry name.
        change_directory(directory_);
        hold_listed_folder(directory_);
        listed_ = working_;
        total_ =
            build_listing(*listing_, directory_,
                          listed_.filter == "*" ? patterns_ : std::string_view(listed_.filter));
        pick_list_.pick_index = 0;
        // Opens at the files, the likely choice, with drives and directories on the pages above.
        // With 3 drives, 5 directories and some files top_ is 8; with no files it is 3, the first
        // directory.
        if (listing_->file_count > 0)
            top_ = listing_->drive_count + listing_->directory_count;
        else if (listing_->directory_count > 0)
            top_ = listing_->drive_count;
        else
            top_ = 0;
    }
    draw_listing_page(*listing_, total_, top_);
}

void picker::set_page_count() {
    // A last page may be short: with 20 entries and top_ at 16 the bar has 4 rows.
    pick_list_.pick_count = static_cast<int16_t>(std::min(LISTING_PAGE_SIZE, total_ - top_));
}

// Has to follow each change of page or place, since the bar's row count and the page hints depend
// on total_ and top_. The bar's index is left alone, so that coming back from the name line finds
// the bar where it was.
void picker::enter_list() {
    int column = show_key_hint(key_hint_row(), 1, "Enter", "Select database   ");
    show_key_hint(key_hint_row(), column, "F9", "Exit to DOS");
    show_message(LIST_MESSAGE);
    show_page_hints(total_, top_, LISTING_PAGE_SIZE);
    pick_list_.pick_key = 0;
    pick_list_.pick_row_step = 1;
    pick_list_.pick_column = 1;
    pick_list_.pick_first_row = LISTING_FIRST_ROW;
    pick_list_.pick_bar_width = LISTING_BAR_WIDTH;
    set_page_count();
}

bool picker::page_up() {
    if (top_ == 0) return false;
    // The first page may overlap the one left: from 20 to 4, then to 0.
    top_ = top_ >= LISTING_PAGE_SIZE ? top_ - LISTING_PAGE_SIZE : 0;
    redraw();
    return true;
}

bool picker::page_down() {
    if (top_ + LISTING_PAGE_SIZE >= total_) return false;
    top_ += LISTING_PAGE_SIZE;
    redraw();
    return true;
}

// Acts on the key that ended run_pick_list(). Up and Down arrive with the bar already one step
// outside the page, so each path for them puts pick_index back in range.
outcome picker::act_on_list_key(bool& open_name_line, std::string& text, int& cursor) {
    const int key = pick_list_.pick_key;
    switch (key) {
    case KEY_ENTER:
    case KEY_F10:
        // The list checks the bar for Enter but hands F10 over unchecked, and an empty page has no
        // entry at index 0.
        if (pick_list_.pick_index >= 0 && top_ + pick_list_.pick_index < total_ &&
            pick_list_.pick_index < pick_list_.pick_count)
            return act_on_entry();
        error_beep();
        return outcome::none;
    case KEY_ESC:
        return outcome::escape;
    case KEY_F9:
    case KEY_ABORT:
        return outcome::exit;
    case KEY_UP:
        pick_list_.pick_index = 0;
        if (top_ > 0) {
            // The bar stays on the first row while the listing moves down one entry under it.
            --top_;
            scroll_listing(*listing_, -1, top_);
            set_page_count();
            show_page_hints(total_, top_, LISTING_PAGE_SIZE);
            return outcome::none;
        }
        break;
    case KEY_DOWN:
    case KEY_SPACE:
        // The index equals the page size only when Down left a full page, index 16 after row 15.
        // If entries follow, the listing moves up by one and the bar stays on the last row.
        if (pick_list_.pick_index == LISTING_PAGE_SIZE && top_ + LISTING_PAGE_SIZE < total_) {
            ++top_;
            scroll_listing(*listing_, +1, top_);
            pick_list_.pick_index = LISTING_PAGE_SIZE - 1;
            set_page_count();
            show_page_hints(total_, top_, LISTING_PAGE_SIZE);
            return outcome::none;
        }
        // Back on the last entry, or 0 on an empty page, for the return from the name line.
        pick_list_.pick_index = static_cast<int16_t>(std::max(0, pick_list_.pick_count - 1));
        break;
    case KEY_PGUP:
        if (page_up()) {
            pick_list_.pick_index = 0;
            enter_list();
        }
        return outcome::none;
    case KEY_PGDN:
        if (page_down()) {
            pick_list_.pick_index = 0;
            enter_list();
        }
        return outcome::none;
    default:
        // Keys that open the name line pass without a beep; run() acts on them in its next pass.
        if (!opens_name_line(key)) error_beep();
        return outcome::none;
    }
    // Up from the first entry or Down from the last: the name line, empty.
    text.clear();
    cursor = 0;
    open_name_line = true;
    return outcome::none;
}

void picker::open_place(const std::string& directory_text) {
    directory_ = directory_text;
    // A root such as "C:\" already ends in a backslash; "C:\DATA" needs one, or split_path would
    // take DATA for a file name.
    if (directory_.size() > ROOT_LENGTH) directory_ += '\\';
    std::string unused;
    split_path(directory_.c_str(), working_.drive, working_.directory, unused);
    // A filter typed earlier stays in force from one directory to the next.
    working_.filter = listed_.filter;
    // Drives keep their entries; directories and files are read again.
    listing_->directory_count = -1;
    top_ = 0;
    redraw();
    enter_list();
}

outcome picker::act_on_entry() {
    // A reference into the listing, which open_place() overwrites, so all that is needed from it
    // is copied out before that call.
    const listing_entry& entry = listing_->entries[top_ + pick_list_.pick_index];
    if (entry.kind == ENTRY_FILE) {
        name_ = entry.name;
        extension_ = entry.extension;
        return outcome::chosen;
    }
    std::string current;
    if (entry.kind == ENTRY_DRIVE) {
        int drive = entry.name[0] - 'A' + 1;
        // Opens the drive at its own current directory, or at its root when that cannot be read.
        if (get_directory(drive, current) != DOS_OK) current = entry.name + ":\\";
    } else {
        std::string target =
            entry.extension.empty() ? entry.name : entry.name + "." + entry.extension;
        // The name is relative to the listed directory. Reading the current directory back gives
        // the full path, and for ".." the parent's.
        change_directory(target);
        if (get_directory(0, current) != DOS_OK) current = listed_.drive + "\\";
    }
    open_place(current);
    return outcome::none;
}

// Returns none when control goes back to the list, having called enter_list() on each such path.
// Other keys keep the loop going with the text as edited.
outcome picker::name_line(std::string text, int cursor) {
    for (;;) {
        clear_line(key_hint_row());
        clear_line(message_row());
        int column = put_text(message_row(), 1, screen.attr_normal, prompt_);
        // The field scrolls within what is left of the row when the prompt is long.
        int window = std::min(NAME_LINE_MAX, screen.screen_columns - column);
        std::string edited;
        int key = edit_field(message_row(), column, screen.attr_highlight, NAME_LINE_MAX, window,
                             cursor, text, edited);
        text = edited;
        switch (key) {
        case KEY_ABORT:
            return outcome::exit;
        // Esc here goes back to the list; Esc in the list leaves the picker.
        case KEY_ESC:
        case KEY_UP:
        case KEY_DOWN:
            clear_line(message_row());
            enter_list();
            return outcome::none;
        case KEY_PGUP:
            // Paging from the name line keeps the bar on its row.
            if (page_up()) {
                enter_list();
                return outcome::none;
            }
            break;
        case KEY_PGDN:
            if (page_down()) {
                enter_list();
                return outcome::none;
            }
            break;
        case KEY_ENTER:
        case KEY_F10: {
            // Without text there is no file part to look at, so it is refused before interpret().
            if (text.empty()) {
                error_beep();
                break;
            }
            std::string retry_text;
            const interpretation result = interpret(text, retry_text);
            if (result == interpretation::chosen) return outcome::chosen;
            if (result == interpretation::listed) {
                enter_list();
                return outcome::none;
            }
            text = retry_text;
            cursor = 0;
            break;
        }
        default:
            error_beep();
            cursor = 0;
            break;
        }
    }
}

interpretation picker::interpret(std::string text, std::string& retry_text) {
    upper_case(text);
    // The typed place stays apart from the working place until it is listed or chosen: a name
    // that is not found leaves the listing, its page and its bar as they were.
    place typed;
    std::string file;
    split_path(text.c_str(), typed.drive, typed.directory, file);
    if (typed.drive.empty()) typed.drive = listed_.drive;
    if (!typed.directory.empty())
        typed.directory = absolute_directory(typed.drive, typed.directory);
    // Another drive's directory is checked first. If none was typed, or normalise_directory does
    // not accept it, the drive alone is asked about: "D:\DATA" in return gives "\DATA\", and a
    // bare "D:" gives the root.
    if (typed.drive != listed_.drive) {
        std::string path = make_directory_path(typed.drive, typed.directory);
        if (typed.directory.empty() || normalise_directory(&path, database_directory_) != 0) {
            std::string bare = typed.drive;
            normalise_directory(&bare, database_directory_);
            typed.directory = bare.size() > 2 ? bare.substr(2) : std::string("\\");
            if (typed.directory.size() > 1) typed.directory += '\\';
        }
    }
    if (typed.directory.empty()) typed.directory = listed_.directory;
    // Each listed filter holds a wildcard, so a typed place without a file part always goes on to
    // the listing below.
    if (file.empty()) file = listed_.filter;
    trim_trailing_blanks(file);
    upper_case(file);

    if (file == "*" || file.find_first_of("*?") != std::string::npos) {
        working_ = typed;
        working_.filter = file;
        listing_->directory_count = -1;
        // The warning does not stop the listing. With patterns "*.DBF, *.DAT" a typed "CUST*.TXT"
        // is shown after it, as its extension is in neither pattern.
        if (file != "*") {
            std::string base, extension;
            split_file_name(file.c_str(), base, extension);
            bool selectable = false;
            for (const std::string& pattern : split_patterns(patterns_)) {
                std::string pattern_base, pattern_extension;
                split_file_name(pattern.c_str(), pattern_base, pattern_extension);
                if (pattern_extension == extension) selectable = true;
            }
            if (!selectable)
                warning_box("You may display " + file + ", however",
                            "only " + std::string(patterns_) + " may be selected");
        }
        redraw();
        return interpretation::listed;
    }

    std::string name, extension;
    split_file_name(file.c_str(), name, extension);
    bool found = false;
    for (const std::string& pattern : split_patterns(patterns_)) {
        // "*.DBF" gives "DBF". The typed extension plays no part in the search: "CUST" is looked
        // for as CUST.DBF, then CUST.DAT, and the last one found sets the extension.
        std::string pattern_extension = pattern.starts_with("*.") ? pattern.substr(2) : pattern;
        std::string hit_name, hit_extension;
        uint16_t date = 0;
        std::string path = make_file_path(typed.drive, typed.directory, name, pattern_extension);
        if (find_first(path, FIND_FILES, hit_name, hit_extension, date) == DOS_OK) {
            extension = hit_extension;
            found = true;
        }
    }
    // If trimming left file empty, file[0] is the terminating zero, which is not among the allowed
    // characters.
    unsigned char first = static_cast<unsigned char>(file[0]);
    bool allowed = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z') ||
                   (first >= '0' && first <= '9') || first == '$' || first == '_' || first == '.';
    if (!found || !allowed) {
        warning_box(found ? "Illegal Name! " : "File not found!");
        // normalise_directory, asked about another drive, made database_directory current; the
        // listing's entries are marked from the listed directory, so that becomes current again.
        change_directory(make_directory_path(listed_.drive, listed_.directory));
        // Only the file part comes back to the name line, without the typed drive and directory.
        retry_text = file;
        return interpretation::name_line_again;
    }
    working_ = typed;
    name_ = name;
    extension_ = extension;
    return interpretation::chosen;
}

void picker::finish() {
    // working_ equals listed_ for a choice from the list and is the typed place for one from the
    // name line.
    directory_ = make_directory_path(working_.drive, working_.directory);
    // When replace_string returns false, plain assignment sets the directory.
    if (!replace_string(database_directory_, directory_)) database_directory_ = directory_;
}
} // namespace

pick_result pick_database(std::string_view file_patterns, std::string_view title,
                          std::string_view prompt, std::string& name, std::string& extension,
                          std::string& directory, std::string& database_directory) {
    picker p(file_patterns, title, prompt, name, extension, directory, database_directory);
    return p.run();
}
