/*
 * File helpers for the show-data commands. They provide a bounded read that reports whether more
 * bytes follow, a size lookup for regular files only, and may_write, a check that every output
 * path passes before tools/files writes it whole. read_data_file applies the bounded read with the
 * layout's length for the commands that load a data file.
 */
#include "tools/data/data_files.h"

#include "show/data_layout.h"
#include "tools/files/files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace data_tool {

namespace fs = std::filesystem;

bool read_file_start(const std::string& path, std::size_t limit, std::vector<std::uint8_t>* bytes, bool* longer,
                     std::string* error) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        *error = path + ": is a folder, not a file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    // One byte past the limit is requested so that a file of exactly `limit` bytes can be told
    // from a longer one. With limit 100, a 100-byte file gives got 100 and longer false; a
    // 150-byte file gives got 101, longer true and 100 bytes kept.
    bytes->resize(limit + 1);
    in.read(reinterpret_cast<char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    // Reaching the end early only sets eofbit and failbit, so a short file is not an error. Only
    // bad() means the read itself failed.
    if (in.bad()) {
        *error = path + ": cannot read";
        return false;
    }
    const auto got = static_cast<std::size_t>(in.gcount());
    *longer = got > limit;
    bytes->resize(std::min(got, limit));
    return true;
}

std::optional<std::uintmax_t> regular_file_size(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) return std::nullopt;
    return size;
}

bool may_write(const std::string& path, std::string* error) {
    std::error_code ec;
    // symlink_status looks at the link itself, not its target, so a link is refused even when it
    // points at a regular file. On any error other than not found the type is none, and the path
    // ends up as "not a regular file".
    const fs::file_status st = fs::symlink_status(path, ec);
    if (st.type() == fs::file_type::not_found || st.type() == fs::file_type::regular) return true;
    const char* what = st.type() == fs::file_type::symlink                                          ? "a symbolic link"
                       : st.type() == fs::file_type::directory                                      ? "a folder"
                       : st.type() == fs::file_type::block || st.type() == fs::file_type::character ? "a device"
                       : st.type() == fs::file_type::fifo                                           ? "a pipe"
                                                          : "not a regular file";
    *error = path + ": is " + std::string(what) + "; show-data writes only regular files or new ones";
    return false;
}

bool write_file_atomically(const std::string& path, const std::uint8_t* bytes, std::size_t size, std::string* error) {
    return may_write(path, error) && files::write_file_atomically(path, bytes, size, error);
}

bool write_text_file(const std::string& path, const std::string& text, std::string* error) {
    return write_file_atomically(path, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), error);
}

std::string in_folder(const std::string& dir, const std::string& name) { return (fs::path(dir) / name).string(); }

bool read_data_file(const std::string& path, std::vector<std::uint8_t>* data, bool* longer, std::ostream& err) {
    std::string error;
    // The layout and one byte more: enough to tell a longer file.
    if (read_file_start(path, static_cast<std::size_t>(show_data_size), data, longer, &error)) return true;
    err << "show-data: " << error << "\n";
    return false;
}

}  // namespace data_tool
