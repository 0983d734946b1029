/*
 * Implements the sound kit's operations on top of a back end's output hooks. Each operation first
 * asks injected_failure, which counts calls per operation and fails with a test's chosen code once
 * a fault's `after` count is reached. Errors are recorded through fail and read back by
 * kit_last_error. Loaded modules are owned by modules_ and handed out as raw pointers. Playing
 * needs a successful kit_init and builds a player at the output's format. Stop, free, close and a
 * replacing play all tear down playback the same way: stop_playback, then release the player.
 */
#include "platform/common_backend.h"

#include "platform/number_text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {
// parse_kit_fault matches names against this list, so an operation missing here could never be
// named in a fault.
constexpr kit_op all_ops[] = {kit_op::detect, kit_op::menu,   kit_op::startup, kit_op::init, kit_op::load,
                              kit_op::play,   kit_op::status, kit_op::stop,    kit_op::free, kit_op::close};

// A module file larger than this is not a tracker module anyone made.
constexpr long max_module_bytes = 64L * 1024 * 1024;
}  // namespace

const char* kit_op_name(kit_op op) {
    switch (op) {
        case kit_op::detect: return "detect";
        case kit_op::menu: return "menu";
        case kit_op::startup: return "startup";
        case kit_op::init: return "init";
        case kit_op::load: return "load";
        case kit_op::play: return "play";
        case kit_op::status: return "status";
        case kit_op::stop: return "stop";
        case kit_op::free: return "free";
        case kit_op::close: return "close";
    }
    // Reached only for a value outside the enumerators, since every case returns.
    return "?";
}

std::optional<kit_fault> parse_kit_fault(const std::string& text) {
    // Example: "status:21:100" gives name "status", code 21 (checked within 1..kit_error_count-1)
    // and after 100. Plain "init" has no colon, so substr takes the whole text and the fault gets
    // kit_undefined_error with after 0. An unknown name, or any number whole_number rejects, gives
    // nullopt.
    const auto colon = text.find(':');
    const std::string name = text.substr(0, colon);
    std::optional<kit_op> op;
    for (kit_op o : all_ops)
        if (name == kit_op_name(o)) op = o;
    if (!op) return std::nullopt;
    kit_fault fault{*op, kit_undefined_error, 0};
    if (colon == std::string::npos) return fault;
    const std::string rest = text.substr(colon + 1);
    const auto colon2 = rest.find(':');
    auto number = [](const std::string& s, int lo, int hi) -> std::optional<int> {
        const auto v = whole_number(s, lo, hi);
        return v ? std::optional<int>(static_cast<int>(*v)) : std::nullopt;
    };
    const auto code = number(rest.substr(0, colon2), 1, kit_error_count - 1);
    if (!code) return std::nullopt;
    fault.code = *code;
    if (colon2 != std::string::npos) {
        const auto after = number(rest.substr(colon2 + 1), 0, 1000000000);
        if (!after) return std::nullopt;
        fault.after = *after;
    }
    return fault;
}

bool common_backend::injected_failure(kit_op op) {
    // Calls are counted from 0, and the count rises even on an injected failure. With after = 2
    // the first two calls succeed and every later one fails. The first matching fault in the order
    // added wins, and fail stores its code before true is returned.
    const int call = calls_[op]++;
    for (const kit_fault& f : faults_)
        if (f.op == op && call >= f.after) return fail(f.code), true;
    return false;
}

bool common_backend::kit_detect_sound_card() {
    if (injected_failure(kit_op::detect)) return false;
    return detect_device();
}

bool common_backend::kit_config_menu() {
    if (injected_failure(kit_op::menu)) return false;
    int error = 0;
    // run_menu's own error is stored only when it fails.
    if (run_menu(&error)) return true;
    last_error_ = error;
    return false;
}

bool common_backend::kit_startup() {
    if (injected_failure(kit_op::startup)) return false;
    return true;
}

bool common_backend::kit_init() {
    if (injected_failure(kit_op::init)) return false;
    // A repeated init while the output is open succeeds without reopening it.
    if (output_open_) return true;
    // This code stands if open_output fails without setting one.
    int error = kit_device_not_available;
    if (!open_output(&error)) return fail(error);
    output_open_ = true;
    return true;
}

