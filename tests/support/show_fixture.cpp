/*
 * Sets up and runs the show for tests. Files go in a folder per process under SHOW_BINARY_DIR, and
 * show_dir writes the data and module bytes there. run drives run_show on a virtual back end and
 * collects what it reported. music_session loads and starts a module through the kit calls on an
 * installed back end. prepare_show_state puts the show's global tables into their state before the
 * first scene.
 */
#include "tests/support/show_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "display/display.h"
#include "scenes/water_fields.h"
#include "scenes/zoom_trails.h"
#include "show/data_layout.h"
#include "show/music_clock.h"
#include "show/run_show.h"
#include "show/show_data.h"

namespace fixture {

namespace {
// Test programs run side by side (ctest -j), so each process keeps its
// files in a folder of its own and takes it away when it ends.
const std::filesystem::path& process_dir() {
    // Never destroyed: the exit handler below still needs it.
    static const std::filesystem::path* dir = [] {
        // The pid is fixed at first use, so the exit handler can tell the process that made the
        // folder from a forked child, whose getpid differs.
        static const pid_t owner = ::getpid();
        auto* d =
            new std::filesystem::path(std::filesystem::path(SHOW_BINARY_DIR) / "test-files" / std::to_string(owner));
        // Clears anything left by an earlier process that had the same pid.
        std::filesystem::remove_all(*d);
        std::atexit([] {
            // A forked child that exits leaves its parent's files alone.
            if (::getpid() != owner) return;
            std::error_code ec;
            std::filesystem::remove_all(process_dir(), ec);
        });
        return d;
    }();
    return *dir;
}
}  // namespace

std::string fresh_dir(const std::string& name) {
    const std::filesystem::path dir = process_dir() / name;
    // Removing first means each call returns an empty folder, even when a test with this name
    // already ran in this process.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The stream state is checked after the write, so a failed open or a short write throws
    // instead of leaving a truncated file.
    if (!f) throw std::runtime_error("cannot write " + path);
}

std::vector<std::uint8_t> read_bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

xm::simple_song show_length_song() {
    xm::simple_song s;
    s.patterns = 40;
    s.rows = 64;
    return s;
}

xm::simple_song fast_song() {
    xm::simple_song s = show_length_song();
    s.tempo = 255;
    s.speed = 1;
    return s;
}

std::vector<std::uint8_t> song(const xm::simple_song& s) { return xm::serialise(xm::make_simple_song(s)); }

std::vector<std::uint8_t> marked_data() {
    std::vector<std::uint8_t> d(show_data_size);
    // Each byte depends on its offset and on its row of 320; e.g. offset 321 gives 321*7+1 = 2248,
    // stored as 200, so a read from the wrong place shows a wrong value.
    for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<std::uint8_t>(i * 7 + i / 320);
    return d;
}

std::vector<std::uint8_t> uniform_data(std::uint8_t value) { return std::vector<std::uint8_t>(show_data_size, value); }

std::vector<std::uint8_t> random_data(std::uint32_t seed) {
    std::vector<std::uint8_t> d(show_data_size);
    // Xorshift32 stays at zero for ever, so seed 0 becomes 1; each byte is the top byte of the
    // state.
    std::uint32_t x = seed ? seed : 1;
    for (auto& b : d) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return d;
}

std::string show_dir(const std::string& name, const std::vector<std::uint8_t>& data,
                     const std::vector<std::uint8_t>& module) {
    const std::string dir = fresh_dir(name);
    if (!data.empty()) write_bytes(dir + "/" + show_data_file_name, data);
    if (!module.empty()) write_bytes(dir + "/" + show_module_file_name, module);
    return dir;
}

run_record run(const std::string& dir, platform::virtual_options options, int argc,
               const std::function<void(platform::virtual_backend&)>& setup) {
    // Console capture is forced on so that out and err can be read back into the record.
    options.capture_console = true;
    platform::virtual_backend b(options);
    b.set_data_dir(dir);
    run_record r;
    b.on_scene = [&r](const platform::scene_event& e) { r.events.push_back(e); };
    if (setup) setup(b);
    r.status = run_show(b, argc);
    r.out = b.console_text();
    r.err = b.error_text();
    r.end_ns = b.now_ns();
    r.retrace_waits = b.retrace_waits();
    r.ended_in_text_mode = !b.graphics_mode();
    r.graphics_mode_calls = b.graphics_mode_calls();
    r.audio_frames = b.audio_frames();
    return r;
}

namespace {
platform::virtual_options quiet(platform::virtual_options o) {
    o.capture_console = true;
    return o;
}
}  // namespace

music_session::music_session(const std::vector<std::uint8_t>& module, platform::virtual_options options)
    : backend(quiet(options)) {
    // The counter gives each session its own folder, so sessions in one process never overwrite
    // each other's module.
    static int count = 0;
    const std::string dir = show_dir("music_session_" + std::to_string(++count), {}, module);
    backend.set_data_dir(dir);
    platform::install(&backend);
    reset_music_clock();
    if (!kit_init()) throw std::runtime_error("kit init failed");
    kit_module* m = kit_load_module(show_module_file_name);
    if (!m) throw std::runtime_error("module refused: " + backend.error_text());
    if (!kit_play_module(m, 0)) throw std::runtime_error("play failed");
}

music_session::~music_session() {
    kit_close();
    platform::install(nullptr);
}

void prepare_show_state(const std::vector<std::uint8_t>& data) {
    // Any earlier block is released first, and the new one holds exactly show_data_size bytes;
    // data must have at least that many, since the copy reads that far.
    release_show_data();
    show_data = new std::uint8_t[show_data_size];
    std::copy(data.begin(), data.begin() + show_data_size, show_data);
    reset_zoom_trails();
    reset_water_fields();
    init_row_offset();
    build_zoom_maps();
    set_identity_field(field_b);
    set_identity_field(field_a);
}

}  // namespace fixture
