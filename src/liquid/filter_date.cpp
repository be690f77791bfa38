// The `date` filter: reads a timestamp, a date text, "now" or "today" and writes it with a
// strftime-style format. The only filter that reads the clock. Times without an offset are UTC.
#include <charconv>
#include <chrono>
#include <cmath>
#include <string>

#include "liquid/filter_support.h"
#include "liquid/text.h"
#include "util/ascii.h"

namespace vt::liquid {

namespace {

using Result = std::expected<Value, Error>;

// Indexed by month - 1, as DateTime holds months 1 to 12.
constexpr std::string_view kMonths[] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
// Indexed by DateTime::weekday, where 0 is Sunday.
constexpr std::string_view kWeekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
  // The year is counted from March so the leap day comes last; January and February count as
  // months of the previous year. Trace for 1970-01-01: y 1969, era 4, yoe 369, doy 306, doe
  // 135080, and 584388 + 135080 - 719468 gives 0.
  y -= m <= 2;
  // The era rounds down for negative years, so yoe always stays in 0..399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // (153 * month + 2) / 5 gives the days before a month in a March-based year, where March is 0
  // and February is 11.
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Inverse of days_from_civil. It shifts to the March-based epoch, splits the count into 400-year
// eras of 146097 days, then finds the year of the era, the day of that year and the month. Day 0
// gives 1970, 1, 1.
void civil_from_days(std::int64_t z, std::int64_t& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // The subtracted and added terms remove the leap days at 4-, 100- and 400-year steps, so the
  // division by 365 lands on the right year of the era.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the next civil year, since the era year began in March.
  y = yoe + era * 400 + (m <= 2);
}

// Rounds toward negative infinity: floor_div(-1, 86400) is -1, where plain division gives 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// A moment with the wall-clock fields of its offset.
struct DateTime {
  std::int64_t epoch = 0;  // seconds since 1970-01-01T00:00:00Z
  std::int64_t nanos = 0;
  int offset_minutes = 0;
  std::int64_t year = 1970;
  int month = 1, day = 1, hour = 0, minute = 0, second = 0;
  int weekday = 4;  // 0 is Sunday
  int yday = 1;

  // The calendar fields are computed from local time (the epoch shifted by the offset), while
  // epoch itself stays in UTC.
  static DateTime from_epoch(std::int64_t epoch, std::int64_t nanos, int offset_minutes) {
    DateTime t;
    t.epoch = epoch;
    t.nanos = nanos;
    t.offset_minutes = offset_minutes;
    const std::int64_t local = epoch + offset_minutes * 60;
    // Floor division keeps seconds in 0..86399 before 1970: a local time of -1 gives day -1 and
    // second 86399, which is 23:59:59 on 1969-12-31.
    const std::int64_t days = floor_div(local, 86400);
    const std::int64_t seconds = local - days * 86400;
    civil_from_days(days, t.year, t.month, t.day);
    t.hour = static_cast<int>(seconds / 3600);
    t.minute = static_cast<int>(seconds / 60 % 60);
    t.second = static_cast<int>(seconds % 60);
    // The weekday is (days + 4) mod 7, taken as non-negative, because day 0 was a Thursday. Day -1
    // gives 3, a Wednesday.
    t.weekday = static_cast<int>(floor_div(days + 4, 7) * -7 + days + 4);
    // yday is 1-based: January 1 gives 1.
    t.yday = static_cast<int>(days - days_from_civil(t.year, 1, 1) + 1);
    return t;
  }
};

// Reads exactly `count` digits at `pos`.
bool read_digits(std::string_view text, std::size_t& pos, std::size_t count, int& out) {
  // pos moves only when all `count` characters are digits, though `out` may already be overwritten
  // on failure.
  if (pos + count > text.size()) {
    return false;
  }
  out = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') {
      return false;
    }
    out = out * 10 + (c - '0');
  }
  pos += count;
  return true;
}

