#include "tools/standin/music_synth.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace standin::music {
namespace {

constexpr std::int64_t one_q30 = std::int64_t{1} << 30;
constexpr std::int64_t pi_q30 = 3373259426;  // pi x 2^30, rounded

// sin(pi i / 2048) x 32767 for i = 0..4096: the quarter wave from its
// Taylor series in Q30, the rest by symmetry. Entry 4096 repeats entry 0
// for the interpolation.
std::array<int, 4097> build_sine_table() {
    std::array<int, 1025> quarter{};
    for (std::int64_t i = 0; i <= 1024; ++i) {
        const std::int64_t x = (i * pi_q30 + 1024) / 2048;  // the angle in Q30
        const std::int64_t x2 = (x * x) >> 30;
        std::int64_t term = x;
        std::int64_t sum = x;
        for (std::int64_t n = 1; n <= 8; ++n) {
            term = -((term * x2) >> 30) / ((2 * n) * (2 * n + 1));
            sum += term;
        }
        quarter[i] = static_cast<int>(std::min<std::int64_t>(32767, (sum * 32767 + (one_q30 >> 1)) >> 30));
    }
    std::array<int, 4097> t{};
    for (int i = 0; i <= 4096; ++i) {
        if (i <= 1024)
            t[i] = quarter[i];
        else if (i <= 2048)
            t[i] = quarter[2048 - i];
        else if (i <= 3072)
            t[i] = -quarter[i - 2048];
        else
            t[i] = -quarter[4096 - i];
    }
    return t;
}

const std::array<int, 4097>& sine_table() {
    static const std::array<int, 4097> table = build_sine_table();
    return table;
}

// x^n in Q30.
std::int64_t power_q30(std::int64_t x, int n) {
    std::int64_t result = one_q30;
    while (n > 0) {
        if (n & 1) result = (result * x) >> 30;
        x = (x * x) >> 30;
        n >>= 1;
    }
    return result;
}

// Scales a waveform so that its largest magnitude is `peak`.
std::vector<std::int16_t> normalise(const std::vector<std::int64_t>& wave, std::int64_t peak) {
    std::int64_t largest = 1;
    for (std::int64_t v : wave) largest = std::max(largest, v < 0 ? -v : v);
    std::vector<std::int16_t> out;
    out.reserve(wave.size());
    for (std::int64_t v : wave) out.push_back(static_cast<std::int16_t>(v * peak / largest));
    return out;
}

// Gentle saturation: y = 2x / (1 + |x|) on a scale where full is `full`.
// Quiet parts come up by 6 dB while the peaks stay put: a fatter drum.
void saturate(std::vector<std::int64_t>& wave, std::int64_t full) {
    std::int64_t largest = 1;
    for (std::int64_t v : wave) largest = std::max(largest, v < 0 ? -v : v);
    for (std::int64_t& v : wave) {
        const std::int64_t x = v * full / largest;
        v = 2 * x * full / (full + (x < 0 ? -x : x));
    }
}

// Brings the last `frames` frames of a one-shot down to zero, so that it
// ends without a click.
void fade_tail(std::vector<std::int64_t>& wave, std::int64_t frames) {
    const auto n = static_cast<std::int64_t>(wave.size());
    for (std::int64_t i = std::max<std::int64_t>(0, n - frames); i < n; ++i) {
        wave[i] = wave[i] * (n - i) / frames;
    }
}

// Phase increment for a frequency given in milli-hertz at a sample rate.
std::uint32_t increment(std::int64_t millihertz, std::int64_t rate) {
    return static_cast<std::uint32_t>((millihertz << 32) / (rate * 1000));
}

// A one-pole low-pass in Q16: coefficient k = 65536 x (1 - e^(-2 pi fc / rate)).
class low_pass {
public:
    explicit low_pass(std::int64_t k) : k_(k) {}
    std::int64_t operator()(std::int64_t x) {
        state_ += ((x - state_) * k_) >> 16;
        return state_;
    }

private:
    std::int64_t k_;
    std::int64_t state_ = 0;
};

// A few square waves at unrelated high frequencies: the metallic ring of
// hats and cymbals.
class metal_ring {
public:
    metal_ring(std::initializer_list<std::int64_t> hertz, std::int64_t rate) {
        for (std::int64_t f : hertz) increments_.push_back(increment(f * 1000, rate));
        phases_.resize(increments_.size());
    }
    std::int64_t next() {
        std::int64_t sum = 0;
        for (std::size_t i = 0; i < phases_.size(); ++i) {
            phases_[i] += increments_[i];
            sum += (phases_[i] & 0x80000000u) ? 8192 : -8192;
        }
        return sum;
    }

private:
    std::vector<std::uint32_t> increments_;
    std::vector<std::uint32_t> phases_;
};

// The phase of harmonic k of an oscillator that makes `cycles` whole cycles
// in a loop of 2^loop_bits frames, at frame i: whole cycles in the loop keep
// it seamless.
std::uint32_t loop_phase(std::int64_t cycles, std::int64_t k, std::int64_t i, int loop_bits) {
    const std::int64_t mask = (std::int64_t{1} << loop_bits) - 1;
    return static_cast<std::uint32_t>(((cycles * k * i) & mask) << (32 - loop_bits));
}

}  // namespace

