/*
 * Converts between calendar fields, ISO text and a DateTime, whose single double counts days from
 * 1899-12-30 in its whole part and holds the time of day in its fraction. FromParts and FromIso
 * both check fields with ValidParts, but the first throws and the second returns false. Both then
 * turn the date into a day number and the time into milliseconds, and FromDayAndMs joins the two.
 * ToParts takes the value apart again and serves ToIso. Time is handled as whole milliseconds, so
 * rounding can carry into the next day.
 */
#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Variant.h"

namespace rtl {

namespace {

constexpr int64_t kMsPerDay = 86'400'000;
// Day 0 (1899-12-30) counted from 1970-01-01.
constexpr int64_t kEpochOffset = 25'569;

// Days from 1970-01-01 in the proleptic Gregorian calendar (H. Hinnant's
// algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years start in March here, so a leap day comes last in its year: 2024-02-29 becomes y =
    // 2023, doy = 365, and the result is 19782.
    y -= m <= 2;
    // Division rounds towards zero, so negative years are shifted first: -1 must fall in era -1,
    // not 0.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // The 153/5 slope gives the days before a month counted from March: for April, (153 * 1 + 2) /
    // 5 = 31.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Undoes DaysFromCivil step by step: 19782 gives era 5, doe 8765, yoe 23, doy 365, mp 11, and so
// 2024-02-29.
void CivilFromDays(int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // The corrections take leap days out before dividing. Day 1460 closes the fourth year: (1460 -
    // 1) / 365 is 3, where 1460 / 365 would already give 4.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the previous March-based year, hence the added one.
    year = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (month <= 2));
}

bool IsLeapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// Needs m in 1..12, as it indexes the table directly.
int DaysInMonth(int y, int m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

bool ValidParts(int year, int month, int day, int hour, int minute, int second, int msec) {
    // The month is tested before DaysInMonth is called; short-circuiting keeps a month of 0 or 13
    // out of its table.
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysInMonth(year, month) && hour >= 0 && hour < 24 && minute >= 0 &&
           minute < 60 && second >= 0 && second < 60 && msec >= 0 && msec < 1000;
}

// Before day 0 the whole part counts days backwards while the fraction
// still runs forwards through that day: -1.25 is 1899-12-29 06:00.
DateTime FromDayAndMs(int64_t serialDay, int64_t msOfDay) {
    const double fraction = static_cast<double>(msOfDay) / kMsPerDay;
    const auto day = static_cast<double>(serialDay);
    return DateTime{serialDay >= 0 ? day + fraction : day - fraction};
}

// A small cursor over ISO text.
class IsoReader {
  public:
    explicit IsoReader(std::string_view text) : text_(text) {}
    bool AtEnd() const { return pos_ == text_.size(); }
    bool Peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
    bool Skip(char c) {
        if (!Peek(c))
            return false;
        ++pos_;
        return true;
    }
    // Takes exactly `digits` digits. On failure the cursor stays at the character that did not fit
    // and `value` holds what was read so far.
    bool Number(int digits, int& value) {
        value = 0;
        for (int k = 0; k < digits; ++k, ++pos_) {
            if (pos_ >= text_.size() || text_[pos_] < '0' || text_[pos_] > '9')
                return false;
            value = value * 10 + (text_[pos_] - '0');
        }
        return true;
    }
    // Digits after the point, rounded to milliseconds (may reach 1000).
    bool FractionMs(int& ms) {
        double fraction = 0;
        double scale = 0.1;
        const size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
            fraction += (text_[pos_++] - '0') * scale;
            scale /= 10;
        }
        // ".9996" gives 999.6 and rounds to 1000, so a caller must be ready to carry.
        ms = static_cast<int>(std::lround(fraction * 1000));
        return pos_ > start;
    }
    // "Z", "+HH", "+HH:MM" or "+HHMM"; the offset itself is not applied.
    bool TimeZone() {
        if (Skip('Z'))
            return true;
        if (!Skip('+') && !Skip('-'))
            return false;
        int hours, minutes;
        if (!Number(2, hours))
            return false;
        if (AtEnd())
            return true;
        // The colon is optional, which admits both "+02:30" and "+0230"; "+02" has already
        // returned above.
        Skip(':');
        return Number(2, minutes);
    }

  private:
    std::string_view text_;
    size_t pos_ = 0;
};

}  // namespace

