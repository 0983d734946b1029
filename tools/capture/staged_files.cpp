/*
 * Keeps pairs of temporary and final names: stage() makes the temporary name, commit() renames
 * each pair in staging order, and discard(), also run by the destructor, deletes whatever
 * temporaries remain.
 */
#include "tools/capture/staged_files.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace capture {

namespace fs = std::filesystem;

std::string staged_files::stage(const std::string& path) {
    const fs::path final_path(path);
    // For out/show.mkv in process 1234, this gives out/.show.partial-1234.mkv.
    const std::string name = "." + final_path.stem().string() + ".partial-" + std::to_string(::getpid()) +
                             final_path.extension().string();
    std::string temporary = (final_path.parent_path() / name).string();
    staged_.emplace_back(temporary, path);
    return temporary;
}

bool staged_files::commit(std::string* error) {
    for (const auto& [temporary, final_path] : staged_) {
        std::error_code ec;
        fs::rename(temporary, final_path, ec);
        if (ec) {
            *error = final_path + ": cannot put the finished file in place: " + ec.message();
            // Files already renamed stay in place; their temporaries no longer exist, so removing
            // them only sets an ignored error code.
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

bool same_file(const std::string& a, const std::string& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

bool same_output(const std::string& a, const std::string& b) {
    if (same_file(a, b)) return true;
    std::error_code ec_a, ec_b;
    // weakly_canonical resolves the existing part of each path, so names of files not yet written
    // can still match.
    const fs::path pa = fs::weakly_canonical(fs::absolute(a), ec_a), pb = fs::weakly_canonical(fs::absolute(b), ec_b);
    return !ec_a && !ec_b && pa == pb;
}

}  // namespace capture
