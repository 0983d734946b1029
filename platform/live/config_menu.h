// The sound configuration dialogue, as a state machine of its own: keys
// go in, pages and a choice come out. The terminal side (menu_screen.h)
// only draws what this says and turns key presses into menu_key values.
//
// Three pages in turn: the sound device (every output SDL offers, then
// "No Sound"), the mixing rate and the output mode. Up and Down (Home,
// End) move the selection, Enter takes it and goes on, Left goes back a
// page, Esc cancels. "No Sound" needs no rate or mode and ends the dialogue.
#pragma once

#include <string>
#include <vector>

namespace platform::live {

enum class menu_key { up, down, home, end, left, enter, escape, other };
enum class menu_outcome { open, confirmed, cancelled };

struct sound_choice {
    bool silent = false;
    std::string device;  // the device's name; empty with silent
    int rate = 48000;
    int channels = 2;
    int bits = 16;
    friend bool operator==(const sound_choice&, const sound_choice&) = default;
};

inline constexpr int menu_rates[] = {11025, 22050, 44100, 48000};
struct output_mode {
    int channels;
    int bits;
    const char* name;
};
inline constexpr output_mode menu_modes[] = {
    {2, 16, "16-bit stereo"},
    {1, 16, "16-bit mono"},
    {2, 8, "8-bit stereo"},
    {1, 8, "8-bit mono"},
};
inline constexpr const char* no_sound_name = "No Sound";
inline constexpr const char* menu_help_line = "Use arrows to select, Enter to confirm or Esc to cancel";

class config_menu {
public:
    enum page_id { device_page = 0, rate_page = 1, mode_page = 2 };

    // `preferred` sets where the selection starts on each page; a device
    // that is not in the list starts at the first one.
    config_menu(std::vector<std::string> devices, const sound_choice& preferred = {});

    menu_outcome press(menu_key key);

    menu_outcome outcome() const { return outcome_; }
    int page() const { return page_; }
    const char* page_title() const;
    // The entries of the current page, and which one is selected.
    std::vector<std::string> items() const;
    int selected() const { return selected_[page_]; }
    // What is chosen so far (or in the end).
    sound_choice choice() const;

private:
    int item_count() const;

    std::vector<std::string> devices_;  // "No Sound" last
    int page_ = device_page;
    int selected_[3] = {0, 0, 0};
    menu_outcome outcome_ = menu_outcome::open;
};

}  // namespace platform::live
