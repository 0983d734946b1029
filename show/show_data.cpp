/*
 * Reads the whole data file into one heap block at show_data. Any failure to open, allocate, read
 * fully or read without error goes through data_file_failure, which does not return.
 * release_show_data frees the block and nulls the pointer so a later load starts clean.
 */
#include "show/show_data.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/platform.h"

std::uint8_t* show_data = nullptr;

namespace {
[[noreturn]] void data_file_failure(const char* what, const char* detail) {
    set_text_mode();
    // An empty detail drops the ": " separator, giving a line such as "salvek.dat: out of memory".
    console_error_line("%s: %s%s%s", show_data_file_name, what, detail[0] ? ": " : "", detail);
    platform_exit(data_file_error_status);
}
}  // namespace

int load_show_data() {
    std::FILE* file = open_data_file(show_data_file_name);
    if (!file) data_file_failure("cannot open", std::strerror(errno));
    show_data = new (std::nothrow) std::uint8_t[show_data_size];
    if (!show_data) {
        std::fclose(file);
        data_file_failure("out of memory", "");
    }
    // One read for the whole block; bytes past its end are never read.
    const std::size_t got = std::fread(show_data, 1, show_data_size, file);
    // Both the error flag and errno are taken before fclose, which may change errno and would hide
    // the read's cause.
    const bool read_error = std::ferror(file) != 0;
    const int saved_errno = errno;
    std::fclose(file);
    if (read_error) data_file_failure("read error", std::strerror(saved_errno));
    if (got < static_cast<std::size_t>(show_data_size)) {
        char detail[96];
        std::snprintf(detail, sizeof detail, "%zu bytes, the show needs %d", got, static_cast<int>(show_data_size));
        data_file_failure("file is too short", detail);
    }
    // A successful return always equals show_data_size, since a short read has already exited.
    return static_cast<int>(got);
}

void release_show_data() {
    delete[] show_data;
    show_data = nullptr;
}
