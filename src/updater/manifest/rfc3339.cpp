/*
 * Converts between RFC 3339 text and DateTime fields. Parsing moves a small cursor class over the
 * text from left to right and stops at the first part that does not fit; the ranges of the date
 * and time fields are checked only after the whole text has been read, because a leap second can
 * be judged only once the offset is known. Formatting goes the other way and keeps the local time
 * and offset as stored, without converting to UTC.
 */
#include "updater/manifest/rfc3339.h"

#include <cstdio>

namespace velmoran::updater {
namespace {

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must already be within 1 to 12, as it indexes the table directly.
int days_in_month(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

// A cursor over text that the caller keeps alive. peek() does not check for the end, so done()
// must be asked first; parse_rfc3339 also moves pos_ itself for single characters it has already
// examined.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}
  bool done() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }

  // Takes exactly count digits and leaves any further ones for the next step, so a five-digit year
  // fails at the dash that should follow it.
  Result<int> digits(int count, const char* what) {
    int value = 0;
    for (int i = 0; i < count; ++i) {
      if (done()) return fail(std::string("input is too short: missing the ") + what);
      char c = text_[pos_];
      if (c < '0' || c > '9') return fail(std::string("the ") + what + " must be written with " +
                                          std::to_string(count) + " digits");
      value = value * 10 + (c - '0');
      ++pos_;
    }
    return value;
  }

  Result<void> literal(char expected, const char* where) {
    if (done()) return fail(std::string("input is too short: missing ") + where);
    if (text_[pos_] != expected)
      return fail(std::string("expected '") + expected + "' " + where);
    ++pos_;
    return {};
  }

  std::size_t pos_ = 0;
  std::string_view text_;
};

}  // namespace

Result<DateTime> parse_rfc3339(std::string_view text) {
  Reader in(text);
  DateTime t{};
// Both macros return the error from parse_rfc3339 itself, so they work only inside it and are
// undefined once the text has been read.
#define READ(var, n, what)                       \
  {                                              \
    auto r = in.digits(n, what);                 \
    if (!r) return std::move(r).take_error();    \
    var = *r;                                    \
  }
#define EXPECT(c, where)                                       \
  if (auto r = in.literal(c, where); !r) return std::move(r).take_error();

  READ(t.year, 4, "year");
  EXPECT('-', "between the year and the month");
  READ(t.month, 2, "month");
  EXPECT('-', "between the month and the day");
  READ(t.day, 2, "day");
  if (in.done()) return fail("input is too short: missing the time");
  if (char sep = in.peek(); sep != 'T' && sep != 't' && sep != ' ')
    return fail("expected 'T' between the date and the time");
  ++in.pos_;
  READ(t.hour, 2, "hour");
  EXPECT(':', "between the hour and the minute");
  READ(t.minute, 2, "minute");
  EXPECT(':', "between the minute and the second");
  READ(t.second, 2, "second");
  t.nanosecond = 0;
  if (!in.done() && in.peek() == '.') {
    ++in.pos_;
    int count = 0;
    std::uint32_t nanos = 0;
    while (!in.done() && in.peek() >= '0' && in.peek() <= '9') {
      // Digits past the ninth are read but dropped, so the fraction is truncated rather than
      // rounded, and the value stays below 1,000,000,000 and cannot overflow.
      if (count < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(in.peek() - '0');
      ++count;
      ++in.pos_;
    }
    if (count == 0) return fail("the fraction of a second needs at least one digit");
    // Scales a short fraction up to nanoseconds: .25 gives 25 with a count of 2, and seven
    // multiplications make it 250,000,000.
    for (int i = count; i < 9; ++i) nanos *= 10;
    t.nanosecond = nanos;
  }
  if (in.done()) return fail("input is too short: missing the UTC offset");
  char zone = in.peek();
  if (zone == 'Z' || zone == 'z') {
    ++in.pos_;
    t.offset_minutes = 0;
  } else if (zone == '+' || zone == '-') {
    ++in.pos_;
    int oh = 0, om = 0;
    READ(oh, 2, "offset hour");
    EXPECT(':', "between the offset hour and minute");
    READ(om, 2, "offset minute");
    if (oh > 23) return fail("the offset hour is out of range");
    if (om > 59) return fail("the offset minute is out of range");
    // The sign covers hours and minutes together, so -01:30 becomes -90.
    t.offset_minutes = (zone == '-' ? -1 : 1) * (oh * 60 + om);
  } else {
    return fail("expected 'Z' or a UTC offset after the time");
  }
  // This check completes the syntax; from here on only values are judged.
  if (!in.done()) return fail("unexpected trailing characters");
#undef READ
#undef EXPECT

  if (t.month < 1 || t.month > 12) return fail("the month is out of range");
  // Relies on the month check above, which returns before days_in_month could index outside its
  // table.
  if (t.day < 1 || t.day > days_in_month(t.year, t.month)) return fail("the day is out of range");
  if (t.hour > 23) return fail("the hour is out of range");
  if (t.minute > 59) return fail("the minute is out of range");
  if (t.second == 60) {
    // A leap second is only real at the last minute of a UTC day; it is kept as
    // the last instant of that minute's 59th second.
    int utc_minutes = ((t.hour * 60 + t.minute - t.offset_minutes) % 1440 + 1440) % 1440;
    // Subtracting the offset gives UTC, and the double remainder brings a negative result back
    // into the day: 01:59:60+02:00 gives 119 - 120 = -1, which wraps to 1439, the same as 23:59.
    if (utc_minutes != 23 * 60 + 59) return fail("the second is out of range");
    t.second = 59;
    t.nanosecond = 999'999'999;
  } else if (t.second > 59) {
    return fail("the second is out of range");
  }
  return t;
}

Result<std::string> format_rfc3339(const DateTime& t) {
  // Keeps the year to the four digits that parse_rfc3339 can read back.
  if (t.year < 0 || t.year > 9999) return fail("Failed to format date");
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                        t.minute, t.second);
  std::string out(buf, static_cast<std::size_t>(n));
  // A whole second gets no fraction at all. The test also guarantees a nonzero digit, at which the
  // trimming below stops: .250000000 becomes .25.
  if (t.nanosecond) {
    std::snprintf(buf, sizeof buf, ".%09u", t.nanosecond);
    std::string frac(buf);
    while (frac.back() == '0') frac.pop_back();
    out += frac;
  }
  if (t.offset_minutes == 0) {
    out += 'Z';
  } else {
    // Division and remainder need the magnitude, as a negative value would put a sign into both
    // parts; -90 is written as -01:30.
    int m = t.offset_minutes < 0 ? -t.offset_minutes : t.offset_minutes;
    std::snprintf(buf, sizeof buf, "%c%02d:%02d", t.offset_minutes < 0 ? '-' : '+', m / 60, m % 60);
    out += buf;
  }
  return out;
}

}  // namespace velmoran::updater
