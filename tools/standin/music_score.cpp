#include "tools/standin/music_score.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tools/standin/music_synth.h"

// A minor, 125 beats a minute, four rows to a beat: every order position is
// four bars of sixteen rows. Where the show's pictures change, the music
// changes with them:
//
//   0-1    intro: pad and music box, the bass and a snare roll come in
//   2      the beat starts (the banner is cut out of its trails)
//   3-4    the groove with the main tune
//   5-6    a second tune over new chords, leading into the fire
//   7-12   the fire: six positions that build up like a countdown, a bell
//          ticking one step lower each time
//   13     a swell into the water picture
//   14-16  water drops: broken beat, bell drops at random
//   17     calm water
//   18-19  one ripple: a deep thump per bar and a ringing bell
//   20     still banner: half-time
//   21     still picture: the quiet moment, pad and a soft tune
//   22     second still banner: building up again
//   23-25  the smear: driving four-to-the-floor over A G F E
//   26     the smear calms; the show ends on its row 48, on a held A minor
//   27-31  outro: the main tune once more, then a long fade on A minor
namespace standin::music {
namespace {

// Channels: drums, bass, three pad voices, the lead, the bell and the
// cymbal, which has a channel of its own so that it can ring out.
enum channel { ch_kick, ch_snare, ch_hats, ch_bass, ch_pad1, ch_pad2, ch_pad3, ch_lead, ch_bell, ch_crash };

// "A4", "C#5", "Bb3" -> note number.
std::uint8_t pitch(std::string_view name) {
    if (name.size() == 2) return xm::note(std::string{name[0], '-', name[1]});
    return xm::note(name);
}

std::uint8_t up(std::uint8_t note, int semitones) { return static_cast<std::uint8_t>(note + semitones); }

struct chord {
    const char* root;       // bass note
    const char* voices[3];  // pad voicing
};

const chord Am{"A1", {"A3", "C4", "E4"}};
const chord F{"F1", {"A3", "C4", "F4"}};
const chord C{"C2", {"G3", "C4", "E4"}};
const chord G{"G1", {"G3", "B3", "D4"}};
const chord Em{"E1", {"G3", "B3", "E4"}};
const chord E{"E1", {"G#3", "B3", "E4"}};
const chord Dm{"D2", {"A3", "D4", "F4"}};
const chord Fmaj7{"F1", {"A3", "C4", "E4"}};
const chord Em7{"E1", {"G3", "B3", "D4"}};
const chord Dm7{"D2", {"A3", "C4", "F4"}};
const chord Cmaj7{"C2", {"G3", "B3", "E4"}};

using progression = std::array<chord, 4>;  // one chord a bar

bool same_chord(const chord& a, const chord& b) {
    for (int v = 0; v < 3; ++v) {
        if (std::string_view(a.voices[v]) != b.voices[v]) return false;
    }
    return std::string_view(a.root) == b.root;
}

const progression main_chords{Am, F, C, G};
const progression second_chords{F, G, Em, Am};
const progression turn_chords{F, G, Am, E};
const progression fire_chords{Am, F, G, E};
const progression water_chords{Fmaj7, Em7, Dm7, Cmaj7};
const progression smear_chords{Am, G, F, E};
const progression quiet_chords{Dm, Am, F, E};

// Mix levels (volume column, 0..64).
constexpr int kick_level = 64;
constexpr int bass_level = 44;
constexpr int pad_level = 24;
constexpr int lead_level = 52;
constexpr int bell_level = 38;

// Pad voices sit left, centre and right.
constexpr std::uint8_t pad_pan[3] = {0x48, 0x80, 0xB8};

class sheet {
public:
    sheet() : p_(rows_per_position, channels) {}
    xm::pattern take() { return std::move(p_); }