int sine(std::uint32_t phase) {
    const auto& t = sine_table();
    const std::uint32_t index = phase >> 20;
    const int frac = static_cast<int>((phase >> 4) & 0xFFFF);
    const int a = t[index];
    const int b = t[index + 1];
    return a + (((b - a) * frac) >> 16);
}

int noise_source::next() {
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<int>(state_ >> 16) - 32768;
}

decay::decay(int halving_frames) {
    // The Q30 factor whose halving_frames-th power is one half, by bisection.
    std::int64_t lo = one_q30 / 2;
    std::int64_t hi = one_q30;
    while (hi - lo > 1) {
        const std::int64_t mid = (lo + hi) / 2;
        if (power_q30(mid, halving_frames) < one_q30 / 2)
            lo = mid;
        else
            hi = mid;
    }
    factor_ = hi;
}

// ------------------------------------------------------------------ drums

std::vector<std::int16_t> kick_wave() {
    // A sine that drops from about 180 Hz to 47 Hz in the first tens of
    // milliseconds, with a short noise click on top.
    constexpr int frames = 12000;
    decay pitch(600), body(2600), click(45);
    noise_source noise(11);
    std::uint32_t phase = 0;
    std::vector<std::int64_t> wave;
    for (int i = 0; i < frames; ++i) {
        const std::int64_t millihertz = 47000 + ((135000 * pitch.level()) >> 30);
        phase += increment(millihertz, drum_rate);
        std::int64_t level = body.level();
        if (i < 40) level = level * i / 40;
        std::int64_t v = (sine(phase) * level) >> 30;
        v += ((noise.next() * click.level()) >> 30) / 3;
        wave.push_back(v);
        pitch.step();
        body.step();
        click.step();
    }
    saturate(wave, 32768);
    fade_tail(wave, 600);
    return normalise(wave, 31000);
}

std::vector<std::int16_t> snare_wave() {
    // A short falling tone for the drum's body and high-passed noise for the
    // snares, which ring a little longer.
    constexpr int frames = 9000;
    decay pitch(300), body(900), rattle(2000);
    noise_source noise(23);
    low_pass rumble(20000), fizz(50000);
    std::uint32_t phase = 0;
    std::vector<std::int64_t> wave;
    for (int i = 0; i < frames; ++i) {
        phase += increment(180000 + ((70000 * pitch.level()) >> 30), drum_rate);
        const std::int64_t x = noise.next();
        const std::int64_t bright = fizz(x - rumble(x));
        std::int64_t v = ((sine(phase) * body.level()) >> 30) * 11 / 20;
        v += ((bright * rattle.level()) >> 30) * 9 / 10;
        if (i < 24) v = v * i / 24;
        wave.push_back(v);
        pitch.step();
        body.step();
        rattle.step();
    }
    saturate(wave, 32768);
    fade_tail(wave, 800);
    return normalise(wave, 30000);
}

std::vector<std::int16_t> hat_wave(int halving_frames, int frames, std::uint32_t seed) {
    noise_source noise(seed);
    low_pass low1(40000), low2(40000);
    metal_ring metal({3310, 4870, 6170, 8090}, drum_rate);
    decay level(halving_frames);
    std::vector<std::int64_t> wave;
    for (int i = 0; i < frames; ++i) {
        std::int64_t x = noise.next() + metal.next() / 3;
        x = x - low1(x);
        x = x - low2(x);
        std::int64_t v = (x * level.level()) >> 30;
        if (i < 8) v = v * i / 8;
        wave.push_back(v);
        level.step();
    }
    fade_tail(wave, frames / 8);
    return normalise(wave, 120);
}