bool days_in_month_ok(std::int64_t year, int month, int day) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian leap rule: 1900 is not a leap year, 2000 is.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month >= 1 && month <= 12 && day >= 1 &&
         day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

// "YYYY-MM-DD", optionally followed by "T" or a blank, "HH:MM[:SS[.fraction]]" and "Z" or an
// offset "+HH:MM" / "+HHMM".
std::optional<DateTime> parse_iso(std::string_view text) {
  // Each separator check tests pos before indexing and steps past the character even when it does
  // not match, because a mismatch returns at once.
  std::size_t pos = 0;
  int year = 0, month = 0, day = 0;
  if (!read_digits(text, pos, 4, year) || pos >= text.size() || text[pos++] != '-' ||
      !read_digits(text, pos, 2, month) || pos >= text.size() || text[pos++] != '-' ||
      !read_digits(text, pos, 2, day) || !days_in_month_ok(year, month, day)) {
    return std::nullopt;
  }
  int hour = 0, minute = 0, second = 0, offset = 0;
  std::int64_t nanos = 0;
  // A bare date means midnight UTC.
  if (pos < text.size()) {
    if (text[pos] != 'T' && text[pos] != ' ') {
      return std::nullopt;
    }
    ++pos;
    if (!read_digits(text, pos, 2, hour) || pos >= text.size() || text[pos++] != ':' ||
        !read_digits(text, pos, 2, minute) || hour > 23 || minute > 59) {
      return std::nullopt;
    }
    if (pos < text.size() && text[pos] == ':') {
      ++pos;
      // A second of 60 is accepted and carries through the sum below: 23:59:60Z becomes 00:00:00
      // of the next day.
      if (!read_digits(text, pos, 2, second) || second > 60) {
        return std::nullopt;
      }
      if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
        ++pos;
        // Fraction digits are scaled from tenths of a second downward, so ".5" gives 500000000 ns.
        // Digits past the ninth are read, but scale has reached 0, so they add nothing.
        std::int64_t scale = 100000000;
        const std::size_t start = pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
          nanos += (text[pos] - '0') * scale;
          scale /= 10;
          ++pos;
        }
        if (pos == start) {
          return std::nullopt;
        }
      }
    }
    // Allows one blank between the time and its zone, as in "10:30:00 +01:00".
    if (pos < text.size() && text[pos] == ' ') {
      ++pos;
    }
    if (pos < text.size() && text[pos] == 'Z') {
      ++pos;
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
      const int sign = text[pos++] == '-' ? -1 : 1;
      int oh = 0, om = 0;
      if (!read_digits(text, pos, 2, oh)) {
        return std::nullopt;
      }
      // The colon in an offset is optional, so "+0530" and "+05:30" both give 330 minutes.
      if (pos < text.size() && text[pos] == ':') {
        ++pos;
      }
      if (!read_digits(text, pos, 2, om)) {
        return std::nullopt;
      }
      offset = sign * (oh * 60 + om);
    }
    // Any text left after the zone rejects the whole input.
    if (pos != text.size()) {
      return std::nullopt;
    }
  }
  // Wall-clock seconds minus the offset give UTC: 10:00 at +01:00 becomes 09:00Z, with the offset
  // kept for display.
  const std::int64_t local =
      days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  return DateTime::from_epoch(local - offset * 60, nanos, offset);
}

// 1 to 12 for a month's name or its first three letters, else 0.
int month_named(std::string_view word) {
  // Matches full names or exactly the first three letters, ignoring case; "Sept" therefore matches
  // no month.
  static constexpr std::string_view kLower[] = {"january",   "february", "march",    "april",
                                                "may",       "june",     "july",     "august",
                                                "september", "october",  "november", "december"};
  for (int i = 0; i < 12; ++i) {
    if (ascii::equals_lowered(word, kLower[i]) ||
        ascii::equals_lowered(word, kLower[i].substr(0, 3))) {
      return i + 1;
    }
  }
  return 0;
}