    void put(int row, int ch, std::uint8_t note, std::uint8_t ins, int vol, std::uint8_t fx = 0,
             std::uint8_t param = 0) {
        xm::cell& c = p_.at(row, ch);
        c.note = note;
        c.instrument = ins;
        c.volume = xm::set_volume(vol);
        c.effect = fx;
        c.parameter = param;
    }
    void volume(int row, int ch, int vol) { p_.at(row, ch).volume = xm::set_volume(vol); }
    void off(int row, int ch) { p_.at(row, ch) = xm::cell{.note = xm::key_off}; }

    // One bar of drums, a character a row:
    //   k kick        q soft kick
    //   s snare       S loud snare   g ghost snare
    //   h hat         H loud hat     i soft hat    o open hat
    //   c crash (always on the cymbal channel)
    void drums(int ch, int bar, std::string_view hits) {
        if (hits.size() != 16) throw std::logic_error("a drum bar has 16 steps");
        for (int step = 0; step < 16; ++step) {
            const int row = bar * 16 + step;
            switch (hits[step]) {
                case '.': break;
                case 'k': put(row, ch, pitch("C4"), kick, kick_level); break;
                case 'q': put(row, ch, pitch("C4"), kick, 40); break;
                case 's': put(row, ch, pitch("C4"), snare, 58); break;
                case 'S': put(row, ch, pitch("C4"), snare, 64); break;
                case 'g': put(row, ch, pitch("C4"), snare, 20); break;
                case 'h': put(row, ch, pitch("C4"), closed_hat, 52); break;
                case 'H': put(row, ch, pitch("C4"), closed_hat, 64); break;
                case 'i': put(row, ch, pitch("C4"), closed_hat, 34); break;
                case 'o': put(row, ch, pitch("C4"), open_hat, 46); break;
                case 'c': put(row, ch_crash, pitch("C4"), crash, 48); break;
                default: throw std::logic_error(std::string("unknown drum hit ") + hits[step]);
            }
        }
    }
    void drums_all(int ch, std::string_view hits) {
        for (int bar = 0; bar < 4; ++bar) drums(ch, bar, hits);
    }

    // A snare roll in sixteenths from `from` to the end of the pattern,
    // growing from quiet to loud.
    void roll(int from, int vol_from, int vol_to) {
        const int n = rows_per_position - from;
        for (int i = 0; i < n; ++i) {
            put(from + i, ch_snare, pitch("C4"), snare, vol_from + (vol_to - vol_from) * i / (n - 1));
        }
    }

    // A melodic line, one token every `step` rows from `row`: a note name
    // ("A5", "G#4"), optionally with a volume ("A5:20"); "." holds or rests,
    // "^" releases the note.
    void line(int ch, int row, int step, std::string_view tokens, std::uint8_t ins, int vol) {
        std::size_t at = 0;
        while (at < tokens.size()) {
            while (at < tokens.size() && tokens[at] == ' ') ++at;
            if (at >= tokens.size()) break;
            std::size_t end = tokens.find(' ', at);
            if (end == std::string_view::npos) end = tokens.size();
            std::string_view token = tokens.substr(at, end - at);
            at = end;
            if (row >= rows_per_position) throw std::logic_error("a line runs past the pattern");
            if (token == "^") {
                off(row, ch);
            } else if (token != ".") {
                int v = vol;
                if (const auto colon = token.find(':'); colon != std::string_view::npos) {
                    v = std::stoi(std::string(token.substr(colon + 1)));
                    token = token.substr(0, colon);
                }
                put(row, ch, pitch(token), ins, v);
            }
            row += step;
        }
    }

    // Pad chords, a new chord at each bar where the chord changes (and always
    // in the first bar). `voices` 2 leaves the third pad channel free.
    void chords(const progression& prog, int vol, int voices = 3) {
        for (int bar = 0; bar < 4; ++bar) {
            if (bar > 0 && same_chord(prog[bar], prog[bar - 1])) continue;
            for (int v = 0; v < voices; ++v) {
                put(bar * 16, ch_pad1 + v, pitch(prog[bar].voices[v]), pad, vol, xm::effect::set_panning, pad_pan[v]);
            }
        }
    }

