// The show's main routine, its scene order and its one fatal-error routine.
#pragma once

// Runs the whole show; argc counts the program's own name, as in main().
// Returns the normal exit status; failures end through platform_exit.
int show_main(int argc);

// Text mode, "MIDAS error: <text>", kit closed, exit status 255.
[[noreturn]] void fatal_sound_error();

constexpr int sound_error_status = 255;

// The 26 calls of the scene order, made one after another.
struct scene_call {
    const char* name;
    void (*run)();
};
constexpr int scene_call_count = 26;
extern const scene_call scene_order[scene_call_count];
