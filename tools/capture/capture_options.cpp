/*
 * Turns the show-capture command line into an options value, and supplies the help text. parse
 * walks the arguments once and dispatches on each flag. Flags that take a value pull the next
 * argument through a local lambda that moves the shared index forward. Numbers are range-checked
 * through platform::whole_number and platform::decimal_number, while lists and points go through
 * split, parse_show_point and parse_frame_request. After the loop, parse checks the --from/--to
 * order and fills in the --for-sharing defaults, then copies the result to *out only if every
 * check passed.
 */
#include "tools/capture/capture_options.h"

#include <utility>

#include "platform/number_text.h"

namespace capture {

namespace {

// Splits at every separator and keeps empty pieces, so "1,,2" gives "1", "", "2" and "" gives one
// empty piece; each piece then goes to its parser like any other item. On the last piece find
// returns npos, so at - start wraps to a huge count and substr simply takes the rest of the
// string.
std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        const auto at = text.find(sep, start);
        parts.push_back(text.substr(start, at - start));
        if (at == std::string::npos) return parts;
        // Steps past the separator so the next search starts on the following piece.
        start = at + 1;
    }
}

}  // namespace

// A colon selects the music form: both sides must be whole numbers 0..255, so "7:0" gives position
// 7, row 0. Without a colon the text is seconds from 0 to max_time_seconds, and "12.5" and "12.5s"
// both give 12.5. Any rejected number makes the whole point nullopt.
std::optional<show_point> parse_show_point(const std::string& text) {
    show_point p;
    const auto colon = text.find(':');
    if (colon != std::string::npos) {
        const auto pos = platform::whole_number(text.substr(0, colon), 0, 255);
        const auto row = platform::whole_number(text.substr(colon + 1), 0, 255);
        if (!pos || !row) return std::nullopt;
        p.is_music = true;
        p.position = static_cast<int>(*pos);
        p.row = static_cast<int>(*row);
        return p;
    }
    std::string number = text;
    // Only one trailing 's' is dropped; "12.5ss" reaches decimal_number still ending in 's'.
    if (!number.empty() && number.back() == 's') number.pop_back();
    const auto v = platform::decimal_number(number, 0, max_time_seconds);
    if (!v) return std::nullopt;
    p.seconds = *v;
    return p;
}

// Unlike parse_show_point, the trailing 's' is what marks a time here: "12.5s" gives is_time with
// 12.5 seconds. Text without it goes whole to whole_number as a retrace from 0 to max_retrace, so
// "840" gives retrace 840.
std::optional<frame_request> parse_frame_request(const std::string& text) {
    frame_request r;
    if (!text.empty() && text.back() == 's') {
        const auto v = platform::decimal_number(text.substr(0, text.size() - 1), 0, max_time_seconds);
        if (!v) return std::nullopt;
        r.is_time = true;
        r.seconds = *v;
        return r;
    }
    const auto n = platform::whole_number(text, 0, max_retrace);
    if (!n) return std::nullopt;
    r.retrace = *n;
    return r;
}

