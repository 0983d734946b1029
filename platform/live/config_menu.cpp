/*
 * Holds the sound dialogue's state: the device list with "No Sound" appended last, the current
 * page, one selected index per page, and the outcome. The constructor places each page's selection
 * from the preferred choice. press moves the selection or the page and sets the outcome, and
 * choice reads the three selections back at any time. Once the outcome is confirmed or cancelled,
 * press changes nothing.
 */
#include "platform/live/config_menu.h"

#include <algorithm>
#include <iterator>

namespace platform::live {

config_menu::config_menu(std::vector<std::string> devices, const sound_choice& preferred)
    : devices_(std::move(devices)) {
    devices_.emplace_back(no_sound_name);
    if (preferred.silent) {
        selected_[device_page] = static_cast<int>(devices_.size()) - 1;
    } else {
        // The search stops before the appended "No Sound" entry. With no devices at all, index 0
        // is "No Sound" itself, so a non-silent preference starts out on the silent choice.
        const auto it = std::find(devices_.begin(), devices_.end() - 1, preferred.device);
        selected_[device_page] = it == devices_.end() - 1 ? 0 : static_cast<int>(it - devices_.begin());
    }
    // A rate not on the list starts the selection at the usual 48000 Hz.
    for (int i = 0; i < static_cast<int>(std::size(menu_rates)); ++i)
        if (menu_rates[i] == 48000) selected_[rate_page] = i;
    // A matching preferred rate overrides the 48000 default set by the loop above.
    for (int i = 0; i < static_cast<int>(std::size(menu_rates)); ++i)
        if (menu_rates[i] == preferred.rate) selected_[rate_page] = i;
    // A channels-and-bits pair with no match leaves the selection at index 0, "16-bit stereo".
    for (int i = 0; i < static_cast<int>(std::size(menu_modes)); ++i)
        if (menu_modes[i].channels == preferred.channels && menu_modes[i].bits == preferred.bits)
            selected_[mode_page] = i;
}

int config_menu::item_count() const {
    switch (page_) {
        case device_page: return static_cast<int>(devices_.size());
        case rate_page: return static_cast<int>(std::size(menu_rates));
        default: return static_cast<int>(std::size(menu_modes));
    }
}

const char* config_menu::page_title() const {
    switch (page_) {
        case device_page: return "Sound device";
        case rate_page: return "Mixing rate";
        default: return "Output mode";
    }
}

std::vector<std::string> config_menu::items() const {
    std::vector<std::string> out;
    switch (page_) {
        case device_page: return devices_;
        case rate_page:
            for (int r : menu_rates) out.push_back(std::to_string(r) + " Hz");
            return out;
        default:
            for (const output_mode& m : menu_modes) out.emplace_back(m.name);
            return out;
    }
}

sound_choice config_menu::choice() const {
    sound_choice c;
    const int device = selected_[device_page];
    // The last index is the "No Sound" entry the constructor appended, and selecting it leaves the
    // device name empty.
    c.silent = device == static_cast<int>(devices_.size()) - 1;
    if (!c.silent) c.device = devices_[static_cast<std::size_t>(device)];
    c.rate = menu_rates[selected_[rate_page]];
    c.channels = menu_modes[selected_[mode_page]].channels;
    c.bits = menu_modes[selected_[mode_page]].bits;
    return c;
}

menu_outcome config_menu::press(menu_key key) {
    if (outcome_ != menu_outcome::open) return outcome_;
    int& sel = selected_[page_];
    const int last = item_count() - 1;
    switch (key) {
        // Up and Down wrap around: Up on the first item selects the last, and Down on the last
        // selects the first.
        case menu_key::up: sel = sel > 0 ? sel - 1 : last; break;
        case menu_key::down: sel = sel < last ? sel + 1 : 0; break;
        case menu_key::home: sel = 0; break;
        case menu_key::end: sel = last; break;
        case menu_key::left:
            // Left on the first page does nothing. Going back keeps each page's selection.
            if (page_ > device_page) --page_;
            break;
        case menu_key::escape: outcome_ = menu_outcome::cancelled; break;
        case menu_key::enter:
            // Enter on "No Sound" ends the dialogue without showing the rate and mode pages.
            // choice() still fills in rate and mode from their current selections.
            if (page_ == mode_page || (page_ == device_page && choice().silent))
                outcome_ = menu_outcome::confirmed;
            else
                ++page_;
            break;
        case menu_key::other: break;
    }
    return outcome_;
}

}  // namespace platform::live
