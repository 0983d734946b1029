// How show-data reads and writes files: never more of an input than it
// needs, and outputs only as regular files or new ones, written whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace data_tool {

// Reads no more than `limit` bytes of a file; *longer tells whether it
// holds more (a device such as /dev/zero never ends).
bool read_file_start(const std::string& path, std::size_t limit, std::vector<std::uint8_t>* bytes, bool* longer,
                     std::string* error);

// The data file's layout, and whether the file holds more; says why on
// `err` ("show-data: ...") when it cannot be read.
bool read_data_file(const std::string& path, std::vector<std::uint8_t>* data, bool* longer, std::ostream& err);

// The size of a regular file; nothing for a device or a pipe, whose
// length cannot be known without reading it all.
std::optional<std::uintmax_t> regular_file_size(const std::string& path);

// show-data writes a regular file, or a new one, and nothing else: never
// through a symbolic link, never over a device, a pipe or a folder.
bool may_write(const std::string& path, std::string* error);

// Writes a whole file in place (tools/files), once may_write allows it.
bool write_file_atomically(const std::string& path, const std::uint8_t* bytes, std::size_t size, std::string* error);
bool write_text_file(const std::string& path, const std::string& text, std::string* error);

// `name` in the folder `dir`.
std::string in_folder(const std::string& dir, const std::string& name);

}  // namespace data_tool
