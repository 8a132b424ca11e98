/*
 * Turns a version text into three numbers and two identifier lists, and orders two such versions.
 * parse_version drives one Reader from left to right: numbers with dots between them, an optional
 * list after '-', an optional list after '+', then the end of the text. The read position is the
 * only state, and each call starts where the one before stopped, so the calls must follow the
 * order of the parts. The first failure ends the parse.
 */
#include "release/semver.h"

#include <algorithm>
#include <cstdio>

namespace velmoran::updater {
namespace {

// The cast comes first because a byte above 0x7F may be negative as a plain char and would then
// print as more than two hex digits. A line feed is shown as 0x0A, so control bytes stay out of
// the error texts.
std::string describe_char(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u >= 0x20 && u < 0x7f) return std::string("'") + c + "'";
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", u);
  return buf;
}

// ASCII classes: the process locale (which the toolkit sets) must not widen them.
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool done() const { return pos_ >= text_.size(); }
  // Neither peek nor skip checks for the end, so callers ask done() first.
  char peek() const { return text_[pos_]; }
  void skip() { ++pos_; }

  Result<std::uint64_t> number(const char* what) {
    if (done()) return fail(std::string("unexpected end of input while parsing ") + what);
    if (!is_ascii_digit(peek()))
      return fail("unexpected character " + describe_char(peek()) + " while parsing " + what);
    std::size_t start = pos_;
    std::uint64_t value = 0;
    while (!done() && is_ascii_digit(peek())) {
      unsigned digit = static_cast<unsigned>(peek() - '0');
      // Tested before multiplying, since unsigned arithmetic would wrap without a sign. After
      // 1844674407370955161 a digit 5 gives exactly UINT64_MAX and passes; for a digit 6 the bound
      // falls to 1844674407370955160 and the number is refused.
      if (value > (UINT64_MAX - digit) / 10) return fail(std::string("value of ") + what + " exceeds u64::MAX");
      value = value * 10 + digit;
      skip();
    }
    if (pos_ - start > 1 && text_[start] == '0') return fail(std::string("invalid leading zero in ") + what);
    return value;
  }

  Result<void> dot(const char* after) {
    if (done()) return fail(std::string("unexpected end of input after ") + after);
    if (peek() != '.') return fail("unexpected character " + describe_char(peek()) + " after " + after);
    skip();
    return {};
  }

