// Numbers written by people: on the command line, in the environment. One
// strict reading for all of them: the whole text is the number, in plain
// decimal, and it lies in the range asked for; anything else is refused
// (empty text, spaces, a unit or other letters after it, hexadecimal,
// "inf" and "nan", a value out of range).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// A whole number: digits, with a '-' before them for a negative one.
std::optional<std::int64_t> whole_number(std::string_view text, std::int64_t lo, std::int64_t hi);

// A decimal number: an optional sign, digits with an optional fraction
// ("12", "12.5", ".5", "12."), and an optional exponent ("1e-3").
std::optional<double> decimal_number(std::string_view text, double lo, double hi);

}  // namespace platform
