// The pace of the scenes that draw without waiting for the retrace.
//
// A poll of the music clock that comes with no retrace wait since the
// previous poll ends one pass of such a scene (or one turn of a busy wait).
// It returns no earlier than 1/pace seconds after the previous such poll,
// the caller sleeping for the rest, so the water drops fall at the speed they did on
// the machines of the day and a busy wait no longer burns a core.
#pragma once

#include <cstdint>

#include "platform/live/time_source.h"

namespace platform::live {

class pass_pacer {
public:
    // pace: passes per second; 0 or less for no pacing at all.
    pass_pacer(time_source& clock, double pace);

    struct verdict {
        bool pass_end = false;   // the poll ended a pass
        std::int64_t due_ns = 0;  // the poll returns no earlier than this
    };

    void note_retrace_wait() { waited_since_poll_ = true; }
    // Called at every poll; the caller then sleeps until due_ns.
    verdict poll();

    std::int64_t interval_ns() const { return interval_; }

private:
    time_source& clock_;
    std::int64_t interval_;  // 0: unlimited
    bool waited_since_poll_ = true;
    std::int64_t last_pass_ = -1;
};

}  // namespace platform::live
