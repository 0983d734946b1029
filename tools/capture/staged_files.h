// Outputs are written under a temporary name beside their own and renamed
// into place only when the whole capture succeeded, so a failed run leaves
// any file it would have replaced untouched and no partial file behind.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace capture {

class staged_files {
public:
    staged_files() = default;
    staged_files(const staged_files&) = delete;
    staged_files& operator=(const staged_files&) = delete;
    ~staged_files() { discard(); }

    // The name to write `path` under until commit(): a hidden file in the
    // same folder that keeps the extension (ffmpeg picks its container by it).
    std::string stage(const std::string& path);
    // Renames every staged file into place. On a failure removes the files
    // not yet renamed and names the file in *error.
    bool commit(std::string* error);
    // Removes every staged file.
    void discard();

private:
    std::vector<std::pair<std::string, std::string>> staged_;  // temporary, final
};

// True when both names exist and are the same file (device and inode),
// however the names are spelt.
bool same_file(const std::string& a, const std::string& b);

// True when both names are, or would be, the same file: the same file, or
// the same path once the existing part of it is resolved.
bool same_output(const std::string& a, const std::string& b);

}  // namespace capture