    enum class bass_style { whole, pulse, octaves, groove, syncopated, drive };

    void bass_line(const progression& prog, bass_style style, int vol = bass_level) {
        for (int bar = 0; bar < 4; ++bar) {
            const std::uint8_t root = pitch(prog[bar].root);
            const std::uint8_t octave = up(root, 12);
            const std::uint8_t fifth = up(root, 7);
            const int r0 = bar * 16;
            switch (style) {
                case bass_style::whole: put(r0, ch_bass, root, bass, vol); break;
                case bass_style::pulse:
                    for (int s = 0; s < 16; s += 2) put(r0 + s, ch_bass, root, bass, s % 4 == 0 ? vol : vol - 10);
                    break;
                case bass_style::octaves:
                    for (int s = 0; s < 16; s += 2)
                        put(r0 + s, ch_bass, s % 4 == 0 ? root : octave, bass, vol - (s % 4) * 3);
                    break;
                case bass_style::groove:
                    put(r0 + 0, ch_bass, root, bass, vol);
                    put(r0 + 3, ch_bass, root, bass, vol - 8);
                    put(r0 + 6, ch_bass, octave, bass, vol - 4);
                    put(r0 + 8, ch_bass, root, bass, vol);
                    put(r0 + 10, ch_bass, fifth, bass, vol - 8);
                    off(r0 + 11, ch_bass);
                    put(r0 + 12, ch_bass, octave, bass, vol - 4);
                    put(r0 + 14, ch_bass, root, bass, vol - 8);
                    break;
                case bass_style::syncopated:
                    put(r0 + 0, ch_bass, root, bass, vol);
                    put(r0 + 3, ch_bass, root, bass, vol - 6);
                    put(r0 + 6, ch_bass, octave, bass, vol - 4);
                    off(r0 + 9, ch_bass);
                    put(r0 + 10, ch_bass, fifth, bass, vol - 6);
                    put(r0 + 12, ch_bass, root, bass, vol);
                    put(r0 + 14, ch_bass, octave, bass, vol - 10);
                    break;
                case bass_style::drive:
                    for (int s = 0; s < 16; ++s) {
                        const bool high = s % 4 == 2;
                        put(r0 + s, ch_bass, high ? octave : root, bass, s % 2 == 0 ? vol : vol - 14);
                    }
                    break;
            }
        }
    }

    // Sixteenth-note arpeggio over the pad voicing, an octave or two up.
    void arpeggio(const progression& prog, int ch, int octave_shift, int vol) {
        for (int bar = 0; bar < 4; ++bar) {
            const std::uint8_t tones[4] = {pitch(prog[bar].voices[0]), pitch(prog[bar].voices[1]),
                                           pitch(prog[bar].voices[2]), up(pitch(prog[bar].voices[0]), 12)};
            static constexpr int order[16] = {0, 1, 2, 3, 2, 1, 0, 1, 2, 3, 2, 1, 0, 1, 2, 3};
            for (int s = 0; s < 16; ++s) {
                put(bar * 16 + s, ch, up(tones[order[s]], octave_shift), lead, s % 4 == 0 ? vol : vol - 6);
            }
        }
    }

    // Bell drops: on each sixteenth, with chance density/256, a chord tone in
    // the upper octaves, somewhere in the stereo field, at its own loudness.
    void drops(const progression& prog, int from_row, int density, int vol_min, int vol_max, std::uint32_t seed) {
        std::uint32_t state = seed;
        const auto next = [&state](std::uint32_t n) {
            state = state * 1103515245u + 12345u;
            return static_cast<int>((state >> 16) % n);
        };
        for (int row = from_row; row < rows_per_position; ++row) {
            const bool hit = next(256) < density;
            const int tone = next(3);
            const int octave = next(3);
            const int vol = vol_min + next(static_cast<std::uint32_t>(vol_max - vol_min + 1));
            const int pan = 0x30 + next(0xA0);
            if (!hit) continue;
            const chord& current = prog[row / 16];
            put(row, ch_bell, up(pitch(current.voices[tone]), 12 * (1 + octave)), bell, vol, xm::effect::set_panning,
                static_cast<std::uint8_t>(pan));
        }
    }

