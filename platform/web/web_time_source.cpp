/*
 * Converts the page's millisecond clock to rounded nanoseconds, and nanosecond deadlines back to
 * milliseconds for the page's sleep.
 */
#include "platform/web/web_time_source.h"

#include <cmath>

#include "platform/web/web_imports.h"

namespace platform::web {

std::int64_t web_time_source::now_ns() { return static_cast<std::int64_t>(std::llround(web_now_ms() * 1e6)); }

void web_time_source::sleep_until_ns(std::int64_t t) { web_sleep_until_ms(static_cast<double>(t) / 1e6); }

}  // namespace platform::web
