/*
 * Turns the SHOW_ environment values into live_settings. Each parser maps a null or empty text to
 * its default and text it cannot take to nullopt. read_settings stops at the first bad value,
 * filling *why with the variable, its value and what is wanted.
 */
#include "platform/live/live_settings.h"

#include "platform/number_text.h"

#include <strings.h>

namespace platform::live {

namespace {
// Null and empty are alike, so an empty variable gives the default as an unset one does.
bool blank(const char* text) { return !text || !*text; }
}  // namespace

std::optional<double> parse_pace(const char* text) {
    if (blank(text)) return 35.0;
    // Case-insensitive; 0 is the settings' value for no pace limit.
    if (strcasecmp(text, "unlimited") == 0) return 0.0;
    // Any positive number of passes a second, but not none.
    const auto v = decimal_number(text, 0, 1e6);
    // A number that parses as 0 is refused, since 0 is already taken by "unlimited".
    if (!v || *v <= 0) return std::nullopt;
    return v;
}

std::optional<bool> parse_switch(const char* text, bool otherwise) {
    if (blank(text)) return otherwise;
    // Only these words, in any case, are accepted; anything else, such as "2", is refused rather
    // than read as true.
    for (const char* yes : {"1", "yes", "true", "on"})
        if (strcasecmp(text, yes) == 0) return true;
    for (const char* no : {"0", "no", "false", "off"})
        if (strcasecmp(text, no) == 0) return false;
    return std::nullopt;
}

std::optional<int> parse_scale(const char* text) {
    if (blank(text)) return 0;
    // A blank gives 0, which no written value can give, since the range starts at 1.
    const auto v = whole_number(text, 1, 16);
    if (!v) return std::nullopt;
    return static_cast<int>(*v);
}

std::optional<double> parse_latency_ms(const char* text) {
    if (blank(text)) return 0.0;
    return decimal_number(text, 0, 2000);
}

std::optional<live_settings> read_settings(const std::function<const char*(const char*)>& getenv, std::string* why) {
    live_settings s;
    // The value is never null here, because every parser accepts a null text; the nullopt returned
    // becomes an empty optional<live_settings> at each return.
    auto bad = [why](const char* name, const char* value, const char* wanted) {
        *why = std::string(name) + "=\"" + value + "\": " + wanted;
        return std::nullopt;
    };
    const char* v = getenv("SHOW_PACE");
    if (auto pace = parse_pace(v))
        s.pace = *pace;
    else
        return bad("SHOW_PACE", v, "give passes per second (a positive number) or \"unlimited\"");
    v = getenv("SHOW_FULLSCREEN");
    if (auto full = parse_switch(v))
        s.fullscreen = *full;
    else
        return bad("SHOW_FULLSCREEN", v, "give 1 or 0");
    v = getenv("SHOW_SCALE");
    if (auto scale = parse_scale(v))
        s.scale = *scale;
    else
        return bad("SHOW_SCALE", v, "give a whole number from 1 to 16");
    v = getenv("SHOW_AUDIO_LATENCY_MS");
    if (auto ms = parse_latency_ms(v))
        s.extra_latency_ms = *ms;
    else
        return bad("SHOW_AUDIO_LATENCY_MS", v, "give milliseconds from 0 to 2000");
    v = getenv("SHOW_HEADLESS");
    if (auto headless = parse_switch(v))
        s.headless = *headless;
    else
        return bad("SHOW_HEADLESS", v, "give 1 or 0");
    v = getenv("SHOW_VSYNC");
    // Only vsync is on when left blank.
    if (auto vsync = parse_switch(v, true))
        s.vsync = *vsync;
    else
        return bad("SHOW_VSYNC", v, "give 1 or 0");
    // These three are taken as written, with no checks.
    if (const char* d = getenv("SHOW_AUDIO_DEVICE")) s.audio_device = d;
    if (const char* log = getenv("SHOW_TIMING_LOG")) s.timing_log = log;
    if (const char* log = getenv("SHOW_FRAME_LOG")) s.frame_log = log;
    return s;
}

}  // namespace platform::live
