// What the code under test writes to standard output or standard error:
// the descriptor is pointed at a temporary file for the life of the
// object (dup/dup2), so output through stdio, iostreams and write(2)
// alike is kept.
#pragma once

#include <string>

class captured_output {
public:
    // `fd` is STDOUT_FILENO or STDERR_FILENO.
    explicit captured_output(int fd);
    ~captured_output();
    captured_output(const captured_output&) = delete;
    captured_output& operator=(const captured_output&) = delete;

    // Puts the descriptor back and returns everything written to it since
    // the capture began. Only the first call captures; later calls return "".
    std::string text();

private:
    int fd_;
    int saved_ = -1;  // the descriptor as it was
    int file_ = -1;   // the temporary file written to
};
