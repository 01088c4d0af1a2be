/*
 * Validates a timestamp by position and puts it together again in one spelling. Up to the seconds
 * each part has a fixed place in the text; from there an index moves over the optional fraction
 * and the offset and must end exactly at the end of the text. Numbers are read only to test their
 * ranges, while the output is copied from the input, so no time is converted between zones.
 */
#include "platform/services/updater/rfc3339_date.hpp"

namespace platform {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads `count` digits at `at` as a number; none when one is missing.
std::expected<int, std::string> number(std::string_view text, std::size_t at, std::size_t count, const char* what) {
  // Tested before the loop so that its reads stay in range: for an empty text the year needs 0 + 4
  // characters and has 0.
  if (at + count > text.size()) return std::unexpected(std::string("premature end of input in the ") + what);
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (!is_digit(text[i])) return std::unexpected(std::string("expected a digit in the ") + what);
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// False beyond the end as well, so callers need no length test of their own.
bool expect_char(std::string_view text, std::size_t at, char c) { return at < text.size() && text[at] == c; }

// The month must already be known to be 1 to 12, since it indexes the table. Century years are
// leap only when divisible by 400: 2000 has a 29 February, 1900 has not.
int days_in_month(int year, int month) {
  constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

std::expected<std::string, std::string> normalize_rfc3339(std::string_view text) {
  // date-fullyear "-" date-month "-" date-mday
  const auto year = number(text, 0, 4, "year");
  if (!year) return std::unexpected(year.error());
  if (!expect_char(text, 4, '-')) return std::unexpected("expected \"-\" after the year");
  const auto month = number(text, 5, 2, "month");
  if (!month) return std::unexpected(month.error());
  if (*month < 1 || *month > 12) return std::unexpected("the month is out of range");
  if (!expect_char(text, 7, '-')) return std::unexpected("expected \"-\" after the month");
  const auto day = number(text, 8, 2, "day");
  if (!day) return std::unexpected(day.error());
  if (*day < 1 || *day > days_in_month(*year, *month)) return std::unexpected("the day is out of range");

  // The length test guards the read of position 10. Lower-case "t" and a blank are accepted here
  // and replaced by "T" in the output.
  if (text.size() <= 10 || (text[10] != 'T' && text[10] != 't' && text[10] != ' ')) {
    return std::unexpected("expected \"T\" between the date and the time");
  }
  // partial-time: hour ":" minute ":" second ["." fraction]
  const auto hour = number(text, 11, 2, "hour");
  if (!hour) return std::unexpected(hour.error());
  if (!expect_char(text, 13, ':')) return std::unexpected("expected \":\" after the hour");
  const auto minute = number(text, 14, 2, "minute");
  if (!minute) return std::unexpected(minute.error());
  if (!expect_char(text, 16, ':')) return std::unexpected("expected \":\" after the minute");
  const auto second = number(text, 17, 2, "second");
  if (!second) return std::unexpected(second.error());
  // 60: a leap second.
  if (*hour > 23 || *minute > 59 || *second > 60) return std::unexpected("the time is out of range");
  // The length of "2026-12-01T09:30:00"; what follows has no fixed position.
  std::size_t at = 19;
  std::string_view fraction;
  if (expect_char(text, at, '.')) {
    // Steps over the dot, so begin is the first digit. The fraction stays text, which keeps its
    // length and trailing zeros and leaves no number to overflow.
    const std::size_t begin = ++at;
    while (at < text.size() && is_digit(text[at])) ++at;
    if (at == begin) return std::unexpected("expected a digit after \".\"");
    fraction = text.substr(begin, at - begin);
  }

  // time-offset: "Z" / ("+" / "-") hour ":" minute
  std::string offset;
  if (expect_char(text, at, 'Z') || expect_char(text, at, 'z')) {
    offset = "Z";
    ++at;
  } else if (expect_char(text, at, '+') || expect_char(text, at, '-')) {
    const auto offset_hour = number(text, at + 1, 2, "offset");
    if (!offset_hour) return std::unexpected(offset_hour.error());
    if (!expect_char(text, at + 3, ':')) return std::unexpected("expected \":\" in the offset");
    const auto offset_minute = number(text, at + 4, 2, "offset");
    if (!offset_minute) return std::unexpected(offset_minute.error());
    if (*offset_hour > 23 || *offset_minute > 59) return std::unexpected("the offset is out of range");
    // "+00:00" and "-00:00" both become "Z"; another offset is copied with its sign, six
    // characters as in "-05:30".
    offset = *offset_hour == 0 && *offset_minute == 0 ? "Z" : std::string(text.substr(at, 6));
    at += 6;
  } else {
    return std::unexpected("expected an offset (\"Z\", \"+hh:mm\" or \"-hh:mm\") after the time");
  }
  // Without this test a valid start such as "2026-12-01T09:30:00Z trailing" would pass.
  if (at != text.size()) return std::unexpected("unexpected text after the offset");

  // Takes positions 0 to 9 for the date and 11 to 18 for the time, leaving out the separator at
  // 10: "2026-12-01 09:30:00+01:00" becomes "2026-12-01T09:30:00+01:00".
  std::string out(text.substr(0, 10));
  out += 'T';
  out += text.substr(11, 8);
  if (!fraction.empty()) out += "." + std::string(fraction);
  return out + offset;
}

}  // namespace platform
