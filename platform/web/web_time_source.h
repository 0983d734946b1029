// The page's clock: performance.now(), with sleeps that hand the browser
// its turn instead of blocking it.
#pragma once

#include "platform/live/time_source.h"

namespace platform::web {

class web_time_source final : public live::time_source {
public:
    std::int64_t now_ns() override;
    void sleep_until_ns(std::int64_t t) override;
};

}  // namespace platform::web
