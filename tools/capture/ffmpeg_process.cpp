/*
 * Finds ffmpeg on PATH and runs it as a child process by posix_spawn, optionally with a pipe to
 * its standard input. start() spawns it, write() streams bytes down the pipe, and finish() closes
 * the pipe and waits for the exit status. The destructor calls finish() when a child is still
 * running, so the process is always waited for.
 */
#include "tools/capture/ffmpeg_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace capture {

std::string find_ffmpeg() {
    const char* path = std::getenv("PATH");
    // With PATH unset, only /usr/bin and /bin are searched.
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // Using <= lets a trailing colon give one more, empty entry: "a:" yields "a", then "" read as
    // the current folder.
    while (start <= dirs.size()) {
        const std::size_t end = dirs.find(':', start);
        std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (dir.empty()) dir = ".";
        const std::string candidate = dir + "/ffmpeg";
        struct stat st;
        // The first regular, executable file named ffmpeg wins.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {};
}

ffmpeg_process::~ffmpeg_process() {
    std::string ignored;
    // Waits for a child still running and drops its error.
    if (pid_ > 0) finish(&ignored);
}

bool ffmpeg_process::start(const std::string& program, const std::vector<std::string>& args, bool feed_stdin,
                           std::string* error) {
    std::vector<char*> argv;
    // argv points into program and args, which outlive the spawn call.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int fds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (feed_stdin) {
        // O_CLOEXEC keeps the write end out of the child; dup2 onto fd 0 clears the flag only on
        // the read end's copy. A child holding the write end would never see end of input.
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            *error = std::string("cannot make a pipe for ffmpeg: ") + std::strerror(errno);
            posix_spawn_file_actions_destroy(&actions);
            return false;
        }
        posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    } else {
        // Without a pipe, ffmpeg reads /dev/null, not the terminal.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    pid_t pid;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes the read end whether or not the spawn worked; only the child uses it.
    if (feed_stdin) ::close(fds[0]);
    if (rc != 0) {
        if (feed_stdin) ::close(fds[1]);
        *error = "cannot start " + program + ": " + std::strerror(rc);
        return false;
    }
    pid_ = pid;
    stdin_fd_ = feed_stdin ? fds[1] : -1;
    return true;
}

bool ffmpeg_process::write(const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    // Loops over partial writes and retries a write interrupted by a signal.
    while (size > 0) {
        const ssize_t n = ::write(stdin_fd_, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool ffmpeg_process::finish(std::string* error) {
    // Closing the pipe first gives ffmpeg end of input, so it can finish and exit.
    if (stdin_fd_ >= 0) ::close(stdin_fd_);
    stdin_fd_ = -1;
    // With no child there is no status, and *error is left untouched.
    if (pid_ <= 0) return false;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    *error = "ffmpeg failed (status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
    return false;
}

}  // namespace capture
