// What every back end shares: the sound kit's behaviour (its states, its
// error codes, the module checks, the failures a test can ask for). A
// back end derives from common_backend and supplies the output (a virtual
// clock, and for the window and the page the sound card or the silent
// output) through the hooks below.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/music_player.h"

struct kit_module {
    std::vector<std::uint8_t> bytes;
    std::set<std::int32_t> loop_positions;  // what the song plays once it has looped
};

namespace platform {

enum class kit_op { detect, menu, startup, init, load, play, status, stop, free, close };

// Makes one kit operation fail with a chosen code, so that every failure
// path of the show can be seen. The operation succeeds `after` times first.
struct kit_fault {
    kit_op op;
    int code;
    int after = 0;
};

// Parses "init", "status:21" or "status:21:100" (operation, code, calls
// that succeed first). Nullopt on a malformed text.
std::optional<kit_fault> parse_kit_fault(const std::string& text);
const char* kit_op_name(kit_op op);

// The seam's kit operations, in terms of the hooks a back end supplies.
class common_backend : public backend {
public:
    void add_fault(kit_fault fault) { faults_.push_back(fault); }

    bool kit_detect_sound_card() override;
    bool kit_config_menu() override;
    bool kit_startup() override;
    bool kit_init() override;
    kit_module* kit_load_module(const char* file_name) override;
    bool kit_play_module(kit_module* module, int reserved_channels) override;
    bool kit_play_status(kit_play_status_record* status) override;
    bool kit_stop_module(kit_module* module) override;
    bool kit_free_module(kit_module* module) override;
    bool kit_close() override;
    int kit_last_error() override { return last_error_; }
    bool kit_song_plays_position(std::int32_t position) override;

    bool playing() const { return player_ != nullptr; }

protected:
    // Hooks of the back end. Each returns false and sets *error on failure.
    virtual bool detect_device() = 0;
    virtual bool run_menu(int* error) = 0;
    virtual bool open_output(int* error) = 0;
    virtual void close_output() = 0;
    // Output sample format chosen at open.
    virtual int output_rate() const = 0;
    virtual int output_channels() const = 0;
    // Playback starts with this player and stops when it is taken away.
    virtual void start_playback(music_player* player) = 0;
    virtual void stop_playback() = 0;
    // The row heard now. Called only while playing.
    virtual music_status heard_status() = 0;

    bool fail(int code) {
        last_error_ = code;
        return false;
    }

private:
    bool injected_failure(kit_op op);

    std::vector<kit_fault> faults_;
    std::map<kit_op, int> calls_;
    int last_error_ = 0;
    bool output_open_ = false;
    std::vector<std::unique_ptr<kit_module>> modules_;
    kit_module* playing_module_ = nullptr;
    std::unique_ptr<music_player> player_;
};

}  // namespace platform