bool is_weekday_name(std::string_view word) {
  static constexpr std::string_view kLower[] = {"sunday",   "monday", "tuesday", "wednesday",
                                                "thursday", "friday", "saturday"};
  for (std::string_view day : kLower) {
    if (ascii::equals_lowered(word, day) || ascii::equals_lowered(word, day.substr(0, 3))) {
      return true;
    }
  }
  return false;
}

// The whole word must parse, so "14th" fails here; the day branch splits off its suffix before
// calling this.
bool read_number(std::string_view word, int& out) {
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
  return ec == std::errc() && end == word.data() + word.size();
}

// Dates written in words: "March 14, 2016", "14 Mar 2016", "Monday, March 14, 2016 10:30 PM",
// optionally ending in "UTC", "GMT", "Z" or an offset "+0100".
std::optional<DateTime> parse_words(std::string_view text) {
  // Words are split on blanks and commas and tried in a fixed order, where the first match wins:
  // month, weekday, time, am/pm, zone, offset, year, then day. year starts at -1 because 0 is a
  // valid four-digit year.
  int year = -1, month = 0, day = 0, hour = 0, minute = 0, second = 0, offset = 0;
  bool has_time = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == ',')) {
      ++pos;
    }
    const std::size_t start = pos;
    while (pos < text.size() && text[pos] != ' ' && text[pos] != ',') {
      ++pos;
    }
    std::string_view word = text.substr(start, pos - start);
    if (word.empty()) {
      break;
    }
    int number = 0;
    // Only the first month name is taken; a second one falls to later branches, which all reject
    // it.
    if (int m = month_named(word); m != 0 && month == 0) {
      month = m;
    } else if (is_weekday_name(word)) {
      // Weekday names are skipped and never checked against the date.
      continue;
    } else if (word.find(':') != std::string_view::npos && !has_time) {
      std::size_t at = 0;
      // The colon's position is the number of hour digits, so "9:05" and "09:05" both read; the
      // increment below steps over the colon.
      const std::size_t hour_digits = word.find(':');
      if (hour_digits > 2 || !read_digits(word, at, hour_digits, hour) || hour > 23 ||
          ++at > word.size() || !read_digits(word, at, 2, minute) || minute > 59) {
        return std::nullopt;
      }
      if (at < word.size() &&
          (word[at++] != ':' || !read_digits(word, at, 2, second) || second > 60)) {
        return std::nullopt;
      }
      if (at != word.size()) {
        return std::nullopt;
      }
      has_time = true;
    } else if (has_time &&
               (ascii::equals_lowered(word, "am") || ascii::equals_lowered(word, "pm"))) {
      // am/pm is accepted only after a time with an hour from 1 to 12. 12 AM becomes 0, 12 PM
      // stays 12, and 1 PM becomes 13.
      if (hour < 1 || hour > 12) {
        return std::nullopt;
      }
      hour = hour % 12 + (ascii::equals_lowered(word, "pm") ? 12 : 0);
    } else if (ascii::equals_lowered(word, "utc") || ascii::equals_lowered(word, "gmt") ||
               word == "Z") {
      offset = 0;
    } else if ((word[0] == '+' || word[0] == '-') && word.size() == 5 &&
               read_number(word.substr(1), number)) {
      offset = (word[0] == '-' ? -1 : 1) * (number / 100 * 60 + number % 100);
    } else if (word.size() == 4 && read_number(word, number) && year < 0) {
      year = number;
    } else if (word.size() <= 4 && day == 0) {
      // A day of the month, perhaps with its suffix: "14", "1st", "22nd".
      const std::size_t digits = word.find_first_not_of("0123456789");
      const std::string_view suffix = digits == std::string_view::npos ? "" : word.substr(digits);
      if (!read_number(word.substr(0, digits), day) ||
          !(suffix.empty() || ascii::equals_lowered(suffix, "st") ||
            ascii::equals_lowered(suffix, "nd") || ascii::equals_lowered(suffix, "rd") ||
            ascii::equals_lowered(suffix, "th"))) {
        return std::nullopt;
      }
    } else {
      return std::nullopt;
    }
  }
  // A missing month or day stays 0 and fails the month check. With no time given, the moment is
  // midnight at the offset.
  if (year < 0 || !days_in_month_ok(year, month, day)) {
    return std::nullopt;
  }
  const std::int64_t local =
      days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  return DateTime::from_epoch(local - offset * 60, 0, offset);
}