// Works on a local copy, so *out keeps its old contents after any failure. A repeated option
// overwrites the earlier one, except --at and --fail, which append to their lists.
bool parse(const std::vector<std::string>& args, options* out, std::string* error) {
    options o;
    // Defaults that depend on other options are settled after the loop.
    bool scale_given = false, aspect_given = false, fps_given = false, codec_given = false;
    // Returns false so every error path can be a single return fail(...). error is dereferenced
    // without a check, so callers must pass a valid pointer.
    auto fail = [error](const std::string& message) {
        *error = message;
        return false;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Captures i by reference and moves it onto the consumed value, so the loop's ++i then
        // lands on the next flag. On the last argument it returns false without moving, and the
        // caller reports the missing value.
        auto value = [&](std::string* v) {
            if (i + 1 >= args.size()) return false;
            *v = args[++i];
            return true;
        };
        std::string v;
        // Help does not stop the loop, so a later bad option still makes parse fail.
        if (a == "-h" || a == "--help") {
            o.help = true;
        } else if (a == "--data") {
            if (!value(&o.data_dir)) return fail("--data needs a directory");
        } else if (a == "--frames") {
            if (!value(&o.frames_dir)) return fail("--frames needs a directory");
        } else if (a == "--at") {
            if (!value(&v)) return fail("--at needs a list of retrace numbers or times");
            // Each comma-separated item must parse. The first bad one aborts the whole parse, and
            // the message quotes that item.
            for (const std::string& item : split(v, ',')) {
                const auto r = parse_frame_request(item);
                if (!r)
                    return fail(
                        "--at: not a retrace number 0..100000000 or a time in seconds up to 1000000 (like 12.5s): '" +
                        item + "'");
                o.at.push_back(*r);
            }
        } else if (a == "--at-dir") {
            if (!value(&o.at_dir)) return fail("--at-dir needs a directory");
        } else if (a == "--wav") {
            if (!value(&o.wav_path)) return fail("--wav needs a file name");
        } else if (a == "--log") {
            if (!value(&o.log_path)) return fail("--log needs a file name");
        } else if (a == "--hashes") {
            if (!value(&o.hashes_path)) return fail("--hashes needs a file name");
        } else if (a == "--out") {
            if (!value(&o.video_path)) return fail("--out needs a file name");
        } else if (a == "--codec") {
            if (!value(&v)) return fail("--codec needs ffv1 or x264");
            if (v != "ffv1" && v != "x264") return fail("--codec: ffv1 or x264, not '" + v + "'");
            // codec_given lets --for-sharing refuse an explicit codec, even one given before it on
            // the line.
            o.video_x264 = v == "x264";
            codec_given = true;
        } else if (a == "--for-sharing") {
            o.for_sharing = true;
        } else if (a == "--fps") {
            if (!value(&v)) return fail("--fps needs 'native' or a number of frames per second");
            fps_given = true;
            // "native" leaves fps as it was; only fps_native decides which one is used.
            if (v == "native") {
                o.fps_native = true;
            } else {
                const auto n = platform::whole_number(v, 1, 240);
                if (!n) return fail("--fps: 'native' or a whole number 1..240, not '" + v + "'");
                o.fps_native = false;
                o.fps = static_cast<int>(*n);
            }
        } else if (a == "--scale") {
            if (!value(&v)) return fail("--scale needs a whole number");
            const auto n = platform::whole_number(v, 1, 8);
            if (!n) return fail("--scale: a whole number 1..8, not '" + v + "'");
            o.scale = static_cast<int>(*n);
            // scale_given also makes view_scale follow --scale at the end.
            scale_given = true;
        } else if (a == "--aspect" || a == "--no-aspect") {
            // Of --aspect and --no-aspect, the last one given wins.
            o.aspect = a == "--aspect";
            aspect_given = true;
        } else if (a == "--from" || a == "--to") {
            if (!value(&v)) return fail(a + " needs seconds (12.5) or an order position and row (7:0)");
            // The same parser serves both flags; the ternary below picks which optional receives
            // the point.
            const auto p = parse_show_point(v);
            if (!p)
                return fail(a + ": seconds from 0 to 1000000 (12.5) or an order position and row 0..255 (7:0), not '" +
                            v + "'");
            (a == "--from" ? o.from : o.to) = *p;
        } else if (a == "--pace") {
            if (!value(&v)) return fail("--pace needs passes per second or 'unlimited'");
            if (v == "unlimited") {
                // Zero stands for unlimited, and a number can never produce it, because the
                // numeric range starts at min_pace.
                o.pace = 0;
            } else {
                const auto n = platform::decimal_number(v, min_pace, max_pace);
                if (!n) return fail("--pace: passes per second from 0.1 to 100000, or 'unlimited', not '" + v + "'");
                o.pace = *n;
            }
        } else if (a == "--max-seconds") {
            if (!value(&v)) return fail("--max-seconds needs a number");
            const auto n = platform::decimal_number(v, 0, max_time_seconds);
            // decimal_number accepts 0 here, so zero is refused separately: "0" passes the range
            // but fails *n <= 0.
            if (!n || *n <= 0) return fail("--max-seconds: a positive number up to 1000000, not '" + v + "'");
            o.max_seconds = *n;
        } else if (a == "--show-args") {
            if (!value(&v)) return fail("--show-args needs a count");
            const auto n = platform::whole_number(v, 0, 100);
            if (!n) return fail("--show-args: a whole number 0..100, not '" + v + "'");
            o.show_arguments = static_cast<int>(*n);
        } else if (a == "--no-sound-card") {
            o.sound_card_present = false;
        } else if (a == "--menu") {
            if (!value(&v)) return fail("--menu needs confirm, cancel or fail[:CODE]");
            if (v == "confirm") {
                o.menu = platform::menu_answer::confirm;
            } else if (v == "cancel") {
                o.menu = platform::menu_answer::cancel;
            } else if (v.rfind("fail", 0) == 0) {
                o.menu = platform::menu_answer::fail;
                if (v.size() > 4) {
                    const auto n =
                        v[4] == ':' ? platform::whole_number(v.substr(5), 1, kit_error_count - 1) : std::nullopt;
                    if (!n) return fail("--menu fail:CODE needs a kit error code 1..47, not '" + v + "'");
                    o.menu_error = static_cast<int>(*n);
                }
            } else {
                return fail("--menu: confirm, cancel or fail[:CODE], not '" + v + "'");
            }
        } else if (a == "--fail") {
            if (!value(&v)) return fail("--fail needs OPERATION[:CODE[:AFTER]]");
            // parse_kit_fault parses the operation, code and count. Each --fail appends, so
            // several faults can be armed at once.
            const auto f = platform::parse_kit_fault(v);
            if (!f)
                return fail(
                    "--fail: OPERATION[:CODE[:AFTER]] with an operation of detect, menu, startup, init, "
                    "load, play, status, stop, free, close and a code 1..47, not '" +
                    v + "'");
            o.faults.push_back(*f);
        } else if (a == "--progress") {
            // progress has three states: 1 and 0 come from these flags, and -1 is left when
            // neither is given.
            o.progress = 1;
        } else if (a == "--no-progress") {
            o.progress = 0;
        } else {
            return fail("unknown option '" + a + "' (see --help)");
        }
    }
    // Ordering is checked only when both points are of the same kind, since seconds and music
    // positions cannot be compared here. Music points compare as (position, row) pairs: from 7:0
    // to 7:1 passes on the row. Equal points fail, because "after" is strict: from 10 to 10 is
    // refused.
    if (o.from && o.to && o.from->is_music == o.to->is_music) {
        const bool after = o.to->is_music
                               ? std::pair(o.to->position, o.to->row) > std::pair(o.from->position, o.from->row)
                               : o.to->seconds > o.from->seconds;
        if (!after) return fail("--to must lie after --from");
    }
    // With only a seconds --to, it must be above the start: "--to 0" fails. A music --to alone is
    // not checked here.
    if (!o.from && o.to && !o.to->is_music && o.to->seconds <= 0) return fail("--to must lie after the start");
    // --for-sharing requires --out and forbids --codec. Its defaults apply only to options not
    // given, so --for-sharing --scale 3 keeps scale 3 but still gets the 4:3 aspect and 60 frames
    // per second.
    if (o.for_sharing) {
        if (o.video_path.empty()) return fail("--for-sharing is a kind of --out video: give --out FILE.mp4 too");
        if (codec_given)
            return fail("--for-sharing makes H.264 for players everywhere; --codec is for the lossless video");
        // Each pixel a 5 x 6 block: 1600x1200, 4:3, 60 frames a second.
        if (!scale_given) o.scale = 5;
        if (!aspect_given) o.aspect = true;
        if (!fps_given) {
            o.fps_native = false;
            o.fps = 60;
        }
    }
    // view_scale keeps its default of 4 unless --scale was given explicitly. The 5 that
    // --for-sharing sets does not reach the --at views, because scale_given stays false.
    if (scale_given) o.view_scale = o.scale;
    *out = o;
    return true;
}