std::vector<std::int16_t> crash_wave() {
    // Made at 2 x 8363 Hz (relative note +12): a long cymbal needs no more.
    constexpr int rate = 16726;
    constexpr int frames = 36000;
    noise_source noise(5);
    low_pass low(30000);
    metal_ring metal({2130, 3390, 5410, 6730}, rate);
    decay level(4500);
    std::vector<std::int64_t> wave;
    for (int i = 0; i < frames; ++i) {
        std::int64_t x = noise.next() + metal.next() / 2;
        x = x - low(x);
        std::int64_t v = (x * level.level()) >> 30;
        if (i < 30) v = v * i / 30;
        wave.push_back(v);
        level.step();
    }
    fade_tail(wave, 4000);
    return normalise(wave, 120);
}

// ---------------------------------------------------------------- pitched

std::vector<std::int16_t> bass_wave() {
    // A saw through a low-pass whose cutoff falls from the 20th harmonic to
    // the 5th during the attack; the last cycle, at the final cutoff, loops.
    // A little extra fundamental gives it weight.
    constexpr int harmonics = 40;
    decay sweep(420);
    std::vector<std::int64_t> wave;
    std::int64_t cutoff_q8 = 0;
    for (int i = 0; i < bass_attack_frames + cycle_frames; ++i) {
        if (i <= bass_attack_frames) cutoff_q8 = 5 * 256 + ((15 * 256 * sweep.level()) >> 30);
        const std::int64_t c2 = cutoff_q8 * cutoff_q8;
        std::int64_t v = 0;
        for (std::int64_t k = 1; k <= harmonics; ++k) {
            const std::int64_t amp = (65536 / k) * c2 / (c2 + k * k * 65536);
            v += (sine(loop_phase(1, k, i, 7)) * amp) >> 16;
        }
        v += sine(loop_phase(1, 1, i, 7)) * 3 / 10;
        wave.push_back(v);
        sweep.step();
    }
    return normalise(wave, 28000);
}

std::vector<std::int16_t> pad_wave() {
    // Three soft saws, one in tune and two a quarter of a semitone either
    // side (65 and 63 cycles against 64 in the 8192-frame loop).
    constexpr int loop_bits = 13;
    constexpr std::int64_t cycles[3] = {64, 65, 63};
    constexpr int harmonics = 24;
    std::vector<std::int64_t> wave;
    for (std::int64_t i = 0; i < (std::int64_t{1} << loop_bits); ++i) {
        std::int64_t v = 0;
        for (int o = 0; o < 3; ++o) {
            for (std::int64_t k = 1; k <= harmonics; ++k) {
                const std::int64_t amp = (65536 / k) * 64 / (64 + k * k);
                const auto offset = static_cast<std::uint32_t>(0x9E3779B9u * static_cast<std::uint32_t>(o + 1) +
                                                               0x7F4A7C15u * static_cast<std::uint32_t>(k));
                v += (sine(loop_phase(cycles[o], k, i, loop_bits) + offset) * amp) >> 16;
            }
        }
        wave.push_back(v);
    }
    return normalise(wave, 26000);
}

std::vector<std::int16_t> lead_wave() {
    // Two pulse-like waves (strong odd, weaker even harmonics), 128 and 129
    // cycles in a 16384-frame loop: a slow chorus of about 1/8 semitone.
    constexpr int loop_bits = 14;
    constexpr std::int64_t cycles[2] = {128, 129};
    constexpr int harmonics = 16;
    std::vector<std::int64_t> wave;
    for (std::int64_t i = 0; i < (std::int64_t{1} << loop_bits); ++i) {
        std::int64_t v = 0;
        for (int o = 0; o < 2; ++o) {
            for (std::int64_t k = 1; k <= harmonics; ++k) {
                std::int64_t amp = (65536 / k) * 100 / (100 + k * k);
                if (k % 2 == 0) amp = amp * 2 / 5;
                const auto offset = static_cast<std::uint32_t>(0x3C6EF372u * static_cast<std::uint32_t>(o) +
                                                               0x1B873593u * static_cast<std::uint32_t>(k * o));
                v += (sine(loop_phase(cycles[o], k, i, loop_bits) + offset) * amp) >> 16;
            }
        }
        wave.push_back(v);
    }
    return normalise(wave, 26000);
}

