#pragma once
// Publication dates of update manifests: RFC 3339 date-times, read strictly and
// written back in the same form with their own UTC offset.
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/result.h"

namespace velmoran::updater {

struct DateTime {
  int year, month, day;         // as written, in the local time of `offset_minutes`
  int hour, minute, second;
  std::uint32_t nanosecond;
  int offset_minutes;           // east of UTC
};

// "2024-05-01T12:30:00Z", "2024-05-01t12:30:00.25+02:00"; the error names the part
// that does not fit.
Result<DateTime> parse_rfc3339(std::string_view text);

// RFC 3339 text: fractions without trailing zeros, "Z" for UTC. Fails only for a
// year that four digits cannot hold.
Result<std::string> format_rfc3339(const DateTime& time);

}  // namespace velmoran::updater
