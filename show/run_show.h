// Runs the show on a back end and returns its exit status.
#pragma once

#include "platform/backend.h"

namespace platform {

// Installs the back end, starts the show from its program-start state and
// returns the exit status, however the show ended.
int run_show(backend& b, int argc);

}  // namespace platform
