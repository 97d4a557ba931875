/*
 * Checks rtl::DateTime as a single double of serial days. Calendar parts go in through FromParts
 * and come back out through ToParts, ToIso and FromIso carry the same value to and from text, and
 * Now is compared with the C library's local time. FromParts reports bad input by throwing
 * EConvertError, while FromIso returns false.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <string>
#include <tuple>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Variant.h"

using rtl::DateTime;

TEST(DateTime, SerialDaysFromTheRuntimeEpoch) {
    const struct {
        int year, month, day, hour, minute;
        // The whole part counts days from 1899-12-30 and the fraction is the time of day, so noon
        // on 2000-01-01 is 36526 + 0.5. Below zero the sign belongs to the day only: -1.25 is day
        // -1 plus a quarter day forwards, 06:00 on 12-29, not 18:00 on 12-28.
        double value;
    } cases[] = {
        {1899, 12, 30, 0, 0, 0.0},     {1900, 1, 1, 0, 0, 2.0},     {2000, 1, 1, 12, 0, 36526.5},
        {2024, 2, 29, 6, 0, 45351.25}, {1899, 12, 29, 6, 0, -1.25},  // time runs forwards
    };
    for (const auto& c : cases) {
        const DateTime d = DateTime::FromParts(c.year, c.month, c.day, c.hour, c.minute);
        EXPECT_DOUBLE_EQ(d.value, c.value) << c.year << "-" << c.month << "-" << c.day;
        int y, mo, da, h, mi, s, ms;
        d.ToParts(y, mo, da, h, mi, s, ms);
        EXPECT_EQ((std::tuple{y, mo, da, h, mi, s, ms}),
                  (std::tuple{c.year, c.month, c.day, c.hour, c.minute, 0, 0}));
    }
    // 2023 is not a leap year and hours end at 23; neither value rolls over into the next day.
    EXPECT_THROW(DateTime::FromParts(2023, 2, 29), rtl::EConvertError);
    EXPECT_THROW(DateTime::FromParts(2023, 1, 1, 24), rtl::EConvertError);
}

TEST(DateTime, IsoTextBothWays) {
    const DateTime d = DateTime::FromParts(2024, 3, 5, 7, 8, 9, 45);
    EXPECT_EQ(d.ToIso(), "2024-03-05 07:08:09.045");

    const struct {
        const char* text;
        // An offset is accepted but not applied: 07:08:09-03:30 stays 07:08:09. Digits past the
        // milliseconds are rounded with carry, so 23:59:59.9999 on 31 December becomes midnight of
        // the new year.
        const char* iso;
    } accepted[] = {
        {"2024-03-05", "2024-03-05 00:00:00.000"},
        {"2024-03-05 07:08:09", "2024-03-05 07:08:09.000"},
        {"2024-03-05T07:08:09.045", "2024-03-05 07:08:09.045"},
        {"2024-03-05 07:08:09.123456+00", "2024-03-05 07:08:09.123"},
        {"2024-03-05 07:08:09-03:30", "2024-03-05 07:08:09.000"},
        {"2024-03-05 07:08:09Z", "2024-03-05 07:08:09.000"},
        {"2024-12-31 23:59:59.9999", "2025-01-01 00:00:00.000"},
    };
    for (const auto& c : accepted) {
        DateTime parsed;
        ASSERT_TRUE(DateTime::FromIso(c.text, parsed)) << c.text;
        EXPECT_EQ(parsed.ToIso(), c.iso);
    }
    // Fields need their full width, seconds may not be left out once a time is given, and a blank
    // before the offset is refused.
    for (const char* text :
         {"", "2024-3-5", "2024-02-30", "2024-03-05 25:00:00", "2024-03-05 07:08",
          "2024-03-05 07:08:09.", "2024-03-05x", "2024-03-05 07:08:09 +00"}) {
        DateTime parsed;
        EXPECT_FALSE(DateTime::FromIso(text, parsed)) << text;
    }
}

TEST(DateTime, NowIsLocalTimeWithMilliseconds) {
    // Read before Now, so the expected value cannot be later than the one under test.
    const std::time_t before = std::time(nullptr);
    const DateTime now = DateTime::Now();
    std::tm local{};
    localtime_r(&before, &local);
    // tm counts years from 1900 and months from 0, and tm_sec can be 60 in a leap second, hence
    // the cap at 59.
    const DateTime expected =
        DateTime::FromParts(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                            local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec);
    EXPECT_GE(now.value, expected.value);
    // The difference is in days, so 86400 turns it into seconds. The margin covers the dropped
    // fraction of a second and a slow run.
    EXPECT_LT((now.value - expected.value) * 86400, 5.0);
}
