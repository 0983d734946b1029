#!/usr/bin/env python3
"""Figures from one live run of the show (see live_show_figures.sh).

  live_timing_figures.py TIMING_LOG [GNU_TIME_OUTPUT [AUDIO_RAW]]

TIMING_LOG is what the show writes to SHOW_TIMING_LOG: one line per refresh
of the display (F host_ms heard_ms retrace new dropped) and a summary
(S key value). Logs of builds before the window became a player of the
show's own clock (one line per retrace wait, R retrace start_ns
returned_ns, and per poll, P time_ns heard_frame position row pass_end)
are read too, so that the two can be compared.
"""
import statistics
import sys

RETRACE_NS = 14368000000 / 1007  # 25.175 MHz / (800 x 449)


def percentile(values, p):
    s = sorted(values)
    return s[min(len(s) - 1, int(p / 100 * len(s)))]


def main():
    retraces, polls, refreshes, summary = [], [], [], {}
    with open(sys.argv[1]) as f:
        for line in f:
            part = line.split()
            if not part or part[0] == "#":
                continue
            if part[0] == "R":
                retraces.append((int(part[1]), int(part[2]), int(part[3])))
            elif part[0] == "P":
                polls.append((int(part[1]), int(part[2]), int(part[3]), int(part[4])))
            elif part[0] == "F":
                refreshes.append((float(part[1]), float(part[2]), int(part[3]), int(part[4]), int(part[5])))
            elif part[0] == "S":
                summary[part[1]] = float(part[2])

    run_s = summary["run_ms"] / 1000
    if refreshes:
        print(f"run: {run_s:.1f} s, {len(refreshes)} refreshes, {int(summary.get('presents', 0))} frames presented")
    else:
        print(f"run: {run_s:.1f} s, {len(retraces)} retrace waits, {len(polls)} polls, "
              f"{int(summary.get('presents', 0))} frames presented")

    if len(sys.argv) > 2:
        cpu = {}
        with open(sys.argv[2]) as f:
            for line in f:
                key, _, value = line.strip().rpartition(": ")
                cpu[key] = value
        user = float(cpu["User time (seconds)"])
        system = float(cpu["System time (seconds)"])
        print(f"CPU: user {user:.2f} s + system {system:.2f} s over {run_s:.1f} s = "
              f"{100 * (user + system) / run_s:.1f}% of one core; max RSS {int(cpu['Maximum resident set size (kbytes)']) // 1024} MiB")

    # Retraces: how late each wait returned after its retrace began, and the
    # intervals between waits that returned in consecutive retraces.
    late = [(r - s) / 1e6 for _, s, r in retraces]
    intervals = [(b[2] - a[2]) / 1e6 for a, b in zip(retraces, retraces[1:]) if b[0] == a[0] + 1]
    if intervals:
        ideal = RETRACE_NS / 1e6
        within = sum(1 for i in intervals if abs(i - ideal) <= 1.0) / len(intervals)
        print(f"retrace: {len(intervals)} intervals between consecutive retraces: mean {statistics.mean(intervals):.4f} ms "
              f"(mode 13h: {ideal:.4f}), sd {statistics.pstdev(intervals):.4f} ms, "
              f"{100 * within:.2f}% within +-1 ms, min {min(intervals):.3f}, max {max(intervals):.3f}")
        print(f"retrace: wait returned after the retrace began by: median {statistics.median(late) * 1000:.0f} us, "
              f"p99 {percentile(late, 99) * 1000:.0f} us, max {max(late):.2f} ms")

    if refreshes:
        # The player: how steadily the refreshes came, how many pictures
        # went on screen and how late against what was heard.
        gaps = [b[0] - a[0] for a, b in zip(refreshes, refreshes[1:])]
        period = summary.get("refresh_period_ms", 0)
        print(f"refresh: {'vsync at the display mode' if summary.get('vsync') else 'at the show retraces'}, "
              f"period {period:.3f} ms; intervals median {statistics.median(gaps):.3f} ms, "
              f"p99 {percentile(gaps, 99):.3f} ms, max {max(gaps):.2f} ms")
        shown = int(summary.get("pictures", 0))
        print(f"pictures: {shown} on screen ({shown / run_s:.1f} a second), "
              f"{int(summary.get('dropped_pictures', 0))} dropped unseen")
        print(f"lateness: the picture against the heard audio: p50 {summary.get('lateness_p50_ms', 0):.2f} ms, "
              f"p99 {summary.get('lateness_p99_ms', 0):.2f} ms, max {summary.get('lateness_max_ms', 0):.2f} ms")
        heard = [(r[0], r[1]) for r in refreshes if r[1] > 0]
        if len(heard) > 2:
            speed = (heard[-1][1] - heard[0][1]) / (heard[-1][0] - heard[0][0])
            print(f"audio: {int(summary.get('underruns', 0))} underruns; the output played {speed:.4f} s of music per s; "
                  f"{int(summary.get('audio_buffers', 0))} buffers of {int(summary.get('audio_buffer_frames', 0))} frames, "
                  f"longest time between two: {summary.get('audio_max_gap_ms', 0):.2f} ms"
                  f"{' (silent output)' if summary.get('audio_silent') else ''}")

    if "audio_buffers" in summary and not refreshes:
        rate = summary["audio_rate"]
        buffer_ms = 1000 * summary["audio_buffer_frames"] / rate
        print(f"audio: {int(summary['audio_buffers'])} buffers of {int(summary['audio_buffer_frames'])} frames "
              f"({buffer_ms:.2f} ms) at {int(rate)} Hz{' (silent output)' if summary.get('audio_silent') else ''}; "
              f"rendering per buffer: mean {summary['audio_mean_render_ms']:.3f} ms, max {summary['audio_max_render_ms']:.3f} ms; "
              f"buffers whose rendering took longer than the buffer lasts: {int(summary['audio_late_buffers'])}; "
              f"longest time between two buffers: {summary['audio_max_gap_ms']:.2f} ms")
        if polls:
            # Between two hand-overs the heard frame is reckoned from the
            # clock; at each hand-over it is set again from the frames handed
            # over. How far it jumps there, against a line fitted to the
            # polls around it (one second either side), is the bookkeeping's
            # error; the output's own pace (SDL's disk driver keeps time by
            # sleeping) comes out in the slope and does not count.
            t = [p[0] / 1e9 for p in polls]
            y = [p[1] for p in polls]
            residual_ms, lo, hi = [], 0, 0
            for i in range(len(t)):
                while t[lo] < t[i] - 1.0:
                    lo += 1
                while hi < len(t) and t[hi] <= t[i] + 1.0:
                    hi += 1
                ts, ys = t[lo:hi], y[lo:hi]
                if len(ts) < 10:
                    continue
                mt, my = statistics.mean(ts), statistics.mean(ys)
                var = sum((a - mt) ** 2 for a in ts)
                slope = sum((a - mt) * (b - my) for a, b in zip(ts, ys)) / var if var else rate
                residual_ms.append(abs(1000 * (y[i] - (my + slope * (t[i] - mt))) / rate))
            speed = (y[-1] - y[0]) / (t[-1] - t[0]) / rate
            if residual_ms:
                print(f"sync: heard frame against the clock (1 s windows): deviation p50 {percentile(residual_ms, 50):.2f} ms, "
                      f"p99 {percentile(residual_ms, 99):.2f} ms, max {max(residual_ms):.2f} ms "
                      f"(a row lasts 120 ms at tempo 125, speed 6); the output played {speed:.4f} s of music per s; "
                      f"latency allowed for: {1000 * summary['audio_latency_frames'] / rate:.2f} ms")

    for key, label in (("start_to_window_ms", "window open"), ("start_to_music_ms", "music started"),
                       ("start_to_first_frame_ms", "first frame after the data and module were loaded")):
        if key in summary:
            print(f"start-up: {label} after {summary[key]:.1f} ms")

    if len(sys.argv) > 3:
        import os
        size = os.path.getsize(sys.argv[3])
        rate = summary.get("audio_rate", 48000)
        print(f"audio file: {size} bytes = {size / 4 / rate:.1f} s of 16-bit stereo")


if __name__ == "__main__":
    main()
