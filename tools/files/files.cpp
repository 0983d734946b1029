/*
 * Writes outputs under a hidden temporary name in their final folder and renames them into place
 * afterwards. staged_files records each temporary and final pair from stage(). The caller writes
 * the temporaries, then commit() renames them in the order they were staged. discard(), also run
 * by the destructor, deletes any temporaries that remain. write_file_atomically is that sequence
 * for one file. The rest makes folders and compares output names.
 */
#include "tools/files/files.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace files {

namespace fs = std::filesystem;

// For "out/clip.mp4" in process 412 this gives "out/.clip.partial-412.mp4".
std::string temporary_name(const std::string& path) {
    const fs::path final_path(path);
    const std::string name =
        "." + final_path.stem().string() + ".partial-" + std::to_string(::getpid()) + final_path.extension().string();
    return (final_path.parent_path() / name).string();
}

std::string staged_files::stage(const std::string& path) {
    std::string temporary = temporary_name(path);
    staged_.emplace_back(temporary, path);
    return temporary;
}

bool staged_files::commit(std::string* error) {
    for (const auto& [temporary, final_path] : staged_) {
        std::error_code ec;
        fs::rename(temporary, final_path, ec);
        if (ec) {
            *error = final_path + ": cannot put the finished file in place: " + ec.message();
            // Temporaries already renamed no longer exist, so removing them fails quietly and
            // those outputs stay in place.
            discard();
            return false;
        }
    }
    staged_.clear();
    return true;
}

void staged_files::discard() {
    for (const auto& staged : staged_) {
        std::error_code ec;
        fs::remove(staged.first, ec);
    }
    staged_.clear();
}

bool write_file_atomically(const std::string& path, const std::uint8_t* bytes, std::size_t size, std::string* error) {
    staged_files staged;
    const std::string temporary = staged.stage(path);
    {
        // The inner scope closes the stream before commit() renames the file. On the early
        // returns, the destructor of staged removes the temporary.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            *error = path + ": cannot create " + temporary + ": " + std::strerror(errno);
            return false;
        }
        out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
        out.flush();
        if (!out) {
            *error = path + ": cannot write: " + std::strerror(errno);
            return false;
        }
    }
    return staged.commit(error);
}

bool make_folders(const std::string& dir, std::string* error, std::vector<std::string>* made) {
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return true;
    std::vector<std::string> missing;
    // Walks up from the absolute path to the first existing folder, inserting each missing one at
    // the front. For /a/b/c with only /a present, missing becomes /a/b, /a/b/c.
    for (fs::path p = fs::absolute(dir, ec); !p.empty() && !fs::exists(p, ec); p = p.parent_path())
        missing.insert(missing.begin(), p.string());
    // Listed before they are made: a failure halfway may leave some behind.
    if (made) made->insert(made->end(), missing.begin(), missing.end());
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir)) {
        *error = dir + ": cannot create the folder: " + (ec ? ec.message() : std::string("not a folder"));
        return false;
    }
    return true;
}

bool same_file(const std::string& a, const std::string& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

bool same_output(const std::string& a, const std::string& b) {
    if (same_file(a, b)) return true;
    std::error_code ec_a, ec_b;
    // weakly_canonical resolves the existing part and normalises the rest, so "out/../x.png" and
    // "x.png" compare equal before either exists.
    const fs::path pa = fs::weakly_canonical(fs::absolute(a), ec_a), pb = fs::weakly_canonical(fs::absolute(b), ec_b);
    return !ec_a && !ec_b && pa == pb;
}

}  // namespace files