// Whole seconds are floored, the remainder becomes nanoseconds, and the offset is always UTC.
DateTime now() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds);
  return DateTime::from_epoch(seconds.count(), nanos.count(), 0);
}

// About three million years either side of 1970: far enough for any date, near enough that the
// calendar arithmetic cannot overflow.
constexpr std::int64_t kMaxEpoch = 100'000'000'000'000;

// Integer timestamps beyond the bound give no date, so the filter returns its input unchanged.
std::optional<DateTime> from_epoch_checked(std::int64_t epoch) {
  if (epoch > kMaxEpoch || epoch < -kMaxEpoch) {
    return std::nullopt;
  }
  return DateTime::from_epoch(epoch, 0, 0);
}

std::optional<DateTime> read_date(const Value& input) {
  switch (input.kind()) {
    case Value::Kind::Int:
      return from_epoch_checked(input.as_int());
    case Value::Kind::Float: {
      // Flooring keeps nanos non-negative: -1.5 becomes second -2 plus 500000000 ns. The negated
      // comparison also rejects NaN and the infinities.
      const double seconds = std::floor(input.as_float());
      if (!(std::fabs(seconds) < static_cast<double>(kMaxEpoch))) {
        return std::nullopt;
      }
      return DateTime::from_epoch(static_cast<std::int64_t>(seconds),
                                  static_cast<std::int64_t>((input.as_float() - seconds) * 1e9), 0);
    }
    case Value::Kind::String: {
      // Tries, in order: "now" or "today" (both the current moment, not midnight), an integer
      // timestamp, ISO form, then words.
      const std::string_view text = trim(input.as_text());
      if (text == "now" || text == "today") {
        return now();
      }
      std::int64_t epoch = 0;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), epoch);
      if (!text.empty() && ec == std::errc() && end == text.data() + text.size()) {
        return from_epoch_checked(epoch);
      }
      if (std::optional<DateTime> iso = parse_iso(text)) {
        return iso;
      }
      return parse_words(text);
    }
    default:
      return std::nullopt;
  }
}

// Week of the year, weeks starting on `first_weekday` (0 Sunday, 1 Monday); days before the
// first such day are week 0.
int week_number(const DateTime& t, int first_weekday) {
  // shift is how many days t lies after the week's first day. For Sunday, 1 January (yday 1,
  // weekday 0), %U gives (0 - 0 + 7) / 7 = 1, while %W has shift 6 and gives (0 - 6 + 7) / 7 = 0.
  const int shift = (t.weekday - first_weekday + 7) % 7;
  return (t.yday - 1 - shift + 7) / 7;
}

// ISO 8601 week-based year and week.
void iso_week(const DateTime& t, std::int64_t& year, int& week) {
  // The Thursday of the date's Monday-based week decides the ISO year. 2021-01-01, a Friday, maps
  // to Thursday 2020-12-31, yday 366, which gives 365 / 7 + 1 = week 53 of 2020.
  const int iso_weekday = t.weekday == 0 ? 7 : t.weekday;
  const std::int64_t days = days_from_civil(t.year, t.month, t.day);
  const std::int64_t thursday = days - iso_weekday + 4;
  std::int64_t y = 0;
  int m = 0, d = 0;
  civil_from_days(thursday, y, m, d);
  year = y;
  week = static_cast<int>((thursday - days_from_civil(y, 1, 1)) / 7 + 1);
}

// Flags read after '%': pad holds '-', '_' or '0', upcase comes from '^', and width comes from the
// digits, where 0 means none.
struct Spec {
  char pad = 0;  // 0: the conversion's own padding
  bool upcase = false;
  std::size_t width = 0;
};