DateTime DateTime::Now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    // ValidParts refuses second 60, so without this FromParts would throw during a leap second.
    const int second = local.tm_sec > 59 ? 59 : local.tm_sec;  // leap second
    return FromParts(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                     local.tm_min, second, static_cast<int>(now.tv_nsec / 1'000'000));
}

DateTime DateTime::FromParts(int year, int month, int day, int hour, int minute, int second,
                             int msec) {
    if (!ValidParts(year, month, day, hour, minute, second, msec)) {
        throw EConvertError(u"Argumento no válido para codificar una fecha");
    }
    const int64_t serialDay =
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
        kEpochOffset;
    const int64_t ms = ((hour * 60LL + minute) * 60 + second) * 1000 + msec;
    return FromDayAndMs(serialDay, ms);
}

void DateTime::ToParts(int& year, int& month, int& day, int& hour, int& minute, int& second,
                       int& msec) const {
    // Truncation, not floor, matches FromDayAndMs: -1.25 splits into day -1 and 0.25, which is
    // 06:00. With day 0 the sign of the fraction is dropped, so -0.25 and 0.25 are the same
    // moment.
    const double whole = std::trunc(value);
    auto serialDay = static_cast<int64_t>(whole);
    int64_t ms = std::llround(std::fabs(value - whole) * kMsPerDay);
    // A fraction just below one can round to a full day, which would print as hour 24. It becomes
    // midnight of the next day, also before day 0, since time runs forwards there too.
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        ++serialDay;
    }
    CivilFromDays(serialDay - kEpochOffset, year, month, day);
    hour = static_cast<int>(ms / 3'600'000);
    minute = static_cast<int>(ms / 60'000 % 60);
    second = static_cast<int>(ms / 1000 % 60);
    msec = static_cast<int>(ms % 1000);
}

std::string DateTime::ToIso() const {
    int year, month, day, hour, minute, second, msec;
    ToParts(year, month, day, hour, minute, second, msec);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", year, month, day,
                  hour, minute, second, msec);
    return buffer;
}

// The time is optional and defaults to midnight, but once a space or 'T' is read, hours, minutes
// and seconds must all follow. `out` is written only on success.
bool DateTime::FromIso(std::string_view text, DateTime& out) {
    IsoReader in(text);
    int year, month, day, hour = 0, minute = 0, second = 0, ms = 0;
    if (!in.Number(4, year) || !in.Skip('-') || !in.Number(2, month) || !in.Skip('-') ||
        !in.Number(2, day)) {
        return false;
    }
    if (in.Skip(' ') || in.Skip('T')) {
        if (!in.Number(2, hour) || !in.Skip(':') || !in.Number(2, minute) || !in.Skip(':') ||
            !in.Number(2, second)) {
            return false;
        }
        if (in.Skip('.') && !in.FractionMs(ms)) {
            return false;
        }
        if (!in.AtEnd() && !in.TimeZone()) {
            return false;
        }
    }
    // Milliseconds are passed as 0 because `ms` may be 1000 after rounding, which ValidParts would
    // refuse.
    if (!in.AtEnd() || !ValidParts(year, month, day, hour, minute, second, 0)) {
        return false;
    }
    const int64_t serialDay =
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
        kEpochOffset;
    // "23:59:59.9996" gives 86'399'000 + 1000 = 86'400'000, which splits below into one extra day
    // and 0 ms.
    const int64_t msOfDay = ((hour * 60LL + minute) * 60 + second) * 1000 + ms;
    // Rounding ".9996" up may carry into the next day.
    out = FromDayAndMs(serialDay + msOfDay / kMsPerDay, msOfDay % kMsPerDay);
    return true;
}

}  // namespace rtl
