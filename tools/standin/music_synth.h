// Integer sound synthesis for the stand-in music's instruments.
//
// Everything here is integer arithmetic (a sine table built from a
// fixed-point series, a linear congruential noise source, fixed-point
// envelopes and filters), so the samples come out bit-identical on every
// compiler and machine.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/xm/xm_writer.h"

namespace standin::music {

// The drum samples are made at 4 x 8363 Hz and carry relative note +24, so
// that at C-4 they play at the rate they were made at.
inline constexpr int drum_rate = 33452;

// The pitched samples hold cycles of 128 frames and also carry relative
// note +24: one cycle of 128 frames at 4 x 8363 Hz is (very nearly) middle C,
// so every note plays at its own pitch.
inline constexpr int cycle_frames = 128;

// sin(2 pi phase / 2^32) x 32767, rounded, from a 4096-entry table with
// linear interpolation between entries.
int sine(std::uint32_t phase);

// Deterministic white noise, -32768..32767.
class noise_source {
public:
    explicit noise_source(std::uint32_t seed) : state_(seed) {}
    int next();

private:
    std::uint32_t state_;
};

// A level that halves every `halving_frames` frames: start at 1 << 30 and
// multiply by factor() (Q30) every frame.
class decay {
public:
    explicit decay(int halving_frames);
    std::int64_t level() const { return level_; }  // Q30, 1 << 30 at the start
    void step() { level_ = (level_ * factor_) >> 30; }

private:
    std::int64_t factor_;
    std::int64_t level_ = std::int64_t{1} << 30;
};

// The instruments, in the order of the module's instrument numbers 1..9.
enum instrument_number : std::uint8_t {
    kick = 1,
    snare,
    closed_hat,
    open_hat,
    crash,
    bass,
    pad,
    lead,
    bell,
};

// All nine instruments with their samples, envelopes and vibrato.
std::vector<xm::instrument> make_instruments();

// The sample waveforms on their own (used by make_instruments).
std::vector<std::int16_t> kick_wave();
std::vector<std::int16_t> snare_wave();
std::vector<std::int16_t> hat_wave(int halving_frames, int frames, std::uint32_t seed);
std::vector<std::int16_t> crash_wave();
std::vector<std::int16_t> bass_wave();  // attack, then a one-cycle loop
std::vector<std::int16_t> pad_wave();   // one loop of three detuned saws
std::vector<std::int16_t> lead_wave();  // one loop of two detuned pulses
std::vector<std::int16_t> bell_wave();  // one shot

// Frames before the bass sample's loop.
inline constexpr int bass_attack_frames = 24 * cycle_frames;

}  // namespace standin::music
