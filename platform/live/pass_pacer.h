// The pace of the scenes that draw without waiting for the retrace.
//
// A poll of the music clock that comes after a full-screen draw, with no
// retrace wait since the previous poll, ends one pass of such a scene. It
// returns no earlier than 1/pace seconds after the pass began (the previous
// poll), the caller sleeping for the rest, so the water drops fall at the
// speed they did on the machines of the day. The pass's first draw holds
// the first half of that time, so that each of its draws is on screen for
// its half. A poll with neither a draw nor a retrace wait since the
// previous one is a turn of a busy wait: it sleeps about a millisecond, so
// that no row slips between two polls and no core burns.
#pragma once

#include <cstdint>

#include "platform/live/time_source.h"

namespace platform::live {

// How long a busy wait sleeps between two polls.
constexpr std::int64_t busy_poll_sleep_ns = 1000000;

class pass_pacer {
public:
    // pace: passes per second; 0 or less for no pacing at all.
    pass_pacer(time_source& clock, double pace);

    struct verdict {
        bool pass_end = false;    // the poll ended a pass that drew
        bool busy = false;        // the poll is a turn of a busy wait
        std::int64_t due_ns = 0;  // the poll returns no earlier than this
    };

    void note_retrace_wait() { waited_since_poll_ = true; }
    // Called after each full-screen draw; returns when the show may go on
    // (the caller sleeps until then).
    std::int64_t draw_done();
    // Called at every poll; the caller then sleeps until due_ns.
    verdict poll();

    bool paced() const { return interval_ > 0; }
    std::int64_t interval_ns() const { return interval_; }

private:
    time_source& clock_;
    std::int64_t interval_;  // 0: unlimited
    bool waited_since_poll_ = true;
    int draws_since_poll_ = 0;
    std::int64_t pass_start_ = -1;  // when the pass under way began
};

}  // namespace platform::live
