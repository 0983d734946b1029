// Threads of this process, from the kernel's count; -1 when unknown.
#pragma once

#include <fstream>
#include <string>

inline int thread_count() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    return -1;
}
