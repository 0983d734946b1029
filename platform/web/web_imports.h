// What the web back end asks of the page (web_library.js). The functions
// marked "waits" give the browser its turn: the show's stack is put aside
// (Asyncify) and taken up again when the page answers.
#pragma once

#include <cstdint>

extern "C" {

// ---------------------------------------------------------------- time
double web_now_ms();                    // performance.now()
void web_sleep_until_ms(double t);      // waits: returns at about t

// ---------------------------------------------------------------- picture
// The frame shown from retrace `retrace` on: 320x200 indices and the
// palette as 8-bit RGB. The page copies both before this returns.
void web_present(double retrace, const std::uint8_t* indices, const std::uint8_t* palette_rgb);
void web_graphics_mode(int on);

// ---------------------------------------------------------------- state
void web_note_status(double retrace, int position, int pattern, int row);
void web_note_call(int number, int begin);
void web_console(int stream, const char* text, int length);  // 1: out, 2: err

// ---------------------------------------------------------------- menu
// Shows the 80x25 text screen, with columns [from, to) of line `line`
// drawn reversed (line -1: none). An empty text ends the dialogue.
void web_text_screen(const char* text, int line, int from, int to);
int web_menu_key();  // waits: the next key, as a platform::live::menu_key value

// ---------------------------------------------------------------- sound
int web_sound_available();  // the browser has Web Audio
// Waits: opens Web Audio at the rate; 1 when it plays, 0 when it stays
// silent (the show then runs on the clock alone).
// silent_reason: 0 play if the browser lets it, 1 "No Sound" was chosen,
// 2 no sound output was found. The page says why it is silent.
int web_audio_open(int rate, int channels, int bits, int silent_reason);
void web_audio_close();
// Interleaved float samples to be played after everything sent before.
void web_audio_push(const float* samples, int frames);
void web_audio_stop();
// The frame of the sent stream leaving the output now (from the audio
// clock, output latency included); -1 before the first one plays.
double web_audio_heard_frame();
int web_audio_underruns();
double web_audio_output_latency_ms();

// ---------------------------------------------------------------- the end
void web_show_end(int status);  // the show is over with this exit status
}
