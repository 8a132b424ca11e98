#pragma once
// Continuing a download that was cut off: what the first answer gives to ask for
// the rest with, and whether a partial answer is the rest of what is held.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "updater/transfer/http_client.h"

namespace velmoran::updater {

// "bytes FIRST-LAST/TOTAL" (TOTAL may be "*").
struct ContentRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  std::optional<std::uint64_t> total;
};
std::optional<ContentRange> parse_content_range(std::string_view text);

// What If-Range names the file by: a strong entity tag, else the date it changed
// last; none when the answer gives neither (then only a new start is safe).
std::optional<std::string> resume_validator(const HttpHead& head);

// Whether a partial answer's range is exactly the rest of a file of which `held`
// bytes are held: it starts there and runs to the end, of the same length when
// the first answer gave one.
bool continues_held(const ContentRange& range, std::uint64_t held, std::optional<std::uint64_t> total);

}  // namespace velmoran::updater