// Width is the conversion's default unless the format gives one. '-' turns padding off and '_'
// pads with blanks. A minus sign goes before the padding and counts toward the width: -5 at width
// 3 with '0' gives "-05".
void put_number(std::string& out, std::int64_t value, std::size_t width, char default_pad,
                const Spec& spec) {
  const char pad = spec.pad != 0 ? spec.pad : default_pad;
  if (spec.width != 0) {
    width = spec.width;
  }
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (value < 0) {
    out += '-';
  }
  if (pad != '-' && digits.size() < width) {
    out.append(width - digits.size() - (value < 0 ? 1 : 0), pad == '_' ? ' ' : pad);
  }
  out += digits;
}

void put_text(std::string& out, std::string_view text, const Spec& spec) {
  // Text always pads on the left with blanks, whatever pad flag is given; '^' upper-cases it.
  if (spec.width > text.size()) {
    out.append(spec.width - text.size(), ' ');
  }
  for (char c : text) {
    out += spec.upcase ? ascii::to_upper(c) : c;
  }
}

void format_into(std::string& out, std::string_view format, const DateTime& t, int depth);

void convert(std::string& out, char c, const Spec& spec, bool colon, const DateTime& t, int depth) {
  // Both 0 and 12 show as 12 on the 12-hour clock.
  const int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
  switch (c) {
    case 'Y':
      return put_number(out, t.year, 4, '0', spec);
    case 'C':
      return put_number(out, floor_div(t.year, 100), 2, '0', spec);
    case 'y':
      // Stays in 0..99 for negative years: -1 gives 99.
      return put_number(out, ((t.year % 100) + 100) % 100, 2, '0', spec);
    case 'm':
      return put_number(out, t.month, 2, '0', spec);
    case 'B':
      return put_text(out, kMonths[t.month - 1], spec);
    case 'b':
    case 'h':
      return put_text(out, kMonths[t.month - 1].substr(0, 3), spec);
    case 'd':
      return put_number(out, t.day, 2, '0', spec);
    case 'e':
      return put_number(out, t.day, 2, '_', spec);
    case 'j':
      return put_number(out, t.yday, 3, '0', spec);
    case 'H':
      return put_number(out, t.hour, 2, '0', spec);
    case 'k':
      return put_number(out, t.hour, 2, '_', spec);
    case 'I':
      return put_number(out, hour12, 2, '0', spec);
    case 'l':
      return put_number(out, hour12, 2, '_', spec);
    case 'M':
      return put_number(out, t.minute, 2, '0', spec);
    case 'S':
      return put_number(out, t.second, 2, '0', spec);
    case 'L':
      return put_number(out, t.nanos / 1000000, 3, '0', spec);
    case 'N':
      return put_number(out, t.nanos, 9, '0', spec);
    case 'p':
      return put_text(out, t.hour < 12 ? "AM" : "PM", spec);
    case 'P':
      return put_text(out, t.hour < 12 ? "am" : "pm", spec);
    case 'A':
      return put_text(out, kWeekdays[t.weekday], spec);
    case 'a':
      return put_text(out, kWeekdays[t.weekday].substr(0, 3), spec);
    case 'u':
      // %u counts Monday as 1 through Sunday as 7; %w below counts Sunday as 0.
      return put_number(out, t.weekday == 0 ? 7 : t.weekday, 1, '0', spec);
    case 'w':
      return put_number(out, t.weekday, 1, '0', spec);
    case 'U':
      return put_number(out, week_number(t, 0), 2, '0', spec);
    case 'W':
      return put_number(out, week_number(t, 1), 2, '0', spec);
    case 'G':
    case 'g':
    case 'V': {
      std::int64_t year = 0;
      int week = 0;
      iso_week(t, year, week);
      if (c == 'V')
        return put_number(out, week, 2, '0', spec);
      if (c == 'G')
        return put_number(out, year, 4, '0', spec);
      return put_number(out, ((year % 100) + 100) % 100, 2, '0', spec);
    }
    case 's':
      // Default width 1 means no padding unless the format gives a width.
      return put_number(out, t.epoch, 1, '0', spec);
    // The offset ignores the flags and width. %:z adds a colon, so -330 minutes prints as -05:30.
    case 'z': {
      const int offset = t.offset_minutes < 0 ? -t.offset_minutes : t.offset_minutes;
      out += t.offset_minutes < 0 ? '-' : '+';
      put_number(out, offset / 60, 2, '0', Spec{});
      if (colon) {
        out += ':';
      }
      return put_number(out, offset % 60, 2, '0', Spec{});
    }
    case 'Z':
      if (t.offset_minutes == 0) {
        return put_text(out, "UTC", spec);
      }
      // Only a zero offset prints as UTC; any other offset prints as %:z.
      return convert(out, 'z', spec, true, t, depth);
    case 'n':
      out += '\n';
      return;
    case 't':
      out += '\t';
      return;
    case '%':
      out += '%';
      return;
    case 'c':
      // Composite conversions run through format_into at depth + 1, and flags given to them are
      // not passed on.
      return format_into(out, "%a %b %e %H:%M:%S %Y", t, depth + 1);
    case 'D':
    case 'x':
      return format_into(out, "%m/%d/%y", t, depth + 1);
    case 'F':
      return format_into(out, "%Y-%m-%d", t, depth + 1);
    case 'T':
    case 'X':
      return format_into(out, "%H:%M:%S", t, depth + 1);
    case 'R':
      return format_into(out, "%H:%M", t, depth + 1);
    case 'r':
      return format_into(out, "%I:%M:%S %p", t, depth + 1);
    default:
      // An unknown letter is written back with its '%', dropping any flags or width read before
      // it.
      out += '%';
      out += c;
  }
}

