/*
 * Output sent to a descriptor is collected in an unnamed temporary file. The constructor flushes
 * buffered output and points the descriptor at the file with dup2. text() flushes again, restores
 * the saved descriptor and reads the file back from offset zero. The destructor calls text(), so
 * the descriptor is put back even if the text is never asked for.
 */
#include "tests/support/captured_output.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

namespace {

void flush_everything() {
    std::cout.flush();
    std::cerr.flush();
    // fflush(nullptr) flushes every open C output stream, so text buffered before a swap is
    // written on the correct side of it.
    std::fflush(nullptr);
}

}  // namespace

captured_output::captured_output(int fd) : fd_(fd) {
    std::FILE* file = std::tmpfile();
    if (!file) throw std::runtime_error("captured_output: no temporary file");
    file_ = ::dup(::fileno(file));
    std::fclose(file);  // the duplicate keeps the unnamed file open
    flush_everything();
    saved_ = ::dup(fd_);
    if (file_ < 0 || saved_ < 0 || ::dup2(file_, fd_) < 0) throw std::runtime_error("captured_output: cannot redirect");
}

captured_output::~captured_output() { text(); }

std::string captured_output::text() {
    if (saved_ < 0) return "";
    flush_everything();
    ::dup2(saved_, fd_);
    ::close(saved_);
    saved_ = -1;
    std::string text;
    char block[4096];
    for (off_t at = 0;;) {
        // pread reads at an explicit offset, so the file position left at the end by the writes
        // does not matter.
        const ssize_t got = ::pread(file_, block, sizeof block, at);
        if (got <= 0) break;
        text.append(block, static_cast<std::size_t>(got));
        at += got;
    }
    ::close(file_);
    file_ = -1;
    return text;
}
