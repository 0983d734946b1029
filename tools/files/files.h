// How the tools write their outputs: under a temporary name beside the
// final one, renamed into place only when the whole output is written, so
// an interrupted or failed run leaves no partial file and replaces
// nothing. And how they make the folders their outputs go into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace files {

// The name a file is written under before it is put in place as `path`:
// a hidden file in the same folder, marked with the process, that keeps
// the extension (ffmpeg picks its container by it).
std::string temporary_name(const std::string& path);

// Several outputs put in place together, or none of them.
class staged_files {
public:
    staged_files() = default;
    staged_files(const staged_files&) = delete;
    staged_files& operator=(const staged_files&) = delete;
    ~staged_files() { discard(); }

    // The name to write `path` under until commit().
    std::string stage(const std::string& path);
    // Renames every staged file into place. On a failure removes the files
    // not yet renamed and names the file in *error.
    bool commit(std::string* error);
    // Removes every staged file.
    void discard();

private:
    std::vector<std::pair<std::string, std::string>> staged_;  // temporary, final
};

// One output written whole and put in place. On a failure nothing is left
// under the temporary name and *error names the file.
bool write_file_atomically(const std::string& path, const std::uint8_t* bytes, std::size_t size, std::string* error);

// Makes a folder and the folders above it that are missing. When `made`
// is given, the folders it made are appended to it, outermost first, so
// that they can be removed again.
bool make_folders(const std::string& dir, std::string* error, std::vector<std::string>* made = nullptr);

// True when both names exist and are the same file (device and inode),
// however the names are spelt.
bool same_file(const std::string& a, const std::string& b);

// True when both names are, or would be, the same file: the same file, or
// the same path once the existing part of it is resolved.
bool same_output(const std::string& a, const std::string& b);

}  // namespace files
