// Writes a module whose patterns have 16 rows, so that its song never
// reaches row 32: the show must refuse it as the sound kit would.
//   short-song FILE
#include <cstdio>
#include <exception>

#include "tools/xm/xm_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: short-song FILE\n", stderr);
        return 2;
    }
    try {
        xm::SimpleSong song;
        song.patterns = 4;
        song.rows = 16;
        xm::write_file(xm::make_simple_song(song), argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "short-song: %s\n", e.what());
        return 1;
    }
    return 0;
}
