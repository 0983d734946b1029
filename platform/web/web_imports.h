// What the web back end asks of the page (web_library.js). The functions
// marked "waits" give the browser its turn: the show's stack is put aside
// (Asyncify) and taken up again when the page answers.
#pragma once

#include <cstdint>

extern "C" {

// ---------------------------------------------------------------- time
double web_now_ms();  // performance.now()
// Waits: until the page's next turn for the show, which comes with the
// next animation frame or the next word from the sound output (whichever
// is first), or failing both with a timer.
void web_wait_turn();

// ---------------------------------------------------------------- picture
// Draws the picture of retrace `retrace`: 320x200 indices and the palette
// as 8-bit RGB; `hash_line` is its line in the format of show-capture
// --hashes. The page copies what it needs before this returns.
void web_draw(double retrace, const std::uint8_t* indices, const std::uint8_t* palette_rgb, const char* hash_line);
void web_graphics_mode(int on);

// ---------------------------------------------------------------- state
// What is heard: the retrace begun by the heard time and the row then.
void web_note_status(double retrace, int position, int pattern, int row);
void web_note_call(int number, int begin);
// What the show prints, its output and its errors alike, in the order
// written, as a terminal shows them.
void web_console(const char* text, int length);

// ---------------------------------------------------------------- menu
// Shows the 80x25 text screen, with columns [from, to) of line `line`
// drawn reversed (line -1: none). An empty text ends the dialogue.
void web_text_screen(const char* text, int line, int from, int to);
// Waits: the next key pressed, by its name in the browser (KeyboardEvent.key,
// "ArrowUp", "Enter", "a"...), written to `name` as UTF-8, cut to fit
// `capacity` bytes with its terminating zero; web_menu_screen.cpp reads it.
void web_menu_key(char* name, int capacity);

// ---------------------------------------------------------------- sound
int web_sound_available();  // the browser has Web Audio
// Waits, however long the browser takes: opens Web Audio at the rate; 1
// when it plays, 0 when it stays silent (the show then runs on the clock
// alone). no_sound_chosen: "No Sound" was set up, and the page stays
// silent; otherwise it plays if the browser has Web Audio and lets it. The
// page says why it is silent.
int web_audio_open(int rate, int channels, int bits, int no_sound_chosen);
void web_audio_close();
// Interleaved float samples, to be played after everything sent before.
void web_audio_push(const float* samples, int frames);
// The output starts playing what it was sent / no more music comes.
void web_audio_play();
void web_audio_end();
// Frames of the music heard at performance time `at_ms` (the output's
// latency counted), -1 before the first is heard.
double web_audio_heard_frames(double at_ms);
int web_audio_underruns();
double web_audio_output_latency_ms();

// ---------------------------------------------------------------- the end
void web_show_end(int status);  // the show is over with this exit status

// ---------------------------------------------------------------- the page's own calls
// (exported, web_backend.cpp) Where the timing log is written in the
// instance's file system, for the page to read it.
const char* web_timing_log_path();
}
