// The sound configuration dialogue's state machine: keys in, outcome and
// choice out, as the terminal side will drive it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/live/config_menu.h"

namespace {

using namespace platform::live;

const std::vector<std::string> devices = {"Built-in Audio Analog Stereo", "USB Headset", "HDMI Output"};

struct script {
    const char* what;
    std::vector<menu_key> keys;
    menu_outcome outcome;
    sound_choice choice;  // checked when confirmed
};

sound_choice device(const char* name, int rate = 48000, int channels = 2, int bits = 16) {
    return {false, name, rate, channels, bits};
}
sound_choice silence(int rate = 48000) { return {true, "", rate, 2, 16}; }

using k = menu_key;

TEST(LiveConfigMenu, KeysLeadToTheChoiceOrTheCancel) {
    const std::vector<script> scripts = {
        {"Enter three times takes the defaults", {k::enter, k::enter, k::enter}, menu_outcome::confirmed,
         device("Built-in Audio Analog Stereo")},
        {"second device, 22050 Hz, 8-bit mono",
         {k::down, k::enter, k::up, k::up, k::enter, k::end, k::enter},
         menu_outcome::confirmed, device("USB Headset", 22050, 1, 8)},
        {"No Sound ends the dialogue at once", {k::end, k::enter}, menu_outcome::confirmed, silence()},
        {"up from the top wraps to No Sound", {k::up, k::enter}, menu_outcome::confirmed, silence()},
        {"down from the bottom wraps to the top", {k::end, k::down, k::enter, k::enter, k::enter},
         menu_outcome::confirmed, device("Built-in Audio Analog Stereo")},
        {"Left goes back a page and keeps what was picked there",
         {k::down, k::enter, k::home, k::enter, k::left, k::left, k::down, k::enter, k::enter, k::enter},
         menu_outcome::confirmed, device("HDMI Output", 11025)},
        {"Left on the first page stays there", {k::left, k::down, k::enter, k::enter, k::enter},
         menu_outcome::confirmed, device("USB Headset")},
        {"Esc on the first page cancels", {k::down, k::escape}, menu_outcome::cancelled, {}},
        {"Esc on the last page cancels", {k::enter, k::enter, k::escape}, menu_outcome::cancelled, {}},
        {"other keys do nothing", {k::other, k::other}, menu_outcome::open, {}},
        {"keys after the end change nothing", {k::escape, k::enter, k::down}, menu_outcome::cancelled, {}},
        {"keys after a confirm change nothing", {k::end, k::enter, k::escape, k::up}, menu_outcome::confirmed,
         silence()},
    };
    for (const script& s : scripts) {
        SCOPED_TRACE(s.what);
        config_menu menu(devices);
        menu_outcome last = menu_outcome::open;
        for (menu_key key : s.keys) last = menu.press(key);
        EXPECT_EQ(last, s.outcome);
        EXPECT_EQ(menu.outcome(), s.outcome);
        if (s.outcome == menu_outcome::confirmed) {
            EXPECT_EQ(menu.choice(), s.choice);
        }
    }
}

TEST(LiveConfigMenu, PagesListEveryDeviceThenNoSoundThenRatesThenModes) {
    config_menu menu(devices);
    EXPECT_EQ(menu.page(), config_menu::device_page);
    std::vector<std::string> expected = devices;
    expected.emplace_back("No Sound");
    EXPECT_EQ(menu.items(), expected);
    menu.press(k::enter);
    EXPECT_EQ(menu.page(), config_menu::rate_page);
    EXPECT_EQ(menu.items(), (std::vector<std::string>{"11025 Hz", "22050 Hz", "44100 Hz", "48000 Hz"}));
    EXPECT_EQ(menu.selected(), 3);
    menu.press(k::enter);
    EXPECT_EQ(menu.page(), config_menu::mode_page);
    EXPECT_EQ(menu.items(), (std::vector<std::string>{"16-bit stereo", "16-bit mono", "8-bit stereo", "8-bit mono"}));
}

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
        sound_choice confirmed_at_once;  // Enter, Enter, Enter
    } cases[] = {
        {device("HDMI Output", 22050, 1, 8), device("HDMI Output", 22050, 1, 8)},
        {device("gone since", 44100, 2, 8), device("Built-in Audio Analog Stereo", 44100, 2, 8)},
        {device("USB Headset", 12345, 2, 16), device("USB Headset", 48000, 2, 16)},
    };
    for (const auto& c : cases) {
        config_menu menu(devices, c.preferred);
        for (int i = 0; i < 3; ++i) menu.press(k::enter);
        EXPECT_EQ(menu.choice(), c.confirmed_at_once) << c.preferred.device;
    }
    config_menu quiet(devices, silence());
    EXPECT_EQ(quiet.press(k::enter), menu_outcome::confirmed);
    EXPECT_TRUE(quiet.choice().silent);
}

}  // namespace