// Returns a raw string literal with static storage, so the pointer stays valid for the whole run
// and must not be freed. The bounds quoted in the text match the ranges parse enforces.
const char* usage_text() {
    return R"(Usage: show-capture [OPTIONS]

Plays the show on a virtual clock, as fast as the machine allows, and
records it. Reads salvek.dat and rof-dabb.xm from the current directory
(or --data DIR). The show's own console output and exit status are
passed on: 0 at its normal end, 255 after a sound failure ("MIDAS error"),
1 when the data file cannot be used; 2 for a mistake in these options
(including a --from the show never reaches and an --at frame it never
shows), 3 when the show runs past --max-seconds, 4 when an output cannot
be written.

Every output is written under a temporary name beside its own and put in
place only when the capture succeeds: after a failure no output is left
and an existing file of that name is untouched. An output may not name
salvek.dat or rof-dabb.xm.

Outputs (any number of them; none at all just runs the show):
  --out FILE.mkv      lossless video (see --codec) with the music (FLAC), by
                      the ffmpeg program; frames are streamed, never held
  --for-sharing       makes --out (FILE.mp4) a video that plays everywhere:
                      H.264 High 4:2:0 and AAC in MP4, 4:3 at 60 frames per
                      second, each pixel a 5 x 6 block (1600x1200) unless
                      --scale, --no-aspect or --fps say otherwise
  --frames DIR        every frame as a PNG, DIR/frame-NNNNNN.png
  --at LIST           chosen frames, comma-separated retrace numbers (840)
                      or times (12.5s), as at-NNNNNN.png (320x200, indexed
                      with the palette shown) and at-NNNNNN-view.png (as
                      seen: 4:3, each pixel --scale wide, default 4, which
                      gives 1280x960); a frame the show never shows is a
                      mistake, and the message names the last frame
  --at-dir DIR        where --at puts its pictures (default .)
  --wav FILE          the music as heard, 16-bit stereo 48000 Hz
  --log FILE          the timeline: for each of the 26 calls of the scene
                      order its number, name, retrace, time and the music's
                      order position and row when it starts and ends. The
                      retrace is the frame in which the event is first on
                      screen: the first retrace that begins at or after
                      its time (see below); an event after the last frame
                      began, such as the end of the last call, gives the
                      last frame
  --hashes FILE       a fingerprint of every frame --frames would write, a
                      line each: the retrace, a tab, and FNV-1a 64 (16
                      hexadecimal digits) over the 64000 palette indices in
                      row-major order, then the 256 palette entries as
                      shown (8-bit red, green, blue)

Video options:
  --codec x264|ffv1   x264 (default): lossless H.264 in RGB, fast to make;
                      ffv1: FFV1, every frame on its own, several times
                      slower to make
  --fps native|N      native (default): one frame per retrace, 70.086 per
                      second; N: N frames per second, each the frame on
                      screen at its time
  --scale N           each pixel as N x N (nearest neighbour), 1..8
  --aspect            4:3 pixel aspect: each pixel N wide and N*6/5 high
                      (--scale 5 --aspect gives 1600x1200)
  --no-aspect         square pixels (the default, except for --for-sharing)
  --from T, --to T    record only part of the show: T in seconds of show
                      time (12.5, at most 1000000) or the first moment the
                      music plays order position P, row R (P:R, like 7:0).
                      At N frames a second the music ends with the last
                      frame, so both last equally long

The show:
  --data DIR          where salvek.dat and rof-dabb.xm are
  --pace N|unlimited  passes per second of the scenes that never wait for
                      the retrace, 0.1 to 100000 (default 35; unlimited
                      stands for 5000)
  --max-seconds N     stop when the show runs past N seconds of show time
                      (default 3600, at most 1000000)
  --progress, --no-progress
                      progress bar on standard error (default: when it is
                      a terminal)

Failure paths of the show, for testing:
  --show-args N       the show sees N command-line arguments (N > 0 brings
                      up the sound configuration menu)
  --no-sound-card     detection finds no sound card (the menu comes up)
  --menu ANSWER       what the menu answers: confirm, cancel, fail[:CODE]
  --fail OP[:CODE[:AFTER]]
                      make a sound kit operation (detect, menu, startup,
                      init, load, play, status, stop, free, close) fail
                      with error CODE (default 1) after AFTER successes

Which picture a frame is:
  Retrace n begins n * 800 * 449 / 25175000 seconds after the start
  (retrace 0 at the start, 70.086 per second). Frame n is the picture the
  display scans out after retrace n begins: the frame buffer through the
  palette as they stand when everything the show does at that moment is
  done, including a retrace wait that returns in retrace n and whatever the
  show draws right after it, and nothing the show does later. Frames exist
  while the display is in graphics mode; at the end, the frame of the last
  retrace before text mode shows the last picture. A pass of the water,
  ripple and smear scenes draws twice: the first draw stands for the first
  half of its 1/pace s, the second for the rest.
)";
}

}  // namespace capture