void format_into(std::string& out, std::string_view format, const DateTime& t, int depth) {
  for (std::size_t i = 0; i < format.size(); ++i) {
    // From depth 2, every character is copied literally, which bounds nested expansion; a '%' that
    // ends the format is copied too.
    if (format[i] != '%' || i + 1 >= format.size() || depth > 1) {
      out += format[i];
      continue;
    }
    const std::size_t start = i++;
    Spec spec;
    while (i < format.size() &&
           (format[i] == '-' || format[i] == '_' || format[i] == '0' || format[i] == '^')) {
      if (format[i] == '^') {
        spec.upcase = true;
      } else {
        spec.pad = format[i];
      }
      ++i;
    }
    // Width digits stop once the width reaches 100. "%1000Y" reads width 100, then treats '0' as
    // an unknown conversion and writes "%0" followed by "Y".
    while (i < format.size() && format[i] >= '0' && format[i] <= '9' && spec.width < 100) {
      spec.width = spec.width * 10 + static_cast<std::size_t>(format[i] - '0');
      ++i;
    }
    const bool colon = i < format.size() && format[i] == ':';
    if (colon) {
      ++i;
    }
    // A format that ends inside a directive is copied unchanged from its '%': "%-" stays "%-".
    if (i >= format.size()) {
      out += format.substr(start);
      return;
    }
    convert(out, format[i], spec, colon, t, depth);
  }
}

// Returns the input unchanged when the format is empty or the input reads as no date, so values
// that cannot be read pass through without an error.
Result date(const Value& input, const FilterArgs& args) {
  const TextArg format(args.positional[0]);
  if (format.view().empty()) {
    return input;
  }
  const std::optional<DateTime> moment = read_date(input);
  if (!moment) {
    return input;
  }
  std::string out;
  format_into(out, format.view(), *moment, 0);
  return Value::text(std::move(out));
}

// Exactly one argument: the format.
constexpr FilterSpec kDateFilters[] = {
    {"date", date, 1, 1},
};

}  // namespace

std::span<const FilterSpec> date_filters() {
  return kDateFilters;
}

}  // namespace vt::liquid
