// The one reading of numbers typed by people: whole texts in plain decimal
// within their range, everything else refused.
#include "platform/number_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// whole_number reads only an optional minus and decimal digits, leading zeros allowed, and keeps
// the result within lo to hi inclusive; a plus sign, spaces, fractions, hex and exponents are all
// refused.
TEST(NumberText, WholeNumbers) {
    struct row {
        std::string text;
        std::int64_t lo, hi;
        std::optional<std::int64_t> expected;
    };
    const std::vector<row> rows = {
        {"0", 0, 10, 0},
        {"10", 0, 10, 10},
        {"007", 0, 10, 7},
        {"-3", -5, 5, -3},
        {"11", 0, 10, std::nullopt},  // above the range
        {"-1", 0, 10, std::nullopt},  // below it
        {"", 0, 10, std::nullopt},
        {"-", -5, 5, std::nullopt},
        {"+3", 0, 10, std::nullopt},
        {" 3", 0, 10, std::nullopt},
        {"3 ", 0, 10, std::nullopt},
        {"3x", 0, 10, std::nullopt},
        {"3.0", 0, 10, std::nullopt},
        {"0x3", 0, 10, std::nullopt},
        {"1e2", 0, 1000, std::nullopt},
        {"9223372036854775807", 0, INT64_MAX, INT64_MAX},
        {"9223372036854775808", 0, INT64_MAX, std::nullopt},  // beyond 64 bits
        {"99999999999999999999999", 0, INT64_MAX, std::nullopt},
    };
    // Quotes around the text make the empty and space-padded cases visible in a failure message.
    for (const row& r : rows) EXPECT_EQ(platform::whole_number(r.text, r.lo, r.hi), r.expected) << "'" << r.text << "'";
}

// decimal_number also takes a plus sign, a point at either end and a signed exponent, but needs
// digits in both the number and any exponent; commas, spaces, hex, inf and NaN are refused.
TEST(NumberText, DecimalNumbers) {
    struct row {
        std::string text;
        double lo, hi;
        std::optional<double> expected;
    };
    const std::vector<row> rows = {
        {"12", 0, 100, 12.0},
        {"12.5", 0, 100, 12.5},
        {".5", 0, 100, 0.5},
        {"12.", 0, 100, 12.0},
        {"+1.5", 0, 100, 1.5},
        {"-1.5", -2, 100, -1.5},
        {"1e2", 0, 100, 100.0},
        {"2.5E-1", 0, 100, 0.25},
        {"1e+1", 0, 100, 10.0},
        {"100.0001", 0, 100, std::nullopt},  // above the range
        {"-0.1", 0, 100, std::nullopt},      // below it
        {"", 0, 100, std::nullopt},
        {".", 0, 100, std::nullopt},
        {"-", 0, 100, std::nullopt},
        {"e5", 0, 100, std::nullopt},
        {"1e", 0, 100, std::nullopt},
        {"1e+", 0, 100, std::nullopt},
        {"1.2.3", 0, 100, std::nullopt},
        {" 12", 0, 100, std::nullopt},
        {"12 ", 0, 100, std::nullopt},
        {"12s", 0, 100, std::nullopt},
        {"12,5", 0, 100, std::nullopt},
        {"0x10", 0, 100, std::nullopt},
        {"inf", 0, 1e308, std::nullopt},
        {"nan", 0, 100, std::nullopt},
        {"1e400", 0, 1e308, std::nullopt},  // not finite
    };
    for (const row& r : rows)
        EXPECT_EQ(platform::decimal_number(r.text, r.lo, r.hi), r.expected) << "'" << r.text << "'";
}

}  // namespace
