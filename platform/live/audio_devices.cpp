/*
 * Wraps SDL's audio subsystem for choosing a sound output. start and stop bracket one
 * SDL_InitSubSystem call, and every query reports nothing useful until start has succeeded.
 * has_sound_card decides whether output_devices lists anything at all. probe opens a device
 * briefly with a silent callback to test it. When an open fails, SDL's error message is mapped to
 * one of the kit's device error codes by keyword matching.
 */
#include "platform/live/audio_devices.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace platform::live {

// A missing or empty driver name never counts. For example, "dummy" with SDL_AUDIODRIVER set to
// "Dummy" counts because the match ignores case; "dummy" with nothing requested does not.
bool driver_counts_as_sound_card(const char* driver, const char* requested) {
    if (!driver || !*driver) return false;
    if (requested && *requested && SDL_strcasecmp(driver, requested) == 0) return true;
    return SDL_strcasecmp(driver, "dummy") != 0;
}

int kit_code_for_device_error(std::string_view sdl_message) {
    std::string m(sdl_message);
    // The message is lower-cased first, so the keyword checks below match whatever capitalisation
    // SDL uses.
    std::transform(m.begin(), m.end(), m.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto has = [&m](const char* word) { return m.find(word) != std::string::npos; };
    // The groups are tried in order and the first match wins, so a message containing both "busy"
    // and "format" is reported as busy.
    if (has("busy") || has("in use") || has("too many")) return kit_device_busy;
    if (has("format") || has("unsupported") || has("not supported") || has("channels") || has("frequency") ||
        has("sample rate"))
        return kit_unsupported_output_mode;
    if (has("no such") || has("not found") || has("couldn't find") || has("not available") || has("unavailable") ||
        has("connection refused") || has("couldn't connect") || has("could not connect") || has("not initialized") ||
        has("no available"))
        return kit_device_not_available;
    // A message that matches none of the keywords falls back to a hardware failure.
    return kit_device_hardware_failure;
}

bool audio_system::start(int* error) {
    // A second start does not initialise SDL audio again, so the single stop run by the destructor
    // balances the one init.
    if (started_) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        *error = kit_device_not_available;
        return false;
    }
    started_ = true;
    return true;
}

void audio_system::stop() {
    if (!started_) return;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    started_ = false;
}

std::string audio_system::driver() const {
    const char* d = started_ ? SDL_GetCurrentAudioDriver() : nullptr;
    return d ? d : "";
}

bool audio_system::has_sound_card() const {
    if (!started_) return false;
    return driver_counts_as_sound_card(SDL_GetCurrentAudioDriver(), std::getenv("SDL_AUDIODRIVER"));
}

std::vector<std::string> audio_system::output_devices() const {
    std::vector<std::string> names;
    // When there is no sound card, or the subsystem was never started, the list comes back empty.
    if (!has_sound_card()) return names;
    const int n = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < n; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 0);
        // Empty names and repeated names are skipped; each name keeps the position where it first
        // appeared.
        if (name && *name && std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
    }
    return names;
}

bool audio_system::probe(const std::string& device, int* error) const {
    if (!started_) {
        *error = kit_device_not_available;
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 512;
    want.callback = [](void*, Uint8* stream, int len) { std::memset(stream, 0, static_cast<std::size_t>(len)); };
    SDL_AudioSpec got{};
    // SDL_AUDIO_ALLOW_ANY_CHANGE lets the open succeed in whatever format the device prefers. The
    // probe therefore tests that the device answers, not that 48 kHz 16-bit stereo is accepted.
    const SDL_AudioDeviceID id =
        SDL_OpenAudioDevice(device.empty() ? nullptr : device.c_str(), 0, &want, &got, SDL_AUDIO_ALLOW_ANY_CHANGE);
    if (id == 0) {
        *error = kit_code_for_device_error(SDL_GetError());
        return false;
    }
    SDL_CloseAudioDevice(id);
    return true;
}

}  // namespace platform::live