kit_module* common_backend::kit_load_module(const char* file_name) {
    if (injected_failure(kit_op::load)) return nullptr;
    const std::string path = data_path(file_name);
    if (path.empty()) return fail(kit_invalid_path), nullptr;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        // errno is read straight after fopen fails. ENOENT and EACCES get their own codes;
        // anything else is reported as unable to open.
        if (errno == ENOENT) return fail(kit_file_does_not_exist), nullptr;
        if (errno == EACCES) return fail(kit_access_denied), nullptr;
        return fail(kit_unable_to_open_file), nullptr;
    }
    auto module = std::make_unique<kit_module>();
    std::uint8_t buffer[65536];
    std::size_t n;
    bool too_big = false;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        module->bytes.insert(module->bytes.end(), buffer, buffer + n);
        // The check runs after each 64 KiB chunk, so reading stops once the bytes pass 64 MiB, and
        // the file is refused.
        if (static_cast<long>(module->bytes.size()) > max_module_bytes) {
            too_big = true;
            break;
        }
    }
    // ferror is checked before fclose, since the stream cannot be asked after it is closed.
    const bool read_error = std::ferror(f) != 0;
    std::fclose(f);
    if (read_error) return fail(kit_unable_to_read_file), nullptr;
    if (too_big) {
        console_err(std::string(file_name) + ": too large for a module\n");
        return fail(kit_invalid_module), nullptr;
    }
    std::string why;
    // A trial load at 8000 Hz mono only checks that the bytes parse; the player it returns is not
    // kept.
    if (!music_player::load(module->bytes, 8000, 1, &why)) return fail(kit_invalid_module), nullptr;
    song_survey survey = survey_song(module->bytes);
    if (!survey.refusal.empty()) {
        console_err(std::string(file_name) + ": " + survey.refusal + "\n");
        return fail(kit_invalid_module), nullptr;
    }
    // The module's address stays fixed because modules_ holds unique_ptrs, so the returned pointer
    // remains a valid handle until kit_free_module.
    module->loop_positions = std::move(survey.loop_positions);
    modules_.push_back(std::move(module));
    return modules_.back().get();
}

bool common_backend::kit_play_module(kit_module* module, int reserved_channels) {
    if (injected_failure(kit_op::play)) return false;
    if (!module || reserved_channels < 0) return fail(kit_invalid_function_arguments);
    if (!output_open_) return fail(kit_device_not_available);
    // stop_playback comes before the reset, the order every teardown in this file keeps.
    if (player_) {
        stop_playback();
        player_.reset();
    }
    std::string why;
    // The player is built afresh from the module's bytes at the rate and channel count open_output
    // chose.
    player_ = music_player::load(module->bytes, output_rate(), output_channels(), &why);
    if (!player_) return fail(kit_invalid_module);
    playing_module_ = module;
    start_playback(player_.get());
    return true;
}

bool common_backend::kit_play_status(kit_play_status_record* status) {
    if (injected_failure(kit_op::status)) return false;
    if (!status) return fail(kit_invalid_function_arguments);
    // sync is left as the caller had it.
    if (!player_) {
        // Nothing plays: position, pattern and row read 0; sync stays.
        status->position = status->pattern = status->row = 0;
        return true;
    }
    const music_status s = heard_status();
    status->position = s.position;
    status->pattern = s.pattern;
    status->row = s.row;
    status->sync = s.sync;
    return true;
}

bool common_backend::kit_song_plays_position(std::int32_t position) {
    // Asked when the song has changed position as often as the target lay
    // ahead without coming to it: it has jumped or looped, and from then on
    // only the positions of its loop come again.
    if (!playing_module_) return true;
    // The set was filled by survey_song when the module was loaded.
    return playing_module_->loop_positions.count(position) > 0;
}

bool common_backend::kit_stop_module(kit_module* module) {
    if (injected_failure(kit_op::stop)) return false;
    // Only the module that is playing can be stopped; any other pointer, or nothing playing, gives
    // kit_no_module_playing.
    if (!module || module != playing_module_ || !player_) return fail(kit_no_module_playing);
    stop_playback();
    player_.reset();
    playing_module_ = nullptr;
    return true;
}

bool common_backend::kit_free_module(kit_module* module) {
    if (injected_failure(kit_op::free)) return false;
    // An unknown or already freed pointer matches nothing and fails. Freeing the playing module
    // stops it first.
    for (auto it = modules_.begin(); it != modules_.end(); ++it)
        if (it->get() == module) {
            if (module == playing_module_) {
                stop_playback();
                player_.reset();
                playing_module_ = nullptr;
            }
            modules_.erase(it);
            return true;
        }
    return fail(kit_invalid_function_arguments);
}

bool common_backend::kit_close() {
    if (injected_failure(kit_op::close)) return false;
    if (player_) {
        stop_playback();
        player_.reset();
        playing_module_ = nullptr;
    }
    // close succeeds even if init never ran. Clearing output_open_ lets a later kit_init open the
    // output again.
    if (output_open_) close_output();
    output_open_ = false;
    return true;
}

}  // namespace platform
