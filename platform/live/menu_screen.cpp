#include "platform/live/menu_screen.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <iterator>
#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace platform::live {

namespace {

// Without a terminal to read keys from, the dialogue cannot be offered.
// The kit has no code for a missing keyboard; "Unsupported function used"
// says what happened (the menu is not available here) without pointing at
// the sound device, which may be fine.
constexpr int no_terminal_error = 39;
static_assert(no_terminal_error < kit_error_count);

menu_key key_of(int ch) {
    switch (ch) {
        case KEY_UP: return menu_key::up;
        case KEY_DOWN: return menu_key::down;
        case KEY_HOME: case KEY_PPAGE: return menu_key::home;
        case KEY_END: case KEY_NPAGE: return menu_key::end;
        case KEY_LEFT: case KEY_BACKSPACE: case 127: return menu_key::left;
        case KEY_ENTER: case '\n': case '\r': return menu_key::enter;
        case 27: return menu_key::escape;
        default: return menu_key::other;
    }
}

void centred(int y, const std::string& text, attr_t attributes = A_NORMAL) {
    const int x = std::max(0, (COLS - static_cast<int>(text.size())) / 2);
    attron(attributes);
    mvaddnstr(y, x, text.c_str(), COLS - x);
    attroff(attributes);
}

void draw(const config_menu& menu) {
    erase();
    const std::vector<std::string> items = menu.items();
    int width = 44;
    for (const std::string& s : items) width = std::max(width, static_cast<int>(s.size()) + 8);
    width = std::min(width, COLS - 2);
    const int height = static_cast<int>(items.size()) + 8;
    const int top = std::max(0, (LINES - height) / 2 - 1);
    const int left = std::max(0, (COLS - width) / 2);

    centred(top, "Sound configuration", A_BOLD);
    const sound_choice so_far = menu.choice();
    std::string path = "Device: " + (so_far.silent ? std::string(no_sound_name) : so_far.device);
    if (menu.page() > config_menu::device_page) path += "   Rate: " + std::to_string(so_far.rate) + " Hz";
    centred(top + 1, path.substr(0, static_cast<std::size_t>(std::max(0, COLS - 1))));

    const int box_top = top + 3;
    attron(A_BOLD);
    mvaddnstr(box_top, left + 2, menu.page_title(), width - 4);
    attroff(A_BOLD);
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        const bool on = i == menu.selected();
        std::string line = (on ? " > " : "   ") + items[static_cast<std::size_t>(i)];
        line.resize(static_cast<std::size_t>(std::max(0, width - 4)), ' ');
        if (on) attron(A_REVERSE);
        mvaddnstr(box_top + 2 + i, left + 2, line.c_str(), COLS - left - 2);
        if (on) attroff(A_REVERSE);
    }
    centred(std::min(LINES - 1, box_top + 3 + static_cast<int>(items.size()) + 1), menu_help_line);
    refresh();
}

}  // namespace

menu_screen_result run_menu_screen(config_menu& menu) {
    menu_screen_result result;
    if (!isatty(STDIN_FILENO)) {
        result.error = no_terminal_error;
        return result;
    }
    // Draw on the terminal even when standard output goes elsewhere.
    std::FILE* out = stdout;
    std::FILE* tty = nullptr;
    if (!isatty(STDOUT_FILENO)) {
        tty = std::fopen("/dev/tty", "w");
        if (!tty) {
            result.error = no_terminal_error;
            return result;
        }
        out = tty;
    }
    std::fflush(stdout);
    // ncurses takes over these signals for as long as it thinks it runs;
    // they go back as they were once the dialogue is over, so that Ctrl+C
    // during the show does not land in a screen that no longer exists.
    const int taken[] = {SIGINT, SIGTERM, SIGTSTP, SIGWINCH};
    struct sigaction saved[std::size(taken)];
    for (std::size_t i = 0; i < std::size(taken); ++i) sigaction(taken[i], nullptr, &saved[i]);
    auto give_signals_back = [&] {
        for (std::size_t i = 0; i < std::size(taken); ++i) sigaction(taken[i], &saved[i], nullptr);
    };
    SCREEN* screen = newterm(nullptr, out, stdin);
    if (!screen) {
        give_signals_back();
        if (tty) std::fclose(tty);
        result.error = no_terminal_error;
        return result;
    }
    set_term(screen);
    set_escdelay(25);  // Esc on its own, not the start of an arrow key
    cbreak();
    noecho();
    keypad(stdscr, TRUE);
    curs_set(0);

    int errors_in_a_row = 0;
    while (menu.outcome() == menu_outcome::open) {
        draw(menu);
        const int ch = getch();
        if (ch == ERR) {
            // A signal may cut one read short; a terminal that is gone
            // gives nothing but errors.
            if (++errors_in_a_row == 100) break;
            continue;
        }
        errors_in_a_row = 0;
        if (ch != KEY_RESIZE) menu.press(key_of(ch));
    }
    result.outcome = menu.outcome();
    if (result.outcome == menu_outcome::open) {
        result.outcome = menu_outcome::cancelled;
        result.error = no_terminal_error;
    }

    erase();
    refresh();
    endwin();
    // Leave the text screen cleared, wherever the terminal keeps its pages.
    if (const char* clear = tigetstr(const_cast<char*>("clear")); clear && clear != reinterpret_cast<char*>(-1))
        std::fputs(clear, out);
    std::fflush(out);
    delscreen(screen);
    give_signals_back();
    if (tty) std::fclose(tty);
    return result;
}

}  // namespace platform::live
