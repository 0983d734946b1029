// The sound outputs SDL offers, and what counts as a sound card.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::live {

// True when the audio driver SDL runs counts as a sound card: any driver
// but SDL's silent "dummy", unless the user asked for that one by name
// (SDL_AUDIODRIVER), in which case whatever was asked for counts.
bool driver_counts_as_sound_card(const char* driver, const char* requested);

// The kit's error code for an SDL message about a device that would not
// open: missing 40, busy 41, format refused 42, anything else 21.
int kit_code_for_device_error(std::string_view sdl_message);

// SDL's audio subsystem, started on first use and stopped with the object.
class audio_system {
public:
    ~audio_system() { stop(); }

    // False, with the kit's code, when SDL has no audio at all.
    bool start(int* error);
    void stop();

    // The driver in use ("pulseaudio", "alsa", "disk", ...), or "".
    std::string driver() const;
    bool has_sound_card() const;
    // Names of the output devices, as SDL lists them.
    std::vector<std::string> output_devices() const;
    // Opens and closes the device (empty name: the default one) to see
    // whether it answers. False with the kit's code when it does not.
    bool probe(const std::string& device, int* error) const;

private:
    bool started_ = false;
};

}  // namespace platform::live