std::vector<std::int16_t> bell_wave() {
    // A struck tone with a few partials that die away at different speeds;
    // the pitch rises into place over the first milliseconds, like a drop
    // falling into water.
    constexpr int frames = 24000;
    struct partial {
        std::int64_t ratio_q8;
        std::int64_t amp;
        int halving;
    };
    constexpr partial partials[] = {{256, 256, 6000}, {512, 70, 2500}, {706, 50, 900}, {1382, 25, 300}};
    std::vector<decay> levels;
    for (const partial& p : partials) levels.emplace_back(p.halving);
    std::uint32_t phases[4] = {};
    decay glide(250);
    constexpr std::int64_t base = std::int64_t{1} << 25;  // one cycle per 128 frames
    std::vector<std::int64_t> wave;
    for (int i = 0; i < frames; ++i) {
        const std::int64_t bend = one_q30 - glide.level() / 4;
        std::int64_t v = 0;
        for (std::size_t p = 0; p < 4; ++p) {
            phases[p] += static_cast<std::uint32_t>((((base * partials[p].ratio_q8) >> 8) * bend) >> 30);
            v += ((sine(phases[p]) * levels[p].level()) >> 30) * partials[p].amp / 256;
            levels[p].step();
        }
        if (i < 16) v = v * i / 16;
        wave.push_back(v);
        glide.step();
    }
    fade_tail(wave, 2000);
    return normalise(wave, 28000);
}

// ------------------------------------------------------------ instruments

std::vector<xm::instrument> make_instruments() {
    const auto one_shot = [](const char* name, std::vector<std::int16_t> pcm, xm::sample_depth depth,
                             std::int8_t relative_note, std::uint8_t panning) {
        xm::sample s;
        s.name = name;
        s.depth = depth;
        s.pcm = std::move(pcm);
        s.relative_note = relative_note;
        s.panning = panning;
        xm::instrument ins;
        ins.name = name;
        ins.samples.push_back(std::move(s));
        return ins;
    };
    const auto looped = [&](const char* name, std::vector<std::int16_t> pcm, std::uint32_t loop_start) {
        xm::instrument ins = one_shot(name, std::move(pcm), xm::sample_depth::bits16, 24, 128);
        xm::sample& s = ins.samples.front();
        s.loop = xm::loop_type::forward;
        s.loop_start = loop_start;
        s.loop_length = static_cast<std::uint32_t>(s.pcm.size()) - loop_start;
        return ins;
    };

    std::vector<xm::instrument> list;
    list.push_back(one_shot("kick", kick_wave(), xm::sample_depth::bits16, 24, 128));
    list.push_back(one_shot("snare", snare_wave(), xm::sample_depth::bits16, 24, 120));
    list.push_back(one_shot("closed hat", hat_wave(420, 2600, 31), xm::sample_depth::bits8, 24, 156));
    list.push_back(one_shot("open hat", hat_wave(2600, 11000, 37), xm::sample_depth::bits8, 24, 156));
    list.push_back(one_shot("crash", crash_wave(), xm::sample_depth::bits8, 12, 100));

    xm::instrument bass = looped("bass", bass_wave(), bass_attack_frames);
    bass.volume_envelope = {.points = {{0, 64}, {8, 54}, {40, 46}}, .sustain_point = 2};
    bass.fadeout = 0x300;
    list.push_back(std::move(bass));

    xm::instrument pad = looped("pad", pad_wave(), 0);
    pad.volume_envelope = {.points = {{0, 12}, {16, 48}, {40, 64}}, .sustain_point = 2};
    pad.fadeout = 0x100;
    list.push_back(std::move(pad));

    xm::instrument lead = looped("lead", lead_wave(), 0);
    lead.volume_envelope = {.points = {{0, 64}, {10, 58}, {60, 50}}, .sustain_point = 2};
    lead.fadeout = 0x400;
    lead.vibrato_type = 0;
    lead.vibrato_sweep = 48;
    lead.vibrato_depth = 3;
    lead.vibrato_rate = 12;
    list.push_back(std::move(lead));

    list.push_back(one_shot("bell", bell_wave(), xm::sample_depth::bits16, 24, 128));
    return list;
}

}  // namespace standin::music
