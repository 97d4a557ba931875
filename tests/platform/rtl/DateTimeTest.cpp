#include <gtest/gtest.h>

#include <algorithm>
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
    EXPECT_THROW(DateTime::FromParts(2023, 2, 29), rtl::EConvertError);
    EXPECT_THROW(DateTime::FromParts(2023, 1, 1, 24), rtl::EConvertError);
}

TEST(DateTime, IsoTextBothWays) {
    const DateTime d = DateTime::FromParts(2024, 3, 5, 7, 8, 9, 45);
    EXPECT_EQ(d.ToIso(), "2024-03-05 07:08:09.045");

    const struct {
        const char* text;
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
    for (const char* text :
         {"", "2024-3-5", "2024-02-30", "2024-03-05 25:00:00", "2024-03-05 07:08",
          "2024-03-05 07:08:09.", "2024-03-05x", "2024-03-05 07:08:09 +00"}) {
        DateTime parsed;
        EXPECT_FALSE(DateTime::FromIso(text, parsed)) << text;
    }
}

// Now is the local wall-clock time to the millisecond: it lies between two
// readings of the clock taken around it, each made local the same way. The
// first reading has milliseconds, so a Now that dropped them falls before it.
TEST(DateTime, NowIsTheLocalTimeToTheMillisecond) {
    auto local = [](const timespec& t) {
        std::tm parts{};
        localtime_r(&t.tv_sec, &parts);
        return DateTime::FromParts(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                                   parts.tm_hour, parts.tm_min, std::min(parts.tm_sec, 59),
                                   static_cast<int>(t.tv_nsec / 1'000'000));
    };
    timespec before{};
    do {
        clock_gettime(CLOCK_REALTIME, &before);
    } while (before.tv_nsec < 1'000'000);
    const DateTime now = DateTime::Now();
    timespec after{};
    clock_gettime(CLOCK_REALTIME, &after);
    EXPECT_GE(now.value, local(before).value);
    EXPECT_LE(now.value, local(after).value);
}
