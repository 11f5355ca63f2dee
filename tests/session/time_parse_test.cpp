#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/timeparse/time_parse.h"

namespace mill {
namespace {

using namespace std::chrono;

TEST(TimeParse, ReadsIsoAndInvariantForms) {
    const sys_seconds noon = sys_days(2026y / December / 23) + hours(12);
    struct Case {
        const char* text;
        sys_seconds expected;
    };
    // Offsets are subtracted: 13:30 at +01:30 is 12:00 UTC. 12:30 AM means 00:30, which is 690
    // minutes before noon. Fractions are dropped, and a date alone means midnight.
    const Case cases[] = {
        {"2026-12-23T12:00:00Z", noon},
        {"2026-12-23T12:00:00.987Z", noon},
        {" 2026-12-23T12:00:00Z\n", noon},
        {"2026-12-23 12:00:00", noon},
        {"2026-12-23T12:00", noon},
        {"2026-12-23T13:30:00+01:30", noon},
        {"2026-12-23T07:00:00-0500", noon},
        {"2026-12-23", noon - hours(12)},
        {"12/23/2026 12:00:00", noon},
        {"12/23/2026 12:00:00 PM", noon},
        {"12/23/2026 1:00:00 AM", noon - hours(11)},
        {"12/23/2026 1:00:00 pm", noon + hours(1)},
        {"12/23/2026 12:30:00 AM", noon - minutes(690)},
        {"12/23/2026", noon - hours(12)},
        {"Wed, 23 Dec 2026 12:00:00 GMT", noon},
        {"2027-01-01T00:00:00+14:00", sys_days(2026y / December / 31) + hours(10)},
    };
    for (const auto& c : cases) EXPECT_EQ(parseDateTime(c.text), c.expected) << c.text;
}

TEST(TimeParse, RefusesOtherTexts) {
    for (const char* text :
         {"", "Not found", "2026-13-01T00:00:00Z", "2026-02-30", "2026-12-23T12:00:00Zjunk",
          "{\"time\":\"2026-12-23\"}", "23.12.2026", "2026-12-23T25:00:00Z", "12/23/2026 13:00:00 PM",
          "12/23/2026 0:00:00 AM", "3-12-210:0:0-", "2026-12-23T05:00:00-"})
        EXPECT_THROW(parseDateTime(text), std::invalid_argument) << text;
}

}  // namespace
}  // namespace mill