    // A bell note at `row` with three echoes, each quieter: a ripple.
    void ripple(int row, const char* note, int vol) {
        static constexpr int gaps[4] = {0, 3, 6, 10};
        static constexpr int shares[4] = {8, 5, 3, 2};  // in eighths
        for (int i = 0; i < 4; ++i) {
            put(row + gaps[i], ch_bell, pitch(note), bell, vol * shares[i] / 8, xm::effect::set_panning,
                static_cast<std::uint8_t>(i % 2 == 0 ? 0x60 : 0xA0));
        }
    }

    // The music-box motif of the intro: one bell note every two beats.
    void motif(const progression& prog, int vol) {
        for (int bar = 0; bar < 4; ++bar) {
            const std::uint8_t low = up(pitch(prog[bar].voices[2]), 12);
            const std::uint8_t high = up(pitch(prog[bar].voices[0]), 24);
            put(bar * 16, ch_bell, low, bell, vol);
            put(bar * 16 + 6, ch_bell, high, bell, vol - 6);
            put(bar * 16 + 10, ch_bell, up(pitch(prog[bar].voices[1]), 24), bell, vol - 10);
        }
    }

private:
    xm::pattern p_;
};

// ------------------------------------------------------------- the tunes

// The main tune, over A minor, F, C, G; eighth notes.
constexpr std::string_view main_tune[2] = {
    "A4 . C5 . E5 . . D5  C5 . . . A4 . . .  G4 . C5 . E5 . G5 .  F5 . E5 . D5 . . .",
    "A5 . . . G5 . E5 .  F5 . . . E5 . C5 .  E5 . . . D5 . C5 .  D5 . . . B4 . . ^",
};

// The second tune, higher, over F G Em Am and F G Am E.
constexpr std::string_view second_tune[2] = {
    "A5 . C6 . A5 G5 F5 .  G5 . . . D5 . G5 .  B5 . . . G5 . E5 .  A5 . . . . . . .",
    "C6 . A5 . F5 . A5 .  B5 . G5 . D5 . G5 .  C6 . . . B5 . A5 .  G#5 . . . B5 . . .",
};

// The smear's riff over A G F E, in sixteenths.
constexpr std::string_view smear_tune[2] = {
    "A5 . . A5 . . C6 . B5 . . A5 . . E5 .  G5 . . G5 . . B5 . A5 . . G5 . . D5 .  "
    "F5 . . F5 . . A5 . G5 . . F5 . . C5 .  E5 . . G#5 . . B5 . E6 . . D6 . . B5 .",
    "A5 . . A5 . . C6 . B5 . . A5 . . E5 .  G5 . . G5 . . B5 . A5 . . G5 . . D5 .  "
    "F5 . . F5 . . A5 . G5 . . F5 . . C5 .  E6 . . D6 . . B5 . G#5 . . B5 . . E6 .",
};

// ---------------------------------------------------------- the sections

void groove_drums(sheet& s, bool fill) {
    s.drums_all(ch_kick, "k...k...k...k...");
    s.drums_all(ch_snare, "....s.......s...");
    s.drums_all(ch_hats, "..h...h...h...h.");
    if (fill) s.drums(ch_snare, 3, "....s.......s.ss");
}

xm::pattern intro(int position) {
    sheet s;
    s.chords(main_chords, position == 0 ? pad_level + 6 : pad_level + 8);
    s.motif(main_chords, bell_level - 4);
    if (position == 1) {
        s.bass_line(main_chords, sheet::bass_style::whole, bass_level - 8);
        s.drums_all(ch_hats, "i.i.i.i.i.i.i.i.");
        s.roll(48, 10, 50);
    }
    return s.take();
}

xm::pattern beat_starts() {
    sheet s;
    groove_drums(s, false);
    s.drums(ch_hats, 0, "c.h...h...h...h.");
    s.drums(ch_snare, 1, "....s.......s..g");
    s.chords(main_chords, pad_level);
    s.bass_line(main_chords, sheet::bass_style::groove);
    s.motif(main_chords, bell_level - 8);
    return s.take();
}

xm::pattern main_groove(int phrase) {
    sheet s;
    groove_drums(s, phrase == 1);
    if (phrase == 0) s.drums(ch_hats, 0, "c.h...h...h...h.");
    s.chords(main_chords, pad_level - 2);
    s.bass_line(main_chords, sheet::bass_style::groove);
    s.line(ch_lead, 0, 2, main_tune[phrase], lead, lead_level);
    return s.take();
}

xm::pattern second_groove(int phrase) {
    sheet s;
    const progression& prog = phrase == 0 ? second_chords : turn_chords;
    s.drums_all(ch_kick, "k...k...k...k...");
    s.drums_all(ch_snare, "....s.......s..g");
    s.drums_all(ch_hats, "..h.i.h...h.i.h.");
    if (phrase == 0) s.drums(ch_hats, 0, "c.h.i.h...h.i.h.");
    if (phrase == 1) s.roll(56, 20, 56);
    s.chords(prog, pad_level - 2);
    s.bass_line(prog, sheet::bass_style::syncopated);
    s.line(ch_lead, 0, 2, second_tune[phrase], lead, lead_level - 2);
    return s.take();
}

// The fire: step 0..5, each one more layer, a bell tick one step lower.
xm::pattern fire(int step) {
    static constexpr const char* ticks[6] = {"E6", "D6", "C6", "B5", "A5", "G5"};
    sheet s;
    const progression pedal{Am, Am, Am, Am};
    const progression half{Am, Am, F, F};
    const progression& prog = step == 0 ? pedal : step == 1 ? half : step <= 3 ? main_chords : fire_chords;

    s.drums_all(ch_kick, step >= 4 ? "k...k...k...k.k." : "k...k...k...k...");
    if (step >= 1) s.drums_all(ch_hats, step >= 3 ? "iih.iih.iih.iiho" : "..h...h...h...h.");
    if (step >= 2) s.drums_all(ch_snare, step >= 4 ? "....s..g....s.g." : "....s.......s...");
    if (step == 5) {
        s.drums(ch_hats, 0, "c.h.iih.iih.iiho");
        s.roll(48, 16, 60);
    }

    s.bass_line(prog,
                step == 0   ? sheet::bass_style::pulse
                : step <= 3 ? sheet::bass_style::octaves
                            : sheet::bass_style::drive,
                bass_level - (step == 0 ? 6 : 0));
    s.chords(prog, pad_level - 4 + step);
    if (step >= 3) s.arpeggio(prog, ch_lead, step >= 4 ? 24 : 12, 20 + 2 * step);

    for (int bar = 0; bar < 4; ++bar) {
        s.put(bar * 16, ch_bell, pitch(ticks[step]), bell, bell_level + 6);
        s.put(bar * 16 + 6, ch_bell, pitch(ticks[step]), bell, (bell_level + 6) / 2);
    }
    return s.take();
}

xm::pattern into_water() {
    sheet s;
    s.drums(ch_kick, 0, "k...............");
    s.drums(ch_hats, 0, "c...............");
    const progression held{Fmaj7, Fmaj7, Fmaj7, Fmaj7};
    s.chords(held, pad_level - 4);
    for (int row = 4; row < 64; row += 4) {  // the pads swell
        for (int v = 0; v < 3; ++v) s.volume(row, ch_pad1 + v, pad_level - 4 + row / 4);
    }
    s.bass_line(held, sheet::bass_style::whole, bass_level - 6);
    s.drops(held, 32, 40, 12, 28, 1301);
    return s.take();
}

xm::pattern water(int step) {
    sheet s;
    s.drums_all(ch_kick, step == 2 ? "k.....k.k...k..." : "k.....k...k..k..");
    s.drums_all(ch_snare, "....s.......s..g");
    s.drums_all(ch_hats, "hihihihihihihiho");
    if (step == 0) s.drums(ch_hats, 0, "cihihihihihihiho");
    s.chords(water_chords, pad_level - 2);
    s.bass_line(water_chords, sheet::bass_style::syncopated, bass_level - 2);
    s.drops(water_chords, 0, 110, 18, 48, 7001 + 31 * static_cast<std::uint32_t>(step));
    return s.take();
}

xm::pattern calm_water() {
    sheet s;
    s.drums_all(ch_hats, "..i...i...i...i.");
    s.chords(water_chords, pad_level);
    s.bass_line(water_chords, sheet::bass_style::whole, bass_level - 8);
    s.drops(water_chords, 0, 40, 14, 36, 9103);
    return s.take();
}

xm::pattern central_ripple(int step) {
    sheet s;
    const progression prog = step == 0 ? progression{Am, Am, F, F} : progression{C, C, G, G};
    static constexpr const char* rings[2][4] = {{"A5", "E6", "C6", "A5"}, {"G5", "E6", "D6", "B5"}};
    for (int bar = 0; bar < 4; ++bar) {
        s.drums(ch_kick, bar, "q...............");
        s.ripple(bar * 16, rings[step][bar], bell_level + 4);
    }
    s.chords(prog, pad_level);
    s.bass_line(prog, sheet::bass_style::whole, bass_level - 6);
    s.line(ch_lead, 0, 8, step == 0 ? "E5 . . D5 C5 . . ." : "E5 . . . D5 . . ^", lead, lead_level - 12);
    return s.take();
}

xm::pattern still_banner(int which) {
    sheet s;
    s.drums_all(ch_kick, which == 0 ? "k.........k....." : "k.......k.......");
    s.drums_all(ch_snare, "........s.......");
    s.drums_all(ch_hats, which == 0 ? "h.i.h.i.h.i.h.i." : "h.h.h.h.h.h.h.h.");
    if (which == 1) {
        s.drums(ch_kick, 3, "k...k...k...k...");
        s.roll(52, 14, 54);
    }
    s.chords(main_chords, pad_level);
    s.bass_line(main_chords, which == 0 ? sheet::bass_style::whole : sheet::bass_style::pulse, bass_level - 4);
    s.motif(main_chords, bell_level - 6);
    return s.take();
}

xm::pattern still_picture() {
    sheet s;
    s.chords(quiet_chords, pad_level - 2);
    s.bass_line(quiet_chords, sheet::bass_style::whole, bass_level - 12);
    s.line(ch_lead, 0, 4, "A5 . F5 .  E5 . . .  F5 . A5 .  G#5 . . ^", lead, lead_level - 14);
    return s.take();
}

xm::pattern smear(int step) {
    sheet s;
    s.drums_all(ch_kick, step == 2 ? "k...k...k...k.kk" : "k...k...k...k...");
    s.drums_all(ch_snare, "..g.S..g..g.S..g");
    s.drums_all(ch_hats, "hihihihihihihiho");
    s.drums(ch_hats, 0, "cihihihihihihiho");
    s.chords(smear_chords, pad_level - 4);
    s.bass_line(smear_chords, sheet::bass_style::drive, bass_level);
    if (step == 2) s.arpeggio(smear_chords, ch_bell, 24, 22);
    s.line(ch_lead, 0, 1, smear_tune[step == 1 ? 1 : 0], lead, lead_level);
    return s.take();
}

xm::pattern smear_calms() {
    sheet s;
    const progression prog{Am, G, F, Am};
    s.drums(ch_kick, 0, "k...k...k...k...");
    s.drums(ch_kick, 1, "k...k...k...k...");
    s.drums(ch_kick, 2, "k.......k.......");
    s.drums(ch_kick, 3, "k...............");
    s.drums(ch_snare, 0, "..g.S..g..g.S..g");
    s.drums(ch_snare, 1, "....S.......S...");
    s.drums(ch_snare, 2, "........s.......");
    s.drums(ch_hats, 0, "hihihihihihihiho");
    s.drums(ch_hats, 1, "h.h.h.h.h.h.h.h.");
    s.drums(ch_hats, 2, "..i...i...i...i.");
    s.drums(ch_hats, 3, "c...............");
    s.chords(prog, pad_level - 2);
    s.bass_line(prog, sheet::bass_style::whole, bass_level - 4);
    s.line(ch_lead, 0, 2, "A5 . . A5 . . C6 .  B5 . . G5 . . D5 .  F5 . . . . . E5 .  A5 . . . . . . .", lead,
           lead_level - 4);
    // Row 48, where the show ends: the last chord rings.
    s.ripple(48, "A6", bell_level);
    return s.take();
}

xm::pattern outro(int step) {
    sheet s;
    switch (step) {
        case 0:
            s.chords(main_chords, pad_level + 4);
            s.motif(main_chords, bell_level - 4);
            s.bass_line(main_chords, sheet::bass_style::whole, bass_level - 8);
            s.drums_all(ch_hats, "i.i.i.i.i.i.i.i.");
            s.roll(56, 12, 44);
            break;
        case 1:
        case 2: return main_groove(step - 1);
        case 3:
            s.drums_all(ch_kick, "k.........k.....");
            s.drums_all(ch_snare, "........s.......");
            s.drums_all(ch_hats, "h.i.h.i.h.i.h.i.");
            s.chords(main_chords, pad_level + 2);
            s.bass_line(main_chords, sheet::bass_style::pulse, bass_level - 6);
            s.motif(main_chords, bell_level - 4);
            break;
        default: {
            // The end: A minor held while everything fades.
            const progression last{Am, Am, Am, Am};
            s.drums(ch_kick, 0, "q...............");
            s.chords(last, pad_level + 8);
            s.bass_line(last, sheet::bass_style::whole, bass_level - 8);
            for (int row = 4; row < 64; row += 4) {
                for (int v = 0; v < 3; ++v) s.volume(row, ch_pad1 + v, pad_level + 8 - row / 3);
                s.volume(row, ch_bass, bass_level - 8 - row / 3);
            }
            s.line(ch_lead, 0, 2, "E5 . . . D5 . C5 .  B4 . . . C5 . . .  A4 . . . . . . .  . . . . . . . ^", lead,
                   lead_level - 10);
            s.ripple(32, "A5", bell_level - 8);
            s.ripple(48, "E5", bell_level - 14);
            break;
        }
    }
    return s.take();
}

}  // namespace

std::vector<xm::pattern> compose_positions() {
    std::vector<xm::pattern> song;
    song.push_back(intro(0));
    song.push_back(intro(1));
    song.push_back(beat_starts());
    song.push_back(main_groove(0));
    song.push_back(main_groove(1));
    song.push_back(second_groove(0));
    song.push_back(second_groove(1));
    for (int step = 0; step < 6; ++step) song.push_back(fire(step));   // 7..12
    song.push_back(into_water());                                      // 13
    for (int step = 0; step < 3; ++step) song.push_back(water(step));  // 14..16
    song.push_back(calm_water());                                      // 17
    song.push_back(central_ripple(0));                                 // 18
    song.push_back(central_ripple(1));                                 // 19
    song.push_back(still_banner(0));                                   // 20
    song.push_back(still_picture());                                   // 21
    song.push_back(still_banner(1));                                   // 22
    for (int step = 0; step < 3; ++step) song.push_back(smear(step));  // 23..25
    song.push_back(smear_calms());                                     // 26
    for (int step = 0; step < 5; ++step) song.push_back(outro(step));  // 27..31
    return song;
}

}  // namespace standin::music
