// The sound configuration dialogue's state machine: keys in, outcome and
// choice out, as the terminal side will drive it; and where it goes on a
// terminal of any size.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/live/config_menu.h"
#include "platform/live/menu_drawing.h"
#include "platform/live/menu_layout.h"

namespace {

using namespace platform::live;

// The order matters to the scripts below: Down once from the start selects "USB Headset", and End
// selects the "No Sound" entry that the menu appends after these three.
const std::vector<std::string> devices = {"Built-in Audio Analog Stereo", "USB Headset", "HDMI Output"};

// Each script starts from a fresh menu, presses its keys in order and expects this outcome
// afterwards; the choice is compared only for confirmed scripts, so the cancelled and open ones
// leave it as {}.
struct script {
    const char* what;
    std::vector<menu_key> keys;
    menu_outcome outcome;
    sound_choice choice;  // checked when confirmed
};

// The defaults of 48000 Hz, two channels and 16 bits are what Enter on the rate and mode pages
// gives when nothing else was picked, as the first script shows.
sound_choice device(const char* name, int rate = 48000, int channels = 2, int bits = 16) {
    return {false, name, rate, channels, bits};
}
// Confirming No Sound ends the dialogue on the device page, so rate, channels and bits stay at
// 48000, stereo and 16-bit.
sound_choice silence(int rate = 48000) { return {true, "", rate, 2, 16}; }

using k = menu_key;

TEST(LiveConfigMenu, KeysLeadToTheChoiceOrTheCancel) {
    // Traced example for the second script: Down selects "USB Headset"; Enter opens the rates with
    // 48000 Hz (index 3) selected; Up twice reaches 22050 Hz; Enter opens the modes; End reaches
    // "8-bit mono"; Enter confirms 22050 Hz, one channel and 8 bits. In the Left script, the 11025
    // Hz picked with Home survives going back two pages and forward again.
    const std::vector<script> scripts = {
        {"Enter three times takes the defaults",
         {k::enter, k::enter, k::enter},
         menu_outcome::confirmed,
         device("Built-in Audio Analog Stereo")},
        {"second device, 22050 Hz, 8-bit mono",
         {k::down, k::enter, k::up, k::up, k::enter, k::end, k::enter},
         menu_outcome::confirmed,
         device("USB Headset", 22050, 1, 8)},
        {"No Sound ends the dialogue at once", {k::end, k::enter}, menu_outcome::confirmed, silence()},
        {"up from the top wraps to No Sound", {k::up, k::enter}, menu_outcome::confirmed, silence()},
        {"down from the bottom wraps to the top",
         {k::end, k::down, k::enter, k::enter, k::enter},
         menu_outcome::confirmed,
         device("Built-in Audio Analog Stereo")},
        {"Left goes back a page and keeps what was picked there",
         {k::down, k::enter, k::home, k::enter, k::left, k::left, k::down, k::enter, k::enter, k::enter},
         menu_outcome::confirmed,
         device("HDMI Output", 11025)},
        {"Left on the first page stays there",
         {k::left, k::down, k::enter, k::enter, k::enter},
         menu_outcome::confirmed,
         device("USB Headset")},
        {"Esc on the first page cancels", {k::down, k::escape}, menu_outcome::cancelled, {}},
        {"Esc on the last page cancels", {k::enter, k::enter, k::escape}, menu_outcome::cancelled, {}},
        {"other keys do nothing", {k::other, k::other}, menu_outcome::open, {}},
        {"keys after the end change nothing", {k::escape, k::enter, k::down}, menu_outcome::cancelled, {}},
        {"keys after a confirm change nothing",
         {k::end, k::enter, k::escape, k::up},
         menu_outcome::confirmed,
         silence()},
    };
    // A new menu per script keeps one script's page and selection from leaking into the next.
    for (const script& s : scripts) {
        SCOPED_TRACE(s.what);
        config_menu menu(devices);
        // Starting at open makes an empty key list expect an open dialogue.
        menu_outcome last = menu_outcome::open;
        // The value press returns for the last key is checked against outcome() too, so the two
        // report the same state.
        for (menu_key key : s.keys) last = menu.press(key);
        EXPECT_EQ(last, s.outcome);
        EXPECT_EQ(menu.outcome(), s.outcome);
        if (s.outcome == menu_outcome::confirmed) {
            EXPECT_EQ(menu.choice(), s.choice);
        }
    }
}

// The device page lists the devices given, then No Sound; Enter moves to the rates, then to the
// modes.
TEST(LiveConfigMenu, PagesListEveryDeviceThenNoSoundThenRatesThenModes) {
    config_menu menu(devices);
    EXPECT_EQ(menu.page(), config_menu::device_page);
    std::vector<std::string> expected = devices;
    expected.emplace_back("No Sound");
    EXPECT_EQ(menu.items(), expected);
    menu.press(k::enter);
    EXPECT_EQ(menu.page(), config_menu::rate_page);
    EXPECT_EQ(menu.items(), (std::vector<std::string>{"11025 Hz", "22050 Hz", "44100 Hz", "48000 Hz"}));
    // The rates page starts on 48000 Hz, the last of the four, matching the default in device().
    EXPECT_EQ(menu.selected(), 3);
    menu.press(k::enter);
    EXPECT_EQ(menu.page(), config_menu::mode_page);
    EXPECT_EQ(menu.items(), (std::vector<std::string>{"16-bit stereo", "16-bit mono", "8-bit stereo", "8-bit mono"}));
}

// With no devices, No Sound is the only entry: Down wraps onto it again and leaves the dialogue
// open, and one Enter confirms silence.
TEST(LiveConfigMenu, WithoutAnyDeviceOnlyNoSoundIsOffered) {
    config_menu menu({});
    EXPECT_EQ(menu.items(), std::vector<std::string>{"No Sound"});
    EXPECT_EQ(menu.press(k::down), menu_outcome::open);
    EXPECT_EQ(menu.press(k::enter), menu_outcome::confirmed);
    EXPECT_TRUE(menu.choice().silent);
}

TEST(LiveConfigMenu, SelectionStartsOnWhatWasAskedForBefore) {
    const struct {
        sound_choice preferred;
        // Three Enters confirm whatever each page starts on, so this is the choice the menu
        // preselects from the preferred one.
        sound_choice confirmed_at_once;  // Enter, Enter, Enter
    } cases[] = {
        {device("HDMI Output", 22050, 1, 8), device("HDMI Output", 22050, 1, 8)},
        {device("gone since", 44100, 2, 8), device("Built-in Audio Analog Stereo", 44100, 2, 8)},
        {device("USB Headset", 12345, 2, 16), device("USB Headset", 48000, 2, 16)},
    };
    // The cases show the fallbacks: an unknown device name starts on the first device but keeps
    // rate and mode, and a rate not among the four falls back to 48000 Hz while device and mode
    // are kept.
    for (const auto& c : cases) {
        config_menu menu(devices, c.preferred);
        for (int i = 0; i < 3; ++i) menu.press(k::enter);
        EXPECT_EQ(menu.choice(), c.confirmed_at_once) << c.preferred.device;
    }
    // A silent preference starts on No Sound, so a single Enter confirms it.
    config_menu quiet(devices, silence());
    EXPECT_EQ(quiet.press(k::enter), menu_outcome::confirmed);
    EXPECT_TRUE(quiet.choice().silent);
}

// ---------------------------------------------------------------- on the terminal

int widest(const std::vector<std::string>& items) {
    // Widths are counted in bytes (size()), and the widest entry is what lay_out_menu sizes the
    // box by.
    std::size_t w = 0;
    for (const std::string& s : items) w = std::max(w, s.size());
    return static_cast<int>(w);
}

// Drives the dialogue key by key, laying it out after every key as the
// terminal side does (each page keeps where its list started), and checks
// that what is drawn fits the terminal, overlaps nowhere and shows the
// selected entry.
TEST(LiveMenuLayout, TheSelectedEntryStaysInViewOnAnyTerminal) {
    // Twelve devices plus No Sound make a device page longer than most of the terminals below can
    // show, so that page has to scroll.
    std::vector<std::string> many;
    for (int i = 1; i <= 12; ++i) many.push_back("Output " + std::to_string(i));
    // The keys pass over all three pages, wrap at both ends, use Home and End, and go back a page
    // with Left.
    const std::vector<menu_key> keys = {
        k::down, k::down, k::down, k::down, k::down, k::down,  k::down,  k::down, k::down,  k::down, k::up,   k::up,
        k::up,   k::end,  k::down, k::up,   k::home, k::up,    k::up,    k::down, k::enter, k::up,   k::up,   k::up,
        k::down, k::left, k::end,  k::home, k::down, k::enter, k::enter, k::end,  k::up,    k::down, k::down, k::home,
    };
    const struct {
        int columns, lines;
    } terminals[] = {{30, 8}, {30, 5}, {30, 3}, {20, 2}, {40, 6}, {80, 24}, {60, 30}, {200, 60}};
    for (const auto& devices_offered : {devices, many}) {
        for (const auto& t : terminals) {
            SCOPED_TRACE(std::to_string(t.columns) + "x" + std::to_string(t.lines) + " with " +
                         std::to_string(devices_offered.size()) + " devices");
            config_menu menu(devices_offered);
            // The first shown entry is kept per page, indexed by menu.page(), so this relies on
            // the pages numbering 0 to 2.
            int first[3] = {0, 0, 0};
            // The bound is inclusive so step 0 checks the layout before any key; key step - 1 is
            // pressed at each later step.
            for (std::size_t step = 0; step <= keys.size(); ++step) {
                SCOPED_TRACE("after " + std::to_string(step) + " keys");
                if (step > 0) menu.press(keys[step - 1]);
                const std::vector<std::string> items = menu.items();
                const int count = static_cast<int>(items.size());
                // Passing the page's previous first entry lets the layout keep the list still
                // while the selection stays in view.
                const int previous = first[menu.page()];
                const menu_view v = lay_out_menu(t.lines, t.columns, count, widest(items), menu.selected(), previous);
                // Every terminal listed is meant to fit, so a too-small view stops this case at
                // once.
                ASSERT_FALSE(v.too_small);
                // The selection is among the entries shown.
                EXPECT_GE(menu.selected(), v.first_item);
                EXPECT_LT(menu.selected(), v.first_item + v.shown_items);
                EXPECT_GE(v.first_item, 0);
                EXPECT_LE(v.first_item + v.shown_items, count);
                EXPECT_EQ(v.more_above, v.first_item > 0);
                EXPECT_EQ(v.more_below, v.first_item + v.shown_items < count);
                // The list moves only when the selection would leave it.
                if (menu.selected() >= previous && menu.selected() < previous + v.shown_items) {
                    EXPECT_EQ(v.first_item, previous);
                }
                // Stored for the next step on the same page, as the terminal side keeps it.
                first[menu.page()] = v.first_item;
                // The entries go before anything else when rows are short.
                if (v.shown_items < count) {
                    EXPECT_EQ(v.title_row, -1);
                    EXPECT_EQ(v.path_row, -1);
                    EXPECT_EQ(v.help_row, -1);
                }
                // Every row drawn is on the terminal, and on its own.
                std::vector<int> rows = {v.title_row, v.path_row, v.page_title_row, v.help_row};
                for (int i = 0; i < v.shown_items; ++i) rows.push_back(v.first_item_row + i);
                // -1 marks a row not drawn; those are removed before checking that no two drawn
                // rows coincide.
                rows.erase(std::remove(rows.begin(), rows.end(), -1), rows.end());
                EXPECT_EQ(std::set<int>(rows.begin(), rows.end()).size(), rows.size());
                for (int row : rows) {
                    EXPECT_GE(row, 0);
                    EXPECT_LT(row, t.lines);
                }
                EXPECT_GE(v.page_title_row, 0);
                EXPECT_GE(v.left, 0);
                EXPECT_LE(v.left + v.width, t.columns);
                // An entry's line keeps " > 48000 Hz" whole beside its scroll marks.
                EXPECT_GE(v.width - 6, 11);
                if (menu.outcome() != menu_outcome::open) break;
            }
        }
    }
}

TEST(LiveMenuLayout, WhatASmallTerminalLeavesOut) {
    const struct {
        const char* what;
        int lines, columns, count, selected, previous_first;
        // Example, first case: width 44 on 80 columns leaves left at 18, half of the 36 spare; the
        // four entries take rows 10 to 13. In 30x3, the page title takes row 0 and two entries
        // rows 1 and 2, so selecting entry 3 starts the list at entry 2 with entries above marked.
        menu_view view;  // too_small, title, path, page title, first item row, help, first item, shown, above, below,
                         // left, width
    } cases[] = {
        {"the whole dialogue, a little above the middle",
         24,
         80,
         4,
         3,
         0,
         {false, 5, 6, 8, 10, 16, 0, 4, false, false, 18, 44}},
        {"30x8 loses the blank lines", 8, 30, 4, 3, 0, {false, 0, 1, 2, 3, 7, 0, 4, false, false, 1, 28}},
        {"30x5 keeps the page title and its entries",
         5,
         30,
         4,
         3,
         0,
         {false, -1, -1, 0, 1, -1, 0, 4, false, false, 1, 28}},
        {"30x3 scrolls to 48000 Hz", 3, 30, 4, 3, 0, {false, -1, -1, 0, 1, -1, 2, 2, true, false, 1, 28}},
        {"30x3 scrolled down stays down while the selection is in view",
         3,
         30,
         4,
         2,
         2,
         {false, -1, -1, 0, 1, -1, 2, 2, true, false, 1, 28}},
        {"30x3 scrolls up one to the selection above",
         3,
         30,
         4,
         1,
         2,
         {false, -1, -1, 0, 1, -1, 1, 2, true, true, 1, 28}},
        {"a page title and one entry", 2, 20, 4, 1, 0, {false, -1, -1, 0, 1, -1, 1, 1, true, true, 1, 18}},
        {"one line is too small", 1, 80, 4, 0, 0, {true, -1, -1, -1, -1, -1, 0, 0, false, false, 0, 0}},
        {"19 columns are too small", 24, 19, 4, 0, 0, {true, -1, -1, -1, -1, -1, 0, 0, false, false, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The widest entry is 8 columns throughout, the width of "48000 Hz".
        const menu_view v = lay_out_menu(c.lines, c.columns, c.count, 8, c.selected, c.previous_first);
        const menu_view& e = c.view;
        EXPECT_EQ(v.too_small, e.too_small);
        EXPECT_EQ(v.title_row, e.title_row);
        EXPECT_EQ(v.path_row, e.path_row);
        EXPECT_EQ(v.page_title_row, e.page_title_row);
        EXPECT_EQ(v.first_item_row, e.first_item_row);
        EXPECT_EQ(v.help_row, e.help_row);
        EXPECT_EQ(v.first_item, e.first_item);
        EXPECT_EQ(v.shown_items, e.shown_items);
        EXPECT_EQ(v.more_above, e.more_above);
        EXPECT_EQ(v.more_below, e.more_below);
        EXPECT_EQ(v.left, e.left);
        EXPECT_EQ(v.width, e.width);
    }
}

// A text screen that keeps what is put on it, as the page's panel does.
class recorded_screen final : public text_surface {
public:
    // Every row starts as spaces of the full width, so put overwrites text in place instead of
    // growing a row.
    recorded_screen(int h, int w) : rows(static_cast<std::size_t>(h), std::string(static_cast<std::size_t>(w), ' ')) {}
    int height() const override { return static_cast<int>(rows.size()); }
    int width() const override { return static_cast<int>(rows[0].size()); }
    void put(int y, int x, const std::string& text, int max_columns, text_style style) override {
        // Text is cut to its own length, to max_columns and to the room left on the row, whichever
        // is least.
        const auto n = std::min({text.size(), static_cast<std::size_t>(max_columns), rows[0].size() - x});
        rows[static_cast<std::size_t>(y)].replace(static_cast<std::size_t>(x), n, text.substr(0, n));
        // Only the last reversed text is kept, which the test reads as the selected entry.
        if (style == text_style::reversed) reversed = rows[static_cast<std::size_t>(y)].substr(x, n);
    }
    // Rows are joined with newlines so whole-screen searches can find any line.
    std::string all() const {
        std::string out;
        for (const auto& r : rows) out += r + "\n";
        return out;
    }
    std::vector<std::string> rows;
    std::string reversed;
};

TEST(LiveMenuDrawing, TheSameDialogueOnAnyTextScreenWithTheSelectionReversed) {
    // The terminal and the page's 80x25 panel draw through this one function.
    config_menu menu(devices, {});
    menu.press(k::down);
    recorded_screen panel(25, 80);
    // The scroll state is shared by the draws below, keeping each page's list start between them.
    menu_scroll scroll;
    draw_menu(menu, panel, scroll);
    const std::string text = panel.all();
    for (const char* shown : {"Sound configuration", "Sound device", "USB Headset", "No Sound",
                              "Use arrows to select, Enter to confirm or Esc to cancel"})
        EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
    // The selected line is drawn as " > " before the name, reversed.
    EXPECT_EQ(panel.reversed.substr(0, 15), " > USB Headset ");

    // On the rates page of a small screen the list scrolls to keep the
    // selection (the last rate) in view, with a mark for what is above.
    menu.press(k::enter);
    // End selects 48000 Hz, the last rate; three rows leave room for the page title and two
    // entries, as in the 30x3 layout case.
    menu.press(k::end);
    recorded_screen small(3, 30);
    draw_menu(menu, small, scroll);
    EXPECT_NE(small.reversed.find("48000 Hz"), std::string::npos) << small.all();
    // Row 1 is the first entry row, where the mark for entries out of view above appears.
    EXPECT_NE(small.rows[1].find('^'), std::string::npos) << "rates above, out of view\n" << small.all();
    // One line is too small for the dialogue, so draw_menu writes the message instead.
    recorded_screen tiny(1, 80);
    draw_menu(menu, tiny, scroll);
    EXPECT_EQ(tiny.all().substr(0, 37), "Terminal too small for the sound menu");
}

}  // namespace