  // Dot-separated identifiers up to `stop` (or the end), at most kMaxVersionIdentifiers
  // of at most kMaxVersionIdentifierLength characters each.
  Result<std::vector<std::string>> identifiers(const char* what, const char* part, bool numeric_rules, char stop) {
    std::vector<std::string> out;
    while (true) {
      // Asked before the next identifier is read, so with the limit of 32 a dot after the 32nd is
      // refused whatever follows it.
      if (out.size() == kMaxVersionIdentifiers)
        return fail(std::string("the ") + part + " holds more than " + std::to_string(kMaxVersionIdentifiers) +
                    " identifiers");
      // The scan may go one character past the limit: it stops after 129, which is enough to tell
      // an identifier of 128 from a longer one without reading the rest.
      std::size_t start = pos_;
      while (!done() && is_identifier_char(peek()) && pos_ - start <= kMaxVersionIdentifierLength) skip();
      if (pos_ - start > kMaxVersionIdentifierLength)
        return fail(std::string("an identifier of the ") + part + " is longer than " +
                    std::to_string(kMaxVersionIdentifierLength) + " characters");
      std::string_view id = text_.substr(start, pos_ - start);
      if (id.empty()) {
        if (!done() && peek() != '.' && peek() != stop)
          return fail("unexpected character " + describe_char(peek()) + " while parsing " + what);
        return fail(std::string("empty identifier segment in ") + what);
      }
      // Under the numeric rules "rc.01" fails, but "0" and "01a" pass, the latter because it is
      // not all digits.
      if (numeric_rules && all_digits(id) && id.size() > 1 && id[0] == '0')
        return fail(std::string("invalid leading zero in ") + what);
      out.emplace_back(id);
      if (done() || peek() == stop) return out;
      if (peek() != '.')
        return fail("unexpected character " + describe_char(peek()) + " while parsing " + what);
      skip();
    }
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Numeric identifiers order as numbers and below alphanumeric ones; alphanumeric
// ones order by their bytes. Equal numbers with different spellings ("07" and
// "7", possible in build metadata) fall back to their bytes so they stay distinct.
int compare_identifier(const std::string& a, const std::string& b) {
  bool an = all_digits(a), bn = all_digits(b);
  if (an && bn) {
    // The views point into a and b, so strip must take its argument by reference. A number of only
    // zeros becomes an empty view, shorter than any other number.
    auto strip = [](const std::string& s) {
      std::size_t i = s.find_first_not_of('0');
      return i == std::string::npos ? std::string_view() : std::string_view(s).substr(i);
    };
    std::string_view as = strip(a), bs = strip(b);
    // Without leading zeros the longer run of digits is the larger number, so 9 is below 10, and
    // numbers too long for 64 bits compare without conversion.
    if (as.size() != bs.size()) return as.size() < bs.size() ? -1 : 1;
    if (int c = as.compare(bs)) return c < 0 ? -1 : 1;
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  if (an != bn) return an ? -1 : 1;
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int compare_identifiers(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i)
    if (int c = compare_identifier(a[i], b[i])) return c;
  // The shared positions are equal, so the shorter list is lower: rc is below rc.1, and no build
  // metadata is below any.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return 0;
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '.';
    out += parts[i];
  }
  return out;
}

}  // namespace

std::string Version::text() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  // Appended piece by piece: GCC 12 misreads "-" + text as overlapping copies (-Wrestrict).
  if (!pre.empty()) {
    out += '-';
    out += join(pre);
  }
  if (!build.empty()) {
    out += '+';
    out += join(build);
  }
  return out;
}

Result<Version> parse_version(std::string_view text) {
  if (text.empty()) return fail("empty string, expected a semver version");
  Reader in(text);
  Version v;
  auto major = in.number("major version number");
  if (!major) return std::move(major).take_error();
  if (auto d = in.dot("major version number"); !d) return std::move(d).take_error();
  auto minor = in.number("minor version number");
  if (!minor) return std::move(minor).take_error();
  if (auto d = in.dot("minor version number"); !d) return std::move(d).take_error();
  auto patch = in.number("patch version number");
  if (!patch) return std::move(patch).take_error();
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  if (!in.done() && in.peek() == '-') {
    in.skip();
    // A hyphen is an identifier character, so only '+' ends this part: "1.2.3-a-b+7" has the one
    // pre-release identifier a-b and the build identifier 7.
    auto pre = in.identifiers("pre-release identifier", "pre-release part", true, '+');
    if (!pre) return std::move(pre).take_error();
    v.pre = std::move(*pre);
  }
  if (!in.done() && in.peek() == '+') {
    in.skip();
    // No numeric rules here, so "007" is kept as written. A NUL byte after an identifier ends the
    // list, and the check for leftover text below then refuses it.
    auto build = in.identifiers("build metadata", "build metadata", false, '\0');
    if (!build) return std::move(build).take_error();
    v.build = std::move(*build);
  }
  if (!in.done()) {
    const char* after = !v.build.empty() ? "build metadata"
                        : !v.pre.empty() ? "pre-release identifier"
                                         : "patch version number";
    return fail("unexpected character " + describe_char(in.peek()) + " after " + after);
  }
  return v;
}

std::string_view drop_leading_v(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == 'v') ++i;
  return text.substr(i);
}

int compare_versions(const Version& a, const Version& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  // A version with a pre-release part is lower than the same version without one.
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? 1 : -1;
  if (int c = compare_identifiers(a.pre, b.pre)) return c;
  return compare_identifiers(a.build, b.build);
}

}  // namespace velmoran::updater
