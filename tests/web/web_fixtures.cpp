// web-fixtures DIR: writes the files the native/WebAssembly comparison runs
// the show on, besides the stand-ins:
//   short-song.xm  16-row patterns: never reaches row 32 or 48, which the
//                  show waits for, so the show refuses it
//   other-song.xm  a second playable module of another shape (4 channels,
//                  tempo 150, speed 3, 40 positions)
//   random.dat     a data file of the right size holding random bytes
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "show/data_layout.h"
#include "tools/xm/xm_writer.h"

namespace {

void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::uint8_t> random_bytes(std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> d(size);
    std::uint32_t x = seed;
    for (auto& b : d) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return d;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: web-fixtures DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    try {
        std::filesystem::create_directories(dir);
        xm::simple_song short_song;
        short_song.patterns = 8;
        short_song.rows = 16;
        write_bytes(dir / "short-song.xm", xm::serialise(xm::make_simple_song(short_song)));

        xm::simple_song other;
        other.patterns = 40;
        other.rows = 64;
        other.channels = 4;
        other.tempo = 150;
        other.speed = 3;
        write_bytes(dir / "other-song.xm", xm::serialise(xm::make_simple_song(other)));

        write_bytes(dir / "random.dat", random_bytes(show_data_size, 20251213));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "web-fixtures: %s\n", e.what());
        return 1;
    }
    return 0;
}
