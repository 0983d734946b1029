// Files and runs the tests share: a show folder with a module and a data
// file made on the spot, and a run of the show on the virtual back end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/virtual_backend.h"
#include "tools/xm/xm_writer.h"

namespace fixture {

// A fresh, empty folder under the build tree, named after the test.
std::string fresh_dir(const std::string& name);

void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> read_bytes(const std::string& path);

// A song long enough for the whole show: 40 positions of 64 rows at
// tempo 125, speed 6, each pattern a few notes, no breaks.
xm::simple_song show_length_song();
std::vector<std::uint8_t> song(const xm::simple_song& s);
// The same shape at tempo 255, speed 1: the show is over in a fraction of
// the time, for tests that need it to end but not its timing.
xm::simple_song fast_song();

// A data file whose every byte says where it is: (i * 7 + i / 320) & 255.
std::vector<std::uint8_t> marked_data();
// A data file of the same bytes everywhere.
std::vector<std::uint8_t> uniform_data(std::uint8_t value);
// A data file of pseudo-random bytes.
std::vector<std::uint8_t> random_data(std::uint32_t seed);

// A folder holding salvek.dat and rof-dabb.xm.
std::string show_dir(const std::string& name, const std::vector<std::uint8_t>& data,
                     const std::vector<std::uint8_t>& module);

// Everything one run of the show left behind.
struct run_record {
    int status = 0;
    std::string out, err;
    std::vector<platform::scene_event> events;
    std::int64_t end_ns = 0;
    std::int64_t retrace_waits = 0;
    bool ended_in_text_mode = false;
    int graphics_mode_calls = 0;
    std::uint64_t audio_frames = 0;
};

// Runs the show from `dir` with a silent console; `setup` may add faults
// and observers to the back end before the run.
run_record run(const std::string& dir, platform::virtual_options options = {}, int argc = 1,
               const std::function<void(platform::virtual_backend&)>& setup = {});

// A virtual back end installed for the test's lifetime, with the given
// module playing from virtual time 0: for calling the show's clock and
// scene code directly.
class music_session {
public:
    explicit music_session(const std::vector<std::uint8_t>& module, platform::virtual_options options = {});
    ~music_session();
    music_session(const music_session&) = delete;
    music_session& operator=(const music_session&) = delete;

    platform::virtual_backend backend;
};

// The show's start-up without the sound: row table, zoom maps, identity
// fields and show_data holding `data` (594304 bytes).
void prepare_show_state(const std::vector<std::uint8_t>& data);

}  // namespace fixture
