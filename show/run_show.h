// Runs the show on a back end and returns its exit status.
#pragma once

#include "platform/backend.h"

// Installs the back end, starts the show from its program-start state and
// returns the exit status, however the show ended. The back end is
// uninstalled again on every way out, an unexpected exception included.
int run_show(platform::backend& b, int argc);
